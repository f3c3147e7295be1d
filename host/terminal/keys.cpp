#include "terminal_keys.h"

#include "cp437.h"
#include "key_script.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace host {

namespace {

struct ControlKey {
    uint8_t character;
    uint16_t key;
};

// Control codes that a PC key of its own sends; the other Ctrl-letters carry
// their letter's scan code.
constexpr ControlKey CONTROL_KEYS[] = {
    {0x00, 0x0300}, // Ctrl-@ (Ctrl-Space)
    {0x08, 0x0E08}, // Backspace as Ctrl-H
    {0x09, 0x0F09}, // Tab
    {0x0A, 0x1C0D}, // Enter as line feed
    {0x0D, 0x1C0D}, // Enter
    {0x1B, 0x011B}, // Esc
    {0x1C, 0x2B1C}, // Ctrl-backslash
    {0x1D, 0x1B1D}, // Ctrl-]
    {0x1E, 0x071E}, // Ctrl-^
    {0x1F, 0x0C1F}, // Ctrl-_
    {0x7F, 0x0E08}, // Backspace as DEL
};

struct FunctionKey {
    int keycode;
    uint16_t key;
};

const FunctionKey FUNCTION_KEYS[] = {
    {KEY_UP, 0x4800},    {KEY_DOWN, 0x5000},  {KEY_LEFT, 0x4B00},  {KEY_RIGHT, 0x4D00},
    {KEY_PPAGE, 0x4900}, {KEY_NPAGE, 0x5100}, {KEY_HOME, 0x4700},  {KEY_END, 0x4F00},
    {KEY_IC, 0x5200},    {KEY_DC, 0x5300},    {KEY_ENTER, 0x1C0D}, {KEY_BACKSPACE, 0x0E08},
    {KEY_BTAB, 0x0F00},  {KEY_F(1), 0x3B00},  {KEY_F(2), 0x3C00},  {KEY_F(3), 0x3D00},
    {KEY_F(4), 0x3E00},  {KEY_F(5), 0x3F00},  {KEY_F(6), 0x4000},  {KEY_F(7), 0x4100},
    {KEY_F(8), 0x4200},  {KEY_F(9), 0x4300},  {KEY_F(10), 0x4400}, {KEY_F(11), 0x8500},
    {KEY_F(12), 0x8600}, {KEY_A1, 0x4700},    {KEY_A3, 0x4900},    {KEY_B2, 0x4C00},
    {KEY_C1, 0x4F00},    {KEY_C3, 0x5100},
};

constexpr uint8_t CTRL_C = 0x03;

TerminalKey bios(uint16_t key)
{
    return {TerminalKeyKind::bios_key, key};
}

} // namespace

TerminalKey key_for_character(uint32_t character)
{
    if (character == CTRL_C)
        return {TerminalKeyKind::ctrl_break, 0};
    for (const ControlKey& control : CONTROL_KEYS)
        if (control.character == character)
            return bios(control.key);
    if (character >= 0x01 && character <= 0x1A) // Ctrl-A to Ctrl-Z: the letter's key
        return bios((uint16_t)((key_of_character((char)('a' + character - 1)) & 0xFF00) | character));
    if (character >= 0x20 && character <= 0x7E)
        return bios(key_of_character((char)character));
    // Other characters as the keypad's Alt-digits would enter them: no scan code.
    int code = cp437_from_unicode(character);
    if (code >= 0x80)
        return bios((uint16_t)code);
    return {TerminalKeyKind::none, 0};
}

TerminalKey key_for_keycode(int keycode)
{
    for (const FunctionKey& function : FUNCTION_KEYS)
        if (function.keycode == keycode)
            return bios(function.key);
    return {TerminalKeyKind::none, 0};
}

} // namespace host
