// Every window of the format utility: position, look, texts.
#include "formatter/program/window_records.h"

#include "formatter/program/program_exit.h"

namespace {

// Each text is a TextBlock; the literal's own terminator is its last NUL.
const char TITLE_HEADER[] = "      IDE Hard Disk Series Format ver 1.01\0"
                            "    Low Level Format, Verify and Surface Analysis\0";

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

const char NO_RESPONSE_HEADER[] = " The drive has not responded to\0"
                                  " any commands sent to it.\0"
                                  " Please press ENTER to exit\0";

// The drive digit goes into the three blanks after "hard drive".
const char DESTROY_WARNING_HEADER[] = " WARNING: All data on hard drive   will\0"
                                      " be destroyed!! Press Esc to exit or Press\0"
                                      " Return to continue\0";

const char TOO_MANY_ERRORS_HEADER[] = " WARNING: Too many errors found.\0"
                                      " Check or replace your drive.\0";

// Shared by the three pass windows, which have the same size, so the captions stand in the same
// cells of each.
const char PASS_BODY[] = "  Head    Cylinder\0";
const char FORMATTING_HEADER[] = "     Formatting\0";
const char VERIFYING_HEADER[] = "      Verifying\0";
const char ANALYZING_HEADER[] = "      Analyzing\0";

const char ENTRY_TITLE_HEADER[] = "      Defect List Entry\0";

const char OUT_OF_RANGE_HEADER[] = " Parameter out of range,\0"
                                   " please re-enter. \0"
                                   " Press ENTER to continue\0";

const char PRESS_ESC_HEADER[] = "    Press Esc to exit\0";
const char ONE_DRIVE_BODY[] = " There is only one hard drive \0"
                              " installed.\0";
const char NO_DRIVES_BODY[] = " There are no hard drives installed\0"
                              " on this system. Please check to make\0"
                              " sure everything is setup properly.\0";

// 18h and 19h are the arrows of code page 437.
const char ENTRY_HELP_HEADER[] =
    "    Use \x18 or \x19 to \0"
    "       scroll\0"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\0"
    " Press F10 to format\0"
    " Press ESC to abort\0";
// One line fewer than the entry help, having no F10 to start a format; hence browse_help_window is
// 6 high, not 7.
const char BROWSE_HELP_HEADER[] =
    "    Use \x18 or \x19 to \0"
    "       scroll\0"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\0"
    " Press ESC to Exit\0";

// For a drive whose geometry has no track: no head or no sector.
const char NO_SECTORS_HEADER[] = " The BIOS reports no sectors on\0"
                                 " this drive: it cannot be used.\0"
                                 " Press ENTER to continue\0";

// The drive digit goes into the blank after "Drive", the size after "is a".
const char DRIVE_SIZE_HEADER[] = " Drive   is a       MB\0"
                                 " hard drive.\0";

// Background colours, in bits 4 to 6 of a text-mode attribute. The low four bits, the foreground,
// are 0 here.
constexpr uint8_t BLUE = 0x10;
constexpr uint8_t GREEN = 0x20;
constexpr uint8_t RED = 0x40;
constexpr uint8_t MAGENTA = 0x50;

// The flags of the red boxes; SAVES_UNDER is among them so that closing one can bring back the
// windows it covers.
constexpr uint8_t MESSAGE = SAVES_UNDER | NO_DELAY | NO_SHADOW;

} // namespace

const char MAIN_MENU_HEADER_DRIVE_1[] = "Main Menu               Drive 1\0";
const char MAIN_MENU_HEADER_DRIVE_2[] = "Main Menu               Drive 2\0";
const char LIST_TITLE_HEADER_DRIVE_1[] = "  Defect List for Drive 1\0";
const char LIST_TITLE_HEADER_DRIVE_2[] = "  Defect List for Drive 2\0";

