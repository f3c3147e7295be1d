// Every sequence opens its windows over title_window and closes them in reverse
// order before it returns.
#include "formatter/program/private/option_sequences.h"

#include "common/decimal.h"
#include "common/screen.h"
#include "formatter/defects/defects.h"
#include "formatter/passes/passes.h"
#include "formatter/program/private/window_records.h"
#include "formatter/windows/windows.h"

namespace {

// In drive_size_window: the gap after "Drive", and two cells after "is a".
constexpr uint8_t SIZE_DIGIT_COLUMN = 9;
constexpr uint8_t SIZE_FIGURE_COLUMN = 16;

// The drive's number and size in tenths of a megabyte into drive_size_window.
void show_drive_size()
{
    put_drive_digit(SIZE_DIGIT_COLUMN, display.base_attr);
    format_decimal(drive_size_tenths(formatter.current_drive), number_text);
    insert_point(number_text, 1);
    put_characters((uint8_t)(window_system.origin_row + DRIVE_DIGIT_ROW),
                   (uint8_t)(window_system.origin_column + SIZE_FIGURE_COLUMN), number_text);
}

// A drive with no track to work on gets a message in place of its sequence.
bool refused_without_tracks()
{
    if (drive_has_tracks()) {
        return false;
    }
    (void)open_window(no_sectors_window);
    (void)wait_enter_or_esc();
    close_window();
    return true;
}

void open_drive_size_window(uint8_t column)
{
    drive_size_window.column = column;
    (void)open_window(drive_size_window);
    show_drive_size();
}

// The verify's findings, browsed until Esc; then help, list and title close.
void browse_and_close_list()
{
    (void)open_window(browse_help_window);
    browse_defect_list();
    close_window();
    close_window();
    close_window();
}

void verify_into_list()
{
    (void)open_window(verifying_window);
    (void)verify_drive();
    close_window();
}

// From the confirmed warning to the browse; every way back to the menu.
void format_after_confirmation()
{
    open_drive_size_window(DRIVE_SIZE_COLUMN_EDITOR);
    (void)open_window(entry_help_window);
    (void)open_window(entry_title_window);
    (void)open_window(defect_list_window);
    const EditorResult edited = run_defect_editor();
    close_window();
    close_window();
    close_window();
    close_window();
    if (edited == EDITOR_ABORT) {
        return;
    }

    (void)open_window(formatting_window);
    const PassResult formatted = format_drive();
    // The verify and the browse write nothing.
    end_drive_writes();
    close_window();
    if (formatted == PASS_STOPPED) {
        return;
    }

    open_defect_list_window();
    (void)open_window(verifying_window);
    reset_defect_counters();
    clear_defect_list();
    (void)verify_drive();
    close_window();
    browse_and_close_list();
}

} // namespace

void run_low_level_format()
{
    close_window();
    if (refused_without_tracks()) {
        return;
    }
    open_drive_size_window(DRIVE_SIZE_COLUMN_WARNING);
    const bool confirmed = confirm_destroy_warning();
    close_window();
    close_window();
    if (confirmed) {
        format_after_confirmation();
    }
    end_drive_writes();
}

void run_verify_disk()
{
    close_window();
    if (refused_without_tracks()) {
        return;
    }
    open_defect_list_window();
    reset_defect_counters();
    clear_defect_list();
    verify_into_list();
    browse_and_close_list();
}

void run_surface_analysis()
{
    // Before the warning: after an Esc there the counters are 0 as well.
    reset_defect_counters();
    close_window();
    if (refused_without_tracks()) {
        return;
    }
    const bool confirmed = confirm_destroy_warning();
    close_window();
    if (confirmed) {
        open_defect_list_window();
        (void)open_window(analyzing_window);
        (void)analyze_drive();
        close_window();
        close_window();
        close_window();
    }
    end_drive_writes();
}
