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
#include "machine.h"
#include "terminal_colours.h"
#include "terminal_keys.h"
#include "terminal_text.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace host {

namespace {

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLUMNS = 80;
constexpr int PAGE_BYTES = SCREEN_ROWS * SCREEN_COLUMNS * 2;
constexpr int FRAME_MS = 20;
constexpr int ESCAPE_DELAY_MS = 25;
constexpr int STOP_WAIT_MS = 1000;
// Ctrl-C presses the program has not taken after which the run is ended from
// outside, for a program that never reads the keyboard.
constexpr int UNTAKEN_BREAKS_TO_END = 3;

enum State : int { OFF, STARTING, RUNNING, STOPPING, STOPPED };

// Keys from the renderer (the only producer) to the program's thread (the only
// consumer). Lock-free, so a signal handler on either side can never find it
// held.
struct KeyQueue {
    static constexpr uint32_t SIZE = 256;
    std::atomic<uint32_t> head{0}; // next to take
    std::atomic<uint32_t> tail{0}; // next to fill
    TerminalKey keys[SIZE];
};

struct Terminal {
    std::atomic<int> state{OFF};
    pthread_t renderer;
    int wake_pipe[2] = {-1, -1}; // to the renderer: stop now
    int done_pipe[2] = {-1, -1}; // from the renderer: set up, or finished
    int key_event = -1;          // eventfd: keys are waiting
    KeyQueue queue;
    std::atomic<bool> large_enough{false};
    std::atomic<int> untaken_breaks{0};
    std::atomic<bool> renderer_gone{false};

