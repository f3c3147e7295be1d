// Start-up of the window system, and opening and closing windows.
#include "formatter/windows/windows.h"

#include "common/dos.h"
#include "common/platform.h"
#include "common/screen.h"
#include "formatter/windows/private/animation.h"
#include "formatter/windows/private/menu.h"
#include "formatter/windows/private/window_drawing.h"
#include "formatter/windows/private/window_stack.h"

WindowSystem window_system;

namespace {

constexpr uint16_t SCREEN_IMAGE_PARAGRAPHS = 256; // 80 × 25 cells, 4096 bytes
constexpr uint8_t MONOCHROME_MODE = 7;
constexpr uint8_t COLOUR_TEXT_MODE = 3;
constexpr uint8_t COLOUR_ON = 0xFF;
constexpr uint8_t COLOUR_OFF = 0x00;
constexpr uint8_t BRIGHT_WHITE = 0x0F;
constexpr uint8_t GREY = 0x07;
constexpr uint8_t FILL_LOW_BITS = 0x07;

constexpr uint8_t VIDEO_SET_MODE = 0x00;
constexpr uint8_t VIDEO_SET_CURSOR = 0x02;
constexpr uint8_t VIDEO_READ_CURSOR = 0x03;
constexpr uint8_t VIDEO_GET_MODE = 0x0F;

// With the flag bit set, the low seven bits are an offset: 85h with an origin of 10 gives 15,
// while 05h is column or row 5 whatever the origin.
uint8_t resolve(uint8_t position, uint8_t origin)
{
    if ((position & RELATIVE_POSITION) != 0) {
        return (uint8_t)(origin + (position & ~RELATIVE_POSITION));
    }
    return position;
}

// The program decides what a refusal means; the toolkit only reports it.
void report_refusal()
{
    if (window_system.refused != nullptr) {
        window_system.refused();
    }
}

uint16_t step_units(const WindowRecord& record)
{
    return (record.flags & NO_DELAY) != 0 ? 0 : window_system.step_delay;
}

// Mode 7 is kept and turns colours off through the mask. Any other mode ends up as mode 3, which
// is set only when it is not already active, because setting a mode also clears the screen.
void set_up_display()
{
    select_display();
    Registers regs{};
    regs.ax = make_word(VIDEO_GET_MODE, 0);
    bios_video(regs);
    const uint8_t mode = low_byte(regs.ax);
    window_system.saved_page = high_byte(regs.bx);
    if (mode == MONOCHROME_MODE) {
        window_system.colour_mask = COLOUR_OFF;
        return;
    }
    window_system.colour_mask = COLOUR_ON;
    if (mode != COLOUR_TEXT_MODE) {
        regs = Registers{};
        regs.ax = make_word(VIDEO_SET_MODE, COLOUR_TEXT_MODE);
        bios_video(regs);
    }
}

// Notes where DOS left the cursor, then parks it below the screen for the run.
void park_cursor()
{
    Registers regs{};
    regs.ax = make_word(VIDEO_READ_CURSOR, 0);
    regs.bx = make_word(window_system.saved_page, 0);
    bios_video(regs);
    window_system.saved_cursor = regs.dx;
    window_system.cursor_saved = 1;

    regs = Registers{};
    regs.ax = make_word(VIDEO_SET_CURSOR, 0);
    regs.bx = make_word(window_system.saved_page, 0);
    // Row 30 is beyond the 25 rows shown, so the cursor disappears; the column stays as it was
    // found.
    regs.dx = make_word(PARKED_CURSOR_ROW, low_byte(window_system.saved_cursor));
    bios_video(regs);
}

} // namespace

// The mask removes the background in mode 7: BLUE gives 1Fh in colour and 0Fh in monochrome.
uint8_t window_attr(const WindowRecord& record)
{
    return (uint8_t)((record.colour & window_system.colour_mask) | BRIGHT_WHITE);
}

// Swaps foreground and background, then drops the top bit of each nibble, so the bar neither
// blinks nor is bright: 1Fh becomes F1h and then 71h, and 0Fh becomes 70h.
uint8_t highlight_attr(uint8_t window_attribute)
{
    return (uint8_t)(((window_attribute << 4) | (window_attribute >> 4)) & 0x77);
}

uint8_t resolve_column(const WindowRecord& record)
{
    return resolve(record.column, window_system.origin_column);
}

uint8_t resolve_row(const WindowRecord& record)
{
    return resolve(record.row, window_system.origin_row);
}

