// The page drawn as pixels: each cell's glyph in its attribute's colours.
#include "host/outputs/outputs.h"

namespace host {

CellPaint cell_paint(uint8_t attribute, bool mono)
{
    if (!mono)
        return {(uint8_t)(attribute & 0x0F), (uint8_t)((attribute >> 4) & 0x07), false};
    // The mask drops blink and intensity, so four attributes land here; glyph and ground are both
    // black, which hides the character.
    if ((attribute & 0x77) == 0x00)
        return {MONO_BLACK, MONO_BLACK, false};
    if ((attribute & 0x77) == 0x70)
        return {MONO_BLACK, MONO_NORMAL, false};
    uint8_t foreground = attribute & 0x08 ? MONO_INTENSE : MONO_NORMAL;
    // 09h gives light green on black with an underline: bit 3 picks the colour, and the low three
    // bits equal to 1 the line.
    return {foreground, MONO_BLACK, (attribute & 0x07) == 0x01};
}

void draw_page(const uint8_t* page, bool mono, Picture& picture)
{
    for (int row = 0; row < PAGE_ROWS; ++row) {
        for (int column = 0; column < PAGE_COLUMNS; ++column) {
            const uint8_t* cell = page + 2 * (row * PAGE_COLUMNS + column);
            const uint8_t* glyph = FONT_8X16[cell[0]];
            CellPaint paint = cell_paint(cell[1], mono);
            for (int y = 0; y < GLYPH_ROWS; ++y) {
                // The underline replaces the glyph's row with eight set pixels, so it takes the
                // foreground colour and joins up between neighbouring underlined cells.
                uint8_t bits = paint.underline && y == UNDERLINE_ROW ? 0xFF : glyph[y];
                uint8_t* pixel = &picture.pixel[row * GLYPH_ROWS + y][column * GLYPH_WIDTH];
                for (int x = 0; x < GLYPH_WIDTH; ++x)
                    pixel[x] = bits & (0x80 >> x) ? paint.foreground : paint.background;
            }
        }
    }
}

} // namespace host
