// The terminal front end: shows text video memory in the terminal and takes its
// keys.
//
// One renderer thread owns the terminal and makes every curses call. It reads
// video memory on its own some fifty times a second and sends only the cells
// that changed, so the screen stays live whatever the program does (a long disk
// call, a busy wait) and drawing never runs on the program's thread. Keys go
// from the renderer to the program's thread through a single-producer queue
// that terminal_pump drains; the renderer never touches the keyboard's state.
//
// Every way out puts the terminal back: terminal_stop asks the renderer to
// leave curses and waits for it, and when it cannot (a crash, a renderer that
// does not answer) writes the terminal's own reset strings and the saved
// modes straight to the device, which is safe in a signal handler.
//
// This file holds the renderer's loop and the terminal's start and stop;
// display.cpp draws, input.cpp takes keys, restore.cpp puts the terminal back.
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "host/base/base.h"
#include "host/disks/disks.h"
#include "host/terminal/private/state.h"
#include "host/terminal/terminal.h"

namespace host {

namespace term {

Terminal terminal;

int64_t monotonic_ms()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

void write_all(int fd, const char* data, size_t length)
{
    while (length > 0) {
        ssize_t written = write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        length -= (size_t)written;
    }
}

namespace {

std::atomic<bool> continued{false};

void note_continue(int)
{
    continued.store(true);
}

// Whether a stop would count in what the run times: machine time is the host's
// (the real clock), or a disk is timed by the host's clock around its I/O.
bool stop_counts_in_figures(const TerminalSettings& settings)
{
    if (settings.real_clock)
        return true;
    for (const DiskSummary& disk : disk_summaries())
        if (disk.kind != "sim" && disk.kind != "image")
            return true;
    return false;
}

// Whether the shell takes the stop (SIGTSTP not ignored).
bool shell_takes_stop()
{
    struct sigaction current;
    return sigaction(SIGTSTP, nullptr, &current) == 0 && current.sa_handler != SIG_IGN;
}

void report(char what)
{
    (void)!write(terminal.done_pipe[1], &what, 1);
}

void* run_renderer(void*)
{
    // Outside interrupts belong to the program's thread (run_end's handlers);
    // a resize comes here and cuts the wait short.
    sigset_t signals;
    sigfillset(&signals);
    for (int crash : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        sigdelset(&signals, crash);
    sigdelset(&signals, SIGWINCH);
    pthread_sigmask(SIG_SETMASK, &signals, nullptr);
    pthread_setname_np(pthread_self(), "terminal");

    static Renderer renderer;
    if (!start_curses(renderer)) {
        report('F');
        return nullptr;
    }
    ask_to_grow();
    report('S');

    renderer.next_frame_ms = monotonic_ms();
    while (terminal.state.load() == RUNNING || terminal.state.load() == STARTING) {
        int64_t now = monotonic_ms();
        if (now >= renderer.next_frame_ms) {
            draw_frame(renderer);
            renderer.next_frame_ms = now + FRAME_MS;
        }
        ring_for_tone(renderer);
        pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {terminal.wake_pipe[0], POLLIN, 0}};
        int timeout = (int)(renderer.next_frame_ms - monotonic_ms());
        int ready = poll(waits, 2, timeout < 0 ? 0 : timeout);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready < 0 || (waits[0].revents & POLLIN))
            read_keys(renderer);
        if (waits[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            break; // the terminal went away; its hang-up ends the run
    }
    terminal.renderer_gone.store(true);

    // Unless the emergency path has put the terminal back already: leaving
    // curses again would move the cursor back over the last screen.
    if (terminal.state.load() != STOPPED) {
        endwin();
        leave_output();
    }
    report('D');
    return nullptr;
}

// Waits for the renderer's report `wanted` (or its failure); 0 when none came in time.
char wait_for_report(char wanted, int timeout_ms)
{
    int64_t deadline = monotonic_ms() + timeout_ms;
    for (;;) {
        pollfd wait = {terminal.done_pipe[0], POLLIN, 0};
        int left = (int)(deadline - monotonic_ms());
        int ready = poll(&wait, 1, left < 0 ? 0 : left);
        if (ready > 0) {
            char what = 0;
            if (read(terminal.done_pipe[0], &what, 1) == 1 && (what == wanted || what == 'F'))
                return what;
            continue;
        }
        if (ready == 0 || (ready < 0 && errno != EINTR))
            return 0;
    }
}

} // namespace

void suspend(Renderer& renderer)
{
    endwin();
    const int64_t began_ms = monotonic_ms();
    continued.store(false);
    struct sigaction on_continue = {}, before;
    on_continue.sa_handler = note_continue;
    on_continue.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &on_continue, &before);
    // The whole job stops, as Ctrl-Z stops it in other programs; this thread
    // waits until it has (a group that cannot stop goes on after a moment).
    kill(0, SIGTSTP);
    int64_t deadline = monotonic_ms() + SUSPEND_WAIT_MS;
    while (!continued.load() && monotonic_ms() < deadline)
        usleep(1000);
    sigaction(SIGCONT, &before, nullptr);
    // Continued in the background (`bg`): the screen waits for `fg`.
    while (tcgetpgrp(STDIN_FILENO) != getpgrp() && terminal.state.load() == RUNNING)
        usleep(FRAME_MS * 1000);
    if (terminal.stop_counts)
        terminal.stopped_ms.fetch_add(monotonic_ms() - began_ms);
    renderer.drawn_valid = false;
    refresh();
}

} // namespace term

using namespace term;

bool terminal_start(const TerminalSettings& settings)
{
    int expected = OFF;
    if (!terminal.state.compare_exchange_strong(expected, STARTING))
        return false;
    terminal.settings = settings;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || pipe2(terminal.wake_pipe, O_CLOEXEC) != 0 ||
        pipe2(terminal.done_pipe, O_CLOEXEC) != 0 ||
        (terminal.key_event = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) < 0) {
        terminal.state.store(OFF);
        return false;
    }
    terminal.have_saved_modes = tcgetattr(STDIN_FILENO, &terminal.saved_modes) == 0;
    terminal.may_suspend = shell_takes_stop();
    terminal.stop_counts = stop_counts_in_figures(settings);
    terminal.stopped_ms.store(0);
    use_utf8_characters();

