/*
 * Shows the main menu over and over and runs the chosen option through a table indexed by item
 * number, until Esc leaves the program. An action starts with main_menu still open and closes it
 * itself, so the loop can open it afresh. A change of drive also drops the defects gathered so
 * far.
 */
#include "formatter/program/private/main_menu.h"

#include "common/dos.h"
#include "common/fixed_disk.h"
#include "formatter/defects/defects.h"
#include "formatter/program/private/option_sequences.h"
#include "formatter/program/private/program_exit.h"
#include "formatter/program/private/window_records.h"
#include "formatter/program/program.h"
#include "formatter/windows/windows.h"

namespace {

using MenuAction = void (*)();

// By item of main_menu, from 1.
constexpr MenuAction MAIN_MENU_ACTIONS[] = {
    run_low_level_format,
    run_verify_disk,
    run_surface_analysis,
    change_drive_number,
};
static_assert(sizeof(MAIN_MENU_ACTIONS) / sizeof(MAIN_MENU_ACTIONS[0]) == 4, "one action per item");

} // namespace

void run_main_menu()
{
    for (;;) {
        // Picked anew on each round, since option 4 may have changed the drive.
        main_menu.header = pick_drive_text(MAIN_MENU_HEADER_DRIVE_1, MAIN_MENU_HEADER_DRIVE_2);
        const uint8_t choice = open_window(main_menu);
        if (choice == MENU_ESCAPED) {
            // Closes main_menu, then title_window beneath it.
            close_window();
            close_window();
            leave_program(EXIT_LEFT_BY_USER);
        }
        MAIN_MENU_ACTIONS[choice - 1]();
    }
}

void change_drive_number()
{
    close_window();
    if (bda_fixed_disk_count() == 1) {
        (void)open_window(one_drive_window);
        (void)wait_enter_or_esc();
        close_window();
        return;
    }
    const uint8_t choice = open_window(drive_menu);
    if (choice == MENU_ESCAPED) {
        close_window();
        return;
    }
    // Item 1 gives FIRST_FIXED_DISK, item 2 the number after it.
    formatter.current_drive = (uint8_t)(FIRST_FIXED_DISK + choice - 1);
    setup_drive(formatter.current_drive);
    close_window();
    reset_defect_counters();
    clear_defect_list();
}
