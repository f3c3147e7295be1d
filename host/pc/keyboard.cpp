// The BIOS keyboard (int 16h) and its 15-key buffer, filled from a key script
// or from the key source the run hands over.
#include <ctime>
#include <vector>

#include "host/base/base.h"
#include "host/pc/pc.h"

namespace host {

namespace {

constexpr size_t BUFFER_KEYS = 15;
constexpr uint8_t CTRL_BREAK_VECTOR = 0x23;
// A program that only checks for a key, with nothing else between the checks,
// is waiting: from then on each empty check lets the key source sleep a little.
constexpr unsigned QUIET_CHECKS_BEFORE_SLEEP = 300;
constexpr int QUIET_SLEEP_MS = 5;
constexpr int BLOCKING_WAIT_MS = 100;
constexpr uint64_t PUMP_INTERVAL_NS = 1000000;

const KeySource* source = nullptr; // nullptr: the key script

uint16_t buffer[BUFFER_KEYS];
size_t head = 0, count = 0;

std::vector<ScriptEvent> script;
size_t next_event = 0;
bool script_key_waiting = false; // the last key fed from the script is still in the buffer
uint64_t pause_start_clock = 0;  // when the event at next_event was reached
uint64_t pause_start_disks = 0;
uint64_t disk_calls = 0;
unsigned empty_checks = 0; // int 16h 01h checks that found nothing, since a disk call
bool breaking = false;     // inside ctrl_break

uint64_t calls_at_last_check = 0;
unsigned quiet_checks = 0;
uint64_t last_pump_ns = 0;

bool push(uint16_t key)
{
    if (count == BUFFER_KEYS)
        return false;
    buffer[(head + count) % BUFFER_KEYS] = key;
    ++count;
    return true;
}

uint16_t take()
{
    uint16_t key = buffer[head];
    head = (head + 1) % BUFFER_KEYS;
    --count;
    return key;
}

void reach_next_event()
{
    pause_start_clock = now_clocks();
    pause_start_disks = disk_calls;
    empty_checks = 0;
}

uint64_t pause_end_clock(uint32_t ms)
{
    return pause_start_clock + ((uint64_t)ms * TIMER_HZ + 999) / 1000;
}

void ctrl_break()
{
    // The BIOS's break handler stores a zero key; DOS then runs int 23h.
    push(0x0000);
    FarPointer vector{peek16(CTRL_BREAK_VECTOR * 4), peek16(CTRL_BREAK_VECTOR * 4 + 2)};
    InterruptHandler handler = resolve_handler(vector);
    breaking = true;
    if (handler) {
        trace("break int23=%04X:%04X", vector.segment, vector.offset);
        handler();
        breaking = false;
        return;
    }
    // DOS's own handler ends the program.
    trace("break int23=dos");
    end_run(EXIT_CTRL_BREAK);
}

// Moves script events into the buffer for as long as the pauses allow; `idle`:
// the program is waiting for a key just now.
void feed(bool idle)
{
    while (next_event < script.size() && !script_key_waiting) {
        const ScriptEvent& event = script[next_event];
        switch (event.step) {
        case ScriptStep::key:
            push((uint16_t)event.value);
            script_key_waiting = true;
            ++next_event;
            return;
        case ScriptStep::ctrl_break:
            ++next_event;
            script_key_waiting = true;
            ctrl_break();
            return;
        case ScriptStep::idle:
            if (!idle)
                return;
            break;
        case ScriptStep::disk:
            if (disk_calls - pause_start_disks < event.value)
                return;
            break;
        case ScriptStep::ms:
            if (now_clocks() < pause_end_clock(event.value))
                return;
            break;
        }
        ++next_event;
        reach_next_event();
    }
}

bool script_used_up()
{
    return next_event >= script.size() && !script_key_waiting;
}

// The program waits for a key and none is there: the script goes on, or the run
// ends when it cannot.
void script_waiting()
{
    if (script_used_up())
        end_run(EXIT_KEYS_USED_UP);
    feed(true);
    while (count == 0 && next_event < script.size()) {
        const ScriptEvent& event = script[next_event];
        if (event.step == ScriptStep::ms) {
            // Nothing happens while the program waits: time passes to the pause's end.
            wait_until(pause_end_clock(event.value));
            feed(true);
        } else if (event.step == ScriptStep::disk) {
            report_error("the key script waits for %u more disk calls while the program waits for a key",
                         (unsigned)(event.value - (disk_calls - pause_start_disks)));
            end_run(EXIT_KEYS_USED_UP);
        } else {
            break;
        }
    }
    if (count == 0 && script_used_up())
        end_run(EXIT_KEYS_USED_UP);
}

uint64_t host_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
}

bool source_active()
{
    return source && source->active();
}

// An empty status check with a key source in use: keys typed meanwhile come in,
// and a program that does nothing but check lets the host sleep.
void pump_after_empty_check()
{
    if (platform_calls == calls_at_last_check)
        ++quiet_checks;
    else
        quiet_checks = 0;
    calls_at_last_check = platform_calls;
    if (quiet_checks >= QUIET_CHECKS_BEFORE_SLEEP) {
        source->pump(QUIET_SLEEP_MS);
        clock_idled();
        last_pump_ns = host_ns();
        return;
    }
    uint64_t now = host_ns();
    if (now - last_pump_ns >= PUMP_INTERVAL_NS) {
        source->pump(0);
        last_pump_ns = now;
    }
}

void read_key(Registers& regs)
{
    if (source_active()) {
        if (count == 0) {
            while (count == 0) {
                // The screen stays as it is while the program waits (host/outputs/ listens).
                if (time_listened())
                    note_time(now_clocks(), now_clocks() + BLOCKING_WAIT_MS * TIMER_HZ / 1000);
                source->pump(BLOCKING_WAIT_MS);
                clock_idled();
            }
        }
    } else {
        feed(false);
        if (count == 0)
            script_waiting();
    }
    regs.ax = take();
    if (script_key_waiting && count == 0)
        script_key_waiting = false;
    reach_next_event();
    trace("int16 ah=00 -> ax=%04X", regs.ax);
}

void check_key(Registers& regs)
{
    if (source_active()) {
        if (count == 0)
            pump_after_empty_check();
    } else {
        feed(false);
        if (count == 0 && ++empty_checks >= 2)
            script_waiting();
    }
    if (count == 0) {
        regs.zero = 1;
        return;
    }
    regs.zero = 0;
    regs.ax = buffer[head];
    trace("int16 ah=01 -> zf=0 ax=%04X", regs.ax);
}

} // namespace

