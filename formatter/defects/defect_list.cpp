// The defect list's operations and their counter rules.
#include "formatter/defects/defect_list.h"

#include "formatter/defects/state.h"

DefectList defect_list;

// Neither index is checked: field must be below DEFECT_FIELD_COUNT and slot below DEFECT_SLOTS.
uint16_t& defect_field(DefectField field, uint16_t slot)
{
    uint16_t* const tables[DEFECT_FIELD_COUNT] = {defect_list.cylinder, defect_list.head, defect_list.bfi};
    return tables[field][slot];
}

// Leaves the counters alone; reset_defect_counters is the other half of emptying the list.
void clear_defect_list()
{
    for (uint16_t slot = 0; slot < DEFECT_SLOTS; ++slot) {
        defect_list.cylinder[slot] = EMPTY_FIELD;
        defect_list.head[slot] = EMPTY_FIELD;
        defect_list.bfi[slot] = EMPTY_FIELD;
    }
}

void reset_defect_counters()
{
    defect_list.entry_count = 0;
    defect_list.current_row = 0;
    defect_list.rows_below = 0;
}

bool defect_list_full()
{
    return defect_list.entry_count >= MAX_DEFECT_ENTRIES;
}

bool field_value_valid(DefectField field, uint32_t value)
{
    return value <= formatter.field_limit[field];
}

void store_found_defect(uint16_t cylinder, uint16_t head, uint16_t bfi)
{
    // The passes stop long before this; a full list must not wrap its count to 0.
    if (defect_list_full()) {
        return;
    }
    // Writes at current_row, so the highlight must be on the open row; otherwise an existing entry
    // is overwritten. After a reset both counters rise together and rows_below stays 0.
    const uint8_t slot = defect_list.current_row;
    defect_list.cylinder[slot] = cylinder;
    defect_list.head[slot] = head;
    defect_list.bfi[slot] = bfi;
    ++defect_list.entry_count;
    ++defect_list.current_row;
}

void note_field_accepted(DefectField field)
{
    DefectList& list = defect_list;
    // The first accepted field turns the open row into an entry. With 2 entries and current_row 2,
    // a cylinder makes entry_count 3 and leaves rows_below 0; the BFI later raises it to 1, and
    // advance_row uses that up to reach row 3.
    if (list.current_row == list.entry_count) {
        if (defect_list_full()) {
            return;
        }
        ++list.entry_count;
        if (field == DEFECT_BFI) {
            ++list.rows_below;
        }
    } else if (list.rows_below == 0 && list.current_row == list.entry_count - 1 && field == DEFECT_BFI) {
        // The last entry has just been completed: the open row below may now be reached.
        ++list.rows_below;
    }
}

void advance_row()
{
    if (defect_list.rows_below > 0) {
        --defect_list.rows_below;
    }
    ++defect_list.current_row;
}

// Together with move_down this keeps current_row + rows_below constant: the lowest row that can be
// reached.
bool move_up()
{
    if (defect_list.current_row == 0) {
        return false;
    }
    --defect_list.current_row;
    ++defect_list.rows_below;
    return true;
}

bool move_down()
{
    if (defect_list.rows_below == 0) {
        return false;
    }
    --defect_list.rows_below;
    ++defect_list.current_row;
    return true;
}

bool delete_current_entry()
{
    DefectList& list = defect_list;
    if (list.entry_count == 0 || list.current_row == list.entry_count) {
        return false;
    }
    // The entries after the deleted one, the open row and one slot more move up.
    const uint16_t last = (uint16_t)(list.current_row + list.entry_count);
    // The slot bound is needed for long lists: deleting row 254 of 255 gives last = 509, beyond
    // the 500 slots. With 3 entries and row 1 deleted, slots 1 to 4 take over slots 2 to 5, and
    // the highlight stays on row 1, now the former row 2.
    for (uint16_t slot = list.current_row; slot <= last && slot < DEFECT_SLOTS; ++slot) {
        const bool at_end = slot + 1 == DEFECT_SLOTS;
        list.cylinder[slot] = at_end ? EMPTY_FIELD : list.cylinder[slot + 1];
        list.head[slot] = at_end ? EMPTY_FIELD : list.head[slot + 1];
        list.bfi[slot] = at_end ? EMPTY_FIELD : list.bfi[slot + 1];
    }
    --list.entry_count;
    if (list.rows_below > 0) {
        --list.rows_below;
    }
    return true;
}
