// A fresh emulated PC for the format utility's operations, run in this process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace formatter_test {

struct Machine {
    std::vector<std::string> disks; // empty: the built-in machine
    std::string keys;               // the key script
    bool mono = false;
    bool no_disk = false;
    unsigned dos_memory_kb = 512;
    std::string trace_path = {}; // empty: no trace
};

// Starts the PC and puts every record of the program back as at its start.
void start_pc(const Machine& machine);
// The visible page as a screen, with the cursor the BIOS holds.
Screen current_screen();
std::string read_text_file(const std::string& path);

} // namespace formatter_test
