// SavedArea blocks, which hold the screen under each open window, and the stack
// of open windows.
#pragma once

#include <stdint.h>

#include "formatter/windows/windows.h"

// No block: DOS refused it.
constexpr uint16_t NO_SAVED_AREA = 0;

uint16_t save_screen_area(ScreenArea area);
ScreenArea saved_area_header(uint16_t saved_area);
// Copies the saved cells into the screen image; the block stays the program's.
void copy_area_to_image(uint16_t saved_area);
// Copies the saved cells into the screen image and gives the block back.
void restore_area_to_image(uint16_t saved_area);

// More open windows than the stack holds would overwrite what lies after it.
bool stack_has_room();
// Precondition: stack_has_room().
void push_window(uint16_t saved_area, WindowRecord& record);
OpenWindow pop_window();
