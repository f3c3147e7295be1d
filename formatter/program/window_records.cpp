// The program's own windows: position, look, texts.
#include "formatter/program/private/window_records.h"

#include "formatter/program/private/program_exit.h"

namespace {

// Each text is a TextBlock; the literal's own terminator is its last NUL.
const char TITLE_HEADER[] = "      IDE Hard Disk Series Format ver 1.01\0"
                            "    Low Level Format, Verify and Surface Analysis\0";

// The title's first line ends with the version as the program names itself.
constexpr unsigned VERSION_AT = sizeof "      IDE Hard Disk Series Format " - 1;

const char DRIVE_MENU_HEADER[] = " Choose a hard disk:\0";
// Line order is drive order: change_drive_number turns item 1 into 80h and item 2 into 81h.
const char DRIVE_MENU_BODY[] = " First fixed disk\0"
                               " Second fixed disk\0";

// The lines must keep the order of MAIN_MENU_ACTIONS. The printed numbers count too: run_menu
// takes a typed 3 as item 3 at once, without Enter.
const char MAIN_MENU_BODY[] = "1. Low Level Format\0"
                              "2. Verify Disk\0"
                              "3. Surface Analysis\0"
                              "4. Change Drive Number\0";
const char MAIN_MENU_FOOTER[] = "Press Esc to Exit or\0"
                                "ENTER to Continue\0";

const char PRESS_ESC_HEADER[] = "    Press Esc to exit\0";
const char ONE_DRIVE_BODY[] = " There is only one hard drive \0"
                              " installed.\0";
const char NO_DRIVES_BODY[] = " There are no hard drives installed\0"
                              " on this system. Please check to make\0"
                              " sure everything is setup properly.\0";

// For a drive whose geometry has no track: no head or no sector.
const char NO_SECTORS_HEADER[] = " The BIOS reports no sectors on\0"
                                 " this drive: it cannot be used.\0"
                                 " Press ENTER to continue\0";

} // namespace

const char* const PROGRAM_VERSION = TITLE_HEADER + VERSION_AT;

const char MAIN_MENU_HEADER_DRIVE_1[] = "Main Menu               Drive 1\0";
const char MAIN_MENU_HEADER_DRIVE_2[] = "Main Menu               Drive 2\0";

// clang-format off
//                                  open flags                              col  row  origin colour  sections          w   h  items def cur header                  body             footer
WindowRecord title_window =           {0, SAVES_UNDER | FULL_SCREEN | NO_SHADOW, 14,  1, 0, 0, GREEN,   PLAIN_BOX,        53,  4, 0, 0, 0, TITLE_HEADER,           nullptr,         nullptr,          0};
WindowRecord drive_menu =             {0, SAVES_UNDER,                            25,  7, 0, 0, BLUE,    HEADER_SEPARATOR, 31,  6, 2, 2, 0, DRIVE_MENU_HEADER,      DRIVE_MENU_BODY, nullptr,          0};
WindowRecord main_menu =              {0, SAVES_UNDER,                            23,  8, 0, 0, MAGENTA, FOOTER_SEPARATOR, 35, 11, 4, 1, 0, MAIN_MENU_HEADER_DRIVE_1, MAIN_MENU_BODY, MAIN_MENU_FOOTER, 0};
WindowRecord one_drive_window =       {0, SAVES_UNDER,                            22,  9, 0, 0, BLUE,    HEADER_SEPARATOR, 36,  6, 0, 0, 0, PRESS_ESC_HEADER,       ONE_DRIVE_BODY,  nullptr,          0};
WindowRecord no_drives_window =       {0, SAVES_UNDER,                            19,  8, 0, 0, BLUE,    HEADER_SEPARATOR, 42,  7, 0, 0, 0, PRESS_ESC_HEADER,       NO_DRIVES_BODY,  nullptr,          0};
WindowRecord no_sectors_window =      {0, MESSAGE_WINDOW,                         22, 10, 0, 0, RED,     PLAIN_BOX,        36,  5, 0, 0, 0, NO_SECTORS_HEADER,      nullptr,         nullptr,          0};
// clang-format on

namespace {

// Ends with nullptr in place of a count. title_window stays open under everything else, which is
// why leaving from the menu closes two windows.
WindowRecord* const START_WINDOWS[] = {&title_window, nullptr};

} // namespace

// The last entry never returns, so start_formatter can ignore the result of init_windows.
const ScreenSetup screen_setup = {0xB2, 0x00, 0xB1, 0x00, 0x00, START_WINDOWS, end_with_memory_error};
