// A window drawn into the screen image, and the areas saved and revealed for it.
#pragma once

#include <stdint.h>

#include "common/screen.h"
#include "formatter/windows/windows.h"

// Draws a window at (row, column) into the screen image.
void draw_window(const WindowRecord& record, uint8_t row, uint8_t column, uint8_t attribute);

// The area saved under a window at (row, column): the window, its shadow and one
// column more, kept inside the screen.
ScreenArea saved_area_of(const WindowRecord& record, uint8_t row, uint8_t column);
// The area revealed for it: the window and its shadow.
ScreenArea reveal_area_of(const WindowRecord& record, uint8_t row, uint8_t column);
constexpr ScreenArea WHOLE_SCREEN = {0, 0, SCREEN_COLUMNS, SCREEN_ROWS};
