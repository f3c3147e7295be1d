// The defect list entry editor: one field of the highlighted row at a time,
// typed straight into the list window.
#pragma once

#include <stdint.h>

#include "formatter/defects/defects.h"

// How the editing of one field ended.
enum [[nodiscard]] FieldExit : uint8_t{
    FIELD_ACCEPT,       // Enter, Tab, Right: the text is to be stored
    FIELD_ESCAPE,       // Esc
    FIELD_LEFT,         // the text is to be stored
    FIELD_START_FORMAT, // F10
    FIELD_DOWN,         // Down, PgDn: the move and the redraw are done
    FIELD_UP,           // Up, PgUp: the text is to be stored
    FIELD_DELETE,       // Del: the deletion (if any) and the redraw are done
};

enum [[nodiscard]] StoreOutcome : uint8_t{
    FIELD_STORED, FIELD_EMPTIED,
    FIELD_REJECTED, // above the field's limit: the field is emptied, the user told
};

constexpr uint8_t MAX_FIELD_DIGITS = 5;

struct DefectEditor {
    DefectField field; // the field cursor
    char field_text[MAX_FIELD_DIGITS + 1];
    uint8_t text_length;
};
extern DefectEditor defect_editor;

FieldExit edit_field(DefectField field);
StoreOutcome store_field_text(DefectField field);
void show_out_of_range();
// After Down or Del: left past the empty fields of the new row, never right.
void adjust_field_after_move();
