// Putting the terminal back however the run ends: through curses when the
// renderer answers, else by writing the terminal's own reset strings and the
// saved modes straight to the device, which is safe in a signal handler. Then
// the last screen on the normal screen and what the host held of standard error.
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include "host/pc/pc.h"
#include "host/terminal/private/state.h"

namespace host {

namespace term {

namespace {

void print_last_screen()
{
    copy_visible_page(terminal.page);
    size_t length = screen_text(terminal.page, terminal.settings.mono, terminal.text);
    write_all(STDOUT_FILENO, terminal.text, length);
}

void release_stderr()
{
    if (terminal.held_stderr < 0 || terminal.stderr_released.exchange(true))
        return;
    dup2(terminal.saved_stderr, STDERR_FILENO);
    char chunk[4096];
    off_t offset = 0;
    for (;;) {
        ssize_t length = pread(terminal.held_stderr, chunk, sizeof chunk, offset);
        if (length <= 0)
            break;
        write_all(STDERR_FILENO, chunk, (size_t)length);
        offset += length;
    }
}

} // namespace

void hold_stderr()
{
    if (!isatty(STDERR_FILENO))
        return;
    terminal.held_stderr = memfd_create("held-stderr", MFD_CLOEXEC);
    terminal.saved_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (terminal.held_stderr < 0 || terminal.saved_stderr < 0 ||
        dup2(terminal.held_stderr, STDERR_FILENO) < 0) {
        terminal.held_stderr = terminal.saved_stderr = -1;
    }
}

// The last screen on the terminal's normal screen, so that it stays in the
// scrollback, then what the host wrote to standard error.
void leave_output()
{
    if (terminal.output_left.exchange(true))
        return;
    if (terminal.have_saved_modes)
        tcsetattr(STDIN_FILENO, TCSANOW, &terminal.saved_modes);
    print_last_screen();
    release_stderr();
}

// Async-signal-safe: no curses, no allocation.
void emergency_restore()
{
    write_all(STDOUT_FILENO, terminal.reset, terminal.reset_length);
    leave_output();
}

void append_reset(const char* capability)
{
    char* value = tigetstr(capability);
    if (value == nullptr || value == (char*)-1)
        return;
    size_t length = strlen(value);
    if (terminal.reset_length + length > sizeof terminal.reset)
        return;
    memcpy(terminal.reset + terminal.reset_length, value, length);
    terminal.reset_length += length;
}

} // namespace term

} // namespace host
