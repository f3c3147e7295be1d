// The key-script language: keys, named keys and the pauses that hold them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum class ScriptStep : uint8_t {
    key,        // value: the key as the BIOS stores it, scan code high
    ctrl_break, // the BIOS stores 0000h and DOS's break handling follows
    idle,       // held until the program waits for a key
    disk,       // value: held until this many more fixed-disk calls
    ms,         // value: held until this many milliseconds of machine time
};

struct ScriptEvent {
    ScriptStep step;
    uint32_t value;
};

// Empty when the script is good (events filled), else why it is not.
std::string parse_key_script(const std::string& text, std::vector<ScriptEvent>& events);

// The key a printable ASCII character gives on a PC/AT keyboard, or 0.
uint16_t key_of_character(char character);

// A key as the BIOS stores it: scan code high, character low.
constexpr uint16_t bios_key(uint8_t scan_code, uint8_t character)
{
    return (uint16_t)(scan_code << 8 | character);
}

} // namespace host
