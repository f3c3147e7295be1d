/*
 * Lets the user type the defect entries in one fixed screen row while the list scrolls behind it.
 * run_defect_editor loops over edit_field, which works on one field until a key ends it and
 * returns the reason; the matching leave function then stores the text, moves the cursor field or
 * moves the row. The typed text lives in defect_editor and reaches the tables of defect_list
 * through store_field_text. Each pass starts again from the tables, so text that was not stored
 * disappears. Screen positions derive from window_system's origin, so the list window must be on
 * top.
 */
#include "formatter/defects/private/defect_editor.h"

#include "common/decimal.h"
#include "common/keyboard.h"
#include "common/screen.h"
#include "formatter/defects/defect_windows.h"
#include "formatter/defects/private/defect_viewer.h"
#include "formatter/defects/private/list_keys.h"
#include "formatter/windows/windows.h"

DefectEditor defect_editor;

namespace {

uint8_t edit_row()
{
    return (uint8_t)(window_system.origin_row + HIGHLIGHTED_LIST_ROW);
}

uint8_t field_column(DefectField field)
{
    return (uint8_t)(window_system.origin_column + LIST_FIELDS[field].column);
}

// Returns a reference into the table, so assigning to it changes the list. Take it anew after a
// row change, because it stays bound to the old slot.
uint16_t& current_value(DefectField field)
{
    return defect_field(field, defect_list.current_row);
}

// Every field of the highlighted row from the table, so earlier changes show.
void rewrite_edit_row()
{
    for (uint8_t field = 0; field < DEFECT_FIELD_COUNT; ++field) {
        const DefectField which = (DefectField)field;
        // The old digits are blanked first, because a shorter number would leave the tail of a
        // longer one standing. Unlike redraw_defect_rows, this does not stop at an empty field and
        // also covers the open row.
        blank_characters(edit_row(), field_column(which), LIST_FIELDS[field].width);
        const uint16_t value = current_value(which);
        if (value != EMPTY_FIELD) {
            format_decimal(value, number_text);
            put_characters(edit_row(), field_column(which), number_text);
        }
    }
}

// Copies the stored number out of the shared number_text, so that typing continues behind its last
// digit. field_text needs room for the field's width plus the terminating 0.
void load_field_text(DefectField field)
{
    DefectEditor& editor = defect_editor;
    editor.text_length = 0;
    const uint16_t value = current_value(field);
    if (value != EMPTY_FIELD) {
        format_decimal(value, number_text);
        while (number_text[editor.text_length] != 0 && editor.text_length < LIST_FIELDS[field].width) {
            editor.field_text[editor.text_length] = number_text[editor.text_length];
            ++editor.text_length;
        }
    }
    editor.field_text[editor.text_length] = 0;
}

void place_text_cursor(DefectField field)
{
    place_window_cursor((uint8_t)(LIST_FIELDS[field].column + defect_editor.text_length),
                        HIGHLIGHTED_LIST_ROW);
}

// The open row of a full list takes no new entry.
bool takes_digits()
{
    // With 255 entries, row 254 can still be edited, but row 255 ignores digits.
    return !(defect_list.current_row == defect_list.entry_count && defect_list_full());
}

void type_digit(DefectField field, uint8_t digit)
{
    DefectEditor& editor = defect_editor;
    if (editor.text_length >= LIST_FIELDS[field].width || !takes_digits()) {
        return;
    }
    put_character(edit_row(), (uint8_t)(field_column(field) + editor.text_length), digit);
    editor.field_text[editor.text_length++] = (char)digit;
    editor.field_text[editor.text_length] = 0;
    place_text_cursor(field);
}

void erase_digit(DefectField field)
{
    DefectEditor& editor = defect_editor;
    if (editor.text_length == 0) {
        return;
    }
    editor.field_text[--editor.text_length] = 0;
    put_character(edit_row(), (uint8_t)(field_column(field) + editor.text_length), BLANK);
    place_text_cursor(field);
}

// Has no upper bound: the caller must handle DEFECT_BFI itself.
DefectField next_field(DefectField field)
{
    return (DefectField)(field + 1);
}

DefectField previous_field(DefectField field)
{
    return field == DEFECT_CYLINDER ? DEFECT_CYLINDER : (DefectField)(field - 1);
}

// Enter, Tab and Right leave a field only with a valid value in it.
void accept_field()
{
    DefectEditor& editor = defect_editor;
    // An empty or rejected text keeps the cursor in the field. The value must be in the table
    // before note_field_accepted counts the row as an entry.
    if (store_field_text(editor.field) != FIELD_STORED) {
        return;
    }
    note_field_accepted(editor.field);
    if (editor.field != DEFECT_BFI) {
        editor.field = next_field(editor.field);
        return;
    }
    // The open row of a full list did not become an entry: there is no row after it.
    if (defect_list.current_row < defect_list.entry_count) {
        advance_row();
        redraw_defect_rows();
    }
    editor.field = DEFECT_CYLINDER;
}

// A value stored with Left does not make the open row an entry.
void leave_field_left()
{
    if (store_field_text(defect_editor.field) == FIELD_REJECTED) {
        return;
    }
    defect_editor.field = previous_field(defect_editor.field);
}

// Moves up whatever the outcome of storing. Only a valid value makes the open row an entry; an
// empty or rejected one leaves EMPTY_FIELD in the table. In row 0 the field is simply edited
// again.
void leave_field_up()
{
    if (store_field_text(defect_editor.field) == FIELD_STORED) {
        note_field_accepted(defect_editor.field);
    }
    if (move_up()) {
        redraw_defect_rows();
    }
}

} // namespace

