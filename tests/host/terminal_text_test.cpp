// The last screen as the plain text left on the terminal's normal screen.
#include "host/terminal/private/screen_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace host {
namespace {

struct Page {
    uint8_t bytes[4000];
    Page()
    {
        for (int cell = 0; cell < 2000; ++cell) {
            bytes[2 * cell] = ' ';
            bytes[2 * cell + 1] = 0x07;
        }
    }
    void put(int row, int column, const char* text, uint8_t attribute = 0x07)
    {
        for (size_t i = 0; i < strlen(text); ++i) {
            bytes[160 * row + 2 * (column + i)] = (uint8_t)text[i];
            bytes[160 * row + 2 * (column + i) + 1] = attribute;
        }
    }
    std::string text(bool mono = false)
    {
        static char out[SCREEN_TEXT_CAPACITY];
        return std::string(out, screen_text(bytes, mono, out));
    }
};

TEST(TerminalText, RowsWithoutTrailingBlanksAndBlankRowsAtTheBottom)
{
    Page page;
    page.put(0, 0, "C:\\>vloquark /d:1");
    page.put(2, 4, "\xC9\xCD\xBB  \x01"); // a frame corner, a line, a corner, a face
    page.put(3, 0, "?x\xFF", 0x1F);       // 00h and FFh are blanks on the PC
    page.bytes[160 * 3] = 0x00;
    EXPECT_EQ(page.text(), "C:\\>vloquark /d:1\n\n    ╔═╗  ☺\n x\n");
}

TEST(TerminalText, HiddenCellsShowAsBlanks)
{
    Page page;
    page.put(0, 0, "seen");
    page.put(0, 4, "HIDDEN", 0x11);
    page.put(1, 0, "mono", 0x08); // dark grey on colour, nothing on mono
    page.put(1, 4, "shown", 0x70);
    EXPECT_EQ(page.text(), "seen\nmonoshown\n");
    EXPECT_EQ(page.text(true), "seenHIDDEN\n    shown\n"); // 11h is underlined there
}

TEST(TerminalText, AFullScreenOfWideGlyphsFits)
{
    Page page;
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column)
            page.bytes[160 * row + 2 * column] = 0xDB; // a full block: three bytes of UTF-8
    EXPECT_EQ(page.text().size(), SCREEN_TEXT_CAPACITY);
}

} // namespace
} // namespace host
