#include "formatter/passes/private/pass_errors.h"

#include "common/decimal.h"
#include "common/dos.h"
#include "common/fixed_disk.h"
#include "common/report.h"
#include "common/screen.h"
#include "formatter/defects/defects.h"
#include "formatter/passes/pass_windows.h"
#include "formatter/passes/passes.h"
#include "formatter/passes/private/drive_writes.h"
#include "formatter/passes/private/pass_reports.h"
#include "formatter/windows/windows.h"

namespace {

constexpr uint8_t SILENT_STATUSES[] = {STATUS_NOT_READY, STATUS_TIME_OUT, STATUS_CONTROLLER_FAILED};

constexpr const char* PASS_NAME[] = {" Verify", " Analysis"};

// pass_stopped_window's header, put together for the track: the longest
// " Analysis stopped at cylinder 1024," fits the window.
constexpr uint8_t STOPPED_TEXT_SIZE = 160;
char stopped_text[STOPPED_TEXT_SIZE];

char* append(char* at, const char* text)
{
    while (*text != 0) {
        *at++ = *text++;
    }
    return at;
}

// The pass ends where the drive reported a failure that no sector of the track
// shows on its own; the user is told where, and the list keeps what came before.
void report_unblamed_track(CheckingPass pass, uint16_t cylinder, uint8_t head)
{
    char* at = append(stopped_text, PASS_NAME[pass]);
    at = append(at, " stopped at cylinder ");
    at = append(format_decimal(cylinder, at), ",");
    *at++ = 0;
    at = append(at, " head ");
    at = append(format_decimal(head, at), ": the track failed, but");
    *at++ = 0;
    at = append(at, " no single sector of it did.");
    *at++ = 0;
    at = append(at, " Press ENTER to continue");
    *at++ = 0;
    *at = 0;
    pass_stopped_window.header = stopped_text;
    (void)open_window(pass_stopped_window);
    (void)wait_enter_or_esc();
    close_window();
}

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
    // Wider than the count, so that a count of 255 ends too.
    for (uint16_t sector = 1; sector <= formatter.sectors_per_track; ++sector) {
        if (disk_verify(formatter.current_drive, head, pack_cylinder(cylinder, (uint8_t)sector), 1).failed) {
            return (uint8_t)sector;
        }
    }
    return 0;
}

StepOutcome handle_pass_error(CheckingPass pass, uint8_t status, uint16_t cylinder, uint8_t head)
{
    if (drive_silent(status)) {
        end_drive_not_responding();
    }
    if (status == STATUS_CORRECTED) {
        return STEP_DONE;
    }
    const uint8_t sector = first_failing_sector(cylinder, head);
    if (sector == 0) {
        report_unblamed_track(pass, cylinder, head);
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
