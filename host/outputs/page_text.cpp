// The screen as plain text (--text): every cell's character as the terminal
// shows it, no attributes, each row whole. No heap and no stdio: a crash's end
// writes it too.
#include "host/outputs/outputs.h"
#include "host/terminal/terminal.h"

namespace host {

namespace {

size_t put_utf8(uint32_t point, char* out)
{
    if (point < 0x80) {
        out[0] = (char)point;
        return 1;
    }
    if (point < 0x800) {
        out[0] = (char)(0xC0 | point >> 6);
        out[1] = (char)(0x80 | (point & 0x3F));
        return 2;
    }
    // Code page 437 has nothing beyond the Basic Multilingual Plane.
    out[0] = (char)(0xE0 | point >> 12);
    out[1] = (char)(0x80 | (point >> 6 & 0x3F));
    out[2] = (char)(0x80 | (point & 0x3F));
    return 3;
}

} // namespace

size_t page_text(const uint8_t* page, char* out)
{
    size_t length = 0;
    for (size_t row = 0; row < (size_t)PAGE_ROWS; ++row) {
        for (size_t column = 0; column < (size_t)PAGE_COLUMNS; ++column) {
            uint8_t code = page[2 * (row * PAGE_COLUMNS + column)];
            // 00h is a blank on the PC, as in the terminal.
            length += put_utf8(code == 0 ? ' ' : cp437_to_unicode(code), out + length);
        }
        out[length++] = '\n';
    }
    return length;
}

} // namespace host
