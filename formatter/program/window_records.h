// The description of every window of the format utility.
#pragma once

#include <stdint.h>

enum WindowFlag : uint8_t {
    SAVES_UNDER = 0x01, // shown: the screen under it is saved and it grows into view
    NO_DELAY = 0x02,    // its animations run without pauses
    FULL_SCREEN = 0x04, // saves and reveals the whole screen
    NO_SHADOW = 0x08,
};

// A column or row byte with this bit set is added to the current origin.
constexpr uint8_t RELATIVE_POSITION = 0x80;

// Sections: a plain box, one separator under the header, a second above the footer.
constexpr uint8_t PLAIN_BOX = 1;
constexpr uint8_t HEADER_SEPARATOR = 2;
constexpr uint8_t FOOTER_SEPARATOR = 3;

// Constant but for the open flag, the saved origin and the current item, and
// the header or column a caller sets before opening. Texts are TextBlocks.
struct WindowRecord {
    uint8_t open;
    uint8_t flags;
    uint8_t column;
    uint8_t row;
    uint8_t saved_origin_column;
    uint8_t saved_origin_row;
    uint8_t colour; // background in the high nibble
    uint8_t sections;
    uint8_t width;
    uint8_t height;
    uint8_t item_count; // the body lines are the items; 0: no menu
    uint8_t default_item;
    uint8_t current_item; // chosen last; 0 until a first choice
    const char* header;   // from row top+1, column left+2
    const char* body;     // from row top+3, column left+3
    const char* footer;   // from row top+height-3, column left+2
    uint16_t reserved;
};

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

// Headers that name the drive, one per drive (pick_drive_text).
extern const char MAIN_MENU_HEADER_DRIVE_1[];
extern const char MAIN_MENU_HEADER_DRIVE_2[];
extern const char LIST_TITLE_HEADER_DRIVE_1[];
extern const char LIST_TITLE_HEADER_DRIVE_2[];

// The two columns of drive_size_window: beside the warning, beside the editor.
constexpr uint8_t DRIVE_SIZE_COLUMN_WARNING = 24;
constexpr uint8_t DRIVE_SIZE_COLUMN_EDITOR = 45;

// The background, the shadow and the windows opened at start (ended by null).
struct ScreenSetup {
    uint8_t background_character;
    uint8_t background_colour;
    uint8_t shadow_character;
    uint8_t shadow_colour;
    uint8_t reserved;
    WindowRecord* const* windows;
};
extern const ScreenSetup screen_setup;