EditorResult run_defect_editor()
{
    draw_list_frame();
    redraw_defect_rows();
    defect_editor.field = DEFECT_CYLINDER;
    for (;;) {
        switch (edit_field(defect_editor.field)) {
        case FIELD_ACCEPT:
            accept_field();
            break;
        case FIELD_LEFT:
            leave_field_left();
            break;
        case FIELD_UP:
            leave_field_up();
            break;
        case FIELD_DOWN:
        case FIELD_DELETE:
            adjust_field_after_move();
            break;
        case FIELD_START_FORMAT:
            // The text typed into the field under the cursor is not stored.
            defect_list.format_entry_count = defect_list.entry_count;
            hide_cursor();
            return EDITOR_FORMAT;
        case FIELD_ESCAPE:
            hide_cursor();
            return EDITOR_ABORT;
        }
    }
}

// Digits and Backspace change only the text and the screen; storing is left to the caller, after
// the return. A Down that cannot move stays in the loop and keeps the typed text, while a
// successful one drops it.
FieldExit edit_field(DefectField field)
{
    rewrite_edit_row();
    load_field_text(field);
    place_text_cursor(field);
    for (;;) {
        const uint16_t key = read_key();
        switch (decode_list_key(key)) {
        case LIST_KEY_DIGIT:
            type_digit(field, (uint8_t)key);
            break;
        case LIST_KEY_BACKSPACE:
            erase_digit(field);
            break;
        case LIST_KEY_ENTER:
        case LIST_KEY_TAB:
        case LIST_KEY_RIGHT:
            return FIELD_ACCEPT;
        case LIST_KEY_LEFT:
            return FIELD_LEFT;
        case LIST_KEY_UP:
        case LIST_KEY_PAGE_UP:
            return FIELD_UP;
        case LIST_KEY_DOWN:
        case LIST_KEY_PAGE_DOWN:
            // From an incomplete last entry there is no way down yet.
            if (move_down()) {
                redraw_defect_rows();
                return FIELD_DOWN;
            }
            break;
        case LIST_KEY_DELETE:
            if (delete_current_entry()) {
                redraw_defect_rows();
            }
            // Returned even if nothing was deleted, so the field is reloaded from the table and
            // the typed text is lost.
            return FIELD_DELETE;
        case LIST_KEY_F10:
            return FIELD_START_FORMAT;
        case LIST_KEY_ESC:
            return FIELD_ESCAPE;
        case LIST_KEY_OTHER:
            break;
        }
    }
}

StoreOutcome store_field_text(DefectField field)
{
    const DefectEditor& editor = defect_editor;
    uint16_t& value = current_value(field);
    if (editor.text_length == 0) {
        value = EMPTY_FIELD;
        return FIELD_EMPTIED;
    }
    // Built in 32 bits so that the limit is checked before narrowing: "306" grows as 3, 30, 306,
    // while 70000 cut to 16 bits first would pass for 4464.
    uint32_t number = 0;
    for (uint8_t digit = 0; digit < editor.text_length; ++digit) {
        number = number * 10 + (uint32_t)(editor.field_text[digit] - '0');
    }
    if (!field_value_valid(field, number)) {
        value = EMPTY_FIELD;
        show_out_of_range();
        return FIELD_REJECTED;
    }
    value = (uint16_t)number;
    return FIELD_STORED;
}

void show_out_of_range()
{
    // edit_field places the cursor again when the field is reopened.
    hide_cursor();
    (void)open_window(out_of_range_window);
    (void)wait_enter_or_esc();
    close_window();
}

// Keeps the cursor from standing behind an empty field after the row has changed. The order
// matters, since the second test continues from the first: on a blank row BFI falls to head and
// then to cylinder, but with a head of 3 and no BFI it stops at head.
void adjust_field_after_move()
{
    DefectEditor& editor = defect_editor;
    if (editor.field == DEFECT_BFI && current_value(DEFECT_BFI) == EMPTY_FIELD) {
        editor.field = DEFECT_HEAD;
    }
    if (editor.field == DEFECT_HEAD && current_value(DEFECT_HEAD) == EMPTY_FIELD) {
        editor.field = DEFECT_CYLINDER;
    }
}
