/*
 * Cells are copied from the screen into DOS blocks, and from those blocks back into the screen
 * image, not straight to the screen. Each block carries its own position and size, so its segment
 * is enough to put it back. The stack in window_system pairs that segment with the window's
 * record. Callers check stack_has_room before push_window and a nonzero count before pop_window,
 * as neither tests the bounds itself.
 */
#include "formatter/windows/private/window_stack.h"

#include "common/dos.h"
#include "common/platform.h"
#include "common/screen.h"

namespace {

// A SavedArea block: row, column, height, width, then the cells row by row.
constexpr uint16_t HEADER_ROW = 0;
constexpr uint16_t HEADER_COLUMN = 1;
constexpr uint16_t HEADER_HEIGHT = 2;
constexpr uint16_t HEADER_WIDTH = 3;
constexpr uint16_t FIRST_CELL = 4;

// Two bytes a cell, with slack that covers the four header bytes and the rounding. An 80 × 25 area
// has 2000 cells: 4050 / 16 + 1 is 254 paragraphs, or 4064 bytes, where 4004 are used.
uint16_t saved_area_paragraphs(ScreenArea area)
{
    const uint16_t cells = (uint16_t)(area.width * area.height);
    return (uint16_t)((2 * cells + 50) / 16 + 1);
}

} // namespace

uint16_t save_screen_area(ScreenArea area)
{
    const DosAllocation block = dos_allocate(saved_area_paragraphs(area));
    if (!block.ok) {
        return NO_SAVED_AREA;
    }
    const uint16_t segment = block.segment;
    far_store8(segment, HEADER_ROW, area.row);
    far_store8(segment, HEADER_COLUMN, area.column);
    far_store8(segment, HEADER_HEIGHT, area.height);
    far_store8(segment, HEADER_WIDTH, area.width);
    uint16_t offset = FIRST_CELL;
    for (uint8_t row = 0; row < area.height; ++row) {
        for (uint8_t column = 0; column < area.width; ++column, offset += 2) {
            far_store16(segment, offset,
                        get_cell((uint8_t)(area.row + row), (uint8_t)(area.column + column)));
        }
    }
    return segment;
}

ScreenArea saved_area_header(uint16_t saved_area)
{
    return ScreenArea{far_load8(saved_area, HEADER_ROW), far_load8(saved_area, HEADER_COLUMN),
                      far_load8(saved_area, HEADER_WIDTH), far_load8(saved_area, HEADER_HEIGHT)};
}

void copy_area_to_image(uint16_t saved_area)
{
    const ScreenArea area = saved_area_header(saved_area);
    uint16_t offset = FIRST_CELL;
    for (uint8_t row = 0; row < area.height; ++row) {
        for (uint8_t column = 0; column < area.width; ++column, offset += 2) {
            put_cell((uint8_t)(area.row + row), (uint8_t)(area.column + column),
                     far_load16(saved_area, offset), window_system.screen_image);
        }
    }
}

void restore_area_to_image(uint16_t saved_area)
{
    // The copy must come first, since the block is given back right after it; the segment must not
    // be used once this returns.
    copy_area_to_image(saved_area);
    (void)dos_free(saved_area);
}

bool stack_has_room()
{
    return window_system.stack.count < WINDOW_STACK_SIZE;
}

void push_window(uint16_t saved_area, WindowRecord& record)
{
    // The count is also the index of the next free entry. Only the record's address is kept, so
    // the record must outlive its time on the stack.
    window_system.stack.entries[window_system.stack.count++] = OpenWindow{saved_area, &record};
}

OpenWindow pop_window()
{
    return window_system.stack.entries[--window_system.stack.count];
}
