/*
 * Verifies the current drive track by track: verify_drive zeroes the error count, reports the
 * start and lets walk_drive call verify_track, then passes the walk's result through
 * report_pass_end.
 */
#include "common/fixed_disk.h"
#include "formatter/defects/defects.h"
#include "formatter/passes/passes.h"
#include "formatter/passes/private/pass_errors.h"
#include "formatter/passes/private/pass_reports.h"

namespace {

StepOutcome verify_track(uint16_t cylinder, uint8_t head, uint8_t)
{
    const DiskResult result =
        disk_verify(formatter.current_drive, head, pack_cylinder(cylinder, 1), formatter.sectors_per_track);
    if (!result.failed) {
        return STEP_DONE;
    }
    // A seek failure is tried again, as often as it happens; Esc ends the retries.
    if (result.status == STATUS_SEEK_FAILED) {
        return STEP_AGAIN;
    }
    // Sector 0 because a failed verify covers the whole track; sectors count from 1.
    return handle_pass_error(VERIFY_PASS, result.status, cylinder, head, 0);
}

} // namespace

PassResult verify_drive()
{
    formatter.pass_error_count = 0;
    report_pass_start(REPORT_PASS_VERIFY);
    return report_pass_end(REPORT_PASS_VERIFY, walk_drive(1, verify_track));
}
