// The geometry the format utility works with, and the parameter table it
// installs for a drive that answers the vendor geometry query.
#pragma once

#include <stdint.h>

#include "common/fixed_disk.h"

constexpr uint16_t NO_WRITE_PRECOMPENSATION = 0xFFFF;
// The largest cylinder count a table is built for; the query's figure is one more.
constexpr uint16_t MAX_TABLE_CYLINDERS = 1024;

// Settles the geometry of `drive` (80h or 81h), installing the program's table
// when the vendor query answers with a geometry the BIOS can address, and sets
// the defect list's limits.
void setup_drive(uint8_t drive);
// False when the geometry has no track to work on (no head or no sector).
bool drive_has_tracks();
// Puts back every vector setup_drive changed and re-initialises those drives.
void restore_vectors();
// The drive's size in units of 100 000 bytes, as the BIOS now sees it.
uint16_t drive_size_tenths(uint8_t drive);
