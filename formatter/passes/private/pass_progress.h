// What the format, verify and analysis passes share: the walk over every track
// of the drive, and the head and cylinder figures under "  Head    Cylinder" in
// the pass's window.
#pragma once

#include <stdint.h>

#include "formatter/passes/passes.h"

enum [[nodiscard]] StepOutcome : uint8_t{
    STEP_DONE,  // on to the next step
    STEP_AGAIN, // the same track again, from its first step
    STEP_STOP,  // the pass ends with PASS_STOPPED
};
// One step of a pass on a track; `step` counts from 1.
using TrackStep = StepOutcome (*)(uint16_t cylinder, uint8_t head, uint8_t step);

// Cylinders 0 to cylinder_count inclusive, but no further than 1023, every head of each: the figures shown,
// then `steps_per_track` steps, each after a look for Esc, which stops the pass.
PassResult walk_drive(uint8_t steps_per_track, TrackStep step);

// In the window on top: row 4, from column 16, no leading zeros.
void show_pass_cylinder(uint16_t cylinder);
// In the window on top: row 4, from column 6, at least two digits, three columns wide.
void show_pass_head(uint8_t head);
