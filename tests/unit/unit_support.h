// A fresh emulated PC for each test, on the virtual clock.
#pragma once

#include "host/machine.h"

#include <cstdint>
#include <string>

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

// Text and attributes of `count` cells from (row, column) of the visible page.
std::string cells_text(uint8_t row, uint8_t column, unsigned count);
std::string cells_attrs(uint8_t row, uint8_t column, unsigned count); // two hex digits per cell

} // namespace unit
