// The defect list's windows: position, look, texts.
#include "formatter/defects/defect_windows.h"

namespace {

// Each text is a TextBlock; the literal's own terminator is its last NUL.
const char ENTRY_TITLE_HEADER[] = "      Defect List Entry\0";

const char OUT_OF_RANGE_HEADER[] = " Parameter out of range,\0"
                                   " please re-enter. \0"
                                   " Press ENTER to continue\0";

// 18h and 19h are the arrows of code page 437.
const char ENTRY_HELP_HEADER[] =
    "    Use \x18 or \x19 to \0"
    "       scroll\0"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\0"
    " Press F10 to format\0"
    " Press ESC to abort\0";
const char BROWSE_HELP_HEADER[] =
    "    Use \x18 or \x19 to \0"
    "       scroll\0"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\0"
    " Press ESC to Exit\0";

// The drive digit goes into the blank after "Drive", the size after "is a".
const char DRIVE_SIZE_HEADER[] = " Drive   is a       MB\0"
                                 " hard drive.\0";

} // namespace

const char LIST_TITLE_HEADER_DRIVE_1[] = "  Defect List for Drive 1\0";
const char LIST_TITLE_HEADER_DRIVE_2[] = "  Defect List for Drive 2\0";

// clang-format off
//                                  open flags                              col  row  origin colour  sections          w   h  items def cur header                  body             footer
WindowRecord entry_title_window =     {0, SAVES_UNDER | NO_DELAY,                 10,  7, 0, 0, BLUE,    PLAIN_BOX,        31,  3, 0, 0, 0, ENTRY_TITLE_HEADER,     nullptr,         nullptr,          0};
WindowRecord list_title_window =      {0, SAVES_UNDER | NO_DELAY,                 10,  7, 0, 0, BLUE,    PLAIN_BOX,        31,  3, 0, 0, 0, LIST_TITLE_HEADER_DRIVE_1, nullptr,       nullptr,          0};
WindowRecord defect_list_window =     {0, SAVES_UNDER,                            10,  9, 0, 0, BLUE,    PLAIN_BOX,        31, 14, 0, 0, 0, nullptr,                nullptr,         nullptr,          0};
WindowRecord out_of_range_window =    {0, MESSAGE_WINDOW, RELATIVE_POSITION | 15, RELATIVE_POSITION | 10, 0, 0, RED, PLAIN_BOX, 30,  5, 0, 0, 0, OUT_OF_RANGE_HEADER, nullptr,   nullptr,          0};
WindowRecord entry_help_window =      {0, SAVES_UNDER,                            48, 16, 0, 0, BLUE,    PLAIN_BOX,        25,  7, 0, 0, 0, ENTRY_HELP_HEADER,      nullptr,         nullptr,          0};
WindowRecord browse_help_window =     {0, SAVES_UNDER,                            48, 16, 0, 0, BLUE,    PLAIN_BOX,        25,  6, 0, 0, 0, BROWSE_HELP_HEADER,     nullptr,         nullptr,          0};
WindowRecord drive_size_window =      {0, SAVES_UNDER | NO_DELAY, DRIVE_SIZE_COLUMN_WARNING, 7, 0, 0, BLUE, PLAIN_BOX,   29,  4, 0, 0, 0, DRIVE_SIZE_HEADER,      nullptr,         nullptr,          0};
// clang-format on
