// Ending the run: once, from anywhere. The work of the end (the outputs, the
// parts' hooks, the terminal) is the run's own, registered at its start.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <unistd.h>
#include <vector>

#include "host/base/base.h"

namespace host {

namespace {

std::vector<void (*)()> end_hooks;
std::atomic<bool> ending{false};
RunEndListener end_listener = nullptr;

} // namespace

void set_run_end_listener(RunEndListener listener)
{
    end_listener = listener;
}

void at_run_end(void (*hook)())
{
    for (auto known : end_hooks)
        if (known == hook)
            return;
    end_hooks.push_back(hook);
}

void run_end_hooks()
{
    for (auto hook = end_hooks.rbegin(); hook != end_hooks.rend(); ++hook)
        (*hook)();
}

bool run_ending()
{
    return ending.load();
}

bool begin_run_end()
{
    return !ending.exchange(true);
}

void add_stop_signals(sigset_t& set)
{
    for (int number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXFSZ,
                       SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT})
        sigaddset(&set, number);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
        sigaddset(&set, number);
}

void end_run(int status)
{
    status &= 0xFF;
    // A hook that ends the run again must not start the end over.
    if (!begin_run_end())
        _exit(status);
    // A stop signal arriving now would cut the outputs and the terminal's
    // restore short: hold it off; the process is gone before it could be
    // delivered. A write to a closed pipe or past the size limit then fails
    // with EPIPE or EFBIG, an output not written.
    sigset_t stops;
    sigemptyset(&stops);
    add_stop_signals(stops);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    if (end_listener) {
        end_listener(status);
    } else {
        run_end_hooks();
        fflush(stdout);
        fflush(stderr);
    }
    _exit(failed_output_count() ? EXIT_OUTPUT_FAILED : status);
}

} // namespace host
