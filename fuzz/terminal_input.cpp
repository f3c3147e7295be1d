// The bytes a terminal sends, read as the terminal reads its keys: through the
// curses library on a pseudo-terminal in the terminal's key modes, each input
// turned into PC keys. The first byte picks the terminal type (its function
// keys' sequences), the rest is what was typed (below 80h) or a list of keys
// (80h and up).
#include <cerrno>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "fuzz/fuzz_check.h"
#include "host/terminal/private/keys.h"

namespace {

const char* const TYPES[] = {"xterm-256color", "linux", "tmux-256color", "vt220"};
constexpr size_t TYPE_COUNT = sizeof TYPES / sizeof TYPES[0];
SCREEN* screens[TYPE_COUNT];
int typed = -1;    // the pseudo-terminal's side the user types into
int terminal = -1; // the side curses reads, as a run reads its terminal
constexpr size_t LONGEST_INPUT = 1024;

void drop_output()
{
    char drawn[4096];
    while (read(typed, drawn, sizeof drawn) > 0) {
    }
}

// Sends `bytes` and waits until the reading side holds all of them, so that
// no read finds a sequence half there.
void send(const uint8_t* bytes, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(typed, bytes + done, size - done);
        if (n <= 0 && errno != EAGAIN)
            std::abort();
        if (n > 0)
            done += (size_t)n;
        drop_output();
    }
    for (int wait = 0; wait < 1000; ++wait) {
        int waiting = 0;
        if (ioctl(terminal, FIONREAD, &waiting) != 0)
            std::abort();
        if ((size_t)waiting >= size)
            return;
        timespec pause = {0, 100 * 1000};
        nanosleep(&pause, nullptr);
    }
    std::abort();
}

// Everything curses has for us now, as the terminal takes it: each getch through
// the key reader; the keys that are PC keys (or Ctrl-Break), and how many getch
// gave.
std::vector<host::TerminalKey> read_keys(host::KeyReader& reader, size_t& inputs)
{
    std::vector<host::TerminalKey> keys;
    inputs = 0;
    int input;
    while ((input = getch()) != ERR) {
        ++inputs;
        const host::TerminalKey key = host::take_input(reader, input);
        if (key.kind != host::TerminalKeyKind::none)
            keys.push_back(key);
        drop_output();
    }
    drop_output();
    return keys;
}

// The code points of `bytes` when they are UTF-8 as it is written (no overlong
// forms, no surrogates, nothing above U+10FFFF); false otherwise.
bool utf8_points(const uint8_t* bytes, size_t size, std::vector<uint32_t>& points)
{
    for (size_t at = 0; at < size;) {
        const uint8_t lead = bytes[at];
        size_t length = lead < 0x80                   ? 1
                        : lead >= 0xC2 && lead < 0xE0 ? 2
                        : lead >= 0xE0 && lead < 0xF0 ? 3
                        : lead >= 0xF0 && lead < 0xF5 ? 4
                                                      : 0;
        if (length == 0 || at + length > size)
            return false;
        uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t i = 1; i < length; ++i) {
            if ((bytes[at + i] & 0xC0) != 0x80)
                return false;
            point = point << 6 | (bytes[at + i] & 0x3F);
        }
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point < 0xE000))
            return false;
        points.push_back(point);
        at += length;
    }
    return true;
}

// Keys as terminals of the ANSI family send them, in either cursor-key mode,
// with the PC key each must give on every terminal type.
struct Sequence {
    const char* bytes;
    uint16_t key;
};
const Sequence SEQUENCES[] = {
    {"\033[A", 0x4800},  {"\033OA", 0x4800},   {"\033[B", 0x5000},   {"\033OB", 0x5000},   {"\033[C", 0x4D00},
    {"\033OC", 0x4D00},  {"\033[D", 0x4B00},   {"\033OD", 0x4B00},   {"\033[H", 0x4700},   {"\033[F", 0x4F00},
    {"\033[2~", 0x5200}, {"\033[3~", 0x5300},  {"\033[5~", 0x4900},  {"\033[6~", 0x5100},  {"\033OP", 0x3B00},
    {"\033OS", 0x3E00},  {"\033[15~", 0x3F00}, {"\033[21~", 0x4400}, {"\033[24~", 0x8600}, {"\033[Z", 0x0F00},
};
constexpr size_t SEQUENCE_COUNT = sizeof SEQUENCES / sizeof SEQUENCES[0];

