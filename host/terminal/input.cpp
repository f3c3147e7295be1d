// Keys from the terminal: the renderer reads them and queues the PC keys, the
// program's thread moves them into the keyboard as the program takes them.
#include <csignal>
#include <poll.h>
#include <unistd.h>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "host/pc/pc.h"
#include "host/terminal/private/state.h"

namespace host {

namespace term {

namespace {

constexpr uint16_t CTRL_Z_KEY = 0x2C1A; // scan code 2Ch, character 1Ah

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

} // namespace

void read_keys(Renderer& renderer)
{
    for (;;) {
        int input = getch();
        if (input == ERR)
            return;
        if (input == KEY_RESIZE) {
            renderer.drawn_valid = false;
            renderer.small_shown = false;
            continue;
        }
        TerminalKey key = take_input(renderer.key_reader, input);
        // Ctrl-Z as the terminal sends it (a byte, or a suspend key where the
        // terminal's entry names one) stops the run where that is harmless.
        if (key.kind == TerminalKeyKind::bios_key && key.key == CTRL_Z_KEY && terminal.may_suspend) {
            suspend(renderer);
            continue;
        }
        if (key.kind == TerminalKeyKind::ctrl_break)
            take_break_press();
        else if (key.kind == TerminalKeyKind::bios_key)
            push_key(key);
    }
}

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

} // namespace term

} // namespace host
