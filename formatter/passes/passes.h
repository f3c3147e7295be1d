// The passes over the drive, as the option sequences run them, their windows,
// the one permission that lets a pass write to a drive, and the program's exit
// codes (a pass ends the program itself when the drive stops answering).
#pragma once

#include <stdint.h>

#include "formatter/passes/pass_windows.h"

// What the program hands to DOS. 3 is left out: the emulated PC reports a used-up
// key script with it.
enum ExitCode : uint8_t {
    EXIT_LEFT_BY_USER = 0,  // Esc in the main menu
    EXIT_MEMORY_ERROR = 1,  // DOS refused to shrink the program or to give a block
    EXIT_NO_FIXED_DISK = 2, // the BIOS counts no fixed disk
    EXIT_DRIVE_SILENT = 4,  // a drive stopped answering during a pass
    EXIT_BREAK = 5,         // Ctrl-Break
};

enum [[nodiscard]] PassResult : uint8_t{
    PASS_COMPLETED,
    PASS_STOPPED, // Esc, too many errors, or a failure no sector could be blamed for
};

// The low-level format. Precondition: formatting_window is open on top.
PassResult format_drive();
// The verify. Precondition: open_defect_list_window was called and verifying_window is on top.
PassResult verify_drive();
// The surface analysis. Precondition: open_defect_list_window was called and
// analyzing_window is on top; the destroy warning was confirmed.
PassResult analyze_drive();

// Opens destroy_warning with the drive digit and waits for Enter or Esc; Enter
// permits writes to current_drive until end_drive_writes. The warning stays open
// for the caller to close.
[[nodiscard]] bool confirm_destroy_warning();
void end_drive_writes();