// clang-format off
//                                  open flags                              col  row  origin colour  sections          w   h  items def cur header                  body             footer
WindowRecord title_window =           {0, SAVES_UNDER | FULL_SCREEN | NO_SHADOW, 14,  1, 0, 0, GREEN,   PLAIN_BOX,        53,  4, 0, 0, 0, TITLE_HEADER,           nullptr,         nullptr,          0};
// Height is the texts' lines plus separators and two borders: here 1 header line, 1 separator, 2
// items and 2 borders make 6. The item count must match the body's lines, since run_menu wraps and
// accepts digits by it. The default, 2, puts the bar on the second disk until run_menu has stored
// a position in the record.
WindowRecord drive_menu =             {0, SAVES_UNDER,                            25,  7, 0, 0, BLUE,    HEADER_SEPARATOR, 31,  6, 2, 2, 0, DRIVE_MENU_HEADER,      DRIVE_MENU_BODY, nullptr,          0};
// 1 header line, 4 items, 2 footer lines, 2 separators and 2 borders make 11 rows. The header is
// only a start value, as run_main_menu sets it before each opening.
WindowRecord main_menu =              {0, SAVES_UNDER,                            23,  8, 0, 0, MAGENTA, FOOTER_SEPARATOR, 35, 11, 4, 1, 0, MAIN_MENU_HEADER_DRIVE_1, MAIN_MENU_BODY, MAIN_MENU_FOOTER, 0};
WindowRecord no_response_window =     {0, MESSAGE,                                22, 14, 0, 0, RED,     PLAIN_BOX,        36,  5, 0, 0, 0, NO_RESPONSE_HEADER,     nullptr,         nullptr,          0};
WindowRecord destroy_warning =        {0, MESSAGE,                                17, 17, 0, 0, RED,     PLAIN_BOX,        46,  5, 0, 0, 0, DESTROY_WARNING_HEADER, nullptr,         nullptr,          0};
WindowRecord too_many_errors_window = {0, MESSAGE,                                23, 17, 0, 0, RED,     PLAIN_BOX,        36,  4, 0, 0, 0, TOO_MANY_ERRORS_HEADER, nullptr,         nullptr,          0};
// A pass window has one row more than its texts need: border, header, separator, captions, a free
// row and border make 6. Column 28 roughly centres this one, as no list window is open during the
// format.
WindowRecord formatting_window =      {0, SAVES_UNDER,                            28, 11, 0, 0, BLUE,    HEADER_SEPARATOR, 25,  6, 0, 0, 0, FORMATTING_HEADER,      PASS_BODY,       nullptr,          0};
// Column 50 leaves the defect list, columns 10 to 40, in view while the verify runs.
WindowRecord verifying_window =       {0, SAVES_UNDER,                            50,  9, 0, 0, BLUE,    HEADER_SEPARATOR, 25,  6, 0, 0, 0, VERIFYING_HEADER,       PASS_BODY,       nullptr,          0};
WindowRecord analyzing_window =       {0, SAVES_UNDER,                            50,  9, 0, 0, BLUE,    HEADER_SEPARATOR, 25,  6, 0, 0, 0, ANALYZING_HEADER,       PASS_BODY,       nullptr,          0};
// Its rows 7 to 9 meet defect_list_window at row 9, where the list's top border covers this box's
// bottom one, provided the title is opened first.
WindowRecord entry_title_window =     {0, SAVES_UNDER | NO_DELAY,                 10,  7, 0, 0, BLUE,    PLAIN_BOX,        31,  3, 0, 0, 0, ENTRY_TITLE_HEADER,     nullptr,         nullptr,          0};
WindowRecord list_title_window =      {0, SAVES_UNDER | NO_DELAY,                 10,  7, 0, 0, BLUE,    PLAIN_BOX,        31,  3, 0, 0, 0, LIST_TITLE_HEADER_DRIVE_1, nullptr,       nullptr,          0};
// No texts: the 12 rows inside the borders are left for the entries.
WindowRecord defect_list_window =     {0, SAVES_UNDER,                            10,  9, 0, 0, BLUE,    PLAIN_BOX,        31, 14, 0, 0, 0, nullptr,                nullptr,         nullptr,          0};
WindowRecord out_of_range_window =    {0, MESSAGE, RELATIVE_POSITION | 15, RELATIVE_POSITION | 10, 0, 0, RED, PLAIN_BOX, 30,  5, 0, 0, 0, OUT_OF_RANGE_HEADER,    nullptr,         nullptr,          0};
WindowRecord one_drive_window =       {0, SAVES_UNDER,                            22,  9, 0, 0, BLUE,    HEADER_SEPARATOR, 36,  6, 0, 0, 0, PRESS_ESC_HEADER,       ONE_DRIVE_BODY,  nullptr,          0};
WindowRecord no_drives_window =       {0, SAVES_UNDER,                            19,  8, 0, 0, BLUE,    HEADER_SEPARATOR, 42,  7, 0, 0, 0, PRESS_ESC_HEADER,       NO_DRIVES_BODY,  nullptr,          0};
WindowRecord entry_help_window =      {0, SAVES_UNDER,                            48, 16, 0, 0, BLUE,    PLAIN_BOX,        25,  7, 0, 0, 0, ENTRY_HELP_HEADER,      nullptr,         nullptr,          0};
WindowRecord browse_help_window =     {0, SAVES_UNDER,                            48, 16, 0, 0, BLUE,    PLAIN_BOX,        25,  6, 0, 0, 0, BROWSE_HELP_HEADER,     nullptr,         nullptr,          0};
// The column is a start value, overwritten by open_drive_size_window before each opening. At the
// larger one, 45, a width of 29 ends at column 73, still on the screen.
WindowRecord drive_size_window =      {0, SAVES_UNDER | NO_DELAY, DRIVE_SIZE_COLUMN_WARNING, 7, 0, 0, BLUE, PLAIN_BOX,   29,  4, 0, 0, 0, DRIVE_SIZE_HEADER,      nullptr,         nullptr,          0};
// The header stays null until the text for the stopped track is set; a height of 6 has room for 4
// lines of it.
WindowRecord pass_stopped_window =    {0, MESSAGE,                                42, 16, 0, 0, RED,     PLAIN_BOX,        38,  6, 0, 0, 0, nullptr,                nullptr,         nullptr,          0};
WindowRecord no_sectors_window =      {0, MESSAGE,                                22, 10, 0, 0, RED,     PLAIN_BOX,        36,  5, 0, 0, 0, NO_SECTORS_HEADER,      nullptr,         nullptr,          0};
// clang-format on

namespace {

// Ends with nullptr in place of a count. title_window stays open under everything else, which is
// why leaving from the menu closes two windows.
WindowRecord* const START_WINDOWS[] = {&title_window, nullptr};

} // namespace

// The last entry never returns, so start_formatter can ignore the result of init_windows.
const ScreenSetup screen_setup = {0xB2, 0x00, 0xB1, 0x00, 0x00, START_WINDOWS, end_with_memory_error};
