// The format utility's ways out.
#pragma once

#include <stdint.h>

// What the program hands to DOS. 3 is left out: the emulated PC reports a used-up
// key script with it.
enum ExitCode : uint8_t {
    EXIT_LEFT_BY_USER = 0,  // Esc in the main menu
    EXIT_MEMORY_ERROR = 1,  // DOS refused to shrink the program or to give a block
    EXIT_NO_FIXED_DISK = 2, // the BIOS counts no fixed disk
    EXIT_DRIVE_SILENT = 4,  // a drive stopped answering during a pass
    EXIT_BREAK = 5,         // Ctrl-Break
};

// Cursor back, parameter-table vectors back and drives re-initialised, then DOS.
[[noreturn]] void leave_program(ExitCode code);
// The Ctrl-Break handler (int 23h): wherever the program is, the DOS screen comes
// back at once and the program leaves as through leave_program.
[[noreturn]] void leave_on_ctrl_break();
// The cursor back, "There is a memory allocation error." on a line of its own and
// the cursor left under it; then the vectors back and DOS.
[[noreturn]] void end_with_memory_error();
