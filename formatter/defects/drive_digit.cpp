/*
 * Writes the current drive's digit straight into a screen cell of the top window, always with the
 * intensity bit set.
 */
#include "formatter/defects/drive_digit.h"

#include "common/screen.h"
#include "formatter/defects/state.h"
#include "formatter/windows/windows.h"

namespace {

constexpr uint8_t INTENSITY_BIT = 0x08;

} // namespace

void put_drive_digit(uint8_t column, uint8_t attribute)
{
    if (!colour_display()) {
        attribute = display.base_attr;
    }
    // Bit 0 decides: drive 80h gives '1', 81h gives '2'.
    const uint8_t digit = (formatter.current_drive & 1) == 0 ? '1' : '2';
    put_cell((uint8_t)(window_system.origin_row + DRIVE_DIGIT_ROW),
             (uint8_t)(window_system.origin_column + column),
             make_cell(digit, (uint8_t)(attribute | INTENSITY_BIT)));
}
