// What the terminal's files share: the one terminal record, the renderer's
// record, and the calls they make on each other. Only host/terminal/ includes it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include <string>
#include <termios.h>

#include "host/terminal/private/colours.h"
#include "host/terminal/private/keys.h"
#include "host/terminal/private/screen_text.h"
#include "host/terminal/private/view.h"
#include "host/terminal/terminal.h"

namespace host {

namespace term {

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLUMNS = 80;
constexpr int PAGE_BYTES = SCREEN_ROWS * SCREEN_COLUMNS * 2;
constexpr int FRAME_MS = 20;
constexpr int STOP_WAIT_MS = 1000;
// The fewest rows the view over the PC's screen needs, and how long a
// terminal asked to grow is given to do it.
constexpr int MIN_VIEW_ROWS = 2;
constexpr int GROW_WAIT_MS = 300;
// How long Ctrl-Z waits for the stop to take hold before it goes on.
constexpr int SUSPEND_WAIT_MS = 100;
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
    // Ctrl-Z suspends the run rather than reaching the PC where the shell does
    // job control. Where a stop counts in what the run times (the real clock, a
    // disk timed by the host's clock around its I/O), the time stopped is added
    // up and said when the terminal is put back at the end.
    bool may_suspend = false;
    bool stop_counts = false;
    std::atomic<int64_t> stopped_ms{0};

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
    uint8_t page[PAGE_BYTES];
    char text[SCREEN_TEXT_CAPACITY];
    TerminalSettings settings; // from the start
};

extern Terminal terminal;

struct Renderer {
    ColourDepth depth = ColourDepth::none;
    bool mono = false;
    uint8_t drawn[PAGE_BYTES];
    bool drawn_valid = false;
    ScreenView view; // which PC rows a terminal of fewer rows shows
    int cursor_row = -1, cursor_column = -1;
    bool small_shown = false;
    uint32_t speaker_starts_seen = 0;
    int64_t next_frame_ms = 0;
    KeyReader key_reader;
};

// ---- terminal.cpp: time and raw output -----------------------------------------

int64_t monotonic_ms();
// Every byte, whatever the interruptions; safe in a signal handler.
void write_all(int fd, const char* data, size_t length);

// ---- restore.cpp: putting the terminal back ------------------------------------

// Holds what the host writes to standard error while the terminal is in use.
void hold_stderr();
// The saved modes back, the last screen, then the held standard error; once.
void leave_output();
// Async-signal-safe: the saved reset strings, then leave_output.
void emergency_restore();
// Adds a terminal capability's string to the reset strings.
void append_reset(const char* capability);

// ---- display.cpp: the screen ---------------------------------------------------

// Sets curses up on the terminal; false when the terminal cannot show the screen.
bool start_curses(Renderer& renderer);
std::string why_terminal_cannot_show();
// Draws what changed since the last frame, and the cursor.
void draw_frame(Renderer& renderer);
// Before the first frame: asks a terminal of fewer than 25 rows to grow.
void ask_to_grow();

// ---- terminal.cpp: Ctrl-Z ------------------------------------------------------

// The terminal back as it was, the run's process group stopped as the shell's
// job; on `fg` the screen is drawn again (on the renderer).
void suspend(Renderer& renderer);
// One bell for each start of the speaker.
void ring_for_tone(Renderer& renderer);

// ---- status_line.cpp: the row below the PC's screen ------------------------------

// The disks' activity on the terminal's row 26, when it has one and the status
// line is wanted; `redraw`: the terminal was cleared. True when it drew.
bool draw_status_line(bool redraw);
void use_utf8_characters();

// ---- input.cpp: keys -----------------------------------------------------------

// Reads what the terminal sent and queues the PC keys (on the renderer).
void read_keys(Renderer& renderer);
bool keys_queued();
// Moves queued keys into the keyboard (on the program's thread).
void deliver_keys(bool to_program);
// Waits up to `timeout_ms` for the renderer to queue a key.
void wait_for_key(int timeout_ms);

} // namespace term

} // namespace host