    // What puts the terminal back without curses (filled before curses starts
    // drawing, read by the emergency path).
    termios saved_modes;
    bool have_saved_modes = false;
    // What the host writes to standard error meanwhile is held and shown after
    // the terminal is back, where it cannot be lost on the alternate screen.
    int saved_stderr = -1;
    int held_stderr = -1;
    std::atomic<bool> stderr_released{false};
    std::atomic<bool> output_left{false};
    char reset[256];
    size_t reset_length = 0;
    char text[SCREEN_TEXT_CAPACITY];
};

Terminal terminal;

// ---- time and raw output ----------------------------------------------------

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

void print_last_screen()
{
    size_t length = screen_text(visible_page(), options.mono, terminal.text);
    write_all(STDOUT_FILENO, terminal.text, length);
}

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

// ---- the renderer -----------------------------------------------------------

struct Renderer {
    ColourDepth depth = ColourDepth::none;
    bool mono = false;
    uint8_t drawn[PAGE_BYTES];
    bool drawn_valid = false;
    int cursor_row = -1, cursor_column = -1;
    bool small_shown = false;
    uint32_t speaker_starts_seen = 0;
    int64_t next_frame_ms = 0;
};

// The type to start with: a terminal that says it has true colour (COLORTERM)
// while its entry has fewer colours gets the direct-colour entry of its family
// when one is installed.
std::string terminal_type()
{
    const char* term = getenv("TERM");
    const char* colour_term = getenv("COLORTERM");
    if (term == nullptr || colour_term == nullptr)
        return term ? term : "";
    if (strcmp(colour_term, "truecolor") != 0 && strcmp(colour_term, "24bit") != 0)
        return term;
    std::string direct = direct_colour_entry(term);
    if (direct.empty())
        return term;
    int error = 0;
    if (setupterm(direct.c_str(), STDOUT_FILENO, &error) != OK)
        return term;
    bool has_direct = tigetnum("colors") >= 0x1000000 || tigetflag("RGB") > 0;
    del_curterm(cur_term);
    return has_direct ? direct : term;
}

void push_key(TerminalKey key)
{
    KeyQueue& queue = terminal.queue;
    uint32_t tail = queue.tail.load(std::memory_order_relaxed);
    if (tail - queue.head.load(std::memory_order_acquire) >= KeyQueue::SIZE)
        return; // a full buffer drops keys, as the PC's does
    queue.keys[tail % KeyQueue::SIZE] = key;
    queue.tail.store(tail + 1, std::memory_order_release);
    uint64_t one = 1;
    (void)!write(terminal.key_event, &one, sizeof one);
}

void take_break_press()
{
    // A program that never looks at the keyboard cannot take Ctrl-Break; after
    // a few untaken presses the run is ended the way an outside interrupt ends it.
    if (terminal.untaken_breaks.fetch_add(1) + 1 >= UNTAKEN_BREAKS_TO_END)
        kill(getpid(), SIGINT);
    push_key({TerminalKeyKind::ctrl_break, 0});
}

void read_keys(Renderer& renderer)
{
    for (;;) {
        wint_t input;
        int kind = get_wch(&input);
        if (kind == ERR)
            return;
        TerminalKey key;
        if (kind == KEY_CODE_YES) {
            if (input == KEY_RESIZE) {
                renderer.drawn_valid = false;
                renderer.small_shown = false;
                continue;
            }
            key = key_for_keycode((int)input);
        } else {
            key = key_for_character((uint32_t)input);
        }
        if (key.kind == TerminalKeyKind::ctrl_break)
            take_break_press();
        else if (key.kind == TerminalKeyKind::bios_key)
            push_key(key);
    }
}

int pair_for(const CellLook& look)
{
    if (look.foreground < 0)
        return 0;
    int pair = alloc_pair(look.foreground, look.background);
    return pair < 0 ? 0 : pair;
}

void draw_cell(const Renderer& renderer, int row, int column, const uint8_t* cell)
{
    CellLook look = renderer.mono ? mono_look(cell[1], renderer.depth) : colour_look(cell[1], renderer.depth);
    wchar_t glyph[2] = {(wchar_t)(look.invisible ? ' ' : terminal_glyph(cell[0])), 0};
    attr_t attributes = A_NORMAL;
    if (look.bold)
        attributes |= A_BOLD;
    if (look.underline)
        attributes |= A_UNDERLINE;
    if (look.reverse)
        attributes |= A_REVERSE;
    int pair = pair_for(look);
    cchar_t character;
    setcchar(&character, glyph, attributes, (short)pair, &pair);
    // The bottom-right cell reports an error (the cursor cannot move on) but is drawn.
    mvadd_wch(row, column, &character);
}

void show_too_small()
{
    char size[64];
    snprintf(size, sizeof size, "this one has %d x %d", COLS, LINES);
    const char* message[] = {"The terminal is too small.", "The PC's screen needs 80 x 25;", size,
                             "please make it larger."};
    int count = sizeof message / sizeof message[0];
    attrset(A_NORMAL);
    erase();
    for (int i = 0; i < count; ++i) {
        int length = (int)strlen(message[i]);
        int row = LINES / 2 - count / 2 + i;
        int column = length < COLS ? (COLS - length) / 2 : 0;
        if (row >= 0 && row < LINES)
            mvaddnstr(row, column, message[i], COLS - column);
    }
    curs_set(0);
    refresh();
}

void draw_frame(Renderer& renderer)
{
    bool fits = LINES >= SCREEN_ROWS && COLS >= SCREEN_COLUMNS;
    terminal.large_enough.store(fits);
    if (!fits) {
        if (!renderer.small_shown)
            show_too_small();
        renderer.small_shown = true;
        renderer.drawn_valid = false;
        return;
    }
    if (renderer.small_shown || !renderer.drawn_valid) {
        renderer.small_shown = false;
        attrset(A_NORMAL);
        clear(); // what the terminal shows is unknown after a resize
        renderer.cursor_row = -1;
    }

    // The program's thread stores into video memory while this copy is taken;
    // a cell caught half-written is drawn right on the next frame.
    uint8_t page[PAGE_BYTES];
    memcpy(page, visible_page(), PAGE_BYTES);
    bool changed = false;
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        for (int column = 0; column < SCREEN_COLUMNS; ++column) {
            int offset = row * SCREEN_COLUMNS * 2 + column * 2;
            if (renderer.drawn_valid && page[offset] == renderer.drawn[offset] &&
                page[offset + 1] == renderer.drawn[offset + 1])
                continue;
            draw_cell(renderer, row, column, page + offset);
            changed = true;
        }
    }
    memcpy(renderer.drawn, page, PAGE_BYTES);
    renderer.drawn_valid = true;

