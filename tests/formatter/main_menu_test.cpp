// Change Drive Number and what it does to the drive and the defect list.
#include <gtest/gtest.h>

#include "common/fixed_disk.h"
#include "common/screen.h"
#include "formatter/defects/defect_list.h"
#include "formatter/defects/defects.h"
#include "formatter/defects/state.h"
#include "formatter/passes/passes.h"
#include "formatter/program/private/main_menu.h"
#include "formatter/program/private/window_records.h"
#include "formatter/windows/windows.h"
#include "tests/formatter/pc_support.h"

using formatter_test::start_pc;

namespace {

// The order gives the drive numbers: the first is 0x80 with 32 cylinders, the second 0x81 with
// 615.
const std::vector<std::string> TWO_DRIVES = {"sim:small,family", "sim:mfm20"};

// Three entries and a value left in the open row.
void fill_list()
{
    clear_defect_list();
    reset_defect_counters();
    // Four slots are filled but three are counted, so slot 3 is the open row and holds cylinder
    // 13. The counters agree: row 1 plus 2 rows below reaches row 3.
    for (uint16_t slot = 0; slot < 4; ++slot) {
        defect_list.cylinder[slot] = (uint16_t)(10 + slot);
        defect_list.head[slot] = 1;
        defect_list.bfi[slot] = 613;
    }
    defect_list.entry_count = 3;
    defect_list.current_row = 1;
    defect_list.rows_below = 2;
}

TEST(ChangeDrive, ChoosingADriveSetsItUpAndEmptiesTheList)
{
    // The adjacent literals join into one key string. The first key, 4, is used up by the main
    // menu and the rest is left for change_drive_number.
    struct {
        const char* keys;
        const std::vector<std::string> disks;
        uint8_t drive;
        uint16_t cylinder_count;
        bool list_kept;
    } const cases[] = {
        {"4"
         "1",
         TWO_DRIVES, 0x80, 32, false},
        {"4"
         "2",
         TWO_DRIVES, 0x81, 615, false},
        {"4"
         "{Up}{Esc}",
         TWO_DRIVES, 0x81, 615, true},
        {"4"
         "{Enter}",
         {"sim:small,family"},
         0x81,
         615,
         true}, // one drive: the message only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        start_pc({c.disks, c.keys});
        init_windows(screen_setup);
        choose_base_attr();
        // Drive and cylinder count are set by hand, without setup_drive, so a case that changes
        // nothing must still show 0x81 and 615. In the second case the chosen drive is already the
        // current one, and the list is emptied all the same.
        formatter.current_drive = SECOND_FIXED_DISK;
        formatter.cylinder_count = 615;
        fill_list();
        ASSERT_EQ(open_window(main_menu), 4);
        change_drive_number();

        EXPECT_EQ(formatter.current_drive, c.drive);
        EXPECT_EQ(formatter.cylinder_count, c.cylinder_count);
        EXPECT_EQ(window_system.stack.count, 1); // title_window alone
        if (c.list_kept) {
            EXPECT_EQ(defect_list.entry_count, 3);
            EXPECT_EQ(defect_list.current_row, 1);
            EXPECT_EQ(defect_list.cylinder[3], 13);
        } else {
            EXPECT_EQ(defect_list.entry_count, 0);
            EXPECT_EQ(defect_list.current_row, 0);
            EXPECT_EQ(defect_list.rows_below, 0);
            EXPECT_EQ(defect_list.cylinder[0], EMPTY_FIELD);
            // Slot 3 lies beyond the three entries, so resetting the counters alone would leave
            // its 13 behind.
            EXPECT_EQ(defect_list.cylinder[3], EMPTY_FIELD);
        }
    }
}

} // namespace
