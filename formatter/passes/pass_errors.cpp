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

// A list entry on the track whose BFI designates the sector's slot already marks it.
bool sector_listed(uint16_t cylinder, uint8_t head, uint8_t sector)
{
    const uint16_t slot = bfi_sector_slot(found_defect_bfi(sector));
    for (uint16_t entry = 0; entry < defect_list.entry_count; ++entry) {
        if (defect_list.cylinder[entry] == cylinder && defect_list.head[entry] == head &&
            defect_list.bfi[entry] != EMPTY_FIELD && bfi_sector_slot(defect_list.bfi[entry]) == slot) {
            return true;
        }
    }
    return false;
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

bool sector_fails_verify(uint16_t cylinder, uint8_t head, uint8_t sector)
{
    return disk_verify(formatter.current_drive, head, pack_cylinder(cylinder, sector), 1).failed;
}

uint8_t first_failing_sector(uint16_t cylinder, uint8_t head)
{
    // Wider than the count, so that a count of 255 ends too.
    for (uint16_t sector = 1; sector <= formatter.sectors_per_track; ++sector) {
        if (sector_fails_verify(cylinder, head, (uint8_t)sector)) {
            return (uint8_t)sector;
        }
    }
    return 0;
}

StepOutcome handle_pass_error(CheckingPass pass, uint8_t status, uint16_t cylinder, uint8_t head,
                              uint8_t failed_sector)
{
    if (drive_silent(status)) {
        end_drive_not_responding();
    }
    // 01h refuses an address that is not on the drive: the cylinder past the
    // last on a BIOS that reports every cylinder holds no defect.
    if (status == STATUS_CORRECTED || status == STATUS_BAD_FUNCTION) {
        return STEP_DONE;
    }
    // The sector named is blamed when it fails a verify of its own too.
    const uint8_t sector = failed_sector == 0 ? first_failing_sector(cylinder, head)
                           : sector_fails_verify(cylinder, head, failed_sector) ? failed_sector
                                                                                : 0;
    if (sector == 0) {
        report_unblamed_track(pass, cylinder, head);
        return STEP_STOP;
    }
    if (pass == ANALYSIS_PASS && sector_listed(cylinder, head, sector)) {
        return STEP_DONE;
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
