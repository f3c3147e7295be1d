/*
 * Paints the main text screen and later writes the measured figures into it. The panel painters
 * take their column as an argument, while figures find theirs through panel_column(), which
 * depends on whether the two drive indices are equal; both must agree for labels and figures to
 * meet. Numbers are formatted in the shared number_text buffer and put on screen at once. A test's
 * row is highlighted by mark_test_start, which stores the position that clear_test_mark later
 * restores.
 */
#include "benchmark/screens.h"

#include "benchmark/dialogs.h"
#include "benchmark/drives.h"
#include "benchmark/progress.h"
#include "benchmark/texts.h"
#include "common/decimal.h"
#include "common/screen.h"
#include "common/timer.h"
#include "common/wide_math.h"

namespace {

// Fills columns 1 to 38 or 40 to 77, which leaves the frame lines in columns 0, 39 and 78
// untouched.
constexpr uint8_t PANEL_WIDTH = 38;
constexpr uint8_t FIGURE_OFFSET = 23; // figures and drive numbers, from the panel column
constexpr uint8_t TEST_MARK_OFFSET = 2;
constexpr uint8_t TEST_MARK_CELLS = 34;

constexpr uint8_t TEE_DOWN = 0xCB;
constexpr uint8_t TEE_UP = 0xCA;

struct PlacedText {
    uint8_t row;
    uint8_t offset; // from the panel column
    const char* text;
};

// Offsets count from the panel column, so one table serves both panels.
const PlacedText drive_panel_texts[] = {
    {5, 12, drive_panel_title}, {7, 1, size_label},    {7, 18, bytes_read_label}, {8, 1, cylinders_label},
    {8, 18, heads_label},       {9, 1, sectors_label}, {9, 18, block_size_label},
};

void clear_panel(uint8_t row, uint8_t column, uint8_t height)
{
    fill_rect(row, column, PANEL_WIDTH, height, make_cell(' ', display.base_attr));
}

void show_number(uint8_t row, uint8_t column, uint8_t attribute, uint32_t value, uint8_t places)
{
    format_decimal(value, number_text);
    // With 0 places insert_point would still add a point and turn 12 into "12.", so whole numbers
    // skip it.
    if (places != 0)
        insert_point(number_text, places);
    put_text(row, column, attribute, number_text);
}

void show_drive_number(uint8_t row, uint8_t column)
{
    show_number(row, (uint8_t)(column + FIGURE_OFFSET), display.base_attr,
                (uint32_t)benchmark_state.first_drive_index + 1, 0);
}

void draw_frame_pair(uint8_t row, uint8_t height)
{
    const uint8_t attr = display.base_attr;
    // The frames span columns 0 to 39 and 39 to 78 and share column 39. The tees must come after
    // both frames, because they replace the corners drawn there.
    draw_frame(row, 0, 40, height, attr, double_box);
    draw_frame(row, 39, 40, height, attr, double_box);
    put_cell(row, 39, make_cell(TEE_DOWN, attr));
    put_cell((uint8_t)(row + height - 1), 39, make_cell(TEE_UP, attr));
}

} // namespace

void show_start_screens()
{
    BenchmarkState& s = benchmark_state;
    show_intro_screen();
    fill_screen(make_cell(' ', display.base_attr));
    draw_cylinder_map();
    draw_title_bar();
    draw_frames();
    draw_drive_panel(1);
    draw_results_panel(1);
    show_drive_figures(s.geometry[0]);
    if (second_drive_due()) {
        uint8_t first_index = s.first_drive_index;
        // Equal indices make panel_column() return 40 and show_drive_number print the second
        // drive's number. The saved index is put back once the panels are drawn.
        s.first_drive_index = s.second_drive_index;
        draw_drive_panel(40);
        draw_results_panel(40);
        show_drive_figures(s.geometry[1]);
        s.first_drive_index = first_index;
    } else {
        // With no second drive to test, the right half holds the notice and the logo.
        put_block(6, 41, display.base_attr, notice_block);
        draw_logo_panel(15, 40, 38, 9, 9);
    }
    place_cursor(HIDDEN_CURSOR_ROW, 0);
}

