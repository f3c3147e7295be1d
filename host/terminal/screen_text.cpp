/*
 * Turns a page of 80 by 25 character and attribute pairs into UTF-8 lines, without the blanks that
 * end a row or the empty rows that end the page. Each cell becomes one character, encoded straight
 * into the caller's buffer.
 */
#include "host/terminal/private/screen_text.h"

#include "host/terminal/code_page.h"
#include "host/terminal/private/colours.h"

namespace host {

uint32_t terminal_glyph(uint8_t code)
{
    return code == 0 ? ' ' : cp437_to_unicode(code);
}

// Writes one to four bytes and no ending zero: 0x2588 gives E2 96 88.
size_t encode_utf8(uint32_t character, char* out)
{
    if (character < 0x80) {
        out[0] = (char)character;
        return 1;
    }
    if (character < 0x800) {
        out[0] = (char)(0xC0 | character >> 6);
        out[1] = (char)(0x80 | (character & 0x3F));
        return 2;
    }
    if (character < 0x10000) {
        out[0] = (char)(0xE0 | character >> 12);
        out[1] = (char)(0x80 | (character >> 6 & 0x3F));
        out[2] = (char)(0x80 | (character & 0x3F));
        return 3;
    }
    out[0] = (char)(0xF0 | character >> 18);
    out[1] = (char)(0x80 | (character >> 12 & 0x3F));
    out[2] = (char)(0x80 | (character >> 6 & 0x3F));
    out[3] = (char)(0x80 | (character & 0x3F));
    return 4;
}

// `out` needs room for full rows, since blanks are written before they are cut; the result has no
// ending zero.
size_t screen_text(const uint8_t* page, bool mono, char* out)
{
    size_t length = 0;
    size_t kept = 0; // the end of the last row that shows something
    for (int row = 0; row < 25; ++row) {
        size_t row_start = length;
        size_t row_end = length; // after the last character that is not blank
        for (int column = 0; column < 80; ++column) {
            const uint8_t* cell = page + 160 * row + 2 * column;
            CellLook look =
                mono ? mono_look(cell[1], ColourDepth::none) : colour_look(cell[1], ColourDepth::none);
            // Code 0xFF must become a plain space here, or it would count as text and keep its
            // row.
            uint32_t glyph = look.invisible || cell[0] == 0xFF ? ' ' : terminal_glyph(cell[0]);
            length += encode_utf8(glyph, out + length);
            if (glyph != ' ')
                row_end = length;
        }
        length = row_end;
        out[length++] = '\n';
        if (row_end != row_start)
            kept = length;
    }
    // Empty rows between text stay as bare newlines; a blank page gives 0.
    return kept;
}

} // namespace host
