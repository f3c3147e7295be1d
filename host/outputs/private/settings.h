// What the run gives its outputs at the start: where each goes and what the
// report and the defect list file say of the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/base/base.h"
#include "host/pc/pc.h"

namespace host {

// One entry of a --defects file, with the line it came from.
struct PresetEntry {
    uint16_t cylinder;
    uint16_t head;
    uint16_t bfi;
    unsigned line;
};

struct OutputSettings {
    std::string screenshot_path; // --screenshot; empty: none
    std::string record_path;     // --record; empty: none
    bool mono = false;           // the monochrome adapter's look
    std::string report_path;     // empty: no report; "-": standard output
    std::string program_name;
    std::string command_tail;
    ClockKind clock = ClockKind::paced;
    std::string defects_path; // --defects, read before the start
    std::vector<PresetEntry> preset_defects;
    std::string save_defects_path; // --save-defects; empty: none
    // The files, opened by the run at its start (host/base/); null: none.
    OutputFile* screenshot = nullptr;
    OutputFile* record = nullptr;
    OutputFile* report = nullptr;
    OutputFile* save_defects = nullptr;
    OutputFile* save_bad_blocks = nullptr;
    bool save_defects_replaces_input = false; // --save-defects names the --defects file
    std::string save_bad_blocks_path;         // --save-bad-blocks; empty: none
    unsigned bad_block_size = 4096;

    // What the report says of the run.
    std::string host_version;
    std::vector<std::string> command_line; // argv as given
    std::vector<std::string> disks;        // the --disk= descriptions as given
    std::string max_time_text;             // --max-time as given; empty: none
    uint64_t max_time_clocks = 0;
    bool have_keys = false;
    std::string keys; // the key script
};

} // namespace host
