/*
 * Builds tagged events on the stack for report_event, pairing the kind with its union member.
 */
#include "common/report.h"

void report_end(ReportEnd why)
{
    ReportEvent event;
    event.kind = REPORT_END;
    event.end = why;
    report_event(event);
}

void report_failed_call(uint8_t function, uint8_t unit, uint8_t head, uint16_t packed_cylinder, uint8_t count,
                        uint8_t status)
{
    ReportEvent event;
    event.kind = REPORT_FAILED_CALL;
    // ReportCall takes the status second, though it arrives here as the last parameter.
    event.call = ReportCall{function, status, unit, head, packed_cylinder, count};
    report_event(event);
}

void report_version(const char* text)
{
    ReportEvent event;
    event.kind = REPORT_VERSION;
    // Stores only the pointer; the characters are not copied here.
    event.version = text;
    report_event(event);
}
