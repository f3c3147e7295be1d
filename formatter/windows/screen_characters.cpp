/*
 * Each character goes out through put_character, which first reads the cell already on the screen
 * and reuses its high byte, the attribute, so new text takes on the colours it lands on.
 */
#include "formatter/windows/windows.h"

#include "common/platform.h"
#include "common/screen.h"

void put_character(uint8_t row, uint8_t column, uint8_t character)
{
    const uint16_t cell = get_cell(row, column);
    put_cell(row, column, make_cell(character, high_byte(cell)));
}

void put_characters(uint8_t row, uint8_t column, const char* text)
{
    for (; *text != 0; ++text, ++column) {
        put_character(row, column, (uint8_t)*text);
    }
}

void blank_characters(uint8_t row, uint8_t column, uint8_t count)
{
    for (uint8_t cell = 0; cell < count; ++cell) {
        put_character(row, (uint8_t)(column + cell), BLANK);
    }
}
