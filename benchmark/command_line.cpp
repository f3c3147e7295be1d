/*
 * Turns the command tail into block size and drive choices, then allocates a transfer buffer to
 * match. read_options pulls characters one by one through a TailReader and writes the choices
 * straight into benchmark_state; parse_command_line acts on the outcome. Drive numbers are not
 * checked against the machine here; that waits for validate_drive_pair, once the disks have been
 * counted.
 */
#include "benchmark/command_line.h"

#include "benchmark/exits.h"
#include "benchmark/reports.h"
#include "benchmark/state.h"
#include "benchmark/texts.h"
#include "common/dos.h"
#include "common/screen.h"

namespace {

// The tail area ends at PSP offset FFh; a tail without its carriage return ends there.
constexpr uint8_t TAIL_AREA_SIZE = 127;

// Forward-only cursor over the tail: a character once taken cannot be put back.
struct TailReader {
    TailSource source;
    uint8_t index;

    uint8_t next()
    {
        // Past the area every call yields a carriage return, so the parsing loops end even on an
        // unterminated tail.
        if (index >= TAIL_AREA_SIZE)
            return CARRIAGE_RETURN;
        return source(index++);
    }
};

bool is_digit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

// Drive digits count from 1; 0 is taken as drive 1.
uint8_t drive_index_from_digit(uint8_t digit)
{
    return digit == '0' ? 0 : (uint8_t)(digit - '1');
}

// Falls back to row 0 when no row has this sector count, so a size that is not offered is not an
// error.
void select_block_size(uint8_t sectors)
{
    for (uint8_t row = 0; row < BLOCK_SIZE_ROWS; row++) {
        if (block_size_table[row].sectors_per_block == sectors) {
            select_block_row(row);
            return;
        }
    }
    select_block_row(0);
}

// "/D:2" gives first index 1 and second index 2, that is BIOS drives 81h and 82h.
void choose_drive_pair(uint8_t first_index)
{
    BenchmarkState& s = benchmark_state;
    s.first_drive_index = first_index;
    s.second_drive_index = (uint8_t)(first_index + 1);
    s.first_bios_drive = (uint8_t)(FIRST_FIXED_DISK + first_index);
    s.second_bios_drive = (uint8_t)(FIRST_FIXED_DISK + first_index + 1);
}

// Must follow "/D:", which overwrites the second drive. Naming the first drive again changes
// nothing, and the pair does not count as explicit.
void choose_second_drive(uint8_t index)
{
    BenchmarkState& s = benchmark_state;
    if (index == s.first_drive_index)
        return;
    s.second_drive_index = index;
    s.second_bios_drive = (uint8_t)(FIRST_FIXED_DISK + index);
    s.explicit_pair_count++;
}

} // namespace

void select_block_row(uint8_t block_index)
{
    BenchmarkState& s = benchmark_state;
    s.block_index = block_index;
    s.sectors_per_block = block_size_table[block_index].sectors_per_block;
    s.reads_per_test = block_size_table[block_index].reads_per_test;
}

CommandLineOutcome read_options(TailSource tail)
{
    TailReader reader{tail, 0};
    // Defaults go in first, as a tail without a block size never reaches select_block_size.
    select_block_row(0);
    for (;;) {
        uint8_t c = reader.next();
        if (c == ' ')
            continue;
        if (c == CARRIAGE_RETURN)
            return OPTIONS_ACCEPTED;
        if (c == ',') {
            uint8_t digit = reader.next();
            if (!is_digit(digit))
                return OPTIONS_MALFORMED;
            choose_second_drive(drive_index_from_digit(digit));
            continue;
        }
        if (c != '/')
            return OPTIONS_MALFORMED;

        c = reader.next();
        if (c == '?')
            return OPTIONS_HELP;
        uint8_t value = 0; // wraps at 256 like the byte it is
        while (is_digit(c)) {
            value = (uint8_t)(value * 10 + (c - '0'));
            c = reader.next();
        }
        if (c == CARRIAGE_RETURN) {
            // Kilobytes to 512-byte sectors: "/8" asks for 16. "/128" gives 256, which wraps to 0,
            // matches no row and selects row 0.
            select_block_size((uint8_t)(value * 2));
            return OPTIONS_ACCEPTED;
        }
        if (c != 'D' && c != 'd')
            return OPTIONS_MALFORMED;
        if (reader.next() != ':')
            return OPTIONS_MALFORMED;
        uint8_t digit = reader.next();
        if (!is_digit(digit))
            return OPTIONS_MALFORMED;
        choose_drive_pair(drive_index_from_digit(digit));
    }
}

void parse_command_line()
{
    switch (read_options(command_tail_char)) {
    case OPTIONS_HELP:
        benchmark_state.exit_status = EXIT_DONE;
        report_end(REPORT_END_FINISHED);
        // Does not return, so control cannot fall into the next case.
        show_usage_screen(help_block);
    case OPTIONS_MALFORMED:
        benchmark_state.exit_status = EXIT_BAD_OPTION;
        report_end(REPORT_END_BAD_OPTION);
        show_usage_screen(usage_error_block);
    case OPTIONS_ACCEPTED:
        break;
    }
    // The size depends on the chosen row, so this has to wait until the options are read.
    DosAllocation buffer = dos_allocate(block_row().buffer_paragraphs);
    if (!buffer.ok) {
        dos_print(buffer_message);
        report_end(REPORT_END_NO_MEMORY);
        quit_after_text_with(EXIT_NO_MEMORY);
    }
    benchmark_state.buffer_segment = buffer.segment;
}

void show_usage_screen(const char* block)
{
    // The main program chooses the attribute only after parsing, so this screen has to do it for
    // itself.
    choose_base_attr();
    fill_screen(make_cell(' ', display.base_attr));
    put_chained_text(1, 0, display.base_attr, banner_text.bytes);
    put_block(3, 0, display.base_attr, block);
    quit_after_text();
}