    uint8_t row, column;
    bios_cursor(row, column);
    if (changed || row != renderer.cursor_row || column != renderer.cursor_column) {
        if (row < SCREEN_ROWS && column < SCREEN_COLUMNS) {
            move(row, column);
            curs_set(1);
        } else {
            curs_set(0);
        }
        renderer.cursor_row = row;
        renderer.cursor_column = column;
        refresh();
    }
}

void ring_for_tone(Renderer& renderer)
{
    uint32_t starts = speaker_starts();
    if (starts != renderer.speaker_starts_seen && !options.quiet) {
        beep();
        refresh();
    }
    renderer.speaker_starts_seen = starts;
}

void report(char what)
{
    (void)!write(terminal.done_pipe[1], &what, 1);
}

bool start_curses(Renderer& renderer)
{
    std::string type = terminal_type();
    if (type.empty())
        return false;
    SCREEN* screen = newterm(type.c_str(), stdout, stdin);
    if (screen == nullptr)
        return false;
    set_term(screen);
    char* addressing = tigetstr("cup");
    if (addressing == nullptr || addressing == (char*)-1) {
        endwin();
        delscreen(screen);
        return false;
    }
    append_reset("sgr0");
    append_reset("op");
    append_reset("cnorm");
    append_reset("rmkx");
    append_reset("rmcup");
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(ESCAPE_DELAY_MS);
    if (has_colors() && start_color() == OK) {
        // Curses puts the terminal back to its normal colours after every
        // update; the terminal's own default is the shortest to go back to.
        use_default_colors();
        renderer.depth = depth_for(COLORS, tigetflag("RGB") > 0);
    }
    renderer.mono = options.mono;
    return true;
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

// The wide-character library writes the glyphs in the locale's encoding; the
// glyphs need UTF-8, so a locale without it gets the C locale's UTF-8 variant.
void use_utf8_characters()
{
    setlocale(LC_CTYPE, "");
    if (strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        setlocale(LC_CTYPE, "C.UTF-8");
}

// ---- keys for the program ---------------------------------------------------

bool keys_queued()
{
    return terminal.queue.head.load(std::memory_order_relaxed) !=
           terminal.queue.tail.load(std::memory_order_acquire);
}

// Moves typed keys into the keyboard: Ctrl-Breaks at once, other keys one at a
// time as the program takes them, so that a burst (a paste) is not lost to
// the BIOS's 15-key buffer. Before the program runs only Ctrl-Break counts.
void deliver_keys(bool to_program)
{
    KeyQueue& queue = terminal.queue;
    while (keys_queued()) {
        uint32_t head = queue.head.load(std::memory_order_relaxed);
        TerminalKey key = queue.keys[head % KeyQueue::SIZE];
        queue.head.store(head + 1, std::memory_order_release);
        if (key.kind == TerminalKeyKind::ctrl_break) {
            terminal.untaken_breaks.store(0);
            keyboard_press_ctrl_break();
        } else if (to_program) {
            keyboard_press(key.key);
            return;
        }
    }
}

// Waits up to `timeout_ms` for the renderer to queue a key.
void wait_for_key(int timeout_ms)
{
    uint64_t count;
    (void)!read(terminal.key_event, &count, sizeof count);
    if (keys_queued())
        return;
    pollfd wait = {terminal.key_event, POLLIN, 0};
    poll(&wait, 1, timeout_ms);
}

} // namespace

bool terminal_start()
{
    int expected = OFF;
    if (!terminal.state.compare_exchange_strong(expected, STARTING))
        return false;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || pipe2(terminal.wake_pipe, O_CLOEXEC) != 0 ||
        pipe2(terminal.done_pipe, O_CLOEXEC) != 0 ||
        (terminal.key_event = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) < 0) {
        terminal.state.store(OFF);
        return false;
    }
    terminal.have_saved_modes = tcgetattr(STDIN_FILENO, &terminal.saved_modes) == 0;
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
}

} // namespace host
