// The list window: ten rows of the defect list around the current row, which
// stands on a highlighted bar in the middle, under a header and a grid.
#pragma once

#include <stdint.h>

#include "formatter/defects/defects.h"

// Where a field's value stands on a list row, from the window's corner.
struct ListFieldPlace {
    uint8_t column;
    uint8_t width; // digits
};
constexpr ListFieldPlace LIST_FIELDS[DEFECT_FIELD_COUNT] = {{5, 4}, {15, 3}, {23, 5}};

constexpr uint8_t FIRST_LIST_ROW = 3;
constexpr uint8_t LIST_ROWS = 10;
// The row of the entry current_row; four entries stand above it.
constexpr uint8_t HIGHLIGHTED_LIST_ROW = 7;

// Header, grid and bar in the window whose corner is the current origin.
void draw_list_frame();
// The ten rows around current_row in the window whose corner is the current origin.
void redraw_defect_rows();
