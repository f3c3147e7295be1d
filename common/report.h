// What both programs tell the host through report_event (common/platform.h).
#pragma once

#include "common/platform.h"

// The reason the program is about to end, just before it does.
void report_end(ReportEnd why);
// A transfer, verify, format or seek call that failed with `status`.
void report_failed_call(uint8_t function, uint8_t unit, uint8_t head, uint16_t packed_cylinder, uint8_t count,
                        uint8_t status);
// The program's version text as it shows it ("Version  1.3"), at its start.
void report_version(const char* text);
