#include "tests/unit/unit_support.h"

#include <cstdlib>

#include "common/keyboard.h"
#include "common/screen.h"

// The programs supply their way out; here it ends the test process.
void quit_program()
{
    std::_Exit(unit::QUIT_STATUS);
}

namespace unit {

void start(const MachineSetup& setup)
{
    host::HostOptions options = test_machine::test_options();
    options.mono = setup.mono;
    options.no_disk = !setup.disks;
    options.keys = setup.keys ? setup.keys : "";
    options.program_name = "unit";
    options.command_tail = setup.command_tail;
    test_machine::start(options);
    display = DisplayState{COLOUR_SEGMENT, 0x1F, 0x00};
    select_display();
    choose_base_attr();
}

} // namespace unit
