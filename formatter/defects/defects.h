// The current drive and its defect list as the rest of the program sees them:
// the state record, the drive's geometry and its digit in a window's text; the
// list itself, its entry editor, its list window and their windows.
#pragma once

#include <stdint.h>

#include "formatter/defects/defect_list.h"
#include "formatter/defects/defect_windows.h"
#include "formatter/defects/drive_digit.h"
#include "formatter/defects/geometry.h"
#include "formatter/defects/state.h"

enum [[nodiscard]] EditorResult : uint8_t{
    EDITOR_FORMAT, // F10: format_entry_count has been set
    EDITOR_ABORT,  // Esc
};

// Precondition: drive_size_window, entry_help_window, entry_title_window and
// defect_list_window are open, the list window on top.
EditorResult run_defect_editor();

// list_title_window with the drive's title and defect_list_window, with the frame.
void open_defect_list_window();
// Stores a defect found by a pass and shows it, under whatever is open on top.
void record_found_defect(uint16_t cylinder, uint16_t head, uint16_t bfi);
// Scrolls with the arrows until Esc; browse_help_window is on top of the list.
void browse_defect_list();

// Tells the host where the list lives (report_event).
void report_defect_list();
// The entries the host hands over (preset_defect), those within the current
// drive's limits stored as entries; the others are reported to the host.
void load_preset_defects();
