// The two ways the benchmark ends, and the status it gives DOS.
#pragma once

#include <stdint.h>

enum ExitStatus : uint8_t {
    EXIT_DONE = 0,        // the measurement ran to its end, or the help screen was shown
    EXIT_STOPPED = 1,     // Esc or Ctrl-Break
    EXIT_BAD_OPTION = 2,  // the usage-error screen
    EXIT_NO_MEMORY = 4,   // DOS would not shrink the program or supply the buffer
    EXIT_DISK_FAILED = 5, // no fixed disk, or a drive stopped responding
};

// Speaker off, cursor to row 24, column 0, back to DOS. Also the Ctrl-Break handler.
[[noreturn]] void quit_benchmark();
// Cursor to row 16, column 0, back to DOS; the speaker is not touched.
[[noreturn]] void quit_after_text();
[[noreturn]] void quit_benchmark_with(ExitStatus status);
[[noreturn]] void quit_after_text_with(ExitStatus status);