void keyboard_start(const PcSettings& settings)
{
    source = nullptr;
    head = count = 0;
    script.clear();
    next_event = 0;
    script_key_waiting = false;
    breaking = false;
    disk_calls = 0;
    quiet_checks = 0;
    calls_at_last_check = 0;
    last_pump_ns = 0;
    if (settings.have_keys) {
        std::string why = parse_key_script(settings.keys, script);
        if (!why.empty())
            fail_usage("key script: %s", why.c_str());
    }
    reach_next_event();
    poke16(BDA_KEY_HEAD, (uint16_t)(BDA_KEY_BUFFER - BDA));
    poke16(BDA_KEY_TAIL, (uint16_t)(BDA_KEY_BUFFER - BDA));
}

void keyboard_use_source(const KeySource* keys)
{
    source = keys;
}

void keyboard_note_disk_call()
{
    note_platform_call();
    ++disk_calls;
    empty_checks = 0;
}

void keyboard_press(uint16_t key)
{
    push(key);
}

void keyboard_press_ctrl_break()
{
    ctrl_break();
}

bool keyboard_breaking()
{
    return breaking;
}

} // namespace host

void bios_keyboard(Registers& regs)
{
    using namespace host;
    count_clocks(1);
    switch (high_byte(regs.ax)) {
    case 0x00:
    case 0x10:
        read_key(regs);
        break;
    case 0x01:
    case 0x11:
        check_key(regs);
        break;
    case 0x02: // shift flags: none held
        note_platform_call();
        set_low_byte(regs.ax, 0);
        trace("int16 ah=02 -> al=00");
        break;
    default:
        note_platform_call();
        trace("int16 ah=%02X", high_byte(regs.ax));
    }
}
