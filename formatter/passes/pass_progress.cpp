#include "formatter/passes/private/pass_progress.h"

#include "common/decimal.h"
#include "common/screen.h"
#include "formatter/defects/defects.h"
#include "formatter/windows/windows.h"

namespace {

constexpr uint8_t FIGURE_ROW = 4;
constexpr uint8_t HEAD_COLUMN = 6;
constexpr uint8_t CYLINDER_COLUMN = 16;

void show_figure(uint8_t column, const char* text)
{
    (void)put_text((uint8_t)(window_system.origin_row + FIGURE_ROW),
                   (uint8_t)(window_system.origin_column + column), display.base_attr, text);
}

} // namespace

PassResult walk_drive(uint8_t steps_per_track, TrackStep step)
{
    // A cylinder past the ten cylinder bits would be sent as one at the start.
    const uint16_t last =
        formatter.cylinder_count < MAX_PACKED_CYLINDER ? formatter.cylinder_count : MAX_PACKED_CYLINDER;
    for (uint32_t cylinder = 0; cylinder <= last; ++cylinder) {
        show_pass_cylinder((uint16_t)cylinder);
        for (uint8_t head = 0; head < formatter.head_count;) {
            show_pass_head(head);
            StepOutcome outcome = STEP_DONE;
            // Wider than the count, so that a count of 255 ends too.
            for (uint16_t number = 1; number <= steps_per_track && outcome == STEP_DONE; ++number) {
                if (escape_pressed()) {
                    return PASS_STOPPED;
                }
                outcome = step((uint16_t)cylinder, head, (uint8_t)number);
            }
            if (outcome == STEP_STOP) {
                return PASS_STOPPED;
            }
            if (outcome == STEP_DONE) {
                ++head;
            }
        }
    }
    return PASS_COMPLETED;
}

void show_pass_cylinder(uint16_t cylinder)
{
    format_decimal(cylinder, number_text);
    show_figure(CYLINDER_COLUMN, number_text);
}

void show_pass_head(uint8_t head)
{
    // At least two digits, blank-padded to three, so that no digit of a wider
    // head before stays behind.
    if (head < 10) {
        number_text[0] = '0';
        number_text[1] = (char)('0' + head);
        number_text[2] = 0;
    } else {
        format_decimal(head, number_text);
    }
    if (head < 100) {
        number_text[2] = ' ';
        number_text[3] = 0;
    }
    show_figure(HEAD_COLUMN, number_text);
}
