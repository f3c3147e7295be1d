// The terminal's characters and function keys as the keys of a PC/AT keyboard.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "common/keyboard.h"
#include "host/pc/pc.h"
#include "host/terminal/code_page.h"
#include "host/terminal/private/keys.h"

namespace host {

namespace {

struct ControlKey {
    uint8_t character;
    uint16_t key;
};

// Control codes that a PC key of its own sends; the other Ctrl-letters carry
// their letter's scan code.
constexpr ControlKey CONTROL_KEYS[] = {
    {0x00, 0x0300},                         // Ctrl-@ (Ctrl-Space)
    {0x08, bios_key(SCAN_BACKSPACE, '\b')}, // Backspace as Ctrl-H
    {0x09, bios_key(SCAN_TAB, '\t')},       // Tab
    {0x0A, bios_key(SCAN_ENTER, '\r')},     // Enter as line feed
    {0x0D, bios_key(SCAN_ENTER, '\r')},     // Enter
    {0x1B, bios_key(SCAN_ESC, ESC_KEY)},    // Esc
    {0x1C, 0x2B1C},                         // Ctrl-backslash
    {0x1D, 0x1B1D},                         // Ctrl-]
    {0x1E, 0x071E},                         // Ctrl-^
    {0x1F, 0x0C1F},                         // Ctrl-_
    {0x7F, bios_key(SCAN_BACKSPACE, '\b')}, // Backspace as DEL
};

struct FunctionKey {
    int keycode;
    uint16_t key;
};

// Scan codes the programs do not name: F11, F12 and the keypad's middle key.
constexpr uint8_t SCAN_F11 = 0x85;
constexpr uint8_t SCAN_F12 = 0x86;
constexpr uint8_t SCAN_KEYPAD_5 = 0x4C;

const FunctionKey FUNCTION_KEYS[] = {
    {KEY_UP, bios_key(SCAN_UP, 0)},          {KEY_DOWN, bios_key(SCAN_DOWN, 0)},
    {KEY_LEFT, bios_key(SCAN_LEFT, 0)},      {KEY_RIGHT, bios_key(SCAN_RIGHT, 0)},
    {KEY_PPAGE, bios_key(SCAN_PAGE_UP, 0)},  {KEY_NPAGE, bios_key(SCAN_PAGE_DOWN, 0)},
    {KEY_HOME, bios_key(SCAN_HOME, 0)},      {KEY_END, bios_key(SCAN_END, 0)},
    {KEY_IC, bios_key(SCAN_INSERT, 0)},      {KEY_DC, bios_key(SCAN_DELETE, 0)},
    {KEY_ENTER, bios_key(SCAN_ENTER, '\r')}, {KEY_BACKSPACE, bios_key(SCAN_BACKSPACE, '\b')},
    {KEY_BTAB, bios_key(SCAN_TAB, 0)},       {KEY_F(1), bios_key(SCAN_F1, 0)},
    {KEY_F(2), bios_key(SCAN_F2, 0)},        {KEY_F(3), bios_key(SCAN_F3, 0)},
    {KEY_F(4), bios_key(SCAN_F4, 0)},        {KEY_F(5), bios_key(SCAN_F5, 0)},
    {KEY_F(6), bios_key(SCAN_F6, 0)},        {KEY_F(7), bios_key(SCAN_F7, 0)},
    {KEY_F(8), bios_key(SCAN_F8, 0)},        {KEY_F(9), bios_key(SCAN_F9, 0)},
    {KEY_F(10), bios_key(SCAN_F10, 0)},      {KEY_F(11), bios_key(SCAN_F11, 0)},
    {KEY_F(12), bios_key(SCAN_F12, 0)},      {KEY_A1, bios_key(SCAN_HOME, 0)},
    {KEY_A3, bios_key(SCAN_PAGE_UP, 0)},     {KEY_B2, bios_key(SCAN_KEYPAD_5, 0)},
    {KEY_C1, bios_key(SCAN_END, 0)},         {KEY_C3, bios_key(SCAN_PAGE_DOWN, 0)},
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
