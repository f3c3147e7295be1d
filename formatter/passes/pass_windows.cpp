// The passes' windows: position, look, texts.
#include "formatter/passes/pass_windows.h"

namespace {

// Each text is a TextBlock; the literal's own terminator is its last NUL.
const char NO_RESPONSE_HEADER[] = " The drive has not responded to\0"
                                  " any commands sent to it.\0"
                                  " Please press ENTER to exit\0";

// The drive digit goes into the three blanks after "hard drive".
const char DESTROY_WARNING_HEADER[] = " WARNING: All data on hard drive   will\0"
                                      " be destroyed!! Press Esc to exit or Press\0"
                                      " Return to continue\0";

const char TOO_MANY_ERRORS_HEADER[] = " WARNING: Too many errors found.\0"
                                      " Check or replace your drive.\0";

const char PASS_BODY[] = "  Head    Cylinder\0";
const char FORMATTING_HEADER[] = "     Formatting\0";
const char VERIFYING_HEADER[] = "      Verifying\0";
const char ANALYZING_HEADER[] = "      Analyzing\0";

} // namespace

// clang-format off
//                                  open flags                              col  row  origin colour  sections          w   h  items def cur header                  body             footer
WindowRecord no_response_window =     {0, MESSAGE_WINDOW,                         22, 14, 0, 0, RED,     PLAIN_BOX,        36,  5, 0, 0, 0, NO_RESPONSE_HEADER,     nullptr,         nullptr,          0};
WindowRecord destroy_warning =        {0, MESSAGE_WINDOW,                         17, 17, 0, 0, RED,     PLAIN_BOX,        46,  5, 0, 0, 0, DESTROY_WARNING_HEADER, nullptr,         nullptr,          0};
WindowRecord too_many_errors_window = {0, MESSAGE_WINDOW,                         23, 17, 0, 0, RED,     PLAIN_BOX,        36,  4, 0, 0, 0, TOO_MANY_ERRORS_HEADER, nullptr,         nullptr,          0};
WindowRecord formatting_window =      {0, SAVES_UNDER,                            28, 11, 0, 0, BLUE,    HEADER_SEPARATOR, 25,  6, 0, 0, 0, FORMATTING_HEADER,      PASS_BODY,       nullptr,          0};
WindowRecord verifying_window =       {0, SAVES_UNDER,                            50,  9, 0, 0, BLUE,    HEADER_SEPARATOR, 25,  6, 0, 0, 0, VERIFYING_HEADER,       PASS_BODY,       nullptr,          0};
WindowRecord analyzing_window =       {0, SAVES_UNDER,                            50,  9, 0, 0, BLUE,    HEADER_SEPARATOR, 25,  6, 0, 0, 0, ANALYZING_HEADER,       PASS_BODY,       nullptr,          0};
WindowRecord pass_stopped_window =    {0, MESSAGE_WINDOW,                         42, 16, 0, 0, RED,     PLAIN_BOX,        38,  6, 0, 0, 0, nullptr,                nullptr,         nullptr,          0};
// clang-format on
