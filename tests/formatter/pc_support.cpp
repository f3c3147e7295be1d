/*
 * Starts an emulated PC inside the test process and reads its screen back. start_pc turns a
 * Machine into host options, starts the host, shrinks the program's DOS memory block and then
 * resets the globals that the formatter's code shares. Tests call it before any formatter
 * operation, since those globals would otherwise carry over from the test before. current_screen
 * then copies video memory and the BIOS cursor into the Screen type that the harness compares.
 */
#include "tests/formatter/pc_support.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/dos.h"
#include "common/keyboard.h"
#include "common/screen.h"
#include "formatter/defects/defect_list.h"
#include "formatter/defects/defects.h"
#include "formatter/defects/state.h"
#include "formatter/passes/passes.h"
#include "formatter/program/private/program_exit.h"
#include "formatter/program/private/window_records.h"
#include "formatter/windows/windows.h"
#include "host/pc/pc.h"
#include "tests/support/test_machine.h"

// What the program's main.cpp supplies to the shared code.
void quit_program()
{
    leave_program(EXIT_LEFT_BY_USER);
}

namespace formatter_test {

namespace {

// start_pc resets just the records named here. A window record left out would keep its open mark
// and chosen item from one test to the next.
WindowRecord* const ALL_WINDOWS[] = {
    &title_window,        &drive_menu,         &main_menu,
    &no_response_window,  &destroy_warning,    &too_many_errors_window,
    &formatting_window,   &verifying_window,   &analyzing_window,
    &entry_title_window,  &list_title_window,  &defect_list_window,
    &out_of_range_window, &one_drive_window,   &no_drives_window,
    &entry_help_window,   &browse_help_window, &drive_size_window,
};

} // namespace

void start_pc(const Machine& machine)
{
    host::HostOptions options = test_machine::test_options();
    options.disks = machine.disks;
    options.no_disk = machine.no_disk;
    options.mono = machine.mono;
    options.keys = machine.keys;
    options.dos_memory_kb = machine.dos_memory_kb;
    options.trace_path = machine.trace_path;
    options.program_name = "formatter";
    test_machine::start(options);
    // As the program does first: give DOS back what the image does not need.
    if (!dos_resize_program(program_paragraphs())) {
        // This failure is not fatal, so the resets below still run and the test goes on with known
        // records.
        ADD_FAILURE() << "DOS kept the program's memory";
    }

    formatter = FormatterState{};
    window_system = WindowSystem{};
    // These are colour values even when machine.mono is set. A caller that draws without further
    // setup must replace them after start_pc, as draw_list does.
    display = DisplayState{COLOUR_SEGMENT, 0x1F, 0x00};
    defect_list = DefectList{};
    for (WindowRecord* record : ALL_WINDOWS) {
        // Only these two fields are put back. A test that changes another field, such as flags,
        // has to work on a copy of the record.
        record->open = 0;
        record->current_item = 0;
    }
}

Screen current_screen()
{
    Screen screen;
    const uint8_t* page = host::visible_page();
    for (int row = 0; row < SCREEN_ROWS_SHOWN; ++row) {
        for (int column = 0; column < SCREEN_COLUMNS_SHOWN; ++column) {
            // A text cell is two bytes, character then attribute, and a row is 160 bytes: row 1,
            // column 2 lies at offsets 164 and 165.
            screen.chars[row][column] = page[row * 160 + column * 2];
            screen.attrs[row][column] = page[row * 160 + column * 2 + 1];
        }
    }
    uint8_t row = 0;
    uint8_t column = 0;
    host::bios_cursor(row, column);
    screen.cursor_row = row;
    screen.cursor_column = column;
    screen.loaded = true;
    return screen;
}

std::string read_text_file(const std::string& path)
{
    // A file that cannot be opened gives an empty string and no error, so callers notice it only
    // by the missing content.
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace formatter_test
