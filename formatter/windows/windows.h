// The window toolkit: framed windows over a shaded background, drawn into an
// image of the screen first and then grown into view; the screen under each is
// saved while it is open. It knows no window of its own and ends nothing: when a
// window cannot be had it tells the program through ScreenSetup::refused.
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
// the header or column a caller sets before opening. Texts are TextBlocks: their
// lines, each ended by a NUL, and one NUL more.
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

// What a program hands to init_windows: the background, the shadow, the windows
// opened at start (ended by null), and what to do when DOS refuses a block or
// the stack of open windows is full. If `refused` returns, the window stays closed.
struct ScreenSetup {
    uint8_t background_character;
    uint8_t background_colour;
    uint8_t shadow_character;
    uint8_t shadow_colour;
    uint8_t reserved;
    WindowRecord* const* windows;
    void (*refused)();
};

constexpr uint8_t WINDOW_STACK_SIZE = 23;
// Pause before each animation step, in units of 256 timer clocks (about 5.4 ms).
constexpr uint16_t STEP_DELAY_UNITS = 25;
// Where the cursor waits, off the screen, for the whole run.
constexpr uint8_t PARKED_CURSOR_ROW = 30;

// A rectangle of the screen.
struct ScreenArea {
    uint8_t row;
    uint8_t column;
    uint8_t width;
    uint8_t height;
};

struct OpenWindow {
    uint16_t saved_area; // DOS block: the header, then the cells that were under the window
    WindowRecord* record;
};

struct WindowStack {
    uint8_t count;
    OpenWindow entries[WINDOW_STACK_SIZE];
};

struct WindowSystem {
    uint16_t screen_image; // segment of an 80 × 25 cell image laid out like video memory
    uint8_t colour_mask;   // 00h in video mode 7, else FFh
    // Position of the window opened last; callers place their values from it.
    uint8_t origin_column;
    uint8_t origin_row;
    uint16_t saved_cursor; // row high, column low
    uint8_t saved_page;
    uint8_t cursor_saved;
    uint8_t shadow_character;
    uint8_t shadow_attr;
    uint8_t reveal_whole_screen; // a window was drawn without being shown
    uint16_t step_delay;
    void (*refused)(); // ScreenSetup::refused
    WindowStack stack;
};
extern WindowSystem window_system;

// The result of a menu: the item chosen (from 1), or this for Esc, for a window
// without a menu and for a window that could not be opened.
constexpr uint8_t MENU_ESCAPED = 0;

// False when DOS refused the screen image (after `setup.refused`); nothing is drawn then.
bool init_windows(const ScreenSetup& setup);
// Draws and shows the window; with items, runs its menu and returns the choice.
uint8_t open_window(WindowRecord& record);
// Closes the window on top of the stack.
void close_window();
// For a program that ends wherever it is: every window closed at once, with no
// animation and no call to DOS (DOS takes the blocks back when the program ends);
// the screen shows what lay under the first window.
void close_all_windows_at_once();

// Window attribute, and the attribute of the menu bar in a window of that attribute.
uint8_t window_attr(const WindowRecord& record);
uint8_t highlight_attr(uint8_t window_attribute);

// The record's resolved position: a relative byte is added to the current origin.
uint8_t resolve_column(const WindowRecord& record);
uint8_t resolve_row(const WindowRecord& record);

// True for Esc, false for Enter; every other key is taken and ignored.
bool wait_enter_or_esc();
// Never waits: takes a waiting key and tells whether it was Esc.
bool escape_pressed();

void restore_cursor();
// The cursor on (origin_column + column, origin_row + row).
void place_window_cursor(uint8_t column, uint8_t row);
void hide_cursor();

// Characters written into cells of the screen that keep their attributes: the
// list rows, the editor's digits and the figures in a window's text.
void put_character(uint8_t row, uint8_t column, uint8_t character);
// Stops at the NUL.
void put_characters(uint8_t row, uint8_t column, const char* text);
void blank_characters(uint8_t row, uint8_t column, uint8_t count);

// The colours of the program's windows (background in the high nibble), and the
// flags of a message box: saved under, no pauses, no shadow.
constexpr uint8_t BLUE = 0x10;
constexpr uint8_t GREEN = 0x20;
constexpr uint8_t RED = 0x40;
constexpr uint8_t MAGENTA = 0x50;
constexpr uint8_t MESSAGE_WINDOW = SAVES_UNDER | NO_DELAY | NO_SHADOW;