bool init_windows(const ScreenSetup& setup)
{
    // Set before the first allocation, because report_refusal calls through this field.
    window_system.refused = setup.refused;
    const DosAllocation image = dos_allocate(SCREEN_IMAGE_PARAGRAPHS);
    if (!image.ok) {
        report_refusal();
        return false;
    }
    window_system.screen_image = image.segment;
    window_system.step_delay = STEP_DELAY_UNITS;
    // Every fill of the toolkit ORs 07h into its attribute.
    display.fill_attr_or = FILL_LOW_BITS;

    // Has to run before the attributes below are computed, as they depend on colour_mask, and
    // before park_cursor, which needs saved_page.
    set_up_display();
    park_cursor();

    window_system.shadow_character = setup.shadow_character;
    window_system.shadow_attr = (uint8_t)((setup.shadow_colour & window_system.colour_mask) | GREY);
    const uint8_t background_attr = (uint8_t)((setup.background_colour & window_system.colour_mask) | GREY);
    // Only the image is filled here. The background reaches the screen with the first window that
    // has SAVES_UNDER, provided a window without it was drawn before or the window itself is
    // FULL_SCREEN.
    fill_screen(make_cell(setup.background_character, background_attr), window_system.screen_image);

    for (WindowRecord* const* window = setup.windows; *window != nullptr; ++window) {
        (void)open_window(**window);
    }
    return true;
}

uint8_t open_window(WindowRecord& record)
{
    const uint8_t column = resolve_column(record);
    const uint8_t row = resolve_row(record);
    const uint8_t attribute = window_attr(record);
    // Both positions are resolved against the old origin before it is replaced. The old one is
    // kept in the record, so nested windows can undo their moves in reverse order. Opening a
    // record again while it is open would overwrite these values.
    record.saved_origin_column = window_system.origin_column;
    record.saved_origin_row = window_system.origin_row;
    window_system.origin_column = column;
    window_system.origin_row = row;

    // Drawing touches the image alone, so the screen still shows what lies under the window when
    // save_screen_area reads it further down.
    draw_window(record, row, column, attribute);
    if ((record.flags & SAVES_UNDER) == 0) {
        window_system.reveal_whole_screen = 1;
        return MENU_ESCAPED;
    }

    // A window drawn earlier without being shown exists only in the image, so the next window
    // shown must save and reveal everything. The request is then cleared, as one full reveal is
    // enough.
    const bool whole_screen = (record.flags & FULL_SCREEN) != 0 || window_system.reveal_whole_screen;
    window_system.reveal_whole_screen = 0;
    // The stack is looked at before DOS is asked for the block.
    const uint16_t saved =
        stack_has_room() ? save_screen_area(whole_screen ? WHOLE_SCREEN : saved_area_of(record, row, column))
                         : NO_SAVED_AREA;
    if (saved == NO_SAVED_AREA) {
        report_refusal();
        return MENU_ESCAPED;
    }
    // Pushed before the menu runs, so that close_window finds this window on top while the menu is
    // active or after it.
    push_window(saved, record);

    reveal_area(whole_screen ? WHOLE_SCREEN : reveal_area_of(record, row, column), step_units(record));
    record.open = 1;

    if (record.item_count == 0) {
        return MENU_ESCAPED;
    }
    return run_menu(record, row, column, attribute);
}

void close_window()
{
    if (window_system.stack.count == 0) {
        return;
    }
    const OpenWindow top = pop_window();
    // The header is read while the block still exists; restoring the area frees it.
    const ScreenArea area = saved_area_header(top.saved_area);
    restore_area_to_image(top.saved_area);
    // The image already holds the old cells at this point, and the record's NO_DELAY flag decides
    // whether the steps pause.
    collapse_area(area, step_units(*top.record));
    top.record->open = 0;
    window_system.origin_column = top.record->saved_origin_column;
    window_system.origin_row = top.record->saved_origin_row;
}

// Goes from the newest window to the oldest, so where saved areas overlap, the oldest cells are
// written last and win. The origin likewise ends as it was before the first window on the stack.
// The screen is updated once, after the whole stack is empty.
void close_all_windows_at_once()
{
    if (window_system.stack.count == 0) {
        return;
    }
    while (window_system.stack.count != 0) {
        const OpenWindow top = pop_window();
        copy_area_to_image(top.saved_area);
        top.record->open = 0;
        window_system.origin_column = top.record->saved_origin_column;
        window_system.origin_row = top.record->saved_origin_row;
    }
    collapse_area(WHOLE_SCREEN, 0);
}

void restore_cursor()
{
    // Nothing to put back when the program ends before it looked at the cursor.
    if (!window_system.cursor_saved) {
        return;
    }
    Registers regs{};
    regs.ax = make_word(VIDEO_SET_CURSOR, 0);
    regs.bx = make_word(window_system.saved_page, 0);
    regs.dx = window_system.saved_cursor;
    bios_video(regs);
}

void place_window_cursor(uint8_t column, uint8_t row)
{
    Registers regs{};
    regs.ax = make_word(VIDEO_SET_CURSOR, 0);
    regs.bx = make_word(window_system.saved_page, 0);
    regs.dx =
        make_word((uint8_t)(window_system.origin_row + row), (uint8_t)(window_system.origin_column + column));
    bios_video(regs);
}

void hide_cursor()
{
    // The origin is added to these values, but column 81 and row 26 are already off an 80 × 25
    // screen at origin 0, and a larger origin only moves them further out.
    place_window_cursor(81, 26);
}
