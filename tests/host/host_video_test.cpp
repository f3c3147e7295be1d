// BIOS video, the equipment list and DOS's console output into video memory.
#include <gtest/gtest.h>

#include "common/screen.h"
#include "host/pc/pc.h"
#include "tests/support/test_machine.h"

#include <cstring>

namespace {

// The word read holds the character in its low byte and the attribute in its high byte. Rows are
// 160 bytes apart, so cell(24, 79) reads offset 3998, the last word of the first page.
uint16_t cell(uint8_t row, uint8_t column)
{
    return far_load16(host::video_segment_in_use(), (uint16_t)(row * 160 + column * 2));
}

// Only trailing spaces are dropped, so leading blanks still count in a comparison and a row of
// nothing but spaces gives an empty string. Attributes are ignored.
std::string row_text(uint8_t row)
{
    std::string text;
    for (uint8_t column = 0; column < 80; ++column)
        text += (char)low_byte(cell(row, column));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Function 02h takes the row in the high byte of dx and the column in the low byte: (10, 10)
// becomes 0A0Ah.
void set_cursor(uint8_t row, uint8_t column)
{
    Registers regs = test_machine::call_registers(0x0200);
    regs.dx = make_word(row, column);
    bios_video(regs);
}

// Function 09h stops at the first '$', so the text must not contain one; with the added '$' it
// must fit the 512 bytes, which leaves 511 for the text.
void dos_print_text(const std::string& text)
{
    static char buffer[512];
    std::string with_end = text + "$";
    memcpy(buffer, with_end.data(), with_end.size());
    FarPointer at = far_address(buffer, (uint16_t)with_end.size());
    Registers regs = test_machine::call_registers(0x0900);
    regs.ds = at.segment;
    regs.dx = at.offset;
    dos_service(regs);
}

TEST(HostVideo, EquipmentAndModeFollowTheAdapter)
{
    struct Case {
        bool mono;
        uint16_t equipment;
        uint8_t mode;
    };
    // The adapter is a start option, so each case starts its own machine. Bits 4-5 of the
    // equipment word give the initial video mode: 0021h yields 2 (80-column colour), 0031h yields
    // 3 (monochrome).
    for (const Case& c : {Case{false, 0x0021, 0x03}, Case{true, 0x0031, 0x07}}) {
        test_machine::start_with([&](host::HostOptions& o) { o.mono = c.mono; });
        Registers regs = test_machine::call_registers(0);
        bios_equipment(regs);
        EXPECT_EQ(regs.ax, c.equipment);
        EXPECT_EQ((regs.ax >> 4) & 3, c.mono ? 3 : 2);
        // Function 0Fh answers with the mode in al, the columns in ah and the active page in bh.
        regs = test_machine::call_registers(0x0F00);
        bios_video(regs);
        EXPECT_EQ(low_byte(regs.ax), c.mode);
        EXPECT_EQ(high_byte(regs.ax), 80);
        EXPECT_EQ(high_byte(regs.bx), 0);
    }
}

TEST(HostVideo, StartsWithTheDosPromptAndTheCursorBelowIt)
{
    test_machine::start_with([](host::HostOptions& o) {
        o.program_name = "vloquark";
        o.command_tail = " /d:1,3";
    });
    EXPECT_EQ(row_text(0), "C:\\>vloquark /d:1,3");
    EXPECT_EQ(row_text(1), "");
    EXPECT_EQ(cell(24, 79), 0x0720);
    uint8_t row, column;
    host::bios_cursor(row, column);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 0);
}

TEST(HostVideo, SetModeClearsAllTheAdaptersMemoryAndHomesTheCursor)
{
    test_machine::start();
    // 7FFEh is the last word of the 32 KB from B800h, far past the 4000 bytes on show, so a mode
    // set that cleared only the visible page would leave 1F41h here.
    far_store16(0xB800, 0x7FFE, 0x1F41);
    set_cursor(10, 10);
    Registers regs = test_machine::call_registers(0x0003);
    bios_video(regs);
    EXPECT_EQ(far_load16(0xB800, 0x7FFE), 0x0720);
    EXPECT_EQ(cell(0, 0), 0x0720);
    regs = test_machine::call_registers(0x0300);
    bios_video(regs);
    EXPECT_EQ(regs.dx, 0x0000);
}

TEST(HostVideo, CursorIsKeptPerPage)
{
    test_machine::start();
    Registers regs = test_machine::call_registers(0x0200);
    regs.bx = 0x0100;
    regs.dx = 0x0505;
    bios_video(regs);
    // Page 0 is set after page 1, so a single shared cursor would fail the next read. Row 26 lies
    // below the 25 visible rows and must come back unclamped, as 1A00h.
    set_cursor(26, 0);
    regs = test_machine::call_registers(0x0300);
    regs.bx = 0x0100;
    bios_video(regs);
    EXPECT_EQ(regs.dx, 0x0505);
    regs = test_machine::call_registers(0x0300);
    bios_video(regs);
    EXPECT_EQ(regs.dx, 0x1A00);
    EXPECT_EQ(regs.cx, 0x0607);
}

TEST(HostVideo, DosOutputMovesTheCursorAsATeletype)
{
    struct Case {
        uint8_t row, column;
        const char* text;
        uint8_t end_row, end_column;
        const char* row_shows; // the text of the start row afterwards
    };
    // Line feed keeps the column: "ab" from column 2 ends at 4, and "cd" continues there on row 6.
    // Backspace only moves, stopping at column 0, so the next character overwrites. Tab goes to
    // the next multiple of eight, bell moves nothing, and writing in column 79 wraps to the next
    // row.
    const Case cases[] = {
        {5, 0, "abc", 5, 3, "abc"},
        {5, 0, "abc\rX", 5, 1, "Xbc"},
        {5, 2, "ab\ncd", 6, 6, "  ab"},
        {5, 0, "ab\bc", 5, 2, "ac"},
        {5, 0, "\b\bz", 5, 1, "z"},
        {5, 0, "a\ab", 5, 2, "ab"},
        {5, 0, "a\tb", 5, 9, "a       b"},
        {5, 78, "abc", 6, 1,
         "                                                                              ab"},
    };
    for (const Case& c : cases) {
        test_machine::start();
        set_cursor(c.row, c.column);
        dos_print_text(c.text);
        uint8_t row, column;
        host::bios_cursor(row, column);
        EXPECT_EQ(row, c.end_row) << c.text;
        EXPECT_EQ(column, c.end_column) << c.text;
        EXPECT_EQ(row_text(c.row), c.row_shows) << c.text;
    }
}

TEST(HostVideo, DosOutputKeepsAttributesAndScrollsAtTheBottom)
{
    test_machine::start();
    // Rows 24 and 1 get distinct attributes so that their cells can be recognised after the
    // scroll. The four letters stay on row 24 and the line feed scrolls once: 'l' (6Ch) with the
    // kept 1Fh is then found on row 23.
    for (uint8_t column = 0; column < 80; ++column) {
        far_store16(0xB800, (uint16_t)(24 * 160 + column * 2), make_cell(' ', 0x1F));
        far_store16(0xB800, (uint16_t)(1 * 160 + column * 2), make_cell('1', 0x4E));
    }
    set_cursor(24, 0);
    dos_print_text("last\r\n");
    EXPECT_EQ(cell(23, 0), 0x1F6C) << "written on the blue row, then scrolled up with it";
    EXPECT_EQ(cell(0, 0), 0x4E31) << "row 1 moved to row 0";
    EXPECT_EQ(cell(24, 0), 0x0720) << "a new bottom row of grey blanks";
    uint8_t row, column;
    host::bios_cursor(row, column);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(column, 0);
}

} // namespace
