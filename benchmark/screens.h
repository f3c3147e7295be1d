// The main screen: title bar, frames, drive and results panels, figures.
#pragma once

#include <stdint.h>

#include "benchmark/state.h"

void show_start_screens();
void draw_title_bar();
void draw_frames();
void draw_drive_panel(uint8_t column);
void draw_results_panel(uint8_t column);
void show_drive_figures(const DriveGeometry& geometry);

// Beep and highlight the row of the test that starts.
void mark_test_start();
void clear_test_mark();
void show_result(uint32_t value);
void show_index(uint32_t value);

// Title bar fill and the chained line on it; its title texts.
constexpr uint8_t TITLE_BAR_ATTR = 0x70;
constexpr uint8_t TITLE_TEXT_ATTR = 0x7F;
constexpr uint8_t RESULT_ROW_BEFORE_FIRST_TEST = 16;
