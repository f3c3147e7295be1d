/*
 * Shows a running test on the text screen: a one-row cylinder map with a moving head marker, and a
 * count of kilobytes read. draw_cylinder_map has to come first, since it sets the attribute the
 * other map functions use. The marker's column is kept in benchmark_state, so that clearing it
 * needs no cylinder.
 */
#include "benchmark/progress.h"

#include "benchmark/state.h"
#include "benchmark/texts.h"
#include "common/decimal.h"
#include "common/screen.h"

namespace {

constexpr uint8_t MAP_SHADE = 0xB0;
constexpr uint8_t MARKER_BLOCK = 0xDB;
constexpr uint8_t COLOUR_MAP_ATTR = 0x1E;
constexpr uint8_t CYLINDER_FIGURE_COLUMN = 76;
constexpr uint8_t KB_ROW = 7;
constexpr uint8_t KB_OFFSET = 30;

uint8_t legend_attr()
{
    // Sets the foreground intensity bit: 07h becomes 0Fh, while 1Eh has it already.
    return (uint8_t)(benchmark_state.map_attr | 0x08);
}
uint16_t map_cell()
{
    return make_cell(MAP_SHADE, benchmark_state.map_attr);
}

} // namespace

uint8_t marker_column_for(uint16_t cylinder, uint16_t max_cylinder)
{
    // Also avoids the division when both values are 0.
    if (cylinder == 0)
        return 0;
    // Widened first, as 1023 * 1000 does not fit 16 bits. Cylinder 500 of 1000 gives 500 per
    // mille, half the last column, rounded down.
    uint32_t per_mille = (uint32_t)cylinder * 1000 / max_cylinder;
    // A cylinder beyond the maximum stays on the map's last column.
    if (per_mille > 1000)
        per_mille = 1000;
    return (uint8_t)(per_mille * MAP_LAST_COLUMN / 1000);
}

void draw_cylinder_map()
{
    benchmark_state.map_attr = colour_display() ? COLOUR_MAP_ATTR : display.base_attr;
    fill_rect(MAP_ROW, 0, MAP_LAST_COLUMN + 1, 1, map_cell());
    put_text(LEGEND_ROW, 0, legend_attr(), "0");
    put_text(LEGEND_ROW, 33, legend_attr(), cylinder_map_label);
}

void show_cylinder_figure(uint16_t max_cylinder)
{
    // The returned end gives the digit count; four digits from column 76 just fill an 80-column
    // row.
    char* end = format_decimal(max_cylinder, number_text);
    // The blank wipes the last digit of a longer figure shown for the drive before.
    if (end - number_text < 4) {
        end[0] = ' ';
        end[1] = 0;
    }
    put_text(LEGEND_ROW, CYLINDER_FIGURE_COLUMN, legend_attr(), number_text);
}

void show_head_marker(PackedCylinder entry)
{
    BenchmarkState& s = benchmark_state;
    s.marker_column = marker_column_for(packed_cylinder_number(entry), s.map_max_cylinder);
    put_cell(MAP_ROW, s.marker_column, make_cell(MARKER_BLOCK, emphasis_attr()));
}

void clear_head_marker()
{
    // Only the latest marker can be wiped, so each one has to be cleared before the next is shown.
    put_cell(MAP_ROW, benchmark_state.marker_column, map_cell());
}

void add_kb_read()
{
    BenchmarkState& s = benchmark_state;
    // Two 512-byte sectors make a kilobyte.
    s.kb_read = (uint16_t)(s.kb_read + s.sectors_per_block / 2);
    format_decimal(s.kb_read, number_text);
    put_text(KB_ROW, (uint8_t)(panel_column() + KB_OFFSET), value_attr(), number_text);
}

void erase_kb_read()
{
    // At the current drive's counter: a test abandoned before its first read must not
    // blank the other drive's figure.
    put_text(KB_ROW, (uint8_t)(panel_column() + KB_OFFSET), display.base_attr, "    ");
}
