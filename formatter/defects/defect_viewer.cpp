/*
 * Draws the defect list and scrolls it behind a fixed highlighted bar. The frame is drawn once per
 * opened window; after that redraw_defect_rows repaints the field columns from defect_list
 * whenever an entry or current_row changes. Drawing goes through window_system's origin, which
 * belongs to the window on top. open_defect_list_window therefore remembers the list's origin in
 * formatter, and recording a defect or browsing switches back to it while another window covers
 * the list.
 */
#include "formatter/defects/private/defect_viewer.h"

#include "common/decimal.h"
#include "common/keyboard.h"
#include "common/screen.h"
#include "formatter/defects/defect_windows.h"
#include "formatter/defects/private/list_keys.h"
#include "formatter/defects/state.h"
#include "formatter/windows/windows.h"

namespace {

const char LIST_HEADER[] = "Cylinder    Head    BFIND";
constexpr uint8_t LIST_HEADER_COLUMN = 3;
constexpr uint8_t LIST_HEADER_ROW = 1;

constexpr uint8_t VERTICAL_LINE = 0xB3;
constexpr uint8_t HORIZONTAL_LINE = 0xC4;
constexpr uint8_t CROSSING = 0xC5;

constexpr uint8_t BAR_COLUMN = 1;
constexpr uint8_t BAR_WIDTH = 29;
constexpr uint8_t COLOUR_BAR_ATTR = 0x71;
constexpr uint8_t MONO_BAR_ATTR = 0x70;

enum RunDirection : uint8_t { RUN_DOWN, RUN_RIGHT };

struct GridRun {
    uint8_t column;
    uint8_t row;
    RunDirection direction;
    uint8_t length;
    uint8_t character;
};
// The vertical runs first, so that the horizontal one finds them and crosses them.
constexpr GridRun GRID_LINES[] = {
    {12, 1, RUN_DOWN, 12, VERTICAL_LINE},
    {20, 1, RUN_DOWN, 12, VERTICAL_LINE},
    {1, 2, RUN_RIGHT, 29, HORIZONTAL_LINE},
};

void step(const GridRun& run, uint8_t& row, uint8_t& column)
{
    if (run.direction == RUN_DOWN) {
        ++row;
    } else {
        ++column;
    }
}

// A cell of the run that already holds a vertical line becomes a crossing and
// counts as one of the run's cells.
void draw_grid_run(const GridRun& run)
{
    // The run's position is relative to the window. The horizontal run covers columns 1 to 29 and
    // meets the vertical lines at 12 and 20, which gives 27 line cells and 2 crossings.
    uint8_t row = (uint8_t)(window_system.origin_row + run.row);
    uint8_t column = (uint8_t)(window_system.origin_column + run.column);
    const uint8_t attribute = display.base_attr;
    uint8_t remaining = run.length;
    while (remaining > 0) {
        put_cell(row, column, make_cell(run.character, attribute));
        --remaining;
        step(run, row, column);
        // remaining is tested first, so the cell behind the end of the run is neither read nor
        // changed.
        while (remaining > 0 && low_byte(get_cell(row, column)) == VERTICAL_LINE) {
            put_cell(row, column, make_cell(CROSSING, attribute));
            --remaining;
            step(run, row, column);
        }
    }
}

uint8_t bar_attr()
{
    return colour_display() ? COLOUR_BAR_ATTR : MONO_BAR_ATTR;
}

void show_field(uint8_t row, DefectField field, uint16_t value)
{
    format_decimal(value, number_text);
    put_characters(row, (uint8_t)(window_system.origin_column + LIST_FIELDS[field].column), number_text);
}

// An empty cylinder leaves the row blank, an empty head the head and the BFI.
void show_entry(uint8_t row, uint16_t slot)
{
    for (uint8_t field = 0; field < DEFECT_FIELD_COUNT; ++field) {
        const uint16_t value = defect_field((DefectField)field, slot);
        if (value == EMPTY_FIELD) {
            return;
        }
        show_field(row, (DefectField)field, value);
    }
}

// Needs the origin saved by open_defect_list_window; before that call the saved values do not
// describe the list window.
void use_list_window_origin()
{
    window_system.origin_column = formatter.list_window_origin_column;
    window_system.origin_row = formatter.list_window_origin_row;
}

} // namespace

