// The command tail: block size, the two drives, help.
#pragma once

#include <stdint.h>

enum CommandLineOutcome : uint8_t {
    OPTIONS_ACCEPTED,
    OPTIONS_HELP,
    OPTIONS_MALFORMED,
};

// The tail's characters from PSP offset 81h, by position.
using TailSource = uint8_t (*)(uint8_t index);

// Reads the tail up to its carriage return and sets the option fields of the
// state; allocates nothing and shows nothing.
CommandLineOutcome read_options(TailSource tail);
// Sets the fields that follow from a block-size row.
void select_block_row(uint8_t block_index);

// Reads the tail; shows the help or usage-error screen (and ends) when asked
// or when an option is malformed; allocates the transfer buffer.
void parse_command_line();

// Banner and block on a cleared screen, then the end of the program.
[[noreturn]] void show_usage_screen(const char* block);
