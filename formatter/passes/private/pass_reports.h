// What the passes tell the host (report_event): each pass begun and ended
// with the geometry it covers, and the defects it records. The disk calls that
// fail are reported where every call is made (common/fixed_disk.cpp).
#pragma once

#include <stdint.h>

#include "common/platform.h"
#include "formatter/passes/passes.h"

void report_pass_start(ReportPassKind kind);
// Returns `result`, so that a pass can end with it.
PassResult report_pass_end(ReportPassKind kind, PassResult result);
void report_defect(uint16_t cylinder, uint8_t head, uint8_t sector, uint16_t bfi);
