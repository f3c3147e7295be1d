// Framed windows over a shaded background, drawn into an image of the screen
// first and then grown into view; the screen under each is saved while it is open.
#pragma once

#include <stdint.h>

#include "formatter/program/window_records.h"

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
    // Position of the window opened last; other Parts place their values from it.
    uint8_t origin_column;
    uint8_t origin_row;
    uint16_t saved_cursor; // row high, column low
    uint8_t saved_page;
    uint8_t cursor_saved;
    uint8_t shadow_character;
    uint8_t shadow_attr;
    uint8_t reveal_whole_screen; // a window was drawn without being shown
    uint16_t step_delay;
    WindowStack stack;
};
extern WindowSystem window_system;

// The result of a menu: the item chosen (from 1), or this for Esc.
constexpr uint8_t MENU_ESCAPED = 0;

void init_windows(const ScreenSetup& setup);
// Draws and shows the window; with items, runs its menu and returns the choice.
uint8_t open_window(WindowRecord& record);
// Closes the window on top of the stack.
void close_window();

// Window attribute, menu bar, and the attribute of the shadow and background.
uint8_t window_attr(const WindowRecord& record);
uint8_t highlight_attr(uint8_t window_attribute);

// The record's resolved position: a relative byte is added to the current origin.
uint8_t resolve_column(const WindowRecord& record);
uint8_t resolve_row(const WindowRecord& record);

// Draws a window at (row, column) into the screen image.
void draw_window(const WindowRecord& record, uint8_t row, uint8_t column, uint8_t attribute);

// The area saved under a window at (row, column): the window, its shadow and one
// column more, kept inside the screen.
ScreenArea saved_area_of(const WindowRecord& record, uint8_t row, uint8_t column);
// The area revealed for it: the window and its shadow.
ScreenArea reveal_area_of(const WindowRecord& record, uint8_t row, uint8_t column);
constexpr ScreenArea WHOLE_SCREEN = {0, 0, 80, 25};

// SavedArea blocks and the stack (a refused block ends the program).
uint16_t save_screen_area(ScreenArea area);
ScreenArea saved_area_header(uint16_t saved_area);
// Copies the saved cells into the screen image and gives the block back.
void restore_area_to_image(uint16_t saved_area);
void push_window(uint16_t saved_area, WindowRecord& record);
OpenWindow pop_window();
// Ends the program when the stack has no room for one more window.
void ensure_stack_room();

// Runs the menu of an open window at (row, column); stores and returns the choice.
uint8_t run_menu(WindowRecord& record, uint8_t row, uint8_t column, uint8_t attribute);

enum MenuKeyKind : uint8_t {
    MENU_KEY_DIGIT,
    MENU_KEY_FUNCTION,
    MENU_KEY_ESC,
    MENU_KEY_ENTER,
    MENU_KEY_UP,
    MENU_KEY_DOWN,
};
struct MenuKey {
    MenuKeyKind kind;
    uint8_t number; // the digit 0-9, or the function key 1-10
};
// Waits for a menu key; every other key is taken and ignored.
MenuKey read_menu_key();
// The mapping on its own: false for a key the menus do not use.
bool map_menu_key(uint16_t key, MenuKey& mapped);

// True for Esc, false for Enter; every other key is taken and ignored.
bool wait_enter_or_esc();
// Never waits: takes a waiting key and tells whether it was Esc.
bool escape_pressed();

void restore_cursor();
// The cursor on (origin_column + column, origin_row + row).
void place_window_cursor(uint8_t column, uint8_t row);
void hide_cursor();
