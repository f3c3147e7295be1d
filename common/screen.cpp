// Cells stored straight into an 80 × 25 image: the display, or a copy of it
// kept in memory. Runs of cells go by offset, so a run that passes column 79
// carries on at column 0 of the next row.
#include "common/screen.h"

#include "common/platform.h"

// Shared by the whole module, and read afresh as the default image at each call that names none.
// The initial values suit a colour display, so select_display must run before anything is drawn on
// a monochrome one.
DisplayState display = {COLOUR_SEGMENT, 0x1F, 0x00};

const BoxStyle double_box = {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};

namespace {

constexpr uint16_t ROW_BYTES = 2 * SCREEN_COLUMNS;
constexpr uint8_t EMPHASIS_BIT = 0x08;
constexpr uint8_t BLINK_BIT = 0x80;
constexpr uint8_t COLOUR_VALUE_ATTR = 0x1D;
constexpr uint8_t COLOUR_BASE_ATTR = 0x1F;
constexpr uint8_t MONO_BASE_ATTR = 0x07;

constexpr uint8_t EQUIPMENT_VIDEO_SHIFT = 4;
constexpr uint8_t EQUIPMENT_VIDEO_MASK = 0x03;
constexpr uint8_t EQUIPMENT_MONOCHROME = 0x03;

constexpr uint8_t VIDEO_SET_CURSOR = 0x02;
constexpr uint8_t VIDEO_GET_MODE = 0x0F;

// Stores `count` copies of one cell from `offset` on; returns the offset after them.
uint16_t store_run(uint16_t image, uint16_t offset, uint16_t count, uint16_t cell)
{
    for (; count != 0; --count, offset += 2) {
        far_store16(image, offset, cell);
    }
    return offset;
}

// One row of a frame: left cell, width − 2 middle cells, right cell.
void frame_row(uint16_t image, uint16_t offset, uint8_t width, uint8_t attribute, uint8_t left,
               uint8_t middle, uint8_t right)
{
    far_store16(image, offset, make_cell(left, attribute));
    // A width below 2 would wrap to a huge count, so it gives no middle cells; the left and right
    // cells are stored even then.
    const uint16_t middle_count = width >= 2 ? (uint16_t)(width - 2) : 0;
    offset = store_run(image, offset + 2, middle_count, make_cell(middle, attribute));
    far_store16(image, offset, make_cell(right, attribute));
}

} // namespace

bool colour_display()
{
    return display.video_segment == COLOUR_SEGMENT;
}

void select_display()
{
    Registers regs{};
    bios_equipment(regs);
    // Bits 4-5 of the equipment word hold the initial video mode: a low byte of 3Dh gives 3,
    // monochrome; 0 to 2 count as colour.
    const uint8_t initial_mode = (low_byte(regs.ax) >> EQUIPMENT_VIDEO_SHIFT) & EQUIPMENT_VIDEO_MASK;
    display.video_segment = initial_mode == EQUIPMENT_MONOCHROME ? MONO_SEGMENT : COLOUR_SEGMENT;
}

// Tests the segment that select_display stores, so it has to come after that call.
void choose_base_attr()
{
    display.base_attr = colour_display() ? COLOUR_BASE_ATTR : MONO_BASE_ATTR;
}

uint8_t value_attr()
{
    // Colour ignores base_attr here; monochrome brightens it, 07h becoming 0Fh.
    return colour_display() ? COLOUR_VALUE_ATTR : (uint8_t)(display.base_attr | EMPHASIS_BIT);
}

uint8_t emphasis_attr()
{
    return (uint8_t)(display.base_attr | EMPHASIS_BIT);
}

uint8_t inverse_attr()
{
    const uint8_t base = display.base_attr;
    // Swaps foreground and background, then clears bit 7, which could make the text blink: 1Fh
    // becomes F1h, then 71h.
    return (uint8_t)(((base << 4) | (base >> 4)) & ~BLINK_BIT);
}

uint16_t cell_offset(uint8_t row, uint8_t column)
{
    // Row 1, column 2 gives 160 + 4 = 164. Neither argument is checked against the screen's size.
    return (uint16_t)(ROW_BYTES * row + 2 * column);
}

void put_cell(uint8_t row, uint8_t column, uint16_t cell, uint16_t image)
{
    far_store16(image, cell_offset(row, column), cell);
}

uint16_t get_cell(uint8_t row, uint8_t column, uint16_t image)
{
    return far_load16(image, cell_offset(row, column));
}

