// How many fixed disks there are, which two are measured, and their geometry.
#pragma once

#include "benchmark/state.h"
#include "common/fixed_disk.h"

void count_fixed_disks();
void validate_drive_pair();
// Ends the program when there is no usable first drive.
void read_drive_geometry();
bool second_drive_due();
void label_family_drives();

// Geometry from the drive-parameter service's registers.
DriveGeometry decode_geometry(const DriveParameters& parameters);
