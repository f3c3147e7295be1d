// What lies behind the first three options of the main menu. Each is called
// with main_menu still open, closes it first and returns when it is done.
#pragma once

void run_low_level_format();
void run_verify_disk();
void run_surface_analysis();
