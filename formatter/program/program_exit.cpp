#include "formatter/program/program_exit.h"

#include "common/dos.h"
#include "formatter/program/geometry.h"
#include "formatter/windows/windows.h"

void leave_program(ExitCode code)
{
    restore_cursor();
    restore_vectors();
    dos_exit(code);
}

void end_with_memory_error()
{
    // The cursor is parked below the screen; the message must land where it can be read.
    restore_cursor();
    dos_print("\r\nThere is a memory allocation error.\r\n$");
    leave_program(EXIT_MEMORY_ERROR);
}
