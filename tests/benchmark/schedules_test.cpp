// The random source's mixing and the four schedules.
#include <gtest/gtest.h>

#include <set>

#include "benchmark/progress.h"
#include "benchmark/schedules.h"
#include "benchmark/state.h"
#include "tests/support/test_machine.h"

namespace {

// Unpacks an entry and checks on the way that it addresses sector 1; a wrong sector is reported
// but the cylinder is still returned.
uint16_t cylinder_of(PackedCylinder w)
{
    EXPECT_EQ(packed_sector_number(w), 1);
    return packed_cylinder_number(w);
}

TEST(RandomWord, MixingExamples)
{
    EXPECT_EQ(mix_timer_bytes(0x12, 0x34, 0x56, 0x78), 0x0C9E);
    // 0x0C9E is 3230, and 3230 - 5 * 614 = 160.
    EXPECT_EQ(0x0C9E % 614, 160);
    EXPECT_EQ(mix_timer_bytes(0, 0, 0, 0), 0x0000);
    EXPECT_EQ(mix_timer_bytes(0xFF, 0xFF, 0xFF, 0xFF), 0xC05F);
}

TEST(Schedules, Packing)
{
    // The low eight cylinder bits go in the high byte, bits 8 and 9 in bits 6 and 7 of the low
    // byte, and the sector below them: 818 is 0x332, giving 0x32 and 0xC0 + 1.
    EXPECT_EQ(pack_schedule_cylinder(818), 0x32C1);
    EXPECT_EQ(pack_schedule_cylinder(1023), 0xFFC1);
    EXPECT_EQ(pack_schedule_cylinder(0), 0x0001);
}

TEST(Schedules, SequentialTurnsAtBothEnds)
{
    reset_benchmark_state();
    const BenchmarkState& s = benchmark_state;

    // The argument is the last cylinder, not the count. Each end appears once per turn, so the
    // pattern repeats after six entries.
    build_schedules(3);
    const uint16_t expected[] = {0, 1, 2, 3, 2, 1, 0, 1, 2, 3};
    for (uint16_t i = 0; i < 10; i++)
        EXPECT_EQ(cylinder_of(s.sequential_schedule[i]), expected[i]) << "entry " << i;

    build_schedules(614);
    for (uint16_t i = 0; i < 129; i++)
        EXPECT_EQ(cylinder_of(s.sequential_schedule[i]), i);

    // 400 reads on a drive with 306 cylinders: up to 305, then down to 211.
    build_schedules(305);
    for (uint16_t i = 0; i <= 305; i++)
        EXPECT_EQ(cylinder_of(s.sequential_schedule[i]), i);
    // Entry 306 is already 304, as 305 is not repeated; entry 399 is 305 - 94 = 211.
    for (uint16_t i = 306; i < 400; i++)
        EXPECT_EQ(cylinder_of(s.sequential_schedule[i]), 305 - (i - 305));
    EXPECT_EQ(cylinder_of(s.sequential_schedule[399]), 211);
}

TEST(Schedules, FixedAndEndToEnd)
{
    reset_benchmark_state();
    const BenchmarkState& s = benchmark_state;
    build_schedules(976);
    // Compares the packed word itself: cylinder 0, sector 1.
    for (uint16_t i = 0; i < SINGLE_CYLINDER_ENTRIES; i++)
        ASSERT_EQ(s.single_cylinder_schedule[i], 0x0001);
    for (uint16_t i = 0; i < END_TO_END_ENTRIES; i++)
        ASSERT_EQ(cylinder_of(s.end_to_end_schedule[i]), i % 2 ? 976 : 0) << "entry " << i;
}

TEST(Schedules, RandomCylindersStayBelowTheLast)
{
    // A running machine, so that timer channel 0 moves between the reads.
    test_machine::start();
    reset_benchmark_state();
    const BenchmarkState& s = benchmark_state;
    // With 1 as the last cylinder the strict bound below leaves only cylinder 0.
    for (uint16_t max_cylinder : {1, 2, 614, 1023}) {
        build_schedules(max_cylinder);
        std::set<uint16_t> seen;
        for (uint16_t i = 0; i < RANDOM_ENTRIES; i++) {
            ASSERT_LT(cylinder_of(s.random_schedule[i]), max_cylinder);
            seen.insert(cylinder_of(s.random_schedule[i]));
        }
        // Guards against a stuck source: a last cylinder of 2 needs both 0 and 1 to appear, 614
        // needs over 100 different cylinders.
        EXPECT_GT(seen.size(), max_cylinder > 100 ? 100u : max_cylinder / 2u) << "of " << max_cylinder;
    }
}

TEST(CylinderMap, MarkerColumns)
{
    struct Case {
        uint16_t cylinder, max_cylinder;
        uint8_t column;
    };
    // The columns equal cylinder * 78 / max_cylinder, truncated: 256 * 78 / 1023 is 19.5, so 19.
    const Case cases[] = {{0, 614, 0},     {307, 614, 39},  {614, 614, 78},   {1, 614, 0}, {256, 1023, 19},
                          {512, 1023, 39}, {768, 1023, 58}, {1023, 1023, 78}, {1, 1, 78}};
    for (const Case& c : cases)
        EXPECT_EQ(marker_column_for(c.cylinder, c.max_cylinder), c.column)
            << c.cylinder << " of " << c.max_cylinder;
}

} // namespace
