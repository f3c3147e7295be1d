/*
 * Builds the events for a pass's start, its end and each defect reported, and hands them to
 * report_event. Both pass events go through send_pass, which reads the drive and geometry from
 * formatter at the call.
 */
#include "formatter/passes/private/pass_reports.h"

#include "formatter/defects/defects.h"

namespace {

void send_pass(uint8_t kind, ReportPassKind pass, uint8_t result)
{
    // The last cylinder the walk reaches.
    const uint16_t last =
        formatter.cylinder_count < MAX_PACKED_CYLINDER ? formatter.cylinder_count : MAX_PACKED_CYLINDER;
    ReportEvent event;
    event.kind = kind;
    // The cylinder is capped as in walk_drive: a cylinder_count of 1024 goes out as 1023.
    event.pass = ReportPass{
        pass, result, formatter.current_drive, last, formatter.head_count, formatter.sectors_per_track};
    report_event(event);
}

} // namespace

void report_pass_start(ReportPassKind kind)
{
    send_pass(REPORT_PASS_START, kind, REPORT_PASS_RUNNING);
}

PassResult report_pass_end(ReportPassKind kind, PassResult result)
{
    send_pass(REPORT_PASS_END, kind, result == PASS_COMPLETED ? REPORT_PASS_COMPLETED : REPORT_PASS_STOPPED);
    return result;
}

void report_defect(uint16_t cylinder, uint8_t head, uint8_t sector, uint16_t bfi)
{
    ReportEvent event;
    event.kind = REPORT_DEFECT;
    event.defect = ReportDefect{cylinder, head, bfi, sector};
    report_event(event);
}