void draw_title_bar()
{
    fill_rect(1, 0, 79, 3, make_cell(' ', TITLE_BAR_ATTR));
    put_text(1, 31, TITLE_TEXT_ATTR, title_text);
    put_text(2, 34, TITLE_TEXT_ATTR, version_text);
    put_chained_text(3, 19, TITLE_BAR_ATTR, banner_text.bytes);
}

void draw_frames()
{
    // The interiors are rows 5 to 10 and 15 to 23, the same rows the panel painters clear; change
    // the heights together.
    draw_frame_pair(4, 8);
    draw_frame_pair(14, 11);
}

void draw_drive_panel(uint8_t column)
{
    clear_panel(5, column, 6);
    for (const PlacedText& placed : drive_panel_texts)
        put_text(placed.row, (uint8_t)(column + placed.offset), display.base_attr, placed.text);
    show_drive_number(5, column);
}

void draw_results_panel(uint8_t column)
{
    clear_panel(15, column, 9);
    put_text(15, (uint8_t)(column + 12), display.base_attr, results_panel_title);
    for (uint8_t i = 0; i < 7; i++)
        put_text((uint8_t)(17 + i), (uint8_t)(column + 1), display.base_attr, result_labels[i]);
    show_drive_number(15, column);
}

void show_drive_figures(const DriveGeometry& geometry)
{
    const uint8_t c = panel_column();
    const uint8_t attr = value_attr();
    // The capacity is in tenths of a megabyte: 205 appears as 20.5.
    show_number(7, (uint8_t)(c + 7), attr,
                drive_capacity(geometry.max_cylinder, geometry.heads, geometry.sectors_per_track), 1);
    // Cylinders count from 0, so the highest number plus one is the count; widening first keeps
    // 65535 from wrapping.
    show_number(8, (uint8_t)(c + 12), attr, (uint32_t)geometry.max_cylinder + 1, 0);
    show_number(8, (uint8_t)(c + 25), attr, geometry.heads, 0);
    show_number(9, (uint8_t)(c + 11), attr, geometry.sectors_per_track, 0);
    // Two 512-byte sectors make a kilobyte, so 128 sectors show as 64.
    show_number(9, (uint8_t)(c + 30), attr, benchmark_state.sectors_per_block / 2, 0);
}

void mark_test_start()
{
    BenchmarkState& s = benchmark_state;
    tone_on();
    // test_number must already be set: test 1 gives row 17, the first label row. The position is
    // kept so that clearing does not depend on the test or drive still being the same.
    s.test_mark_row = (uint8_t)(RESULT_ROW_BEFORE_FIRST_TEST + s.test_number);
    s.test_mark_column = (uint8_t)(panel_column() + TEST_MARK_OFFSET);
    set_attrs(s.test_mark_row, s.test_mark_column, TEST_MARK_CELLS, inverse_attr());
    pause_65ms();
    tone_off();
}

void clear_test_mark()
{
    set_attrs(benchmark_state.test_mark_row, benchmark_state.test_mark_column, TEST_MARK_CELLS,
              display.base_attr);
}

void show_result(uint32_t value)
{
    const uint8_t test = benchmark_state.test_number;
    format_decimal(value, number_text);
    insert_point(number_text, test <= 3 ? 1 : 2);
    // The highlight covers the figure's cells too, so it has to go first; clearing it afterwards
    // would wipe out the figure's own attribute.
    clear_test_mark();
    put_text((uint8_t)(RESULT_ROW_BEFORE_FIRST_TEST + test), (uint8_t)(panel_column() + FIGURE_OFFSET),
             value_attr(), number_text);
}

void show_index(uint32_t value)
{
    // Row 23 is the last label row. The value is in ten-thousandths: 12345 shows as 1.2345 and 987
    // as .0987.
    show_number(23, (uint8_t)(panel_column() + FIGURE_OFFSET), value_attr(), value, 4);
}
