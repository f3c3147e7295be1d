// The one way to the drive's write and format-track services. Both refuse
// unless the user answered the destroy warning with Enter (confirm_destroy_warning);
// the permission holds for the drive named in that warning until the sequence
// that asked ends it.
#pragma once

#include <stdint.h>

#include "common/fixed_disk.h"
#include "formatter/passes/passes.h"

bool drive_writes_permitted(uint8_t unit);

// A refused call reaches no drive and reports failure with status 03h (write protected).
DiskResult write_drive_sector(uint8_t unit, uint8_t head, PackedCylinder cylinder, FarPointer buffer);
DiskResult format_drive_track(uint8_t unit, uint8_t head, PackedCylinder cylinder, uint8_t sectors_per_track,
                              FarPointer table);