void fill_rect(uint8_t row, uint8_t column, uint8_t width, uint8_t height, uint16_t cell, uint16_t image)
{
    // The OR can only add attribute bits: with fill_attr_or 07h, cell 1020h is stored as 1720h.
    // put_cell and the text functions skip this step.
    cell = (uint16_t)(cell | (display.fill_attr_or << 8));
    uint16_t offset = cell_offset(row, column);
    for (; height != 0; --height, offset += ROW_BYTES) {
        store_run(image, offset, width, cell);
    }
}

void fill_screen(uint16_t cell, uint16_t image)
{
    fill_rect(0, 0, SCREEN_COLUMNS, SCREEN_ROWS, cell, image);
}

void draw_frame(uint8_t row, uint8_t column, uint8_t width, uint8_t height, uint8_t attribute,
                const BoxStyle& style, uint16_t image)
{
    uint16_t offset = cell_offset(row, column);
    frame_row(image, offset, width, attribute, style.top_left, style.horizontal, style.top_right);
    // Counting from 2 leaves out the top and bottom rows: height 5 gives three side rows. Their
    // middles are blanked, so contents must be drawn after the frame. Heights 0 and 1 both draw
    // the top row alone.
    for (uint8_t side_row = 2; side_row < height; ++side_row) {
        offset += ROW_BYTES;
        frame_row(image, offset, width, attribute, style.vertical, BLANK, style.vertical);
    }
    if (height >= 2) {
        offset += ROW_BYTES;
        frame_row(image, offset, width, attribute, style.bottom_left, style.horizontal, style.bottom_right);
    }
}

const char* put_text(uint8_t row, uint8_t column, uint8_t attribute, const char* text, uint16_t image)
{
    uint16_t offset = cell_offset(row, column);
    while (*text != 0) {
        far_store16(image, offset, make_cell((uint8_t)*text++, attribute));
        offset += 2;
    }
    return text + 1;
}

BlockWritten put_block(uint8_t row, uint8_t column, uint8_t attribute, const char* block, uint16_t image)
{
    // Written without testing for an empty text, so even an empty first line takes up its row. Two
    // texts and the closing NUL give rows_down 1.
    const char* position = put_text(row, column, attribute, block, image);
    uint8_t rows_down = 0;
    // An empty text ends the block; the position stays on it, so that a second
    // call at the last row written treats it as an empty first line.
    while (*position != 0) {
        ++rows_down;
        position = put_text((uint8_t)(row + rows_down), column, attribute, position, image);
    }
    return BlockWritten{rows_down, position};
}

void set_attrs(uint8_t row, uint8_t column, uint8_t count, uint8_t attribute, uint16_t image)
{
    uint16_t offset = cell_offset(row, column);
    for (; count != 0; --count, offset += 2) {
        far_store16(image, offset, make_cell(low_byte(far_load16(image, offset)), attribute));
    }
}

void save_cells(uint8_t row, uint8_t column, uint16_t count, uint16_t* buffer, uint16_t image)
{
    // The run is linear, so a rectangle narrower than the screen takes one call per row; buffer
    // needs room for count words.
    uint16_t offset = cell_offset(row, column);
    for (; count != 0; --count, offset += 2) {
        *buffer++ = far_load16(image, offset);
    }
}

void restore_cells(uint8_t row, uint8_t column, uint16_t count, const uint16_t* buffer, uint16_t image)
{
    uint16_t offset = cell_offset(row, column);
    for (; count != 0; --count, offset += 2) {
        far_store16(image, offset, *buffer++);
    }
}

void put_chained_text(uint8_t row, uint8_t column, uint8_t attribute, const uint8_t* stored, uint16_t image)
{
    uint16_t offset = cell_offset(row, column);
    for (;; ++stored, offset += 2) {
        // Each character needs its successor byte, so n characters take n + 2 stored bytes: 10h,
        // 51h, 51h gives 41h, then 0 ends the run.
        const uint8_t character = (uint8_t)(stored[0] ^ stored[1]);
        if (character == 0) {
            return;
        }
        far_store16(image, offset, make_cell(character, attribute));
    }
}

void place_cursor(uint8_t row, uint8_t column)
{
    Registers regs{};
    regs.ax = make_word(VIDEO_GET_MODE, 0);
    bios_video(regs);
    // The active page comes back in BH and has to be saved before the registers are cleared; the
    // cursor is then set on that page.
    const uint8_t page = high_byte(regs.bx);
    regs = Registers{};
    regs.ax = make_word(VIDEO_SET_CURSOR, 0);
    regs.bx = make_word(page, 0);
    regs.dx = make_word(row, column);
    bios_video(regs);
}
