/*
 * Runs the text-screen routines on an emulated PC and reads characters and attributes back from
 * the page it shows. Each test starts a fresh machine; unit::start also resets the shared
 * `display` state (segment, base attribute, fill bits), so a test that changes it does not disturb
 * the next. Where a routine writes part of the screen, the rest is painted first with a known
 * cell, so that a write too far or too short shows up in the neighbouring cells. Attributes are
 * compared as strings of two hex digits per cell.
 */
#include "common/screen.h"

#include "host/pc/pc.h"
#include "tests/unit/unit_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using unit::cells_attrs;
using unit::cells_text;

struct DisplayCase {
    bool mono;
    uint16_t segment;
    uint8_t base, value, emphasis, inverse;
};

// The colours come from the display state that unit::start sets up, so each row holds only for a
// machine started with that `mono` flag.
const DisplayCase DISPLAYS[] = {
    {false, 0xB800, 0x1F, 0x1D, 0x1F, 0x71},
    {true, 0xB000, 0x07, 0x0F, 0x0F, 0x70},
};

TEST(Screen, DisplayAndAttributesFollowTheEquipmentList)
{
    for (const DisplayCase& c : DISPLAYS) {
        SCOPED_TRACE(c.mono ? "monochrome" : "colour");
        unit::start({c.mono});
        EXPECT_EQ(display.video_segment, c.segment);
        EXPECT_EQ(display.base_attr, c.base);
        choose_base_attr(); // a repeated call changes nothing
        EXPECT_EQ(display.base_attr, c.base);
        EXPECT_EQ(value_attr(), c.value);
        EXPECT_EQ(emphasis_attr(), c.emphasis);
        EXPECT_EQ(inverse_attr(), c.inverse);

        // Cells land on the adapter that is shown.
        fill_screen(make_cell(' ', display.base_attr));
        // The last cell of the screen, row 24 and column 79, is the one where a wrong row or
        // column size would show.
        put_cell(24, 79, make_cell('Z', inverse_attr()));
        EXPECT_EQ(cells_text(24, 78, 2), " Z");
        EXPECT_EQ(cells_attrs(24, 78, 2), c.mono ? "0770" : "1F71");
        EXPECT_EQ(host::video_segment_in_use(), c.segment);
    }
}

TEST(Screen, TextSpillsOntoTheNextRow)
{
    unit::start();
    fill_screen(make_cell('.', 0x1F));
    const char text[] = "ABCDEFGH";
    // Five letters fill columns 75 to 79 and the other three go to row 4. The returned pointer is
    // past the NUL, ready for a string stored right behind.
    EXPECT_EQ(put_text(3, 75, 0x1E, text), text + sizeof text);
    EXPECT_EQ(cells_text(3, 74, 6), ".ABCDE");
    EXPECT_EQ(cells_text(4, 0, 4), "FGH.");
    EXPECT_EQ(cells_attrs(4, 0, 4), "1E1E1E1F");

    const char empty[] = "";
    // An empty string stores no cell, but the pointer still moves over its NUL.
    EXPECT_EQ(put_text(5, 0, 0x70, empty), empty + 1);
    EXPECT_EQ(cells_attrs(5, 0, 1), "1F");
}

TEST(Screen, BlockLinesGoDownAndOverwriteASpill)
{
    unit::start();
    fill_screen(make_cell('.', 0x1F));
    // 83 characters from column 0 fill row 2 and spill three onto row 3. The second line then
    // starts at row 3 all the same and covers two of them, which leaves "abx.".
    const std::string first(83, 'x');
    // Each line ends with a NUL and one more NUL closes the block. The NULs are appended as single
    // characters because a C string would end at the first.
    const std::string block = first + '\0' + "ab" + '\0' + '\0';
    const BlockWritten written = put_block(2, 0, 0x1E, block.c_str());
    EXPECT_EQ(written.rows_down, 1);
    // The position returned is that of the closing NUL itself, not the byte after it.
    EXPECT_EQ(written.position, block.c_str() + block.size() - 1);
    EXPECT_EQ(cells_text(3, 0, 4), "abx.");
}

