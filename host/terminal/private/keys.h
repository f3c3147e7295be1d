// Keys read from the terminal, turned into the BIOS keys of a PC/AT keyboard
// (scan code in the high byte, ASCII code in the low byte).
#pragma once

#include <cstdint>

namespace host {

enum class TerminalKeyKind : uint8_t {
    none,       // nothing the PC keyboard has
    bios_key,   // `key` goes into the keyboard buffer
    ctrl_break, // Ctrl-C
};

struct TerminalKey {
    TerminalKeyKind kind;
    uint16_t key;
};

// A character as the terminal sends it (Unicode; control codes included).
TerminalKey key_for_character(uint32_t character);
// A function key as the curses library names it (KEY_UP, KEY_F(1), ...).
TerminalKey key_for_keycode(int keycode);

} // namespace host
