// The harness itself: fixtures read back what was written, a difference is
// shown where it is, and trace lines come apart into their fields.
#include <gtest/gtest.h>

#include "tests/harness/harness.h"

namespace {

// Gives both tests of this file one fixed screen. The glyph number climbs along the cells and
// wraps to 00h at row 3, column 16 (3 * 80 + 16 = 256), so neighbouring cells never match.
Screen sample_screen()
{
    Screen screen;
    for (int row = 0; row < SCREEN_ROWS_SHOWN; ++row)
        for (int column = 0; column < SCREEN_COLUMNS_SHOWN; ++column) {
            screen.chars[row][column] = (uint8_t)((row * 80 + column) % 256); // every glyph, 00h included
            screen.attrs[row][column] = row == 3 ? 0x70 : 0x1F;
        }
    // Row 26 lies below the 25 text rows; the diff test expects this position to print as "cursor
    // hidden".
    screen.cursor_row = 26;
    screen.cursor_column = 0;
    screen.loaded = true;
    return screen;
}

TEST(HostHarness, FixtureReadsBackWhatWasWritten)
{
    Screen screen = sample_screen();
    std::string path = scratch_directory() + "/sample.screen";
    write_screen_fixture(path, screen, true);
    ScreenFixture fixture;
    ASSERT_EQ(read_screen_fixture(path, fixture), "");
    EXPECT_TRUE(fixture.has_cursor);
    EXPECT_EQ(screen_diff(fixture, screen), "");
    // The raw bytes are compared as well, so the round trip does not rest on screen_diff() alone.
    EXPECT_EQ(memcmp(fixture.screen.chars, screen.chars, sizeof screen.chars), 0);
    EXPECT_EQ(memcmp(fixture.screen.attrs, screen.attrs, sizeof screen.attrs), 0);
    EXPECT_NE(format_screen_fixture(screen, true).find("attributes .=1F a=70\n"), std::string::npos);
}

TEST(HostHarness, DiffShowsTheRowsAndColumnsThatDiffer)
{
    ScreenFixture expected{sample_screen(), true};
    Screen actual = sample_screen();
    // The sample holds 9Ah here ((5 * 80 + 10) % 256 = 154), so 'X' is a real change.
    actual.chars[5][10] = 'X';
    actual.attrs[7][2] = 0x4E;
    actual.cursor_row = 24;
    std::string diff = screen_diff(expected, actual);
    EXPECT_NE(diff.find("@@ row 5 text @@"), std::string::npos) << diff;
    // Twelve blanks stand before the caret: ten for the columns and two for what precedes column 0
    // on a diff line.
    EXPECT_NE(diff.find("\n            ^\n"), std::string::npos) << diff; // under column 10
    EXPECT_NE(diff.find("@@ row 7 attributes @@"), std::string::npos) << diff;
    // 1Fh is written as "." and 70h as "a", so the new attribute gets the next letter.
    EXPECT_NE(diff.find("b=4E"), std::string::npos) << diff;
    EXPECT_NE(diff.find("-cursor hidden\n+cursor 24 0"), std::string::npos) << diff;
    EXPECT_EQ(diff.find("row 6"), std::string::npos) << "rows that match are not shown";
}

TEST(HostHarness, TraceLinesComeApartIntoFields)
{
    // The same name may stand on both sides of the arrow: ah is 02 as an argument and 00 as a
    // result, so arg() and result() must look in separate sets.
    TraceRecord disk =
        parse_trace_line("2386364 int13 ah=02 al=80 ch=00 cl=01 dh=00 dl=80 -> cf=0 ah=00 dt=160512");
    EXPECT_EQ(disk.time, 2386364u);
    EXPECT_EQ(disk.kind, "int13");
    EXPECT_EQ(disk.arg("ah"), 0x02u);
    EXPECT_EQ(disk.arg("al"), 0x80u);
    EXPECT_EQ(disk.result("ah"), 0x00u);
    EXPECT_EQ(disk.result("dt"), 160512u) << "dt is decimal";

    TraceRecord text = parse_trace_line("5 int21 ah=09 \"two words\\x0D\\x0A\"");
    EXPECT_EQ(text.text, "two words\r\n");
    // Fields without a name get one from the kind of record. Here the address after the arrow is a
    // result, while in the "far" line below the address is an argument.
    TraceRecord vec = parse_trace_line("7 vec 41 <- 1234:0010");
    EXPECT_EQ(vec.arg("vector"), 0x41u);
    EXPECT_EQ(vec.result("segment"), 0x1234u);
    EXPECT_EQ(vec.result("offset"), 0x0010u);
    TraceRecord out = parse_trace_line("9 out 61 4F");
    EXPECT_EQ(out.arg("port"), 0x61u);
    EXPECT_EQ(out.arg("value"), 0x4Fu);
    EXPECT_EQ(parse_trace_line("9 bda 0075 -> 02").result("value"), 2u);
    EXPECT_EQ(parse_trace_line("10 end 3").arg("status"), 3u);
    EXPECT_EQ(parse_trace_line("11 far F000:0100 ah=02 -> al=02").arg("segment"), 0xF000u);
}

} // namespace
