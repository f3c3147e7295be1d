// Bringing the chosen pair into range, and whether the second drive is measured.
#include <gtest/gtest.h>

#include <string>

#include "benchmark/command_line.h"
#include "benchmark/drives.h"
#include "benchmark/state.h"

namespace {

std::string tail_text;

uint8_t tail_char(uint8_t index)
{
    return index < tail_text.size() ? (uint8_t)tail_text[index] : 0;
}

struct PairCase {
    uint8_t drive_count;
    const char* tail;
    uint8_t first_unit;
    uint8_t second_unit;
    uint8_t explicit_pairs;
    bool second_due;
};

const PairCase pair_cases[] = {
    {1, "", 0x80, 0x81, 0xFF, false},      // the second index is out of range and set to 1 again
    {2, "", 0x80, 0x81, 0, true},          //
    {3, "", 0x80, 0x81, 0, true},          //
    {3, " /d:3", 0x82, 0x83, 0xFF, false}, // the last drive alone
    {2, " /d:1,5", 0x80, 0x81, 0, true},   // corrected second drive still measured
    {3, " /d:1,3", 0x80, 0x82, 1, true},   //
    {3, " /d:2", 0x81, 0x82, 0, true},     //
    {2, " /d:2", 0x81, 0x82, 0xFF, false}, // the second of two drives alone
    {2, " /d:2,1", 0x81, 0x80, 1, true},   // an explicit pair in any order
    {1, " /d:1,2", 0x80, 0x81, 0, false},  // explicit but missing: corrected, one drive
    {2, " /d:5", 0x80, 0x81, 0xFF, true},  // both out of range: the defaults
    {2, " /d:5,2", 0x80, 0x81, 0, true},   // first out of range, second in: the defaults too
    {0, "", 0x80, 0x81, 0xFF, true},       // caught later by the geometry query
};

TEST(DrivePair, ValidationTable)
{
    for (const PairCase& c : pair_cases) {
        SCOPED_TRACE(std::to_string(c.drive_count) + " drives, tail \"" + c.tail + "\"");
        reset_benchmark_state();
        tail_text = std::string(c.tail) + "\r";
        ASSERT_EQ(read_options(tail_char), OPTIONS_ACCEPTED);
        benchmark_state.drive_count = c.drive_count;
        validate_drive_pair();
        const BenchmarkState& s = benchmark_state;
        EXPECT_EQ(s.first_bios_drive, c.first_unit);
        EXPECT_EQ(s.second_bios_drive, c.second_unit);
        EXPECT_EQ(s.first_drive_index, c.first_unit - 0x80);
        EXPECT_EQ(s.second_drive_index, c.second_unit - 0x80);
        EXPECT_EQ(s.explicit_pair_count, c.explicit_pairs);
        EXPECT_EQ(second_drive_due(), c.second_due);
    }
}

TEST(DrivePair, RefusedSecondDriveIsNotDue)
{
    reset_benchmark_state();
    benchmark_state.drive_count = 2;
    EXPECT_TRUE(second_drive_due());
    benchmark_state.second_drive_refused = 1;
    EXPECT_FALSE(second_drive_due());
}

TEST(DriveGeometryDecoding, SplitCylinderBits)
{
    DriveParameters p{};
    p.cylinder_low = 0x32;
    p.sector_byte = 0xC5;
    p.highest_head = 4;
    DriveGeometry g = decode_geometry(p);
    EXPECT_EQ(g.max_cylinder, 818);
    EXPECT_EQ(g.sectors_per_track, 5);
    EXPECT_EQ(g.heads, 5);

    p.cylinder_low = 0x66;
    p.sector_byte = 0x51; // cylinder bit 8, 17 sectors
    p.highest_head = 0xFF;
    g = decode_geometry(p);
    EXPECT_EQ(g.max_cylinder, 0x166);
    EXPECT_EQ(g.sectors_per_track, 17);
    EXPECT_EQ(g.heads, 0); // 255 + 1 wraps in the byte
}

} // namespace
