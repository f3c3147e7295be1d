#include "formatter/passes/pass_errors.h"

#include "common/dos.h"
#include "common/fixed_disk.h"
#include "common/report.h"
#include "common/screen.h"
#include "formatter/defects/defects.h"
#include "formatter/passes/drive_writes.h"
#include "formatter/passes/pass_reports.h"
#include "formatter/program/geometry.h"
#include "formatter/program/program_exit.h"
#include "formatter/program/state.h"
#include "formatter/program/window_records.h"
#include "formatter/windows/windows.h"

namespace {

constexpr uint8_t SILENT_STATUSES[] = {STATUS_NOT_READY, STATUS_TIME_OUT, STATUS_CONTROLLER_FAILED};

} // namespace

bool drive_silent(uint8_t status)
{
    for (uint8_t silent : SILENT_STATUSES) {
        if (status == silent) {
            return true;
        }
    }
    return false;
}

uint8_t first_failing_sector(uint16_t cylinder, uint8_t head)
{
    for (uint8_t sector = 1; sector <= formatter.sectors_per_track; ++sector) {
        if (disk_verify(formatter.current_drive, head, pack_cylinder(cylinder, sector), 1).failed) {
            return sector;
        }
    }
    return 0;
}

StepOutcome handle_pass_error(uint8_t status, uint16_t cylinder, uint8_t head)
{
    if (drive_silent(status)) {
        end_drive_not_responding();
    }
    if (status == STATUS_CORRECTED) {
        return STEP_DONE;
    }
    const uint8_t sector = first_failing_sector(cylinder, head);
    if (sector == 0) {
        return STEP_STOP;
    }
    if (++formatter.pass_error_count >= PASS_ERROR_LIMIT) {
        (void)open_window(too_many_errors_window);
        (void)wait_enter_or_esc();
        close_window();
        return STEP_STOP;
    }
    record_found_defect(cylinder, head, found_defect_bfi(sector));
    report_defect(cylinder, head, sector, found_defect_bfi(sector));
    return STEP_DONE;
}

void end_drive_not_responding()
{
    end_drive_writes();
    (void)open_window(no_response_window);
    (void)wait_enter_or_esc();
    place_window_cursor(0, 0);
    // The windows are not closed one by one: the screen stays cleared.
    fill_screen(make_cell(BLANK, display.base_attr));
    restore_vectors();
    report_end(REPORT_END_DRIVE_SILENT);
    dos_exit(EXIT_DRIVE_SILENT);
}
