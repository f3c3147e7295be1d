#include "formatter/program/program_exit.h"

#include "common/dos.h"
#include "formatter/program/geometry.h"
#include "formatter/windows/windows.h"

namespace {

[[noreturn]] void end_program(ExitCode code)
{
    restore_vectors();
    dos_exit(code);
}

} // namespace

void leave_program(ExitCode code)
{
    restore_cursor();
    end_program(code);
}

void leave_on_ctrl_break()
{
    close_all_windows_at_once();
    leave_program(EXIT_BREAK);
}

void end_with_memory_error()
{
    // The cursor is parked below the screen; the message must land where it can be read,
    // and the cursor stays below it, where DOS's prompt then starts.
    restore_cursor();
    dos_print("\r\nThere is a memory allocation error.\r\n$");
    end_program(EXIT_MEMORY_ERROR);
}
