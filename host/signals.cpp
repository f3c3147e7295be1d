// The signals that end a run: a stop signal ends it as end_run does; a crash
// writes what it can, then goes on as the signal would have.
#include <csignal>

#include "host/base/base.h"
#include "host/run_end.h"
#include "host/signals.h"

namespace host {

namespace {

void on_stop_signal(int number)
{
    // A write to a closed pipe or past the file size limit: the write fails
    // (EPIPE, EFBIG) and the output is one not written; the run goes on.
    if ((number == SIGPIPE || number == SIGXFSZ) && output_writing())
        return;
    if (!run_ending())
        note_stop_signal(number);
    end_run(128 + number);
}

struct CrashSignal {
    int number;
    struct sigaction previous;
};
CrashSignal crash_signals[] = {{SIGSEGV, {}}, {SIGBUS, {}}, {SIGFPE, {}}, {SIGILL, {}}, {SIGABRT, {}}};

// Best effort: the dump and the trace are what tell what the program was doing.
// Then the signal goes on to whoever handled it before (a sanitizer, or the
// default action).
void on_crash_signal(int number, siginfo_t* info, void* context)
{
    if (begin_run_end())
        run_end_work(128 + number, number);
    for (CrashSignal& crash : crash_signals) {
        if (crash.number != number)
            continue;
        if (crash.previous.sa_flags & SA_SIGINFO) {
            if (crash.previous.sa_sigaction) {
                crash.previous.sa_sigaction(number, info, context);
                return;
            }
        } else if (crash.previous.sa_handler != SIG_DFL && crash.previous.sa_handler != SIG_IGN) {
            crash.previous.sa_handler(number);
            return;
        }
    }
    signal(number, SIG_DFL);
    raise(number);
}

} // namespace

void install_end_signals()
{
    // Every signal that would end the process ends the run: the outputs
    // written, the terminal put back.
    struct sigaction stop {};
    stop.sa_handler = on_stop_signal;
    sigemptyset(&stop.sa_mask);
    sigset_t stops;
    sigemptyset(&stops);
    add_stop_signals(stops);
    for (int number = 1; number < NSIG; ++number) {
        if (sigismember(&stops, number) == 1)
            sigaction(number, &stop, nullptr);
    }

    // A stack of its own, so that a stack overflow still gets its dump.
    static char alternate_stack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    sigaltstack(&stack, nullptr);

    struct sigaction crash {};
    crash.sa_sigaction = on_crash_signal;
    crash.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&crash.sa_mask);
    for (CrashSignal& entry : crash_signals)
        sigaction(entry.number, &crash, &entry.previous);
}

} // namespace host
