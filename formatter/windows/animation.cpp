// The rectangle grows from the centre by one column at each side every step and
// by one row at each side every third step, each direction stopping at the
// area's edge; shrinking runs the other way, from the outer ring in.
#include "formatter/windows/private/animation.h"

#include "common/platform.h"
#include "common/screen.h"
#include "common/timer.h"

namespace {

constexpr uint8_t ROW_PHASES = 3;

void copy_cell(uint16_t row, uint16_t column)
{
    // An even width takes the outline one column past its area: 80 columns from column 0 end with
    // half_width 40 and a right edge at column 80, which is dropped here.
    if (row >= SCREEN_ROWS || column >= SCREEN_COLUMNS) {
        return;
    }
    put_cell((uint8_t)row, (uint8_t)column,
             get_cell((uint8_t)row, (uint8_t)column, window_system.screen_image));
}

void copy_row(uint16_t row, uint16_t left, uint16_t count)
{
    for (uint16_t column = left; column < left + count; ++column) {
        copy_cell(row, column);
    }
}

// True when the step just taken was a third one, so the rows may move.
bool row_phase_due(Animation& animation)
{
    // Counts 3, 2, 1, so two calls answer false and the third true.
    if (--animation.phase != 0) {
        return false;
    }
    animation.phase = ROW_PHASES;
    return true;
}

} // namespace

void copy_outline(const Outline& outline)
{
    const uint16_t left = outline.left;
    const uint16_t top = outline.top;
    const uint16_t right = (uint16_t)(left + 2 * outline.half_width);
    const uint16_t bottom = (uint16_t)(top + 2 * outline.half_height);
    const uint16_t width = (uint16_t)(right - left + 1);
    copy_row(top, left, width);
    for (uint16_t row = (uint16_t)(top + 1); row <= bottom; ++row) {
        copy_cell(row, left);
        copy_cell(row, right);
    }
    copy_row(bottom, left, width);
}

Animation begin_reveal(ScreenArea area)
{
    Animation animation{};
    animation.area = area;
    // Both halves start at 0, so the first outline is the centre cell alone.
    animation.outline.left = (uint8_t)(area.column + area.width / 2);
    animation.outline.top = (uint8_t)(area.row + area.height / 2);
    animation.phase = ROW_PHASES;
    return animation;
}

void advance_reveal(Animation& animation)
{
    Outline& outline = animation.outline;
    const ScreenArea& area = animation.area;
    if (row_phase_due(animation)) {
        // Tested before anything moves, so the full-size outline has been copied by the time the
        // animation ends. Both directions must have arrived, as either may get there first.
        if (outline.top == area.row && outline.left == area.column) {
            animation.finished = 1;
            return;
        }
        if (outline.top > area.row) {
            --outline.top;
            ++outline.half_height;
        }
    }
    if (outline.left > area.column) {
        // Moving left out by one and adding one to half_width also moves the right edge out by
        // one: left 40 with half_width 0 becomes 39 with 1, and the right edge goes from 40 to 41.
        --outline.left;
        ++outline.half_width;
    }
}

Animation begin_collapse(ScreenArea area)
{
    Animation animation{};
    animation.area = area;
    animation.outline = Outline{area.column, area.row, (uint8_t)(area.width / 2), (uint8_t)(area.height / 2)};
    animation.phase = ROW_PHASES;
    return animation;
}

void advance_collapse(Animation& animation)
{
    Outline& outline = animation.outline;
    // The same centre as in begin_reveal, so the collapse ends on the cell where a reveal of this
    // area starts.
    const uint8_t centre_column = (uint8_t)(animation.area.column + animation.area.width / 2);
    const uint8_t centre_row = (uint8_t)(animation.area.row + animation.area.height / 2);
    if (row_phase_due(animation)) {
        if (outline.top == centre_row && outline.left == centre_column) {
            animation.finished = 1;
            return;
        }
        if (outline.top < centre_row) {
            ++outline.top;
            --outline.half_height;
        }
    }
    if (outline.left < centre_column) {
        ++outline.left;
        --outline.half_width;
    }
}

void reveal_area(ScreenArea area, uint16_t delay_units)
{
    // The screen image must already hold what is to appear. An area 35 wide and 11 high takes 18
    // outlines: the rows arrive on the 15th advance, the columns on the 17th, and the 18th finds
    // both done.
    for (Animation animation = begin_reveal(area); !animation.finished; advance_reveal(animation)) {
        counted_delay(delay_units);
        copy_outline(animation.outline);
    }
}

void collapse_area(ScreenArea area, uint16_t delay_units)
{
    for (Animation animation = begin_collapse(area); !animation.finished; advance_collapse(animation)) {
        counted_delay(delay_units);
        copy_outline(animation.outline);
    }
}
