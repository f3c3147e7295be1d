#include "formatter/program/program.h"

#include "common/dos.h"
#include "common/fixed_disk.h"
#include "common/platform.h"
#include "common/report.h"
#include "common/screen.h"
#include "formatter/defects/defects.h"
#include "formatter/program/private/program_exit.h"
#include "formatter/program/private/window_records.h"
#include "formatter/windows/windows.h"

void start_formatter()
{
    report_version(PROGRAM_VERSION);
    // The screen image and the saved areas come from what the program gives back here.
    if (!dos_resize_program(program_paragraphs())) {
        dos_print("DOS Can not release Memory\r\n$");
        report_end(REPORT_END_NO_MEMORY);
        dos_exit(EXIT_MEMORY_ERROR);
    }
    // Without a handler of its own DOS would end the program with the parameter-table
    // vectors still pointing into it.
    dos_set_vector(CTRL_BREAK_VECTOR, leave_on_ctrl_break);
    clear_defect_list();
    reset_defect_counters();
    defect_list.format_entry_count = 0;
    report_defect_list();

    // A refused screen image has ended the program already (screen_setup.refused).
    (void)init_windows(screen_setup);
    choose_base_attr();

    const uint8_t fixed_disks = bda_fixed_disk_count();
    if (fixed_disks == 0) {
        (void)open_window(no_drives_window);
        (void)wait_enter_or_esc();
        close_window();
        close_window();
        leave_program(EXIT_NO_FIXED_DISK);
    }
    formatter.current_drive = fixed_disks == 2 ? SECOND_FIXED_DISK : FIRST_FIXED_DISK;
    setup_drive(formatter.current_drive);
    load_preset_defects();
}
