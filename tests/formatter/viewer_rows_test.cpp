// The list window's frame and its ten rows around the current row, drawn on the
// emulated PC in this process.
#include <gtest/gtest.h>

#include "common/screen.h"
#include "formatter/defects/defect_list.h"
#include "formatter/defects/private/defect_viewer.h"
#include "formatter/windows/windows.h"
#include "tests/formatter/pc_support.h"
#include "tests/scenario/formatter_passes_support.h"

using formatter_passes::list_rows;
using formatter_test::current_screen;
using formatter_test::start_pc;

namespace {

constexpr uint16_t E = EMPTY_FIELD;

struct Entry {
    uint16_t cylinder;
    uint16_t head;
    uint16_t bfi;
};

// slots and entry_count are passed separately so that a case can leave data in a slot beyond the
// count. The viewer must go by the count.
Screen draw_list(const std::vector<Entry>& slots, uint8_t entry_count, uint8_t current_row, bool mono = false)
{
    start_pc({{"sim:small,family"}, "", mono});
    // start_pc leaves colour display values behind, so the monochrome segment and attributes have
    // to be set after it and before anything is drawn.
    if (mono) {
        display = DisplayState{MONO_SEGMENT, 0x07, 0x07};
    }
    clear_defect_list();
    for (size_t i = 0; i < slots.size(); ++i) {
        defect_list.cylinder[i] = slots[i].cylinder;
        defect_list.head[i] = slots[i].head;
        defect_list.bfi[i] = slots[i].bfi;
    }
    defect_list.entry_count = entry_count;
    defect_list.current_row = current_row;
    // The list window is not opened here, so its origin is set by hand. Column 10, row 9 is where
    // opening defect_list_window puts it.
    window_system.origin_column = 10;
    window_system.origin_row = 9;
    draw_list_frame();
    redraw_defect_rows();
    return current_screen();
}

// Head and BFI are derived from the index, so a row shown in the wrong place is recognised: entry
// 254 reads "254 14 2540". Counts up to 255 fit the list's 8-bit entry count.
std::vector<Entry> numbered(int count)
{
    std::vector<Entry> slots;
    for (int i = 0; i < count; ++i) {
        slots.push_back(Entry{(uint16_t)i, (uint16_t)(i % 16), (uint16_t)(i * 10)});
    }
    return slots;
}

// The result has ten rows and those after `last` stay empty. The range may span ten entries at
// most, as 16 to 25 does, because a longer one would write past the vector.
std::vector<std::string> numbered_rows(int first, int last)
{
    std::vector<std::string> rows(10);
    for (int i = first; i <= last; ++i) {
        rows[i - first] = std::to_string(i) + " " + std::to_string(i % 16) + " " + std::to_string(i * 10);
    }
    return rows;
}

// The current row sits at index 4 of the ten, so index i shows entry current_row - 4 + i. For row
// 20 that runs from 16 to 25.
TEST(ListRows, TheEntriesAroundTheCurrentRow)
{
    // Both ends of the list are covered. Row 0 has four blanks above it, and row 255 of a full
    // list is the open row at index 4, with entries 251 to 254 above and blanks from there on. An
    // entry of zeros is a real one and shows as "0 0 0", since only EMPTY_FIELD blanks a value.
    struct {
        const char* what;
        std::vector<Entry> slots;
        uint8_t entry_count;
        uint8_t current_row;
        std::vector<std::string> rows;
    } const cases[] = {
        {"three entries from the first",
         {{1, 0, 10}, {2, 1, 20}, {3, 0, 30}},
         3,
         0,
         {"", "", "", "", "1 0 10", "2 1 20", "3 0 30", "", "", ""}},
        {"the open row is blank, whatever its slot holds",
         {{1, 0, 10}, {2, 1, 20}, {3, 0, 30}},
         2,
         2,
         {"", "", "1 0 10", "2 1 20", "", "", "", "", "", ""}},
        {"row 20 of 30 shows entries 16 to 25", numbered(30), 30, 20, numbered_rows(16, 25)},
        {"the open row of a full list",
         numbered(255),
         255,
         255,
         {"251 11 2510", "252 12 2520", "253 13 2530", "254 14 2540", "", "", "", "", "", ""}},
        {"the first of a full list",
         numbered(255),
         255,
         0,
         {"", "", "", "", "0 0 0", "1 1 10", "2 2 20", "3 3 30", "4 4 40", "5 5 50"}},
        {"an empty cylinder blanks the row, an empty head the head and the BFI",
         {{E, 1, 10}, {2, E, 20}, {3, 0, E}, {0, 0, 0}},
         4,
         0,
         {"", "", "", "", "", "2", "3 0", "0 0 0", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(list_rows(draw_list(c.slots, c.entry_count, c.current_row)), c.rows);
    }
}

TEST(ListRows, FrameGridAndBar)
{
    for (const bool mono : {false, true}) {
        SCOPED_TRACE(mono ? "monochrome" : "colour");
        // The empty list still draws header, grid and bar, so no entry text gets in the way of the
        // cell checks.
        const Screen screen = draw_list({}, 0, 0, mono);
        const uint8_t grid = mono ? 0x07 : 0x1F;
        const uint8_t bar = mono ? 0x70 : 0x71;
        // The vertical runs cut through the gaps of the header.
        EXPECT_EQ(screen.find_column(10, "Cylinder │  Head │  BFIND"), 13);
        EXPECT_EQ(screen.attrs[10][13], grid);
        // Row 10 is the header, row 11 the rule and rows 12 to 21 the ten list rows. The header
        // text starts at column 13, which puts its two bars at columns 22 and 30, in line with the
        // grid below.
        for (int row = 10; row <= 21; ++row) {
            // In code page 437 C5h is the crossing, B3h the vertical line and C4h the horizontal
            // one.
            const uint8_t expected = row == 11 ? 0xC5 : 0xB3;
            EXPECT_EQ(screen.chars[row][22], expected) << "row " << row;
            EXPECT_EQ(screen.chars[row][30], expected) << "row " << row;
        }
        for (int column = 11; column <= 39; ++column) {
            EXPECT_EQ(screen.chars[11][column], column == 22 || column == 30 ? 0xC5 : 0xC4) << column;
            // The bar lies on the current row, index 4 of the list rows, hence screen row 12 + 4 =
            // 16. It fills columns 11 to 39, and the cells at 10 and 40 on either side must keep
            // another attribute.
            EXPECT_EQ(screen.attrs[16][column], bar) << column;
        }
        EXPECT_NE(screen.attrs[16][10], bar);
        EXPECT_NE(screen.attrs[16][40], bar);
        // Row 22 is the first one below the list, so the vertical lines must have ended.
        EXPECT_NE(screen.chars[22][22], 0xB3);
    }
}

} // namespace
