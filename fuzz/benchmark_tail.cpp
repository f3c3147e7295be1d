// The benchmark's command tail: any 127 bytes of the prefix's tail area.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "benchmark/command_line.h"
#include "benchmark/state.h"
#include "common/keyboard.h"
#include "fuzz/fuzz_check.h"

// The parser shows nothing and ends nothing; the program's end is not linked in.
void quit_program()
{
    std::abort();
}

namespace {

constexpr size_t TAIL_AREA = 127; // PSP 81h to FFh

const uint8_t* tail_bytes;
size_t tail_size;

// Past the fuzzer's bytes the area holds a carriage return; past the area there is nothing to read.
uint8_t tail_char(uint8_t index)
{
    FUZZ_CHECK(index < TAIL_AREA);
    return index < tail_size ? tail_bytes[index] : 0x0D;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > TAIL_AREA)
        return -1;
    tail_bytes = data;
    tail_size = size;
    reset_benchmark_state();
    const CommandLineOutcome outcome = read_options(tail_char);
    FUZZ_CHECK(outcome == OPTIONS_ACCEPTED || outcome == OPTIONS_HELP || outcome == OPTIONS_MALFORMED);
    const BenchmarkState s = benchmark_state;
    // Whatever the outcome, the block fields are one row of the table.
    FUZZ_CHECK(s.block_index < BLOCK_SIZE_ROWS);
    FUZZ_CHECK(s.sectors_per_block == block_size_table[s.block_index].sectors_per_block);
    FUZZ_CHECK(s.reads_per_test == block_size_table[s.block_index].reads_per_test);
    // A unit is always its index counted from the first fixed disk.
    FUZZ_CHECK(s.first_bios_drive == (uint8_t)(FIRST_FIXED_DISK + s.first_drive_index));
    FUZZ_CHECK(s.second_bios_drive == (uint8_t)(FIRST_FIXED_DISK + s.second_drive_index));
    FUZZ_CHECK(s.first_drive_index <= 8 && s.second_drive_index <= 9); // digits 0 to 9

    // The same tail reads the same way again.
    reset_benchmark_state();
    FUZZ_CHECK(read_options(tail_char) == outcome);
    FUZZ_CHECK(benchmark_state.block_index == s.block_index);
    FUZZ_CHECK(benchmark_state.first_drive_index == s.first_drive_index);
    FUZZ_CHECK(benchmark_state.second_drive_index == s.second_drive_index);
    FUZZ_CHECK(benchmark_state.explicit_pair_count == s.explicit_pair_count);
    return 0;
}
