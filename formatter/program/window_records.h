// Every window of the format utility, and the screen it starts with.
#pragma once

#include <stdint.h>

#include "formatter/windows/windows.h"

extern WindowRecord title_window;
extern WindowRecord drive_menu;
extern WindowRecord main_menu;
extern WindowRecord no_response_window;
extern WindowRecord destroy_warning;
extern WindowRecord too_many_errors_window;
extern WindowRecord formatting_window;
extern WindowRecord verifying_window;
extern WindowRecord analyzing_window;
extern WindowRecord entry_title_window;
extern WindowRecord list_title_window;
extern WindowRecord defect_list_window;
extern WindowRecord out_of_range_window;
extern WindowRecord one_drive_window;
extern WindowRecord no_drives_window;
extern WindowRecord entry_help_window;
extern WindowRecord browse_help_window;
extern WindowRecord drive_size_window;
extern WindowRecord no_sectors_window;
// Its header is put together for the track where the pass stopped.
extern WindowRecord pass_stopped_window;

// Headers that name the drive, one per drive (pick_drive_text).
extern const char MAIN_MENU_HEADER_DRIVE_1[];
extern const char MAIN_MENU_HEADER_DRIVE_2[];
extern const char LIST_TITLE_HEADER_DRIVE_1[];
extern const char LIST_TITLE_HEADER_DRIVE_2[];

// The two columns of drive_size_window: beside the warning, beside the editor.
constexpr uint8_t DRIVE_SIZE_COLUMN_WARNING = 24;
constexpr uint8_t DRIVE_SIZE_COLUMN_EDITOR = 45;

// The background, the shadow, the title window, and the memory error for a
// window that cannot be had.
extern const ScreenSetup screen_setup;
