// The introduction screen, the logo panel, the not-responding box and the read-error dialog.
#pragma once

#include <stdint.h>

void show_intro_screen();
void draw_logo_panel(uint8_t row, uint8_t column, uint8_t width, uint8_t height, uint8_t margin);
// Status AAh shows the not-responding box and ends the program; any other status returns.
void check_fatal_status(uint8_t status);
// Returns on a key other than Esc with rows 8 to 12 as they were.
void read_error_dialog();

constexpr uint8_t INSTRUCTION_ATTR = 0x70;
