// The digit of the current drive in a window's text.
#pragma once

#include <stdint.h>

// The text row of the digit, and of the drive's size beside it.
constexpr uint8_t DRIVE_DIGIT_ROW = 1;

// "1" or "2" for current_drive into the top window, on row 1 at `column`, in
// `attribute` with the intensity bit (base_attr with it on monochrome).
void put_drive_digit(uint8_t column, uint8_t attribute);
