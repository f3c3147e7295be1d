// The highlight-bar menu of a window and the keys it reads.
#pragma once

#include <stdint.h>

#include "formatter/windows/windows.h"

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
