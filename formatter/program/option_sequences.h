// What lies behind the first three options of the main menu. Each is called
// with main_menu still open, closes it first and returns when it is done.
#pragma once

#include <stdint.h>

void run_low_level_format();
void run_verify_disk();
void run_surface_analysis();

// "1" or "2" for current_drive into the top window, on row 1 at `column`, in
// `attribute` with the intensity bit (base_attr with it on monochrome).
void put_drive_digit(uint8_t column, uint8_t attribute);
// The drive's number and size in tenths of a megabyte into drive_size_window.
void show_drive_size();
