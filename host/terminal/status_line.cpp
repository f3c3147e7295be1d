// The status line below the PC's screen, on the terminal's row 26 when it has
// one to spare: the disk call the host saw last, the rate the disks move data
// at, and during a pass over the whole drive the share of its cylinders
// covered and the time the rest may take at the recent rate, shortened to the
// terminal's width a whole part at a time (status_text.h). The renderer
// draws it from disk_activity, which the disk services fill with relaxed
// atomic stores: nothing of it runs on the program's thread, so no disk call
// the program times has it inside.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "common/platform.h"
#include "host/disks/disks.h"
#include "host/terminal/private/state.h"
#include "host/terminal/private/status_text.h"

namespace host {

namespace term {

namespace {

constexpr int64_t UPDATE_MS = 250;
constexpr int64_t RATE_WINDOW_MS = 2000;   // the transfer rate over this much time
constexpr int64_t SWEEP_WINDOW_MS = 10000; // the pass's pace over this much time
constexpr size_t SAMPLES = 64;             // more than the longer window holds
constexpr size_t LONGEST_LINE = 160;

struct Sample {
    int64_t ms;
    uint64_t sectors;
    uint32_t sweep;
    uint16_t cylinder; // of the last call on the pass's unit
};

struct StatusLine {
    Sample samples[SAMPLES];
    size_t next = 0;
    size_t count = 0;
    int64_t next_update_ms = 0;
    char shown[LONGEST_LINE + 1] = "";
};

StatusLine line;

const char* function_name(uint8_t function)
{
    const char* name = disk_function_name(function);
    return name ? name : "call";
}

const char* pass_name(uint32_t sweep)
{
    switch (sweep >> 24) {
    case 1 + REPORT_PASS_FORMAT:
        return "format";
    case 1 + REPORT_PASS_VERIFY:
        return "verify";
    case 1 + REPORT_PASS_ANALYSIS:
        return "analysis";
    }
    return "pass";
}

// The oldest sample no older than `window_ms` (and of the same pass, for
// `same_sweep`), or nullptr.
const Sample* oldest_within(const Sample& now, int64_t window_ms, bool same_sweep)
{
    const Sample* oldest = nullptr;
    for (size_t i = 0; i < line.count; ++i) {
        const Sample& sample = line.samples[(line.next + SAMPLES - 1 - i) % SAMPLES];
        if (now.ms - sample.ms > window_ms || (same_sweep && sample.sweep != now.sweep))
            break;
        oldest = &sample;
    }
    return oldest;
}

// The parts' ranks: what goes first when the terminal is narrow is the head,
// then the cylinder, then the rate; the unit and function, and the pass's
// progress and time left, stay longest.
enum Rank : uint8_t { HEAD = 1, CYLINDER, RATE, CALL, PASS };

struct Parts {
    StatusPart parts[STATUS_PARTS];
    size_t count = 0;
};

void add(Parts& parts, Rank rank, const char* format, ...) __attribute__((format(printf, 3, 4)));
void add(Parts& parts, Rank rank, const char* format, ...)
{
    if (parts.count == STATUS_PARTS)
        return;
    StatusPart& part = parts.parts[parts.count++];
    part.rank = rank;
    va_list args;
    va_start(args, format);
    vsnprintf(part.text, sizeof part.text, format, args);
    va_end(args);
}

void add_rate(Parts& parts, double kilobytes_per_second)
{
    if (kilobytes_per_second < 1024)
        add(parts, RATE, " %7.1f KB/s", kilobytes_per_second);
    else
        add(parts, RATE, " %7.2f MB/s", kilobytes_per_second / 1024);
}

// How far the pass has come and how long the rest may take.
void add_sweep(Parts& parts, const Sample& now)
{
    const unsigned cylinders = (now.sweep & 0xFFFF) + 1u;
    unsigned covered = now.cylinder < cylinders ? now.cylinder : cylinders;
    add(parts, PASS, "  %s %u%% of %u cylinders", pass_name(now.sweep), covered * 100 / cylinders, cylinders);
    const Sample* then = oldest_within(now, SWEEP_WINDOW_MS, true);
    if (!then || now.cylinder <= then->cylinder || now.ms <= then->ms) {
        add(parts, PASS, ", estimating");
        return;
    }
    double per_second = (now.cylinder - then->cylinder) * 1000.0 / (double)(now.ms - then->ms);
    unsigned long left = (unsigned long)((cylinders - covered) / per_second + 0.5);
    if (left >= 3600)
        add(parts, PASS, ", %lu:%02lu:%02lu left", left / 3600, left / 60 % 60, left % 60);
    else
        add(parts, PASS, ", %lu:%02lu left", left / 60, left % 60);
}

void compose(Parts& parts, const Sample& now, uint64_t calls, uint64_t last)
{
    if (calls == 0) {
        add(parts, PASS, " no disk call yet");
        return;
    }
    const uint8_t function = (uint8_t)(last >> 40);
    add(parts, CALL, " %02Xh %-6s", (unsigned)(uint8_t)(last >> 32), function_name(function));
    add(parts, CYLINDER, " cyl %4u", (unsigned)(last & 0xFFFF));
    add(parts, HEAD, " head %3u", (unsigned)(uint8_t)(last >> 16));
    const Sample* then = oldest_within(now, RATE_WINDOW_MS, false);
    double rate = 0;
    if (then && now.ms > then->ms)
        rate = (double)(now.sectors - then->sectors) * 512 / 1024 * 1000 / (double)(now.ms - then->ms);
    add_rate(parts, rate);
    if (now.sweep != 0)
        add_sweep(parts, now);
}

} // namespace

bool draw_status_line(bool redraw)
{
    if (terminal.settings.no_status || LINES <= SCREEN_ROWS)
        return false;
    int64_t now_ms = monotonic_ms();
    if (!redraw && now_ms < line.next_update_ms)
        return false;
    line.next_update_ms = now_ms + UPDATE_MS;

    const uint64_t calls = disk_activity.calls.load(std::memory_order_relaxed);
    const uint64_t last = disk_activity.last.load(std::memory_order_relaxed);
    Sample now{now_ms, disk_activity.sectors.load(std::memory_order_relaxed),
               disk_activity.sweep.load(std::memory_order_relaxed), 0};
    if (now.sweep != 0 && (uint8_t)(last >> 32) == (uint8_t)(now.sweep >> 16))
        now.cylinder = (uint16_t)(last & 0xFFFF);
    else if (now.sweep != 0 && line.count > 0)
        now.cylinder = line.samples[(line.next + SAMPLES - 1) % SAMPLES].cylinder;
    Parts parts;
    compose(parts, now, calls, last);
    char text[LONGEST_LINE + 1];
    fit_status_parts(parts.parts, parts.count, (size_t)COLS, text, sizeof text);
    line.samples[line.next] = now;
    line.next = (line.next + 1) % SAMPLES;
    if (line.count < SAMPLES)
        ++line.count;

    if (!redraw && strcmp(text, line.shown) == 0)
        return false;
    memcpy(line.shown, text, sizeof line.shown);
    attrset(A_NORMAL);
    mvaddnstr(SCREEN_ROWS, 0, text, COLS);
    clrtoeol();
    return true;
}

} // namespace term

} // namespace host
