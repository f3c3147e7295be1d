// What the run gives the PC at its start: each part's *_start takes what it
// needs from here, so that nothing in the PC reads the run's options.
#pragma once

#include <cstdint>
#include <string>

#include "host/base/base.h"

namespace host {

enum class ClockKind { real, virtual_clock, paced };

struct PcSettings {
    ClockKind clock = ClockKind::paced;
    uint64_t max_time_clocks = 0; // the machine time at which the run ends (0: never)
    std::string max_time_text;    // as the option gave it, for the line that says so
    std::string trace_path;       // empty: no trace
    OutputFile* trace = nullptr;  // its file, opened by the run (host/base/)
    bool mono = false;            // the monochrome adapter
    std::string program_name;     // the command line the video shows
    std::string command_tail;     // " /d:1,3 /32" without the carriage return
    unsigned dos_memory_kb = 512;
    bool refuse_resize = false;
    bool have_keys = false; // a key script given
    std::string keys;       // its text
};

} // namespace host
