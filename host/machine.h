// The emulated PC's shared state and the calls its parts make on each other.
//
// The platform functions of common/platform.h are defined across host/*.cpp;
// this header is what those files share. Nothing outside host/ (and the host's
// own tests) includes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../common/platform.h"

namespace host {

constexpr uint64_t TIMER_HZ = 1193182;

// ---- options -------------------------------------------------------------

enum class ClockKind { real, virtual_clock };

struct HostOptions {
    std::vector<std::string> disk_specs; // as given, in order
    bool no_disk = false;
    bool mono = false;
    ClockKind clock = ClockKind::real;
    bool have_keys = false; // --keys or --keys-file given
    std::string keys;       // the script text
    std::string dump_path;  // empty: no dump
    std::string trace_path; // empty: no trace
    unsigned dos_memory_kb = 512;
    bool refuse_resize = false;
    bool quiet = false;       // no terminal bell for the speaker
    std::string program_name; // "vloquark" or "formatter"
    std::string command_tail; // " /d:1,3 /32" without the carriage return

    // --screenshot and --record (host/outputs/); empty: none.
    std::string screenshot_path;
    std::string record_path;
};

extern HostOptions options;

// ---- ending a run --------------------------------------------------------

// Writes the dump, flushes the trace and the images, runs the end hooks and
// ends the process with `status`. Safe to call from anywhere, once.
[[noreturn]] void end_run(int status);
// Registers work to do at the end of every run, however it ends (last first).
void at_run_end(void (*hook)());
// A wrong host option or disk spec: one line on stderr, status 64.
[[noreturn]] void fail_usage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An image that cannot be used: one line on stderr, status 66.
[[noreturn]] void fail_image(const char* format, ...) __attribute__((format(printf, 1, 2)));

constexpr int EXIT_KEYS_USED_UP = 3;
constexpr int EXIT_USAGE = 64;
constexpr int EXIT_NO_INPUT = 66;

// ---- machine time --------------------------------------------------------

// Timer clocks since the program started.
uint64_t now_clocks();
// The machine is busy until `clock`: the virtual clock jumps there, the real
// clock waits for it.
void wait_until(uint64_t clock);
// The same for a drive's service time: never a screen recording sample inside
// a timed disk call.
void disk_wait_until(uint64_t clock);
// Small costs of the virtual clock (a timer port read, a keyboard check); the
// real clock ignores them.
void count_clocks(uint64_t clocks);
bool virtual_clock();

// ---- the trace -----------------------------------------------------------

bool tracing();
// One trace line: the machine time, a blank, then the formatted text.
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- memory --------------------------------------------------------------

constexpr uint32_t linear(uint16_t segment, uint16_t offset)
{
    return ((uint32_t)segment << 4) + offset;
}

// Where the program lives: its prefix, then its image (the program's own data
// objects are given far addresses inside the image), then the DOS pool.
constexpr uint16_t PSP_SEGMENT = 0x0800;
constexpr uint16_t PROGRAM_PARAGRAPHS = 0x1000; // a 64 KB image, prefix included
constexpr uint16_t POOL_SEGMENT = PSP_SEGMENT + PROGRAM_PARAGRAPHS;
constexpr uint16_t POOL_END_SEGMENT = 0xA000;
constexpr uint16_t ROM_SEGMENT = 0xF000;

// A contiguous host view of `length` bytes of PC memory from `address`, or
// nullptr when the range is not one piece of memory the program may touch.
uint8_t* memory_span(uint32_t address, uint32_t length);
// Byte access with the machine's rules (adapter memory bounds, live tick count,
// trace of the vector table and data area).
uint8_t load8(uint32_t address);
void store8(uint32_t address, uint8_t value);
// Plain access for the machine's own parts: no trace, no side effects.
uint8_t peek8(uint32_t address);
void poke8(uint32_t address, uint8_t value);
uint16_t peek16(uint32_t address);
void poke16(uint32_t address, uint16_t value);

// The 4000 bytes of the visible page of the adapter in use.
const uint8_t* visible_page();
uint16_t video_segment_in_use();

// The program's own data objects and handlers with far addresses.
const uint8_t* resolve_object(FarPointer address, uint32_t length);
InterruptHandler resolve_handler(FarPointer address);

// ---- parts' start and hooks ----------------------------------------------

// Each part sets itself up from `options` before the program starts.
void memory_start();
void timer_start();
void keyboard_start();
void video_start();
void dos_start();
void disks_start(); // opens images (may fail_image), fills the BIOS tables and the disk count

// The disk services tell the keyboard about every fixed-disk call ({disk:N},
// and the "no disk call between two checks" of {idle}).
void keyboard_note_disk_call();
// The terminal hands over keys as the BIOS would store them (scan code high).
void keyboard_press(uint16_t key);
void keyboard_press_ctrl_break();

// Number of fixed disks attached (the BIOS data area's count).
uint8_t fixed_disk_count();
// Disk-spec syntax check at option time: empty string when good, else why not.
std::string check_disk_spec(const std::string& spec);

// The speaker: port 61h bits 0 and 1 both set, at the channel 2 divisor.
bool speaker_on();
uint16_t speaker_divisor();
// How many times the speaker has been switched on since the machine started;
// the terminal rings once per start, however short the tone.
uint32_t speaker_starts();

// BIOS cursor of the active page (row, column); the terminal shows it.
void bios_cursor(uint8_t& row, uint8_t& column);

} // namespace host

namespace host {

// ---- the terminal ----------------------------------------------------------

// Shows the screen in the terminal and takes keys from it; false when it cannot
// (the run is then headless with an empty key script).
bool terminal_start();
// Moves keys typed so far into the keyboard; waits up to `wait_ms` for one when
// there is none yet.
void terminal_pump(int wait_ms);
bool terminal_active();
// Puts the terminal back as it was and prints the last screen; called at the end of every run.
void terminal_stop();

} // namespace host

namespace host {

// Sets the whole machine up from `options` (every part's *_start in order).
// Tests call it again to start a fresh machine in the same process.
void start_machine();

} // namespace host