    // Resizes go to the renderer, which is the thread that waits for them.
    sigset_t resize;
    sigemptyset(&resize);
    sigaddset(&resize, SIGWINCH);
    pthread_sigmask(SIG_BLOCK, &resize, nullptr);

    if (pthread_create(&terminal.renderer, nullptr, run_renderer, nullptr) != 0) {
        pthread_sigmask(SIG_UNBLOCK, &resize, nullptr);
        terminal.state.store(OFF);
        return false;
    }
    pthread_detach(terminal.renderer);
    if (wait_for_report('S', 10 * 1000) != 'S') {
        pthread_sigmask(SIG_UNBLOCK, &resize, nullptr);
        terminal.state.store(OFF);
        return false;
    }
    hold_stderr();
    expected = STARTING;
    if (!terminal.state.compare_exchange_strong(expected, RUNNING))
        return false; // stopped while starting: the run is ending

    // The program starts when its screen fits; meanwhile only Ctrl-C counts.
    while (!terminal.large_enough.load() && !terminal.renderer_gone.load() &&
           terminal.state.load() == RUNNING) {
        wait_for_key(FRAME_MS);
        deliver_keys(false);
    }
    return true;
}

std::string terminal_unusable()
{
    return why_terminal_cannot_show();
}

void terminal_pump(int wait_ms)
{
    if (terminal.state.load() != RUNNING)
        return;
    if (!keys_queued() && wait_ms > 0)
        wait_for_key(wait_ms);
    deliver_keys(true);
}

bool terminal_active()
{
    return terminal.state.load() == RUNNING;
}

void terminal_stop()
{
    int expected = RUNNING;
    if (!terminal.state.compare_exchange_strong(expected, STOPPING)) {
        expected = STARTING;
        if (!terminal.state.compare_exchange_strong(expected, STOPPING))
            return;
    }
    if (pthread_equal(pthread_self(), terminal.renderer)) {
        terminal.state.store(STOPPED);
        emergency_restore();
        return;
    }
    (void)!write(terminal.wake_pipe[1], "x", 1);
    if (wait_for_report('D', STOP_WAIT_MS) != 'D') {
        // The renderer did not answer (it may be the thread this signal interrupted).
        emergency_restore();
    }
    terminal.state.store(STOPPED);
    const int64_t stopped_ms = terminal.stopped_ms.load();
    if (stopped_ms > 0)
        report_error("the run was stopped (Ctrl-Z) for %.1f s while it timed on the %s: what it measured "
                     "over that time includes the stop",
                     stopped_ms / 1000.0,
                     terminal.settings.real_clock ? "real clock" : "host's clock (a real disk)");
}

const KeySource TERMINAL_KEYS = {terminal_pump, terminal_active};

} // namespace host
