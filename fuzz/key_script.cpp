// A key script as `--keys=` gives it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "host/pc/private/key_script.h"

namespace {

// Holds each event's value to the range its step allows, and aborts the run at the first one
// outside it.
void check_events(const std::vector<host::ScriptEvent>& events)
{
    for (const host::ScriptEvent& event : events) {
        switch (event.step) {
        case host::ScriptStep::key:
            FUZZ_CHECK(event.value != 0 && event.value <= 0xFFFF);
            break;
        case host::ScriptStep::ctrl_break:
        case host::ScriptStep::idle:
            FUZZ_CHECK(event.value == 0);
            break;
        case host::ScriptStep::disk:
        case host::ScriptStep::ms:
            FUZZ_CHECK(event.value <= 1000000000);
            break;
        default:
            // The negated string literal is always false, so reaching this line always fails, and
            // the message prints the text.
            FUZZ_CHECK(!"an event of no known step");
        }
    }
}

// Compares step and value in order; the size test comes first so that b[i] stays in range.
bool same(const std::vector<host::ScriptEvent>& a, const std::vector<host::ScriptEvent>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].step != b[i].step || a[i].value != b[i].value)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<host::ScriptEvent> events;
    const std::string why = host::parse_key_script(text, events);
    if (!why.empty()) {
        // A refused script must say where it went wrong; its events are not looked at.
        FUZZ_CHECK(why.find("position") != std::string::npos);
        return 0;
    }
    check_events(events);

    // Two good scripts one after the other are one good script with both their events.
    const size_t half = size / 2;
    std::vector<host::ScriptEvent> front, back;
    // The cut falls at any byte, 2 and 3 for a script of 5, so a half may be refused alone; then
    // nothing is compared.
    if (host::parse_key_script(text.substr(0, half), front).empty() &&
        host::parse_key_script(text.substr(half), back).empty()) {
        front.insert(front.end(), back.begin(), back.end());
        FUZZ_CHECK(same(front, events));
    }
    // Line breaks between keys are ignored.
    std::string spread;
    for (char c : text) {
        spread += c;
        // Breaks go in only after a closing brace, so "{x}a" becomes "{x}", CR, LF, "a", and no
        // braced part is split.
        if (c == '}')
            spread += "\r\n";
    }
    std::vector<host::ScriptEvent> spread_events;
    FUZZ_CHECK(host::parse_key_script(spread, spread_events).empty());
    FUZZ_CHECK(same(spread_events, events));
    return 0;
}
