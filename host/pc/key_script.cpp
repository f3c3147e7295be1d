// Parsing key scripts into the keys the PC/AT keyboard would give.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/keyboard.h"
#include "host/pc/private/key_script.h"

namespace host {

namespace {

// Scan codes of the printable characters, from 20h to 7Eh, US layout: a
// shifted character has the scan code of its key.
constexpr uint8_t SCAN_CODES[0x7F - 0x20] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35, // sp to /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,                                     // 0 to 9
    0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,                                                       // : to @
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,                   // A to M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,                   // N to Z
    0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,                                                             // [ to `
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,                   // a to m
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,                   // n to z
    0x1A, 0x2B, 0x1B, 0x29,                                                                         // { to ~
};
static_assert(sizeof SCAN_CODES == 95, "one scan code per printable character");

// The name must be in lower case, because parse_name lowers the script's text before it compares.
struct NamedKey {
    const char* name;
    uint16_t key;
};

// A key that gives no character has 0 in its low byte and is told apart by its scan code alone.
constexpr NamedKey NAMED_KEYS[] = {
    {"esc", bios_key(SCAN_ESC, ESC_KEY)}, {"enter", bios_key(SCAN_ENTER, '\r')},
    {"tab", bios_key(SCAN_TAB, '\t')},    {"bksp", bios_key(SCAN_BACKSPACE, '\b')},
    {"up", bios_key(SCAN_UP, 0)},         {"down", bios_key(SCAN_DOWN, 0)},
    {"left", bios_key(SCAN_LEFT, 0)},     {"right", bios_key(SCAN_RIGHT, 0)},
    {"pgup", bios_key(SCAN_PAGE_UP, 0)},  {"pgdn", bios_key(SCAN_PAGE_DOWN, 0)},
    {"del", bios_key(SCAN_DELETE, 0)},    {"ins", bios_key(SCAN_INSERT, 0)},
    {"home", bios_key(SCAN_HOME, 0)},     {"end", bios_key(SCAN_END, 0)},
    {"space", bios_key(SCAN_SPACE, ' ')}, {"f1", bios_key(SCAN_F1, 0)},
    {"f2", bios_key(SCAN_F2, 0)},         {"f3", bios_key(SCAN_F3, 0)},
    {"f4", bios_key(SCAN_F4, 0)},         {"f5", bios_key(SCAN_F5, 0)},
    {"f6", bios_key(SCAN_F6, 0)},         {"f7", bios_key(SCAN_F7, 0)},
    {"f8", bios_key(SCAN_F8, 0)},         {"f9", bios_key(SCAN_F9, 0)},
    {"f10", bios_key(SCAN_F10, 0)},
};
// Scan code in the high byte, character in the low: Esc is 01h and 1Bh, space 39h and 20h. The
// check goes by position, so moving either entry stops the build.
static_assert(NAMED_KEYS[0].key == 0x011B && NAMED_KEYS[14].key == 0x3920, "keys as the BIOS stores them");

struct NamedPause {
    const char* name; // followed by ":N"
    ScriptStep step;
};

constexpr NamedPause NAMED_PAUSES[] = {{"disk", ScriptStep::disk}, {"ms", ScriptStep::ms}};

// Small enough for the uint32_t an event holds, which makes the cast in parse_name lossless.
constexpr uint32_t LARGEST_COUNT = 1000000000;

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which a plain char may hold.
std::string lower(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        c = (char)tolower((unsigned char)c);
    return result;
}

// Empty when `name` (what stood between the braces) is known.
std::string parse_name(const std::string& name, std::vector<ScriptEvent>& events)
{
    // Only the lowered copy is compared; the messages quote the name as the user wrote it.
    std::string key = lower(name);
    for (const NamedKey& named : NAMED_KEYS) {
        if (key == named.name) {
            events.push_back({ScriptStep::key, named.key});
            return "";
        }
    }
    if (key == "ctrlbreak") {
        events.push_back({ScriptStep::ctrl_break, 0});
        return "";
    }
    if (key == "idle") {
        events.push_back({ScriptStep::idle, 0});
        return "";
    }
    for (const NamedPause& pause : NAMED_PAUSES) {
        size_t length = strlen(pause.name);
        // At least one digit must follow the colon: "ms:5" passes, while "ms" and "ms:" fall
        // through to the unknown name below. The size is tested before key[length] is read.
        if (key.compare(0, length, pause.name) != 0 || key.size() <= length + 1 || key[length] != ':')
            continue;
        uint64_t count = 0;
        for (size_t i = length + 1; i < key.size(); ++i) {
            if (!isdigit((unsigned char)key[i]))
                return "{" + name + "}: the count is not a decimal number";
            // Checked after each digit, so count is at most 1000000000 before the next
            // multiplication and a long row of digits cannot overflow 64 bits.
            count = count * 10 + (uint64_t)(key[i] - '0');
            if (count > LARGEST_COUNT)
                return "{" + name + "}: the count is too large";
        }
        events.push_back({pause.step, (uint32_t)count});
        return "";
    }
    return "{" + name + "} is not a key or a pause";
}

} // namespace

uint16_t key_of_character(char character)
{
    // Bytes from 80h up are refused whether char is signed, where they are negative, or unsigned,
    // where they exceed 7Eh. No printable character yields 0, so 0 can mean "no key".
    if (character < 0x20 || character > 0x7E)
        return 0;
    // 'A' is 41h, entry 21h of the table, scan code 1Eh, so the key is 1E41h; 'a' gives 1E61h.
    return (uint16_t)((SCAN_CODES[character - 0x20] << 8) | (uint8_t)character);
}

// Returns an empty text on success, otherwise the reason. After a failure, events still holds the
// keys parsed before the error, so callers must look at the result first. "a{enter}{{" gives three
// events: a, Enter and a typed brace.
std::string parse_key_script(const std::string& text, std::vector<ScriptEvent>& events)
{
    events.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Line breaks let a script file spread its keys over lines.
        if (c == '\n' || c == '\r')
            continue;
        if (c == '{') {
            // A doubled brace must be recognised before the search for '}', or it would be taken
            // for the start of a name.
            if (i + 1 < text.size() && text[i + 1] == '{') {
                events.push_back({ScriptStep::key, key_of_character('{')});
                // Steps onto the second brace; the loop's own step then passes it.
                ++i;
                continue;
            }
            size_t close = text.find('}', i + 1);
            if (close == std::string::npos)
                return "a '{' at position " + std::to_string(i + 1) + " is not closed";
            std::string why = parse_name(text.substr(i + 1, close - i - 1), events);
            // Positions in messages count from 1 and point at the opening brace.
            if (!why.empty())
                return why + " (position " + std::to_string(i + 1) + ")";
            i = close;
            continue;
        }
        // A '}' with no opening brace arrives here and is typed like any other character.
        uint16_t key = key_of_character(c);
        if (key == 0) {
            char code[8];
            // Through uint8_t, so that a byte such as E9h prints as two digits even where char is
            // signed. A raw tab ends here as 09h; a script has to write {tab}.
            snprintf(code, sizeof code, "%02Xh", (unsigned)(uint8_t)c);
            return std::string("character ") + code + " at position " + std::to_string(i + 1) +
                   " is not a printable key (write named keys in braces)";
        }
        events.push_back({ScriptStep::key, key});
    }
    return "";
}

} // namespace host
