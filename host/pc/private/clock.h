// Machine time in timer clocks: a deterministic counter (virtual), the same
// counter never ahead of the wall clock (paced), or the host's monotonic clock
// (real).
#pragma once

#include <cstdint>

#include "host/pc/private/settings.h"

namespace host {

constexpr uint64_t TIMER_HZ = 1193182;

void clock_start(const PcSettings& settings);
// Timer clocks since the program started.
uint64_t now_clocks();
// The machine is busy until `clock`: the virtual clock jumps there, the paced
// clock jumps there and then sleeps until the wall clock has caught up, the
// real clock waits for it.
void wait_until(uint64_t clock);
// The same for a drive's service time: never a screen recording sample inside
// a timed disk call.
void disk_wait_until(uint64_t clock);
// Small costs of the counted clocks (a keyboard check); the real clock ignores
// them and the paced clock does not wait for them.
void count_clocks(uint64_t clocks);
// The host has just waited for something outside the machine (a key from the
// terminal): on the paced clock machine time moves up to the wall clock, as
// an idle PC's would; the other clocks are left as they are.
void clock_idled();
// The deterministic virtual clock (not the paced one).
bool virtual_clock();
// Machine time has moved on, a sample point of the screen recording: `page` is
// on the screen from `clocks` until `until` (the same time, or the end of a
// wait). The recorder registers it (none: no call); the clock and the keyboard
// call it where a sample falls.
using TimeListener = void (*)(uint64_t clocks, uint64_t until, const uint8_t* page);
void set_time_listener(TimeListener listener);
bool time_listened();
void note_time(uint64_t clocks, uint64_t until);
// Ends the run (EXIT_MAX_TIME) when machine time has reached --max-time. The
// clock checks it itself wherever machine time moves on; a loop that waits on
// something else (the terminal's keys) calls it.
void check_machine_time();
// --max-time in timer clocks (0: none), for a wait on the host that must end
// the run there: it calls end_at_machine_time_limit when machine time would
// reach it.
uint64_t machine_time_limit();
[[noreturn]] void end_at_machine_time_limit();

} // namespace host
