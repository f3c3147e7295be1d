// Which drives are asked for their geometry, measured and shown, for one, two and three drives.
#include <gtest/gtest.h>

#include "tests/scenario/benchmark_support.h"

using namespace benchmark_scenario;

namespace {

std::vector<std::string> drives(int count)
{
    return std::vector<std::string>((size_t)count, "--disk=sim:ide40");
}

std::vector<uint32_t> units_asked_for_geometry(const Trace& trace)
{
    std::vector<uint32_t> units;
    for (const TraceRecord& call : records_of(trace, "int13", 0x08))
        units.push_back(call.arg("dl"));
    return units;
}

struct PairCase {
    int drive_count;
    std::vector<std::string> args;
    std::vector<uint32_t> geometry_queries; // the count, then each drive read
    std::vector<uint32_t> measured;
    const char* left_number;
    const char* right_number; // "" for the one-drive screen
};

const PairCase pair_cases[] = {
    {1, {}, {0x80, 0x80}, {0x80}, "1", ""},
    {2, {}, {0x80, 0x80, 0x81}, {0x80, 0x81}, "1", "2"},
    {3, {"/d:3"}, {0x80, 0x82}, {0x82}, "3", ""},
    {2, {"/d:1,5"}, {0x80, 0x80, 0x81}, {0x80, 0x81}, "1", "2"},
    {3, {"/d:1,3"}, {0x80, 0x80, 0x82}, {0x80, 0x82}, "1", "3"},
    {3, {"/d:2"}, {0x80, 0x81, 0x82}, {0x81, 0x82}, "2", "3"},
    {2, {"/d:2,1"}, {0x80, 0x81, 0x80}, {0x81, 0x80}, "2", "1"},
    // A first drive that is not there: the default pair rather than "no hard drive".
    {2, {"/d:5,2"}, {0x80, 0x80, 0x81}, {0x80, 0x81}, "1", "2"},
    {2, {"/d:7"}, {0x80, 0x80, 0x81}, {0x80, 0x81}, "1", "2"},
};

TEST(BenchmarkDrives, PairTable)
{
    for (const PairCase& c : pair_cases) {
        RunResult result = run_vloquark(drives(c.drive_count), c.args);
        SCOPED_TRACE(result.command_line);
        ASSERT_EQ(result.status, FINISHED) << result.stderr_text;
        EXPECT_EQ(units_asked_for_geometry(result.trace), c.geometry_queries);
        std::vector<uint32_t> measured;
        for (const Pass& pass : passes_of(result.trace))
            measured.push_back(pass.unit);
        EXPECT_EQ(measured, c.measured);
        EXPECT_EQ(word_at(result.screen, 5, 24), c.left_number);
        EXPECT_EQ(word_at(result.screen, 15, 24), c.left_number);
        EXPECT_EQ(word_at(result.screen, 5, 63), c.right_number);
        EXPECT_EQ(word_at(result.screen, 15, 63), c.right_number);
        bool one_drive = *c.right_number == 0;
        EXPECT_EQ(result.screen.contains("Please wait while the test is"), one_drive);
    }
}

TEST(BenchmarkDrives, MakerIdentifyCallGivesTheCount)
{
    // The built-in machine answers the identify call: its entry point gives the count, no standard call is
    // needed.
    RunResult result = run_vloquark({});
    ASSERT_EQ(result.status, FINISHED);
    Trace identify = records_of(result.trace, "int13", 0xDC);
    ASSERT_EQ(identify.size(), 1u);
    EXPECT_EQ(identify[0].arg("dl"), 0xFFu);
    ASSERT_EQ(count_of(result.trace, "far"), 1u);
    EXPECT_EQ(units_asked_for_geometry(result.trace), (std::vector<uint32_t>{0x80, 0x81}));

    // Without the maker's BIOS the identify call fails and the standard call counts.
    RunResult plain = run_vloquark(drives(2));
    EXPECT_EQ(count_of(plain.trace, "far"), 0u);
    EXPECT_EQ(units_asked_for_geometry(plain.trace), (std::vector<uint32_t>{0x80, 0x80, 0x81}));
}

TEST(BenchmarkDrives, SecondDriveWithoutUsableGeometryIsNotMeasured)
{
    // The parameter call fails with a status that is not fatal, or reports a single cylinder.
    for (const char* second : {"--disk=sim:mfm20,fault=params:*/*/*:01", "--disk=sim:1x4x17"}) {
        RunResult result = run_vloquark({"--disk=sim:ide40", second});
        SCOPED_TRACE(result.command_line);
        ASSERT_EQ(result.status, FINISHED);
        std::vector<Pass> passes = passes_of(result.trace);
        ASSERT_EQ(passes.size(), 1u);
        EXPECT_EQ(passes[0].unit, 0x80u);
        EXPECT_TRUE(result.screen.contains("Please wait while the test is"));
    }
}

TEST(BenchmarkDrives, FirstDriveOfOneCylinderIsShownButNotMeasured)
{
    RunResult result = run_vloquark({"--disk=sim:1x4x17", "--disk=sim:mfm20"});
    ASSERT_EQ(result.status, FINISHED);
    std::vector<Pass> passes = passes_of(result.trace);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].unit, 0x81u);
    EXPECT_EQ(word_at(result.screen, 8, 13), "1");
    for (int row = 17; row <= 23; ++row)
        EXPECT_EQ(word_at(result.screen, row, 24), "") << "no figure for the first drive on row " << row;
    EXPECT_NE(figure_at(result.screen, 23, 63), -1) << "the second drive's index";
}

} // namespace
