// The paced clock, the default: the built-in machine's benchmark gives on it
// the very screen and trace it gives on the virtual clock, and the run takes
// its machine time in real time, with the host idle or every core busy.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/harness/harness.h"

namespace {

constexpr double TIMER_HZ = 1193182.0;

// A busy loop on every core for as long as it lives; the loops end with it, or
// at the latest after a few minutes on their own.
struct CpuHogs {
    std::vector<pid_t> pids;
    CpuHogs()
    {
        long cores = sysconf(_SC_NPROCESSORS_ONLN);
        for (long i = 0; i < (cores > 0 ? cores : 1); ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                alarm(300);
                for (volatile uint64_t spin = 0;; spin = spin + 1) {
                }
            }
            if (pid > 0)
                pids.push_back(pid);
        }
    }
    ~CpuHogs()
    {
        for (pid_t pid : pids)
            kill(pid, SIGKILL);
        for (pid_t pid : pids)
            waitpid(pid, nullptr, 0);
    }
};

struct TimedRun {
    RunResult result;
    double seconds;
};

TimedRun run_benchmark(const char* clock)
{
    RunOptions options;
    options.host_args = {clock};
    options.keys = "x";
    options.timeout_seconds = 280;
    auto start = std::chrono::steady_clock::now();
    RunResult result = run_program("vloquark", options);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return TimedRun{result, seconds};
}

void expect_virtual_run_in_real_time(bool loaded)
{
    const TimedRun virtual_run = run_benchmark("--clock=virtual");
    ASSERT_EQ(virtual_run.result.status, 0) << virtual_run.result.stderr_text;
    ASSERT_TRUE(virtual_run.result.screen.contains("Perf Index"));
    const TraceRecord* end = last_of(virtual_run.result.trace, "end");
    ASSERT_NE(end, nullptr);
    const double machine_seconds = (double)end->time / TIMER_HZ;

    TimedRun paced;
    if (loaded) {
        CpuHogs hogs;
        paced = run_benchmark("--clock=paced");
    } else {
        paced = run_benchmark("--clock=paced");
    }
    ASSERT_EQ(paced.result.status, 0) << paced.result.stderr_text;
    EXPECT_EQ(screen_diff(ScreenFixture{virtual_run.result.screen, false}, paced.result.screen), "");
    EXPECT_TRUE(paced.result.trace_text == virtual_run.result.trace_text)
        << "the paced run's trace differs from the virtual run's";
    // The machine never runs ahead of the wall clock, and the host keeps up with it.
    EXPECT_GE(paced.seconds, machine_seconds * 0.99) << "machine time " << machine_seconds << " s";
    EXPECT_LE(paced.seconds, machine_seconds * 1.05 + 2) << "machine time " << machine_seconds << " s";
}

TEST(PacedClock, BenchmarkShowsTheVirtualClocksScreenInRealTime)
{
    expect_virtual_run_in_real_time(false);
}

TEST(PacedClock, AndSoWithEveryCoreBusy)
{
    expect_virtual_run_in_real_time(true);
}

} // namespace
