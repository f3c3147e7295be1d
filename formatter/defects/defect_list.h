// The defect list: bad spots of the current drive by cylinder, head and bytes
// from index (BFI), kept in three parallel tables.
#pragma once

#include <stdint.h>

constexpr uint16_t DEFECT_SLOTS = 500;
constexpr uint16_t EMPTY_FIELD = 0xFFFF;
// A BFI designates the sector slot BFI div 612; the limit is reckoned with 613.
constexpr uint16_t SECTOR_SLOT_BYTES = 612;
constexpr uint16_t BFI_BYTES_PER_SECTOR = 613;
// The counters are 8-bit: the open row after the last entry must still be a
// slot index they can hold.
constexpr uint8_t MAX_DEFECT_ENTRIES = 255;

enum DefectField : uint8_t {
    DEFECT_CYLINDER = 0,
    DEFECT_HEAD = 1,
    DEFECT_BFI = 2,
};
constexpr uint8_t DEFECT_FIELD_COUNT = 3;

struct DefectList {
    uint16_t cylinder[DEFECT_SLOTS];
    uint16_t head[DEFECT_SLOTS];
    uint16_t bfi[DEFECT_SLOTS];
    uint8_t entry_count;        // entries are slots 0 to entry_count - 1; slot entry_count is the open row
    uint8_t current_row;        // the highlighted slot
    uint8_t rows_below;         // moves down still allowed from current_row
    uint8_t format_entry_count; // entries the low-level format consults
};
extern DefectList defect_list;

// Slot `slot` of the table for `field`.
uint16_t& defect_field(DefectField field, uint16_t slot);

void clear_defect_list();
void reset_defect_counters();
void store_found_defect(uint16_t cylinder, uint16_t head, uint16_t bfi);
void note_field_accepted(DefectField field);
void advance_row();
[[nodiscard]] bool move_up();
[[nodiscard]] bool move_down();
[[nodiscard]] bool delete_current_entry();

// True when the open row can no longer become an entry.
bool defect_list_full();
// Whether `value` may be stored in `field` under the current drive's limits.
bool field_value_valid(DefectField field, uint32_t value);

// The sector slot a BFI designates, and the BFI recorded for a bad sector (from 1).
inline uint16_t bfi_sector_slot(uint16_t bfi)
{
    return (uint16_t)(bfi / SECTOR_SLOT_BYTES);
}
inline uint16_t found_defect_bfi(uint8_t sector)
{
    return (uint16_t)((sector - 1) * SECTOR_SLOT_BYTES + 1);
}
