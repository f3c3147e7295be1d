// The benchmark's one state record and its constant block-size table.
#pragma once

#include <stdint.h>

#include "common/fixed_disk.h"
#include "common/timer.h"

// One row per accepted block size; the parser searches the sector column.
struct BlockSizeRow {
    uint8_t sectors_per_block;
    uint16_t buffer_paragraphs;
    uint16_t reads_per_test;
    uint16_t read_error_limit;
    uint16_t reference_rate_kb; // the reference machine's transfer rate, whole KB/sec
};

constexpr uint8_t BLOCK_SIZE_ROWS = 7;
extern const BlockSizeRow block_size_table[BLOCK_SIZE_ROWS];

// Geometry as the drive-parameter service reports it.
struct DriveGeometry {
    uint16_t max_cylinder; // cylinder count less one
    uint8_t sectors_per_track;
    uint8_t heads; // highest head plus one
};

constexpr uint16_t SCHEDULE_ENTRIES = 1002;
constexpr uint8_t RESULTS_PER_DRIVE = 6;
constexpr uint8_t RESULT_SLOTS = 2 * RESULTS_PER_DRIVE;

struct BenchmarkState {
    // Start-up and options.
    uint8_t sectors_per_block;
    uint16_t reads_per_test;
    uint8_t block_index;
    uint16_t buffer_segment;
    uint8_t first_drive_index;
    uint8_t second_drive_index;
    uint8_t first_bios_drive;
    uint8_t second_bios_drive;
    uint8_t explicit_pair_count; // wraps; 1 means the second drive was chosen on purpose

    // Drives.
    uint8_t drive_count;
    FarPointer vendor_entry;
    DriveGeometry geometry[2];
    uint8_t second_drive_refused; // its geometry could not be read or has one cylinder

    // Schedules.
    PackedCylinder random_schedule[SCHEDULE_ENTRIES];
    PackedCylinder sequential_schedule[SCHEDULE_ENTRIES];
    PackedCylinder single_cylinder_schedule[SCHEDULE_ENTRIES];
    PackedCylinder end_to_end_schedule[SCHEDULE_ENTRIES];

    // Measurement.
    uint8_t test_number;
    uint16_t kb_read;
    uint16_t read_error_count;
    uint16_t map_max_cylinder;
    IntervalTimes times;

    // Figures.
    uint16_t results[RESULT_SLOTS];
    uint8_t results_next;

    // Screens and progress.
    uint8_t test_mark_row;
    uint8_t test_mark_column;
    uint8_t map_attr;
    uint8_t marker_column;

    uint8_t exit_status;
};

extern BenchmarkState benchmark_state;

// Puts every field back to its value at program start.
void reset_benchmark_state();

// The second drive's panels are current once the engine has made the indices equal.
inline bool second_drive_current()
{
    return benchmark_state.first_drive_index == benchmark_state.second_drive_index;
}
// First interior column of the current drive's panels.
inline uint8_t panel_column()
{
    return second_drive_current() ? 40 : 1;
}

inline const BlockSizeRow& block_row()
{
    return block_size_table[benchmark_state.block_index];
}