// The second form of input (first byte 80h and up): each byte a key, a
// sequence of the table or a printable character, sent back to back.
void keys_of_tokens(const uint8_t* tokens, size_t count, std::string& bytes, std::vector<uint16_t>& keys)
{
    for (size_t i = 0; i < count; ++i) {
        if (tokens[i] & 1) {
            const Sequence& sequence = SEQUENCES[(tokens[i] >> 1) % SEQUENCE_COUNT];
            bytes += sequence.bytes;
            keys.push_back(sequence.key);
        } else {
            const char character = (char)(0x20 + (tokens[i] >> 1) % 0x5F);
            bytes += character;
            keys.push_back(host::key_for_character((uint8_t)character).key);
        }
    }
}

bool same(host::TerminalKey a, host::TerminalKey b)
{
    return a.kind == b.kind && (a.kind != host::TerminalKeyKind::bios_key || a.key == b.key);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The terminal reads UTF-8 whatever the locale (use_utf8_characters).
    if (!setlocale(LC_CTYPE, "C.UTF-8"))
        std::abort();
    if (openpty(&typed, &terminal, nullptr, nullptr, nullptr) != 0)
        std::abort();
    // Curses sets the modes on its output, so both are the terminal, as in a run;
    // what it draws is read off and dropped.
    FILE* in = fdopen(terminal, "r");
    FILE* out = fdopen(dup(terminal), "w");
    if (fcntl(typed, F_SETFL, O_NONBLOCK) != 0)
        std::abort();
    if (!in || !out)
        std::abort();
    for (size_t type = 0; type < TYPE_COUNT; ++type) {
        screens[type] = newterm(TYPES[type], out, in);
        if (!screens[type])
            std::abort();
        set_term(screens[type]);
        host::use_key_modes();
        drop_output();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > LONGEST_INPUT)
        return -1;
    set_term(screens[data[0] % TYPE_COUNT]);
    flushinp();
    std::string token_bytes;
    std::vector<uint16_t> token_keys;
    const bool tokens = data[0] >= 0x80;
    if (tokens)
        keys_of_tokens(data + 1, size - 1, token_bytes, token_keys);
    const uint8_t* bytes = tokens ? reinterpret_cast<const uint8_t*>(token_bytes.data()) : data + 1;
    const size_t count = tokens ? token_bytes.size() : size - 1;
    send(bytes, count);
    host::KeyReader reader;
    size_t inputs = 0;
    const std::vector<host::TerminalKey> keys = read_keys(reader, inputs);

    // Every key took at least one byte; a PC key is a key.
    FUZZ_CHECK(inputs <= count);
    for (const host::TerminalKey& key : keys)
        FUZZ_CHECK(key.kind == host::TerminalKeyKind::ctrl_break || key.key != 0);

    // A sequence is one key, wherever it stands.
    if (tokens) {
        FUZZ_CHECK(keys.size() == token_keys.size());
        for (size_t i = 0; i < keys.size(); ++i)
            FUZZ_CHECK(keys[i].kind == host::TerminalKeyKind::bios_key && keys[i].key == token_keys[i]);
    }

    bool has_escape = false;
    for (size_t i = 0; i < count; ++i)
        has_escape |= bytes[i] == 0x1B;
    if (!has_escape) {
        // Text without Esc is taken character by character, in order, whole:
        // no byte of it is lost or joined with the next.
        std::vector<uint32_t> points;
        if (utf8_points(bytes, count, points)) {
            std::vector<host::TerminalKey> expected;
            for (uint32_t point : points)
                if (host::key_for_character(point).kind != host::TerminalKeyKind::none)
                    expected.push_back(host::key_for_character(point));
            FUZZ_CHECK(keys.size() == expected.size());
            for (size_t i = 0; i < keys.size(); ++i)
                FUZZ_CHECK(same(keys[i], expected[i]));
        }
        // Whatever stray bytes it holds, each ASCII character is still a key
        // of its own (those of code page 437 come with no scan code).
        std::vector<host::TerminalKey> ascii;
        for (size_t i = 0; i < count; ++i)
            if (bytes[i] < 0x80 && host::key_for_character(bytes[i]).kind != host::TerminalKeyKind::none)
                ascii.push_back(host::key_for_character(bytes[i]));
        std::vector<host::TerminalKey> of_ascii;
        for (const host::TerminalKey& key : keys)
            if (key.kind != host::TerminalKeyKind::bios_key || (key.key >> 8) != 0 || (key.key & 0xFF) < 0x80)
                of_ascii.push_back(key);
        FUZZ_CHECK(of_ascii.size() == ascii.size());
        for (size_t i = 0; i < ascii.size(); ++i)
            FUZZ_CHECK(same(of_ascii[i], ascii[i]));
    }

    // Whatever came before, a key typed after it is read as itself.
    const uint8_t after = 'z';
    send(&after, 1);
    const std::vector<host::TerminalKey> last = read_keys(reader, inputs);
    FUZZ_CHECK(!last.empty() && same(last.back(), host::key_for_character('z')));
    return 0;
}
