/*
 * Holds the single state record, the block-size table and the reset that loads the table's first
 * row as the default.
 */
#include "benchmark/state.h"

#include "benchmark/exits.h"

// A paragraph is 16 bytes, so 128 sectors of 512 bytes need 0x1000 paragraphs.
const BlockSizeRow block_size_table[BLOCK_SIZE_ROWS] = {
    {128, 0x1000, 25, 5, 161},  //
    {64, 0x0800, 50, 10, 159},  //
    {32, 0x0400, 100, 20, 157}, //
    {16, 0x0200, 150, 40, 155}, //
    {8, 0x0100, 200, 80, 114},  //
    {4, 0x0080, 300, 160, 109}, //
    {2, 0x0040, 400, 320, 54},
};

BenchmarkState benchmark_state;

void reset_benchmark_state()
{
    BenchmarkState& s = benchmark_state;
    uint8_t* bytes = (uint8_t*)&s;
    for (uint16_t i = 0; i < sizeof s; i++)
        bytes[i] = 0;
    // The defaults must follow the clearing loop, which would otherwise zero them.
    s.sectors_per_block = block_size_table[0].sectors_per_block;
    s.reads_per_test = block_size_table[0].reads_per_test;
    s.block_index = 0;
    s.first_drive_index = 0;
    s.second_drive_index = 1;
    s.first_bios_drive = FIRST_FIXED_DISK;
    s.second_bios_drive = FIRST_FIXED_DISK + 1;
    s.exit_status = EXIT_STOPPED;
}
