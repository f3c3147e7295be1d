// The editor admits 255 entries: the open row of a full list takes no digits
// and never becomes an entry, and the counters never wrap.
#include <gtest/gtest.h>

#include "common/fixed_disk.h"
#include "common/screen.h"
#include "formatter/defects/defect_list.h"
#include "formatter/defects/defects.h"
#include "formatter/defects/geometry.h"
#include "formatter/defects/private/defect_editor.h"
#include "formatter/defects/state.h"
#include "formatter/passes/passes.h"
#include "formatter/program/private/window_records.h"
#include "formatter/windows/windows.h"
#include "tests/formatter/pc_support.h"

using formatter_test::start_pc;

namespace {

void open_full_list(const std::string& keys)
{
    start_pc({{"sim:small,family"}, keys});
    init_windows(screen_setup);
    choose_base_attr();
    formatter.current_drive = FIRST_FIXED_DISK;
    setup_drive(FIRST_FIXED_DISK);
    (void)open_window(defect_list_window);
    clear_defect_list();
    for (uint16_t slot = 0; slot < MAX_DEFECT_ENTRIES; ++slot) {
        defect_list.cylinder[slot] = (uint16_t)(slot % 30);
        defect_list.head[slot] = 1;
        defect_list.bfi[slot] = 100;
    }
    // Values left in the open row by an earlier list.
    defect_list.cylinder[MAX_DEFECT_ENTRIES] = 5;
    defect_list.head[MAX_DEFECT_ENTRIES] = 0;
    defect_list.bfi[MAX_DEFECT_ENTRIES] = 1;
    defect_list.entry_count = MAX_DEFECT_ENTRIES;
    defect_list.current_row = MAX_DEFECT_ENTRIES;
    defect_list.rows_below = 0;
}

TEST(FullDefectList, TheOpenRowTakesNoDigits)
{
    open_full_list("{Bksp}7{Enter}{F10}");
    EXPECT_EQ(run_defect_editor(), EDITOR_FORMAT);
    EXPECT_EQ(defect_list.entry_count, MAX_DEFECT_ENTRIES);
    EXPECT_EQ(defect_list.current_row, MAX_DEFECT_ENTRIES);
    EXPECT_EQ(defect_list.format_entry_count, MAX_DEFECT_ENTRIES);
    // Backspace took the old 5 away; the 7 was refused, so Enter emptied the field.
    EXPECT_EQ(defect_list.cylinder[MAX_DEFECT_ENTRIES], EMPTY_FIELD);
}

TEST(FullDefectList, AcceptingTheOldValuesDoesNotWrapTheCounters)
{
    open_full_list("{Enter}{Enter}{Enter}{Enter}{Up}{Esc}");
    EXPECT_EQ(run_defect_editor(), EDITOR_ABORT);
    EXPECT_EQ(defect_list.entry_count, MAX_DEFECT_ENTRIES);
    EXPECT_EQ(defect_list.current_row, MAX_DEFECT_ENTRIES - 1);
    EXPECT_EQ(defect_list.rows_below, 1);
}

} // namespace
