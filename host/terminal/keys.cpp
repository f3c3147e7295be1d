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

// The sequences terminals of the ANSI family send for these keys, in either
// cursor-key mode, whatever their entry in the terminal database says: a
// terminal that ignores the keypad mode the entry asks for (or an entry that
// names the other mode) would otherwise turn an arrow into Esc and two
// characters, and Esc stops the programs.
struct SequenceKey {
    const char* sequence;
    int keycode;
};

const SequenceKey ANSI_SEQUENCES[] = {
    {"\033[A", KEY_UP},     {"\033[B", KEY_DOWN},    {"\033[C", KEY_RIGHT},   {"\033[D", KEY_LEFT},
    {"\033OA", KEY_UP},     {"\033OB", KEY_DOWN},    {"\033OC", KEY_RIGHT},   {"\033OD", KEY_LEFT},
    {"\033[H", KEY_HOME},   {"\033[F", KEY_END},     {"\033OH", KEY_HOME},    {"\033OF", KEY_END},
    {"\033[1~", KEY_HOME},  {"\033[4~", KEY_END},    {"\033[7~", KEY_HOME},   {"\033[8~", KEY_END},
    {"\033[2~", KEY_IC},    {"\033[3~", KEY_DC},     {"\033[5~", KEY_PPAGE},  {"\033[6~", KEY_NPAGE},
    {"\033OP", KEY_F(1)},   {"\033OQ", KEY_F(2)},    {"\033OR", KEY_F(3)},    {"\033OS", KEY_F(4)},
    {"\033[11~", KEY_F(1)}, {"\033[12~", KEY_F(2)},  {"\033[13~", KEY_F(3)},  {"\033[14~", KEY_F(4)},
    {"\033[15~", KEY_F(5)}, {"\033[17~", KEY_F(6)},  {"\033[18~", KEY_F(7)},  {"\033[19~", KEY_F(8)},
    {"\033[20~", KEY_F(9)}, {"\033[21~", KEY_F(10)}, {"\033[23~", KEY_F(11)}, {"\033[24~", KEY_F(12)},
    {"\033[Z", KEY_BTAB},   {"\033OM", KEY_ENTER},
};

constexpr uint8_t CTRL_C = 0x03;
// How long an Esc waits for the rest of a function key's sequence.
constexpr int ESCAPE_DELAY_MS = 25;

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
    if (keycode == KEY_SUSPEND) // Ctrl-Z, as the Linux console's entry names it
        return key_for_character(0x1A);
    for (const FunctionKey& function : FUNCTION_KEYS)
        if (function.keycode == keycode)
            return bios(function.key);
    return {TerminalKeyKind::none, 0};
}

TerminalKey take_input(KeyReader& reader, int input)
{
    const TerminalKey nothing = {TerminalKeyKind::none, 0};
    if (input >= KEY_MIN) {
        reader.missing = 0;
        return key_for_keycode(input);
    }
    if (input < 0 || input > 0xFF)
        return nothing;
    const uint8_t byte = (uint8_t)input;
    if (reader.missing > 0 && (byte & 0xC0) == 0x80) {
        reader.point = reader.point << 6 | (byte & 0x3F);
        if (--reader.missing > 0)
            return nothing;
        // Overlong forms, surrogates and what is above U+10FFFF are no characters.
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        const uint32_t point = reader.point;
        if (point < least[reader.length] || point > 0x10FFFF || (point >= 0xD800 && point < 0xE000))
            return nothing;
        return key_for_character(point);
    }
    reader.missing = 0;
    if (byte < 0x80)
        return key_for_character(byte);
    const uint8_t length = byte >= 0xC2 && byte < 0xE0   ? 2
                           : byte >= 0xE0 && byte < 0xF0 ? 3
                           : byte >= 0xF0 && byte < 0xF5 ? 4
                                                         : 0;
    if (length == 0)
        return nothing; // a continuation byte on its own, or a byte UTF-8 never has
    reader.point = byte & (0x7F >> length);
    reader.length = length;
    reader.missing = (uint8_t)(length - 1);
    return nothing;
}

void use_key_modes()
{
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(ESCAPE_DELAY_MS);
    // The entry's own meaning of a sequence stays, unless it is a key of its
    // own naming that no PC key answers.
    for (const SequenceKey& sequence : ANSI_SEQUENCES) {
        const int defined = key_defined(sequence.sequence);
        const bool unanswered = defined > 0 && key_for_keycode(defined).kind == TerminalKeyKind::none;
        if (unanswered)
            define_key(sequence.sequence, 0);
        if (defined == 0 || unanswered)
            define_key(sequence.sequence, sequence.keycode);
    }
}

} // namespace host
