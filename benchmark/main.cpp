// VloQuark: measures one or two fixed disks through the BIOS and shows the figures.
#include "benchmark/command_line.h"
#include "benchmark/drives.h"
#include "benchmark/engine.h"
#include "benchmark/exits.h"
#include "benchmark/reports.h"
#include "benchmark/screens.h"
#include "benchmark/state.h"
#include "benchmark/texts.h"
#include "common/dos.h"
#include "common/keyboard.h"
#include "common/screen.h"

void program_main()
{
    reset_benchmark_state();
    report_version(version_text);
    // Everything past the program itself goes back to DOS, for the transfer buffer.
    if (!dos_resize_program(program_paragraphs())) {
        dos_print(memory_message);
        report_end(REPORT_END_NO_MEMORY);
        quit_after_text_with(EXIT_NO_MEMORY);
    }
    select_display();
    parse_command_line();
    dos_set_vector(CTRL_BREAK_VECTOR, quit_benchmark);
    count_fixed_disks();
    validate_drive_pair();
    read_drive_geometry();
    choose_base_attr();
    show_start_screens();
    label_family_drives();
    run_benchmark();
    report_end(REPORT_END_FINISHED);
    quit_benchmark_with(EXIT_DONE);
}

void quit_program()
{
    report_end(REPORT_END_ESCAPE);
    quit_benchmark();
}
