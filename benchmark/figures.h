// Timed totals into rates and seek times; the performance index.
#pragma once

#include <stdint.h>

// Reference seek times of the reference machine, hundredths of a millisecond.
constexpr uint32_t REFERENCE_AVERAGE_SEEK = 14949;
constexpr uint32_t REFERENCE_MAXIMUM_SEEK = 8507;
constexpr uint32_t REFERENCE_TRACK_TO_TRACK = 2531;

enum WhichDrive : uint8_t { FIRST_DRIVE = 0, SECOND_DRIVE = 1 };

// Whole milliseconds in elapsed_total, which is cleared.
uint32_t elapsed_to_ms();
void finish_transfer_test(uint16_t kilobytes, bool abandoned);
void finish_seek_test(uint16_t moves);
uint16_t store_result(uint16_t figure);
uint32_t performance_index(WhichDrive drive);

// The arithmetic on its own.
uint32_t transfer_figure(uint16_t kilobytes, uint32_t ms); // tenths of a KB/sec
uint32_t seek_figure(uint32_t ms, uint16_t moves);         // hundredths of a ms
// Six figures of one drive (three rates, three times) against a reference rate.
uint32_t index_of_figures(const uint16_t* figures, uint16_t reference_rate_kb);
