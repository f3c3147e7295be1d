// Machine time in timer clocks: a deterministic counter (the virtual clock),
// the same counter held back to the wall clock (paced), or the host's
// monotonic clock (real).
#include <ctime>
#include <string>

#include "host/base/base.h"
#include "host/pc/pc.h"

namespace host {

namespace {

constexpr uint64_t NS_PER_S = 1000000000;
// The real clock sleeps until this close to a deadline, then spins, so that a
// drive's service time ends where it should and not a scheduler slice later.
constexpr uint64_t SPIN_NS = 200000;

ClockKind kind = ClockKind::virtual_clock;
uint64_t counted_now = 0; // machine time on the virtual and the paced clock
timespec real_start{};
uint64_t limit_clocks = 0; // --max-time; 0: none
std::string limit_text;    // as the option gave it
TimeListener time_listener = nullptr;

[[noreturn]] void end_at_limit()
{
    report_error("the run reached --max-time=%s of machine time", limit_text.c_str());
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

// The first nanosecond at or after `clock` timer clocks, and back.
uint64_t clock_ns(uint64_t clock)
{
    return (uint64_t)(((unsigned __int128)clock * NS_PER_S + TIMER_HZ - 1) / TIMER_HZ);
}
uint64_t ns_clock(uint64_t ns)
{
    return (uint64_t)((unsigned __int128)ns * TIMER_HZ / NS_PER_S);
}

// The paced clock: sleeps (never spins) until the wall clock has reached
// machine time. Waking late only leaves the machine behind, which the next
// waits make up.
void pace()
{
    uint64_t target_ns = clock_ns(counted_now);
    while (real_elapsed_ns() < target_ns) {
        timespec at = real_deadline(target_ns);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
    }
}

} // namespace

void clock_start(const PcSettings& settings)
{
    kind = settings.clock;
    counted_now = 0;
    limit_clocks = settings.max_time_clocks;
    limit_text = settings.max_time_text;
    clock_gettime(CLOCK_MONOTONIC, &real_start);
}

void set_time_listener(TimeListener listener)
{
    time_listener = listener;
}

bool time_listened()
{
    return time_listener != nullptr;
}

void note_time(uint64_t clocks, uint64_t until)
{
    if (time_listener)
        time_listener(clocks, until, visible_page());
}

bool virtual_clock()
{
    return kind == ClockKind::virtual_clock;
}

uint64_t now_clocks()
{
    if (kind == ClockKind::real)
        return ns_clock(real_elapsed_ns());
    return counted_now;
}

void check_machine_time()
{
    if (limit_clocks && now_clocks() >= limit_clocks)
        end_at_limit();
}

uint64_t machine_time_limit()
{
    return limit_clocks;
}

void end_at_machine_time_limit()
{
    if (kind != ClockKind::real)
        counted_now = limit_clocks;
    end_at_limit();
}

void count_clocks(uint64_t clocks)
{
    if (kind != ClockKind::real) {
        counted_now += clocks;
        if (limit_clocks && counted_now >= limit_clocks) {
            counted_now = limit_clocks;
            end_at_limit();
        }
    } else {
        check_machine_time();
    }
    // A sample point of the screen recording (host/outputs/ listens).
    if (time_listener) {
        uint64_t now = now_clocks();
        time_listener(now, now, visible_page());
    }
}

void wait_until(uint64_t clock)
{
    // Nothing changes the screen while the machine waits: a recording frame due
    // before the wait's end is taken now, at the time it falls due.
    if (time_listener)
        time_listener(now_clocks(), clock, visible_page());
    disk_wait_until(clock);
}

// A wait that would reach --max-time ends the run at it, on every clock: the
// check costs a comparison, and on the real clock it comes before a deadline
// that is absolute, so no time the program measures grows by it.
void disk_wait_until(uint64_t clock)
{
    bool at_limit = limit_clocks && clock >= limit_clocks;
    if (at_limit)
        clock = limit_clocks;
    if (kind != ClockKind::real) {
        if (clock > counted_now)
            counted_now = clock;
        if (kind == ClockKind::paced)
            pace();
        if (at_limit)
            end_at_limit();
        return;
    }
    uint64_t target_ns = clock_ns(clock);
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

void clock_idled()
{
    if (kind == ClockKind::paced) {
        uint64_t wall = ns_clock(real_elapsed_ns());
        if (wall > counted_now)
            counted_now = wall;
    }
    check_machine_time();
}

} // namespace host