TEST(Screen, ConsecutiveBlocksChainThroughTheClosingNul)
{
    unit::start();
    fill_screen(make_cell('.', 0x1F));
    // The closing NUL of the first block is at offset 8. The literal's implicit NUL, at sizeof
    // blocks - 1 = 20, closes the second.
    static const char blocks[] = "one\0two\0\0three\0four\0";
    const BlockWritten first = put_block(5, 10, 0x1E, blocks);
    EXPECT_EQ(first.rows_down, 1);
    EXPECT_EQ(first.position, blocks + 8);
    // Called at the last row written, the closing NUL is an empty first line.
    const BlockWritten second = put_block((uint8_t)(5 + first.rows_down), 10, 0x70, first.position);
    // The empty line takes row 6, "three" row 7 and "four" row 8: two rows down. Row 6 keeps "two"
    // and its attribute, since an empty line stores nothing.
    EXPECT_EQ(second.rows_down, 2);
    EXPECT_EQ(second.position, blocks + sizeof blocks - 1);

    EXPECT_EQ(cells_text(5, 10, 6), "one...");
    EXPECT_EQ(cells_text(6, 10, 6), "two...");
    EXPECT_EQ(cells_text(7, 10, 6), "three.");
    EXPECT_EQ(cells_text(8, 10, 6), "four..");
    EXPECT_EQ(cells_attrs(6, 10, 1), "1E");
    EXPECT_EQ(cells_attrs(7, 10, 1), "70");
}

