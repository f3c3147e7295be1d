// Key scripts: what each written key gives the program, and what a wrong
// script is told.
#include <gtest/gtest.h>

#include "host/pc/private/key_script.h"

namespace {

using host::ScriptEvent;
using host::ScriptStep;

// For a key step the value holds the scan code in its high byte and the character in its low byte:
// 0x1E61 is scan code 1Eh with 'a' (61h). Keys without a character, such as {Up}, have a low byte
// of 0.
struct Good {
    const char* script;
    std::vector<ScriptEvent> events;
};

TEST(HostKeyScript, KeysAsThePcAtKeyboardGivesThem)
{
    // A doubled "{" stands for one brace, and a "}" outside a name stands for itself, so "{{}"
    // gives two keys. Names match in either case, and line breaks in a script give no event.
    const Good cases[] = {
        {"a", {{ScriptStep::key, 0x1E61}}},
        {"A", {{ScriptStep::key, 0x1E41}}},
        {"1", {{ScriptStep::key, 0x0231}}},
        {"0", {{ScriptStep::key, 0x0B30}}},
        {" ", {{ScriptStep::key, 0x3920}}},
        {"/?", {{ScriptStep::key, 0x352F}, {ScriptStep::key, 0x353F}}},
        {"{{}", {{ScriptStep::key, 0x1A7B}, {ScriptStep::key, 0x1B7D}}},
        {"{Esc}{ENTER}{tab}{Bksp}",
         {{ScriptStep::key, 0x011B},
          {ScriptStep::key, 0x1C0D},
          {ScriptStep::key, 0x0F09},
          {ScriptStep::key, 0x0E08}}},
        {"{Up}{Down}{Left}{Right}",
         {{ScriptStep::key, 0x4800},
          {ScriptStep::key, 0x5000},
          {ScriptStep::key, 0x4B00},
          {ScriptStep::key, 0x4D00}}},
        {"{PgUp}{PgDn}{Del}",
         {{ScriptStep::key, 0x4900}, {ScriptStep::key, 0x5100}, {ScriptStep::key, 0x5300}}},
        {"{F1}{f10}", {{ScriptStep::key, 0x3B00}, {ScriptStep::key, 0x4400}}},
        {"{CtrlBreak}{idle}{disk:3}{MS:250}",
         {{ScriptStep::ctrl_break, 0}, {ScriptStep::idle, 0}, {ScriptStep::disk, 3}, {ScriptStep::ms, 250}}},
        {"y\nn\r\n", {{ScriptStep::key, 0x1579}, {ScriptStep::key, 0x316E}}},
        {"", {}},
    };
    // An empty return means the script was accepted. The sizes must be asserted before the loop,
    // which indexes the expected events by the parsed count.
    for (const Good& c : cases) {
        std::vector<ScriptEvent> events;
        EXPECT_EQ(host::parse_key_script(c.script, events), "") << c.script;
        ASSERT_EQ(events.size(), c.events.size()) << c.script;
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].step, c.events[i].step) << c.script << " event " << i;
            EXPECT_EQ(events[i].value, c.events[i].value) << c.script << " event " << i;
        }
    }
}

TEST(HostKeyScript, WrongScriptsSayWhatAndWhere)
{
    struct Bad {
        const char* script;
        const char* says;
    };
    // Positions count from 1 and name the byte at fault: in "ab{Esc" the unclosed brace is the
    // third. A pause without its number, {ms:}, is reported as an unknown name, not as a bad
    // number.
    const Bad cases[] = {
        {"ab{Esc", "position 3 is not closed"}, {"{Foo}", "{Foo} is not a key or a pause"},
        {"{disk:x}", "not a decimal number"},   {"{ms:}", "not a key or a pause"},
        {"{ms:99999999999}", "too large"},      {"a\tb", "09h at position 2"},
        {"\xC3\xA9", "C3h at position 1"},
    };
    for (const Bad& c : cases) {
        std::vector<ScriptEvent> events;
        std::string why = host::parse_key_script(c.script, events);
        // Only a fragment of the message is fixed here, so its other wording may change freely.
        EXPECT_NE(why.find(c.says), std::string::npos) << c.script << " gave: " << why;
    }
}

} // namespace
