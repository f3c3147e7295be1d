// A fresh emulated PC for each test of the shared code, on the virtual clock,
// with the screen primitives set up as a program sets them up.
#pragma once

#include <cstdint>
#include <string>

#include "host/pc/pc.h"
#include "tests/support/test_machine.h"

namespace unit {

// The status quit_program() ends the test process with.
constexpr int QUIT_STATUS = 42;

struct MachineSetup {
    bool mono = false;
    bool disks = false; // the built-in pair of drives, else none
    const char* keys = nullptr;
    const char* command_tail = "";
};

void start(const MachineSetup& setup = MachineSetup{});

using test_machine::cells_attrs;
using test_machine::cells_text;

} // namespace unit
