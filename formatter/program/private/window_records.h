// The program's own windows, and the screen it starts with; the defect list's
// and the passes' windows are theirs (defects.h, passes.h).
#pragma once

#include <stdint.h>

#include "formatter/windows/windows.h"

extern WindowRecord title_window;
// "ver 1.01", within the title's text.
extern const char* const PROGRAM_VERSION;
extern WindowRecord drive_menu;
extern WindowRecord main_menu;
extern WindowRecord one_drive_window;
extern WindowRecord no_drives_window;
extern WindowRecord no_sectors_window;

// main_menu's header, one per drive (pick_drive_text).
extern const char MAIN_MENU_HEADER_DRIVE_1[];
extern const char MAIN_MENU_HEADER_DRIVE_2[];

// The background, the shadow, the title window, and the memory error for a
// window that cannot be had.
extern const ScreenSetup screen_setup;
