// The windows of the defect list: its title, the list, the editor's help and
// its out-of-range message, the drive's size beside them.
#pragma once

#include <stdint.h>

#include "formatter/windows/windows.h"

extern WindowRecord entry_title_window;
extern WindowRecord list_title_window;
extern WindowRecord defect_list_window;
extern WindowRecord out_of_range_window;
extern WindowRecord entry_help_window;
extern WindowRecord browse_help_window;
extern WindowRecord drive_size_window;

// list_title_window's header, one per drive (pick_drive_text).
extern const char LIST_TITLE_HEADER_DRIVE_1[];
extern const char LIST_TITLE_HEADER_DRIVE_2[];

// The two columns of drive_size_window: beside the warning, beside the editor.
constexpr uint8_t DRIVE_SIZE_COLUMN_WARNING = 24;
constexpr uint8_t DRIVE_SIZE_COLUMN_EDITOR = 45;
