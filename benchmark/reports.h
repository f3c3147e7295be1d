// What the benchmark tells the host as it measures (report_event): the drives,
// each figure with the totals behind it, and the reads that failed.
#pragma once

#include <stdint.h>

#include "common/fixed_disk.h"
#include "common/report.h"

// The drive the pass about to run measures.
void report_drive(uint8_t unit, uint8_t which);
void report_family(uint8_t unit);
// The current test's figure as shown, from the totals it came from.
void report_figure(uint32_t value, uint32_t clocks, uint16_t kilobytes, uint16_t moves, bool abandoned);
void report_index(uint32_t value);
void report_failed_read(uint8_t status, PackedCylinder entry, uint8_t count);
