// Characters written into cells of the screen that keep their attributes: the
// list rows, the editor's digits and the figures in a window's text.
#pragma once

#include <stdint.h>

void put_character(uint8_t row, uint8_t column, uint8_t character);
// Stops at the NUL.
void put_characters(uint8_t row, uint8_t column, const char* text);
void blank_characters(uint8_t row, uint8_t column, uint8_t count);
