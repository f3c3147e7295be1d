// Keys from the terminal as the BIOS gives them.
#include <clocale>
#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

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
        {KEY_F(1), 0x3B00},  {KEY_F(10), 0x4400}, {KEY_BACKSPACE, 0x0E08}, {KEY_SUSPEND, 0x2C1A},
    };
    for (const Case& c : cases) {
        TerminalKey key = key_for_keycode(c.keycode);
        EXPECT_EQ(key.kind, TerminalKeyKind::bios_key) << c.keycode;
        EXPECT_EQ(key.key, c.key) << c.keycode;
    }
    EXPECT_EQ(key_for_keycode(KEY_MOUSE).kind, TerminalKeyKind::none);
}

std::vector<uint16_t> keys_of(const std::vector<int>& inputs)
{
    KeyReader reader;
    std::vector<uint16_t> keys;
    for (int input : inputs) {
        TerminalKey key = take_input(reader, input);
        if (key.kind == TerminalKeyKind::bios_key)
            keys.push_back(key.key);
    }
    return keys;
}

std::vector<int> bytes(const std::string& text)
{
    return std::vector<int>(reinterpret_cast<const unsigned char*>(text.data()),
                            reinterpret_cast<const unsigned char*>(text.data()) + text.size());
}

// Characters from their UTF-8 bytes; a byte that is not UTF-8 drops only the
// character it is in, never the keys after it.
TEST(TerminalKeys, CharactersFromUtf8)
{
    struct Case {
        std::vector<int> inputs;
        std::vector<uint16_t> keys;
    };
    const Case cases[] = {
        {bytes("a\xC3\xA9\xE2\x96\x91"), {0x1E61, 0x0082, 0x00B0}}, // é, light shade
        {bytes("\xF0\x9F\x98\x80"
               "a"),
         {0x1E61}},                 // U+1F600: no PC key
        {bytes("\xE9z"), {0x2C7A}}, // a Latin-1 é on its own
        {bytes("a\xC3(b\xFF"
               "c\x80"
               "d"),
         {0x1E61, 0x0A28, 0x3062, 0x2E63, 0x2064}},
        {bytes("\xC0\xAF\xE0\x80\xAF\xED\xA0\x80\xF4\x90\x80\x80"
               "e"),
         {0x1265}},                                    // overlong, surrogate, above U+10FFFF
        {{0xE2, 0x96, KEY_UP, 'a'}, {0x4800, 0x1E61}}, // a function key cuts a character short
    };
    for (const Case& c : cases)
        EXPECT_EQ(keys_of(c.inputs), c.keys);
}

// The terminal's key modes on a pseudo-terminal of the given type: the bytes
// typed, read as the terminal reads them.
std::vector<uint16_t> typed_on(const char* type, const std::string& typed)
{
    int user = -1, terminal = -1;
    if (openpty(&user, &terminal, nullptr, nullptr, nullptr) != 0)
        return {};
    setlocale(LC_CTYPE, "C.UTF-8");
    FILE* in = fdopen(terminal, "r");
    FILE* out = fdopen(dup(terminal), "w");
    fcntl(user, F_SETFL, O_NONBLOCK);
    SCREEN* screen = newterm(type, out, in);
    std::vector<int> inputs;
    if (screen) {
        set_term(screen);
        use_key_modes();
        char drawn[4096];
        while (read(user, drawn, sizeof drawn) > 0) {
        }
        if (write(user, typed.data(), typed.size()) == (ssize_t)typed.size()) {
            int waiting = 0;
            for (int wait = 0; wait < 1000 && (size_t)waiting < typed.size(); ++wait) {
                ioctl(terminal, FIONREAD, &waiting);
                usleep(100);
            }
            for (int input; (input = getch()) != ERR;)
                inputs.push_back(input);
        }
        endwin();
        delscreen(screen);
    }
    fclose(out);
    fclose(in);
    close(user);
    return keys_of(inputs);
}

// A terminal's sequences in either cursor-key mode, whatever its entry names;
// the entry's own sequences keep their meaning.
TEST(TerminalKeys, SequencesOnEveryTerminalType)
{
    struct Case {
        const char* type;
        std::string typed;
        std::vector<uint16_t> keys;
    };
    const Case cases[] = {
        {"xterm-256color",
         "\033OA\033[A\033[B\033OH\033[H\033[3~x",
         {0x4800, 0x4800, 0x5000, 0x4700, 0x4700, 0x5300, 0x2D78}},
        {"xterm-256color", "\033OP\033[11~\033[24~", {0x3B00, 0x3B00, 0x8600}},
        {"linux",
         "\033[[A\033[1~\033[Z\032",
         {0x3B00, 0x4700, 0x0F00, 0x2C1A}}, // F1, Home, Shift-Tab, Ctrl-Z
        {"vt220", "\033[D\033OD\b\x7f", {0x4B00, 0x4B00, 0x0E08, 0x0E08}},
        {"tmux-256color", "a\xC3(b\033[C", {0x1E61, 0x0A28, 0x3062, 0x4D00}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(typed_on(c.type, c.typed), c.keys) << c.type << " " << c.typed;
}

} // namespace
} // namespace host
