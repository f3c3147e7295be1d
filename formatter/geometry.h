// The geometry the format utility works with, and the parameter table it
// installs for a drive that answers the maker's geometry query.
#pragma once

#include <stdint.h>

// The IBM AT fixed-disk parameter table, read by the BIOS through the int 41h
// (first drive) or int 46h (second drive) vector.
//   0 cylinders          2 heads              3 reduced write current cylinder
//   5 write precomp      7 maximum ECC burst  8 control byte
//   9 standard time-out 10 format time-out   11 check time-out
//  12 landing zone      14 sectors per track 15 reserved
struct __attribute__((packed)) DriveParameterTable {
    uint16_t cylinders;
    uint8_t heads;
    uint16_t reduced_write_current;
    uint16_t write_precompensation;
    uint8_t max_ecc_burst;
    uint8_t control;
    uint8_t standard_timeout;
    uint8_t format_timeout;
    uint8_t check_timeout;
    uint16_t landing_zone;
    uint8_t sectors_per_track;
    uint8_t reserved;
};
static_assert(sizeof(DriveParameterTable) == 16, "the BIOS reads 16 bytes");

constexpr uint16_t NO_WRITE_PRECOMPENSATION = 0xFFFF;
// The largest cylinder count a table is built for; the query's figure is one more.
constexpr uint16_t MAX_TABLE_CYLINDERS = 1024;

// Settles the geometry of `drive` (80h or 81h), installing the program's table
// when the maker's query answers, and sets the defect list's limits.
void setup_drive(uint8_t drive);
// Puts back every vector setup_drive changed and re-initialises those drives.
void restore_vectors();
// The drive's size in units of 100 000 bytes, as the BIOS now sees it.
uint16_t drive_size_tenths(uint8_t drive);
