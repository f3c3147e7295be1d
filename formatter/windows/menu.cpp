/*
 * Runs the highlight-bar menu of a window. read_menu_key waits until map_menu_key accepts a key;
 * run_menu then moves the bar, or ends with an item number or MENU_ESCAPED. The bar's last
 * position is kept in the record for the next run, and after a choice all but the chosen row is
 * dimmed.
 */
#include "formatter/windows/private/menu.h"

#include "common/keyboard.h"
#include "common/platform.h"
#include "common/screen.h"

namespace {

constexpr uint8_t INTENSITY_BIT = 0x08;

struct ScanKey {
    uint8_t scan_code;
    MenuKeyKind kind;
};
constexpr ScanKey SCAN_KEYS[] = {
    {SCAN_ESC, MENU_KEY_ESC},
    {SCAN_ENTER, MENU_KEY_ENTER},
    {SCAN_UP, MENU_KEY_UP},
    {SCAN_DOWN, MENU_KEY_DOWN},
};

uint8_t item_row(uint8_t window_row, uint8_t item)
{
    // Items count from 1 and start three rows below the window's top: with the window at row 8,
    // item 4 is on row 14.
    return (uint8_t)(window_row + 3 + item - 1);
}

// Clears the intensity of the window's cells on the screen, all but the chosen row's interior.
void dim_after_choice(const WindowRecord& record, uint8_t row, uint8_t column, uint8_t attribute,
                      uint8_t item)
{
    for (uint8_t line = 0; line < record.height; ++line) {
        for (uint8_t cell = 0; cell < record.width; ++cell) {
            const uint8_t r = (uint8_t)(row + line);
            const uint8_t c = (uint8_t)(column + cell);
            const uint16_t value = get_cell(r, c);
            // The attribute is the cell's high byte, hence the shift; the character is kept.
            put_cell(r, c, (uint16_t)(value & ~(INTENSITY_BIT << 8)));
        }
    }
    // Has to follow the loop, which dimmed this row too.
    set_attrs(item_row(row, item), (uint8_t)(column + 1), (uint8_t)(record.width - 2), attribute);
}

} // namespace

bool map_menu_key(uint16_t key, MenuKey& mapped)
{
    const uint8_t character = low_byte(key);
    const uint8_t scan_code = high_byte(key);
    // Characters go before scan codes: with Num Lock on, keypad 8 shares its scan code with the up
    // arrow and must count as a digit.
    if (character >= '0' && character <= '9') {
        mapped = MenuKey{MENU_KEY_DIGIT, (uint8_t)(character - '0')};
        return true;
    }
    if (scan_code >= SCAN_F1 && scan_code <= SCAN_F10) {
        mapped = MenuKey{MENU_KEY_FUNCTION, (uint8_t)(scan_code - SCAN_F1 + 1)};
        return true;
    }
    for (const ScanKey& entry : SCAN_KEYS) {
        if (entry.scan_code == scan_code) {
            mapped = MenuKey{entry.kind, 0};
            return true;
        }
    }
    return false;
}

MenuKey read_menu_key()
{
    MenuKey mapped{};
    while (!map_menu_key(read_key(), mapped)) {
    }
    return mapped;
}

uint8_t run_menu(WindowRecord& record, uint8_t row, uint8_t column, uint8_t attribute)
{
    const uint8_t items = record.item_count;
    const uint8_t bar_attr = highlight_attr(attribute);
    const uint8_t bar_width = (uint8_t)(record.width - 2);
    // A current_item of 0 means that no position has been kept yet.
    uint8_t current = record.current_item != 0 ? record.current_item : record.default_item;
    uint8_t chosen = MENU_ESCAPED;
    bool escaped = false;
    while (chosen == MENU_ESCAPED && !escaped) {
        set_attrs(item_row(row, current), (uint8_t)(column + 1), bar_width, bar_attr);
        const MenuKey key = read_menu_key();
        // The bar comes off before the key is acted on, so a move leaves none behind.
        set_attrs(item_row(row, current), (uint8_t)(column + 1), bar_width, attribute);
        switch (key.kind) {
        case MENU_KEY_ESC:
            escaped = true;
            break;
        case MENU_KEY_ENTER:
        case MENU_KEY_FUNCTION:
            chosen = current;
            break;
        case MENU_KEY_UP:
            current = current == 1 ? items : (uint8_t)(current - 1);
            break;
        case MENU_KEY_DOWN:
            current = current == items ? 1 : (uint8_t)(current + 1);
            break;
        case MENU_KEY_DIGIT:
            // A digit chooses at once, without Enter; one outside the items, such as 5 in a menu
            // of four, is ignored.
            if (key.number >= 1 && key.number <= items) {
                current = key.number;
                chosen = current;
            }
            break;
        }
    }
    // Stored after Esc as well.
    record.current_item = current;
    if (chosen != MENU_ESCAPED) {
        dim_after_choice(record, row, column, attribute, chosen);
    }
    return chosen;
}
