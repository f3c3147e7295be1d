// What the format, verify and analysis passes share: their result and the head
// and cylinder figures under "  Head    Cylinder" in the pass's window.
#pragma once

#include <stdint.h>

enum [[nodiscard]] PassResult : uint8_t{
    PASS_COMPLETED,
    PASS_STOPPED, // Esc, too many errors, or a failure no sector could be blamed for
};

// In the window on top: row 4, from column 16, no leading zeros.
void show_pass_cylinder(uint16_t cylinder);
// In the window on top: row 4, from column 6, at least two digits.
void show_pass_head(uint8_t head);
