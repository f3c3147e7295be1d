// The format utility's entry.
#include "common/keyboard.h"
#include "common/platform.h"
#include "formatter/program/private/program_exit.h"
#include "formatter/program/program.h"

void program_main()
{
    // Must come first: it sets up the windows and the drive the menu uses.
    start_formatter();
    run_main_menu();
}

void quit_program()
{
    leave_program(EXIT_LEFT_BY_USER);
}