// Meant for a freshly opened window. Over an existing frame the vertical runs would take their own
// old cells for lines to cross and turn them into crossings.
void draw_list_frame()
{
    const uint8_t left = window_system.origin_column;
    const uint8_t top = window_system.origin_row;
    (void)put_text((uint8_t)(top + LIST_HEADER_ROW), (uint8_t)(left + LIST_HEADER_COLUMN), display.base_attr,
                   LIST_HEADER);
    for (const GridRun& run : GRID_LINES) {
        draw_grid_run(run);
    }
    // The bar comes last, because put_cell writes base_attr along with the character and a line
    // drawn afterwards would cut through it.
    set_attrs((uint8_t)(top + HIGHLIGHTED_LIST_ROW), (uint8_t)(left + BAR_COLUMN), BAR_WIDTH, bar_attr());
}

void redraw_defect_rows()
{
    // Signed, because the first line can lie before entry 0. If the bar is 4 lines below the first
    // one and current_row is 1, first_entry is -3: three lines stay blank and entry 0 appears just
    // above the bar.
    const int first_entry = defect_list.current_row - (HIGHLIGHTED_LIST_ROW - FIRST_LIST_ROW);
    for (uint8_t line = 0; line < LIST_ROWS; ++line) {
        const uint8_t row = (uint8_t)(window_system.origin_row + FIRST_LIST_ROW + line);
        for (const ListFieldPlace& place : LIST_FIELDS) {
            // Only the field columns are blanked, so the grid lines between them survive.
            blank_characters(row, (uint8_t)(window_system.origin_column + place.column), place.width);
        }
        const int entry = first_entry + line;
        // The open row fails this test and stays blank, even when it is the highlighted one.
        if (entry >= 0 && entry < defect_list.entry_count) {
            show_entry(row, (uint16_t)entry);
        }
    }
}

void open_defect_list_window()
{
    list_title_window.header = pick_drive_text(LIST_TITLE_HEADER_DRIVE_1, LIST_TITLE_HEADER_DRIVE_2);
    (void)open_window(list_title_window);
    (void)open_window(defect_list_window);
    draw_list_frame();
    // Read after the list window has been opened last, so this is its origin and not that of the
    // title window.
    formatter.list_window_origin_column = window_system.origin_column;
    formatter.list_window_origin_row = window_system.origin_row;
}

void record_found_defect(uint16_t cylinder, uint16_t head, uint16_t bfi)
{
    // The caller's window stays on top, so its origin is put back at the end; otherwise its next
    // output would land in the list.
    const uint8_t origin_column = window_system.origin_column;
    const uint8_t origin_row = window_system.origin_row;
    use_list_window_origin();
    store_found_defect(cylinder, head, bfi);
    redraw_defect_rows();
    window_system.origin_column = origin_column;
    window_system.origin_row = origin_row;
}

// Draws nothing until a move succeeds, so the rows must already be on the screen. The origin is
// still the list's when this returns.
void browse_defect_list()
{
    use_list_window_origin();
    for (;;) {
        switch (decode_list_key(read_key())) {
        case LIST_KEY_UP:
        case LIST_KEY_PAGE_UP:
            if (move_up()) {
                redraw_defect_rows();
            }
            break;
        case LIST_KEY_DOWN:
        case LIST_KEY_PAGE_DOWN:
            if (move_down()) {
                redraw_defect_rows();
            }
            break;
        case LIST_KEY_ESC:
            return;
        default:
            break;
        }
    }
}
