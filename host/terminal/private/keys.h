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
// The characters the terminal sends, put together from their UTF-8 bytes as
// the curses library's getch hands them over one by one. (Its own get_wch
// drops everything read so far at a byte that is not UTF-8, so a stray byte
// would swallow the keys typed after it.)
struct KeyReader {
    uint32_t point = 0;  // the character so far
    uint8_t length = 0;  // its bytes in all
    uint8_t missing = 0; // its bytes still to come
};
// What getch gave (a byte, or a function key's KEY_ code): the key it ends, or
// kind none. A byte that cannot go on with the character so far drops that
// character and is taken on its own; so does a function key.
TerminalKey take_input(KeyReader& reader, int input);
// The modes the terminal's keys are read in (on the current curses screen): raw,
// no echo, function keys decoded, no waiting but a short one after Esc.
void use_key_modes();

} // namespace host
