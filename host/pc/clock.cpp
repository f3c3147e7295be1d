// Machine time in timer clocks: a deterministic counter, or the host's
// monotonic clock.
#include <ctime>

#include "host/outputs/outputs.h"
#include "host/pc/clock.h"
#include "host/pc/pc.h"
#include "host/run.h"

namespace host {

namespace {

constexpr uint64_t NS_PER_S = 1000000000;
// The real clock sleeps until this close to a deadline, then spins, so that a
// drive's service time ends where it should and not a scheduler slice later.
constexpr uint64_t SPIN_NS = 200000;

bool clock_is_virtual = false;
uint64_t virtual_now = 0;
timespec real_start{};
uint64_t limit_clocks = 0; // --max-time; 0: none

[[noreturn]] void end_at_limit()
{
    report_error("the run reached --max-time=%s of machine time", options.max_time_text.c_str());
    end_run(EXIT_MAX_TIME);
}

uint64_t real_elapsed_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)(now.tv_sec - real_start.tv_sec) * NS_PER_S + (uint64_t)now.tv_nsec -
           (uint64_t)real_start.tv_nsec;
}

timespec real_deadline(uint64_t elapsed_ns)
{
    uint64_t total = (uint64_t)real_start.tv_nsec + elapsed_ns;
    timespec at{};
    at.tv_sec = real_start.tv_sec + (time_t)(total / NS_PER_S);
    at.tv_nsec = (long)(total % NS_PER_S);
    return at;
}

} // namespace

void clock_start()
{
    clock_is_virtual = options.clock == ClockKind::virtual_clock;
    virtual_now = 0;
    limit_clocks = options.max_time_clocks;
    clock_gettime(CLOCK_MONOTONIC, &real_start);
}

bool virtual_clock()
{
    return clock_is_virtual;
}

uint64_t now_clocks()
{
    if (clock_is_virtual)
        return virtual_now;
    return (uint64_t)((unsigned __int128)real_elapsed_ns() * TIMER_HZ / NS_PER_S);
}

void check_machine_time()
{
    if (limit_clocks && now_clocks() >= limit_clocks)
        end_at_limit();
}

void count_clocks(uint64_t clocks)
{
    if (clock_is_virtual) {
        virtual_now += clocks;
        if (limit_clocks && virtual_now >= limit_clocks) {
            virtual_now = limit_clocks;
            end_at_limit();
        }
    } else {
        check_machine_time();
    }
    // A sample point of the screen recording (host/outputs/).
    if (recording_screen()) {
        uint64_t now = now_clocks();
        record_sample(now, now, visible_page());
    }
}

void wait_until(uint64_t clock)
{
    // Nothing changes the screen while the machine waits: a recording frame due
    // before the wait's end is taken now, at the time it falls due.
    if (recording_screen())
        record_sample(now_clocks(), clock, visible_page());
    disk_wait_until(clock);
}

// A wait that would reach --max-time ends the run at it, on either clock: the
// check costs a comparison, and on the real clock it comes before a deadline
// that is absolute, so no time the program measures grows by it.
void disk_wait_until(uint64_t clock)
{
    bool at_limit = limit_clocks && clock >= limit_clocks;
    if (at_limit)
        clock = limit_clocks;
    if (clock_is_virtual) {
        if (clock > virtual_now)
            virtual_now = clock;
        if (at_limit)
            end_at_limit();
        return;
    }
    uint64_t target_ns = (uint64_t)(((unsigned __int128)clock * NS_PER_S + TIMER_HZ - 1) / TIMER_HZ);
    for (;;) {
        uint64_t now_ns = real_elapsed_ns();
        if (now_ns >= target_ns) {
            if (at_limit)
                end_at_limit();
            return;
        }
        if (target_ns - now_ns > SPIN_NS) {
            timespec at = real_deadline(target_ns - SPIN_NS);
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
        }
    }
}

} // namespace host
