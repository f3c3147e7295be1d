/*
 * Draws the introduction and the logo panel, and handles the two disk troubles that interrupt a
 * run. A drive that is not ready ends the program, while a read error is shown over the running
 * screen, which is put back afterwards. Both boxes start at the same row and column.
 */
#include "benchmark/dialogs.h"

#include "benchmark/exits.h"
#include "benchmark/reports.h"
#include "benchmark/texts.h"
#include "common/fixed_disk.h"
#include "common/keyboard.h"
#include "common/screen.h"

namespace {

constexpr uint8_t BOX_ROW = 8;
constexpr uint8_t BOX_COLUMN = 15;
// Five rows of 80 cells; a taller box would leave traces after the restore.
constexpr uint16_t DIALOG_CELLS = 400; // rows 8 to 12 entire

uint16_t dialog_save_area[DIALOG_CELLS];

uint8_t logo_panel_attr()
{
    return colour_display() ? 0x3D : 0x70;
}
uint8_t logo_line_attr()
{
    return colour_display() ? 0x3E : 0x70;
}

} // namespace

void show_intro_screen()
{
    fill_screen(make_cell(' ', display.base_attr));
    draw_logo_panel(15, 48, 29, 10, 5);
    put_block(3, 0, display.base_attr, explanation_block);
    put_chained_text(1, 19, display.base_attr, banner_text.bytes);
    put_block(20, 8, INSTRUCTION_ATTR, instruction_block);
    place_cursor(HIDDEN_CURSOR_ROW, 0);
    // Recolours text already written, so it comes after the blocks.
    for (uint8_t row = 6; row <= 12; row++)
        set_attrs(row, 1, 18, emphasis_attr());
    wait_key();
}

void draw_logo_panel(uint8_t row, uint8_t column, uint8_t width, uint8_t height, uint8_t margin)
{
    fill_rect(row, column, width, height, make_cell(' ', logo_panel_attr()));
    const uint8_t text_row = (uint8_t)(row + 1);
    const uint8_t text_column = (uint8_t)(column + margin);
    BlockWritten graphic = put_block(text_row, text_column, logo_panel_attr(), logo_blocks);
    // The logo text holds two blocks in a row: the second starts where the first stopped reading,
    // and lands below it by the rows the first used.
    put_block((uint8_t)(text_row + graphic.rows_down), text_column, logo_line_attr(), graphic.position);
}

void check_fatal_status(uint8_t status)
{
    if (status != STATUS_NOT_READY)
        return;
    // Drive discovery comes here before start-up has chosen the attribute.
    choose_base_attr();
    put_block(BOX_ROW, BOX_COLUMN, display.base_attr, not_responding_box);
    report_end(REPORT_END_DRIVE_SILENT);
    quit_benchmark_with(EXIT_DISK_FAILED);
}

void read_error_dialog()
{
    // Whole rows are saved from column 0, though the box starts further right.
    save_cells(BOX_ROW, 0, DIALOG_CELLS, dialog_save_area);
    put_block(BOX_ROW, BOX_COLUMN, display.base_attr, read_error_box);
    wait_key();
    restore_cells(BOX_ROW, 0, DIALOG_CELLS, dialog_save_area);
}