// The height counts both edges: 1 gives the top edge alone, 2 adds the bottom edge, and 3 has one
// blanked row between them.
TEST(Screen, FrameHeights)
{
    struct Case {
        uint8_t height;
        std::vector<std::string> rows; // rows 10 to 13, columns 9 to 14
    };
    const Case cases[] = {
        {1, {".\xC9\xCD\xCD\xBB.", ".zzzz.", ".zzzz.", ".zzzz."}},
        {2, {".\xC9\xCD\xCD\xBB.", ".\xC8\xCD\xCD\xBC.", ".zzzz.", ".zzzz."}},
        {3, {".\xC9\xCD\xCD\xBB.", ".\xBA  \xBA.", ".\xC8\xCD\xCD\xBC.", ".zzzz."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << int(c.height));
        unit::start();
        fill_screen(make_cell('.', 0x1F));
        // The z cells show which rows the frame touches: its inside must be blanked, and the rows
        // below it must stay.
        fill_rect(11, 10, 4, 3, make_cell('z', 0x1F));
        draw_frame(10, 10, 4, c.height, 0x4E, double_box);
        for (uint8_t r = 0; r < 4; ++r) {
            EXPECT_EQ(cells_text((uint8_t)(10 + r), 9, 6), c.rows[r]) << "row " << 10 + r;
        }
        // The frame's last row is 10 + height - 1.
        EXPECT_EQ(cells_attrs((uint8_t)(9 + c.height), 10, 4), "4E4E4E4E");
        EXPECT_EQ(cells_attrs(10, 9, 1), "1F");
    }
}

TEST(Screen, FillSetsTheOrBitsAndWidthZeroStoresNothing)
{
    unit::start();
    fill_screen(make_cell('.', 0x10));
    EXPECT_EQ(cells_attrs(0, 0, 1), "10");
    display.fill_attr_or = 0x07; // the format utility's fills
    // Width 3 from column 78 puts two cells on the row and the third at column 0 of the next. The
    // stored attribute is 40h | 07h = 47h.
    fill_rect(1, 78, 3, 2, make_cell('#', 0x40));
    // With a width of zero the three rows must stay untouched; a count that wrapped below zero
    // would flood the screen.
    fill_rect(5, 0, 0, 3, make_cell('#', 0x40));
    display.fill_attr_or = 0x00;
    EXPECT_EQ(cells_text(1, 77, 4), ".###");
    EXPECT_EQ(cells_text(2, 0, 2), "#."); // past column 79 onto the next row
    EXPECT_EQ(cells_text(2, 77, 4), ".###");
    EXPECT_EQ(cells_attrs(1, 78, 2), "4747");
    EXPECT_EQ(cells_text(5, 0, 1), ".");
}

TEST(Screen, SetAttrsKeepsTheCharacters)
{
    unit::start();
    fill_screen(make_cell('.', 0x1F));
    put_text(4, 0, 0x1F, "abcd");
    set_attrs(4, 1, 2, 0x71);
    // A count of zero must leave even the first cell alone, so column 0 keeps 1Fh.
    set_attrs(4, 0, 0, 0x40);
    EXPECT_EQ(cells_text(4, 0, 4), "abcd");
    EXPECT_EQ(cells_attrs(4, 0, 4), "1F71711F");
}

TEST(Screen, SavedCellsComeBackExactly)
{
    unit::start();
    for (uint8_t r = 0; r < SCREEN_ROWS; ++r) {
        for (uint8_t c = 0; c < SCREEN_COLUMNS; ++c) {
            // Letter and attribute both change from one column to the next, so cells restored one
            // place off would not match.
            put_cell(r, c, make_cell((uint8_t)('A' + (r + c) % 26), (uint8_t)(r * 7 + c)));
        }
    }
    const std::vector<uint8_t> before(host::visible_page(), host::visible_page() + 4000);
    // One word more than the 400 cells saved; it must still hold BEEFh afterwards, or the save ran
    // past its count.
    std::vector<uint16_t> saved(401, 0xBEEF);
    save_cells(8, 0, 400, saved.data());
    EXPECT_EQ(saved[400], 0xBEEF);
    EXPECT_EQ(saved[0], get_cell(8, 0));
    EXPECT_EQ(saved[399], get_cell(12, 79));

    fill_screen(make_cell(' ', 0x07));
    restore_cells(8, 0, 400, saved.data());
    const uint8_t* after = host::visible_page();
    for (unsigned i = 0; i < 4000; ++i) {
        // A row is 160 bytes, a character and an attribute for each of 80 columns. The 400 cells
        // are rows 8 to 12; the others must keep the blank fill.
        const unsigned row = i / 160;
        const bool in_rows = row >= 8 && row <= 12;
        ASSERT_EQ(after[i], in_rows ? before[i] : (i % 2 ? 0x07 : ' ')) << "byte " << i;
    }
}

TEST(Screen, ChainedTextStopsAtTheFirstEqualPair)
{
    unit::start();
    fill_screen(make_cell('.', 0x1F));
    // "Hi!" from 55h, the closing repeat, then bytes that would still decode.
    const uint8_t stored[] = {
        0x55, 0x55 ^ 'H', 0x55 ^ 'H' ^ 'i', 0x55 ^ 'H' ^ 'i' ^ '!', 0x55 ^ 'H' ^ 'i' ^ '!', 0x00, 0x41};
    // The first byte is only the start value; each later byte XORed with the one before gives a
    // character: 55h ^ 1Dh = 48h, 'H'. The byte for '!' is 55h again, but it does not end the
    // text, because only neighbours are compared.
    put_chained_text(1, 0, 0x1E, stored);
    EXPECT_EQ(cells_text(1, 0, 5), "Hi!..");
    EXPECT_EQ(cells_attrs(1, 0, 4), "1E1E1E1F");

    const uint8_t empty[] = {0x33, 0x33, 0x41, 0x00};
    // The first two bytes are already equal, so nothing is drawn.
    put_chained_text(2, 0, 0x1E, empty);
    EXPECT_EQ(cells_text(2, 0, 1), ".");
}

TEST(Screen, CursorGoesToTheActivePage)
{
    unit::start();
    place_cursor(HIDDEN_CURSOR_ROW, 0);
    uint8_t row = 0, column = 0;
    host::bios_cursor(row, column);
    EXPECT_EQ(row, HIDDEN_CURSOR_ROW);
    EXPECT_EQ(column, 0);
    place_cursor(24, 7);
    host::bios_cursor(row, column);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(column, 7);
}

} // namespace
