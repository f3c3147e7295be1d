// The keys of the defect list screens, as the BIOS keyboard read gives them.
#pragma once

#include <stdint.h>

enum ListKey : uint8_t {
    LIST_KEY_OTHER,
    LIST_KEY_DIGIT,
    LIST_KEY_BACKSPACE,
    LIST_KEY_ENTER,
    LIST_KEY_TAB,
    LIST_KEY_RIGHT,
    LIST_KEY_LEFT,
    LIST_KEY_UP,
    LIST_KEY_PAGE_UP,
    LIST_KEY_DOWN,
    LIST_KEY_PAGE_DOWN,
    LIST_KEY_DELETE,
    LIST_KEY_F10,
    LIST_KEY_ESC,
};

// Characters are tested first, so a keypad digit is a digit, not an arrow.
ListKey decode_list_key(uint16_t key);
