// The six timed tests of each drive.
#pragma once

#include <stdint.h>

#include "common/fixed_disk.h"

constexpr uint16_t SEEKS_PER_TEST = 129;
// 129 positions have 128 moves between them; the seek time is averaged over the moves.
constexpr uint16_t SEEK_MOVES = SEEKS_PER_TEST - 1;

enum ReadErrorOutcome : uint8_t { TEST_GOES_ON, TEST_ABANDONED };

void run_benchmark();
void run_read_test(const PackedCylinder* schedule);
void run_seek_test(const PackedCylinder* schedule);
ReadErrorOutcome count_read_error();
