// The format utility's one state record: the current drive, its geometry and the
// defect list's limits from it, the vectors it changed. It lives with the defect
// list, the lowest part that needs the current drive.
#pragma once

#include <stdint.h>

#include "common/fixed_disk.h"
#include "common/platform.h"
#include "formatter/defects/defect_list.h"

constexpr uint8_t SECOND_FIXED_DISK = 0x81;

// Which of the two vectors a drive's parameter table goes through.
enum TableVector : uint8_t {
    FIRST_DRIVE_VECTOR = 0,  // int 41h, drive 80h
    SECOND_DRIVE_VECTOR = 1, // int 46h, higher drives
};
constexpr uint8_t TABLE_VECTOR_COUNT = 2;

struct FormatterState {
    uint8_t current_drive; // 80h or 81h

    // Geometry of current_drive: the passes cover cylinders 0 to cylinder_count inclusive, up to 1023.
    uint16_t cylinder_count;
    uint8_t head_count;
    uint8_t sectors_per_track;
    // The vectors as they were before the program first changed them; saved once.
    FarPointer saved_vector[TABLE_VECTOR_COUNT];
    uint8_t vector_saved[TABLE_VECTOR_COUNT];
    DriveParameterTable parameter_table;
    // The defect list's entry limits, by DefectField; a value equal to its limit is valid.
    uint16_t field_limit[DEFECT_FIELD_COUNT];

    uint16_t pass_error_count;

    // Corner of the list window, so rows can be drawn under windows opened on top.
    uint8_t list_window_origin_column;
    uint8_t list_window_origin_row;
};
extern FormatterState formatter;

// The first text when current_drive is the first fixed disk, the second otherwise.
inline const char* pick_drive_text(const char* first, const char* second)
{
    return (formatter.current_drive & 1) == 0 ? first : second;
}
