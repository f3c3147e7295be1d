#include "test_machine.h"

#include "common/keyboard.h"
#include "common/screen.h"

#include <cstdio>
#include <cstdlib>

// The programs supply their way out; here it ends the test process.
void quit_program()
{
    std::_Exit(unit::QUIT_STATUS);
}

namespace unit {

void start(const MachineSetup& setup)
{
    host::options = host::HostOptions{};
    host::options.clock = host::ClockKind::virtual_clock;
    host::options.mono = setup.mono;
    host::options.no_disk = !setup.disks;
    host::options.have_keys = true; // headless, never the terminal
    host::options.keys = setup.keys ? setup.keys : "";
    host::options.program_name = "unit";
    host::options.command_tail = setup.command_tail;
    host::options.quiet = true;
    host::start_machine();
    display = DisplayState{COLOUR_SEGMENT, 0x1F, 0x00};
    select_display();
    choose_base_attr();
}

std::string cells_text(uint8_t row, uint8_t column, unsigned count)
{
    const uint8_t* page = host::visible_page();
    std::string text;
    for (unsigned i = 0; i < count; ++i) {
        text += (char)page[cell_offset(row, column) + 2 * i];
    }
    return text;
}

std::string cells_attrs(uint8_t row, uint8_t column, unsigned count)
{
    const uint8_t* page = host::visible_page();
    std::string text;
    for (unsigned i = 0; i < count; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", page[cell_offset(row, column) + 2 * i + 1]);
        text += hex;
    }
    return text;
}

} // namespace unit
