// What a failed pass call records: a refused address nothing, the analysis's
// sector once however the list came to hold it.
#include <gtest/gtest.h>

#include "common/fixed_disk.h"
#include "common/screen.h"
#include "formatter/defects/defects.h"
#include "formatter/defects/geometry.h"
#include "formatter/defects/state.h"
#include "formatter/passes/private/drive_writes.h"
#include "formatter/passes/private/pass_errors.h"
#include "formatter/program/private/window_records.h"
#include "formatter/windows/windows.h"
#include "tests/formatter/pc_support.h"

namespace {

// sim:small with bad sectors 3/1/5 and 3/1/9, the list window open and holding
// one entry for 3/1: BFI `listed`.
void start_with_entry(uint16_t listed)
{
    // The resets in start_pc cover the formatter, window, display and defect records. A write
    // permission left by an earlier case is withdrawn separately, by the call that follows.
    formatter_test::start_pc({{"sim:small,family,bad=3/1/5+3/1/9"}, ""});
    end_drive_writes();
    init_windows(screen_setup);
    choose_base_attr();
    formatter.current_drive = FIRST_FIXED_DISK;
    setup_drive(FIRST_FIXED_DISK);
    formatter.pass_error_count = 0;
    reset_defect_counters();
    clear_defect_list();
    open_defect_list_window();
    // The entry goes in last because the list was just cleared, so a case starts with one entry at
    // index 0 and a pass error count of 0.
    record_found_defect(3, 1, listed);
}

TEST(PassErrors, TheAnalysisRecordsNoSectorTheListAlreadyMarks)
{
    struct {
        const char* what;
        uint16_t listed;
        uint8_t sector;
        uint8_t entries; // after the error
    } const cases[] = {
        {"the same BFI", 2449, 5, 1},
        {"another BFI of the same slot", 2460, 5, 1},
        {"another sector of the track", 2449, 9, 2},
    };
    // Each case starts its own PC and list, so an entry added by one case cannot hide or duplicate
    // the next one's.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_with_entry(c.listed);
        // A slot spans 612 BFI values and sector numbers start at 1. BFI 2449 is 4 * 612 + 1 and
        // 2460 is 4 * 612 + 12, so both lie in slot 4, sector 5. Sector 9 is slot 8 and needs an
        // entry of its own.
        const uint8_t entries = defect_list.entry_count;
        ASSERT_EQ(entries, 1u);
        const StepOutcome outcome = handle_pass_error(ANALYSIS_PASS, STATUS_UNCORRECTABLE, 3, 1, c.sector);
        EXPECT_EQ(outcome, STEP_DONE);
        EXPECT_EQ(defect_list.entry_count, c.entries);
        EXPECT_EQ(defect_list.cylinder[0], 3u);
        EXPECT_EQ(defect_list.bfi[0], c.listed);
        if (c.entries == 2) {
            EXPECT_EQ(defect_list.bfi[1], found_defect_bfi(c.sector));
        }
    }
}

TEST(PassErrors, ARefusedAddressIsNoDefect)
{
    for (CheckingPass pass : {VERIFY_PASS, ANALYSIS_PASS}) {
        start_with_entry(1);
        // The listed BFI 1 lies in slot 0, sector 1. The analysis reports sector 5, so an
        // unchanged count comes from the refused status and not from the check for sectors already
        // listed.
        EXPECT_EQ(handle_pass_error(pass, STATUS_BAD_FUNCTION, 3, 1, pass == ANALYSIS_PASS ? 5 : 0),
                  STEP_DONE);
        EXPECT_EQ(defect_list.entry_count, 1u);
        EXPECT_EQ(formatter.pass_error_count, 0u);
    }
}

} // namespace
