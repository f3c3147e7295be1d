// The passes over the drive, as the option sequences run them, and the one
// permission that lets a pass write to a drive.
#pragma once

#include <stdint.h>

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
