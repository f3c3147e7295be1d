// The format utility's ways out.
#pragma once

#include <stdint.h>

#include "formatter/passes/passes.h"

// Cursor back, parameter-table vectors back and drives re-initialised, then DOS.
[[noreturn]] void leave_program(ExitCode code);
// The Ctrl-Break handler (int 23h): wherever the program is, the DOS screen comes
// back at once and the program leaves as through leave_program.
[[noreturn]] void leave_on_ctrl_break();
// The cursor back, "There is a memory allocation error." on a line of its own and
// the cursor left under it; then the vectors back and DOS.
[[noreturn]] void end_with_memory_error();
