// Block frame, shadow, separators and texts.
#include "formatter/windows/private/window_drawing.h"

#include "common/screen.h"

namespace {

// The frame characters of every window (code page 437), in this order.
struct BlockFrame {
    uint8_t top_left;
    uint8_t top_right;
    uint8_t bottom_left;
    uint8_t bottom_right;
    uint8_t separator_left;
    uint8_t separator_right;
    uint8_t top_edge;
    uint8_t left_edge;
    uint8_t separator_line;
    uint8_t bottom_edge;
    uint8_t right_edge;
};
constexpr BlockFrame block_frame = {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDF, 0xDB, 0xC4, 0xDC, 0xDB};

constexpr uint8_t SAVED_EXTRA_COLUMNS = 3; // the two shadow columns and one more
constexpr uint8_t SHADOW_COLUMNS = 2;

// Left cell, width - 2 middle cells, right cell, into the image.
void image_row(uint8_t row, uint8_t column, uint8_t width, uint8_t attribute, uint8_t left, uint8_t middle,
               uint8_t right)
{
    const uint16_t image = window_system.screen_image;
    put_cell(row, column, make_cell(left, attribute), image);
    // The width has to be at least 2: the subtraction is cut to a byte, so a width of 1 would ask
    // for 255 middle cells.
    fill_rect(row, (uint8_t)(column + 1), (uint8_t)(width - 2), 1, make_cell(middle, attribute), image);
    put_cell(row, (uint8_t)(column + width - 1), make_cell(right, attribute), image);
}

// Two strips form an L that is shifted one row down and two columns right. A window at row 5,
// column 10, 20 wide and 6 high gets columns 30 to 31 of rows 6 to 10, then columns 12 to 31 of
// row 11, so the corner belongs to the bottom strip.
void draw_shadow(uint8_t row, uint8_t column, uint8_t width, uint8_t height)
{
    const uint16_t cell = make_cell(window_system.shadow_character, window_system.shadow_attr);
    const uint16_t image = window_system.screen_image;
    fill_rect((uint8_t)(row + 1), (uint8_t)(column + width), SHADOW_COLUMNS, (uint8_t)(height - 1), cell,
              image);
    fill_rect((uint8_t)(row + height), (uint8_t)(column + SHADOW_COLUMNS), width, 1, cell, image);
}

void draw_text_block(uint8_t row, uint8_t column, uint8_t attribute, const char* block)
{
    if (block != nullptr) {
        (void)put_block(row, column, attribute, block, window_system.screen_image);
    }
}

// Cuts a size so that start + size stays inside the limit. The sum is computed as int and cannot
// wrap: column 70 with size 23 and limit 80 gives 93, so 10 is returned. The start itself must not
// lie beyond the limit, or the subtraction would wrap.
uint8_t keep_within(uint8_t start, uint8_t size, uint8_t limit)
{
    return start + size > limit ? (uint8_t)(limit - start) : size;
}

} // namespace

// Paints from back to front into the screen image: the box, its shadow, the separators over the
// box's side rows, and the texts last, since each later step overwrites cells of an earlier one.
void draw_window(const WindowRecord& record, uint8_t row, uint8_t column, uint8_t attribute)
{
    const uint8_t width = record.width;
    const uint8_t height = record.height;
    const BlockFrame& frame = block_frame;

    image_row(row, column, width, attribute, frame.top_left, frame.top_edge, frame.top_right);
    // Covers the rows between the two edges; a height of 6 gives sides 1 to 4. The comparison is
    // made in int, so a height of 0 or 1 simply draws no side rows.
    for (uint8_t side = 1; side + 1 < height; ++side) {
        image_row((uint8_t)(row + side), column, width, attribute, frame.left_edge, BLANK, frame.right_edge);
    }
    image_row((uint8_t)(row + height - 1), column, width, attribute, frame.bottom_left, frame.bottom_edge,
              frame.bottom_right);

    if ((record.flags & NO_SHADOW) == 0) {
        draw_shadow(row, column, width, height);
    }

    // The section values build on each other: FOOTER_SEPARATOR passes this test as well as the
    // next, so such a window gets both lines.
    if (record.sections >= HEADER_SEPARATOR) {
        image_row((uint8_t)(row + 2), column, width, attribute, frame.separator_left, frame.separator_line,
                  frame.separator_right);
    }
    if (record.sections >= FOOTER_SEPARATOR) {
        // Leaves two rows for the footer: with a height of 12 the line is on row + 8, the footer
        // starts on row + 9, and the bottom edge is on row + 11.
        image_row((uint8_t)(row + height - 4), column, width, attribute, frame.separator_left,
                  frame.separator_line, frame.separator_right);
    }

    draw_text_block((uint8_t)(row + 1), (uint8_t)(column + 2), attribute, record.header);
    draw_text_block((uint8_t)(row + 3), (uint8_t)(column + 3), attribute, record.body);
    draw_text_block((uint8_t)(row + height - 3), (uint8_t)(column + 2), attribute, record.footer);
}

// The area is cut at the screen's right and bottom edges, because save_screen_area reads every
// cell of it with get_cell. The additional row is for the shadow, and the room for it is kept even
// when the record has NO_SHADOW.
ScreenArea saved_area_of(const WindowRecord& record, uint8_t row, uint8_t column)
{
    return ScreenArea{row, column,
                      keep_within(column, (uint8_t)(record.width + SAVED_EXTRA_COLUMNS), SCREEN_COLUMNS),
                      keep_within(row, (uint8_t)(record.height + 1), SCREEN_ROWS)};
}

ScreenArea reveal_area_of(const WindowRecord& record, uint8_t row, uint8_t column)
{
    return ScreenArea{row, column, (uint8_t)(record.width + SHADOW_COLUMNS), (uint8_t)(record.height + 1)};
}
