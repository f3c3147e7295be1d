// Keys from the terminal as the BIOS gives them.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "host/terminal/private/keys.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(TerminalKeys, Characters)
{
    struct Case {
        uint32_t character;
        uint16_t key;
    };
    const Case cases[] = {
        {'a', 0x1E61},  {'A', 0x1E41},    {'1', 0x0231},  {'!', 0x0221},  {' ', 0x3920},
        {'~', 0x297E},  {'\r', 0x1C0D},   {'\n', 0x1C0D}, {'\t', 0x0F09}, {0x7F, 0x0E08},
        {0x08, 0x0E08}, {0x1B, 0x011B},   {0x01, 0x1E01}, {0x1A, 0x2C1A}, // Ctrl-A, Ctrl-Z
        {0xE9, 0x0082}, {0x2591, 0x00B0}, // é, light shade: code page 437 by Alt-digits, no scan code
    };
    for (const Case& c : cases) {
        TerminalKey key = key_for_character(c.character);
        EXPECT_EQ(key.kind, TerminalKeyKind::bios_key) << std::hex << c.character;
        EXPECT_EQ(key.key, c.key) << std::hex << c.character;
    }
    EXPECT_EQ(key_for_character(0x03).kind, TerminalKeyKind::ctrl_break);
    EXPECT_EQ(key_for_character(0x20AC).kind, TerminalKeyKind::none); // the euro sign is not in the code page
}

TEST(TerminalKeys, FunctionKeys)
{
    struct Case {
        int keycode;
        uint16_t key;
    };
    const Case cases[] = {
        {KEY_UP, 0x4800},    {KEY_DOWN, 0x5000},  {KEY_LEFT, 0x4B00},      {KEY_RIGHT, 0x4D00},
        {KEY_PPAGE, 0x4900}, {KEY_NPAGE, 0x5100}, {KEY_DC, 0x5300},        {KEY_ENTER, 0x1C0D},
        {KEY_F(1), 0x3B00},  {KEY_F(10), 0x4400}, {KEY_BACKSPACE, 0x0E08},
    };
    for (const Case& c : cases) {
        TerminalKey key = key_for_keycode(c.keycode);
        EXPECT_EQ(key.kind, TerminalKeyKind::bios_key) << c.keycode;
        EXPECT_EQ(key.key, c.key) << c.keycode;
    }
    EXPECT_EQ(key_for_keycode(KEY_MOUSE).kind, TerminalKeyKind::none);
}

} // namespace
} // namespace host
