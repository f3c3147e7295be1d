/*
 * Turns a BIOS key word, character in the low byte and scan code in the high byte, into a ListKey.
 * Digits are matched by range, other characters through one table. The scan code table is
 * consulted only when the character byte is 00h or E0h.
 */
#include "formatter/defects/private/list_keys.h"

#include "common/keyboard.h"
#include "common/platform.h"

namespace {

// The character byte of a key without one: 00h, or E0h for the grey keys.
constexpr uint8_t NO_CHARACTER = 0x00;
constexpr uint8_t GREY_KEY = 0xE0;

struct CharacterKey {
    uint8_t character;
    ListKey key;
};
constexpr CharacterKey CHARACTER_KEYS[] = {
    {0x08, LIST_KEY_BACKSPACE},
    {0x0D, LIST_KEY_ENTER},
    {0x09, LIST_KEY_TAB},
    {ESC_KEY, LIST_KEY_ESC},
};

struct ScanKey {
    uint8_t scan_code;
    ListKey key;
};
constexpr ScanKey SCAN_KEYS[] = {
    {SCAN_RIGHT, LIST_KEY_RIGHT},     {SCAN_LEFT, LIST_KEY_LEFT}, {SCAN_UP, LIST_KEY_UP},
    {SCAN_PAGE_UP, LIST_KEY_PAGE_UP}, {SCAN_DOWN, LIST_KEY_DOWN}, {SCAN_PAGE_DOWN, LIST_KEY_PAGE_DOWN},
    {SCAN_DELETE, LIST_KEY_DELETE},   {SCAN_F10, LIST_KEY_F10},
};

} // namespace

ListKey decode_list_key(uint16_t key)
{
    const uint8_t character = low_byte(key);
    const uint8_t scan_code = high_byte(key);
    if (character >= '0' && character <= '9') {
        return LIST_KEY_DIGIT;
    }
    if (character != NO_CHARACTER && character != GREY_KEY) {
        for (const CharacterKey& entry : CHARACTER_KEYS) {
            if (entry.character == character) {
                return entry.key;
            }
        }
        // A character outside the table ends here with its scan code unread: 1E61h, the letter a,
        // has low byte 61h and gives LIST_KEY_OTHER.
        return LIST_KEY_OTHER;
    }
    for (const ScanKey& entry : SCAN_KEYS) {
        if (entry.scan_code == scan_code) {
            return entry.key;
        }
    }
    return LIST_KEY_OTHER;
}
