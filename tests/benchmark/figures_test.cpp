// Rates, seek times, the maximum-seek rule and the performance index.
#include <gtest/gtest.h>

#include "benchmark/command_line.h"
#include "benchmark/figures.h"
#include "benchmark/state.h"

namespace {

TEST(Figures, ElapsedClocksToWholeMilliseconds)
{
    reset_benchmark_state();
    benchmark_state.times.elapsed_total = 2386364; // 2000.3 ms
    EXPECT_EQ(elapsed_to_ms(), 2000u);
    EXPECT_EQ(benchmark_state.times.elapsed_total, 0u);
}

TEST(Figures, TransferAndSeekArithmetic)
{
    EXPECT_EQ(transfer_figure(1600, 2000), 8000u);  // 800.0 KB/sec
    EXPECT_EQ(transfer_figure(400, 3001), 1332u);   // truncated
    EXPECT_EQ(transfer_figure(0, 2000), 0u);        // an abandoned test
    EXPECT_EQ(transfer_figure(1600, 0), 16000000u); // under a millisecond counts as one
    EXPECT_EQ(seek_figure(3000, 128), 2343u);       // 23.43 ms
    EXPECT_EQ(seek_figure(1, 128), 0u);
    EXPECT_EQ(seek_figure(5000000, 128), 3906250u); // wider than the 16-bit store
}

TEST(Figures, MaximumSeekNeverBelowAverage)
{
    reset_benchmark_state();
    BenchmarkState& s = benchmark_state;
    s.test_number = 4;
    EXPECT_EQ(store_result(2800), 2800);
    s.test_number = 5;
    EXPECT_EQ(store_result(2500), 2800);
    s.test_number = 6;
    EXPECT_EQ(store_result(100), 100); // only the maximum seek is raised
    EXPECT_EQ(s.results[1], 2800);
    EXPECT_EQ(s.results_next, 3);
}

TEST(Figures, IndexAgainstTheReferenceMachine)
{
    const uint16_t same[6] = {1610, 1610, 1610, 14949, 8507, 2531};
    EXPECT_EQ(index_of_figures(same, 161), 10000u);
    const uint16_t twice[6] = {3220, 3220, 3220, 7474, 4253, 1265};
    EXPECT_EQ(index_of_figures(twice, 161), 20001u);
    // The sequential rate counts twice: (0 + 2 × 20000 + 0 + 3 × 10000) / 7.
    const uint16_t sequential_only[6] = {0, 3220, 0, 14949, 8507, 2531};
    EXPECT_EQ(index_of_figures(sequential_only, 161), 10000u);
    // A time of 0 counts as 0.01 ms instead of dividing by zero.
    const uint16_t zero_time[6] = {1610, 1610, 1610, 0, 8507, 2531};
    EXPECT_EQ(index_of_figures(zero_time, 161), (60000u + 149490000u) / 7);
}

TEST(Figures, SecondDriveIndexUsesItsOwnSixFigures)
{
    reset_benchmark_state();
    BenchmarkState& s = benchmark_state;
    const uint16_t figures[12] = {1, 1, 1, 1, 1, 1, 1610, 1610, 1610, 14949, 8507, 2531};
    for (uint8_t i = 0; i < 12; i++)
        s.results[i] = figures[i];
    EXPECT_EQ(performance_index(SECOND_DRIVE), 10000u);
    select_block_row(6); // 1 KB blocks: reference rate 54
    s.results[6] = s.results[7] = s.results[8] = 540;
    EXPECT_EQ(performance_index(SECOND_DRIVE), 10000u);
}

} // namespace
