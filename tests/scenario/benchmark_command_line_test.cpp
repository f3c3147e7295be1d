// The command line's effect, read from what the drives were sent.
#include <gtest/gtest.h>

#include "tests/scenario/benchmark_support.h"

using namespace benchmark_scenario;

namespace {

// Runs the benchmark once per table row against three simulated drives and compares the outcome
// with the row. Each run goes from the arguments through run_vloquark to a trace and a screen. The
// trace gives the drives measured, the sectors and calls of each test and the memory asked of DOS,
// and the screen gives the block size shown. Three drives are attached so that a row can select
// unit 0x82.
const std::vector<std::string> THREE_DRIVES = {"--disk=sim:ide40", "--disk=sim:ide40", "--disk=sim:ide40"};

// The numbers hang together: a block of 128 sectors is 64 KB, which is 0x1000 paragraphs of 16
// bytes. In rows with no units the last three fields are not compared.
struct TailCase {
    std::vector<std::string> args;
    int status;
    std::vector<uint32_t> units; // measured, in order
    uint32_t sectors;
    // Expected for each of the first three tests; the other three make 129 calls whatever the
    // block size.
    int reads;
    uint32_t buffer_paragraphs;
};

// Order matters: /d:2 before /32 applies both, the reverse is refused. /257 acts like /1 (257 is
// 0x101, low byte 1), while /3 and /32d:2 leave the block at 64 KB.
const TailCase tail_cases[] = {
    {{}, FINISHED, {0x80, 0x81}, 128, 25, 0x1000},
    {{"/32"}, FINISHED, {0x80, 0x81}, 64, 50, 0x800},
    {{"/16"}, FINISHED, {0x80, 0x81}, 32, 100, 0x400},
    {{"/8"}, FINISHED, {0x80, 0x81}, 16, 150, 0x200},
    {{"/4"}, FINISHED, {0x80, 0x81}, 8, 200, 0x100},
    {{"/2"}, FINISHED, {0x80, 0x81}, 4, 300, 0x80},
    {{"/1"}, FINISHED, {0x80, 0x81}, 2, 400, 0x40},
    {{"/257"}, FINISHED, {0x80, 0x81}, 2, 400, 0x40},
    {{"/3"}, FINISHED, {0x80, 0x81}, 128, 25, 0x1000},
    {{"/"}, FINISHED, {0x80, 0x81}, 128, 25, 0x1000},
    {{"/d:2", "/32"}, FINISHED, {0x81, 0x82}, 64, 50, 0x800},
    {{"/32d:2"}, FINISHED, {0x81, 0x82}, 128, 25, 0x1000},
    {{"/d:0"}, FINISHED, {0x80, 0x81}, 128, 25, 0x1000},
    {{"/d:1,3"}, FINISHED, {0x80, 0x82}, 128, 25, 0x1000},
    {{",3", "/d:2"}, FINISHED, {0x81, 0x82}, 128, 25, 0x1000},
    {{"/d:2,2"}, FINISHED, {0x81, 0x82}, 128, 25, 0x1000},
    {{"/d:3"}, FINISHED, {0x82}, 128, 25, 0x1000},
    {{"/?", "-x"}, FINISHED, {}, 0, 0, 0},
    {{"/32", "/d:2"}, BAD_OPTION, {}, 0, 0, 0},
    {{"/d:12"}, BAD_OPTION, {}, 0, 0, 0},
    {{"-32"}, BAD_OPTION, {}, 0, 0, 0},
    {{"/d:1\t"}, BAD_OPTION, {}, 0, 0, 0},
    {{"/d:1", "x"}, BAD_OPTION, {}, 0, 0, 0},
};

TEST(BenchmarkCommandLine, TailTableThroughTheTrace)
{
    for (const TailCase& c : tail_cases) {
        RunResult result = run_vloquark(THREE_DRIVES, c.args);
        SCOPED_TRACE(result.command_line);
        ASSERT_EQ(result.status, c.status) << result.stderr_text;
        std::vector<Pass> passes = passes_of(result.trace);
        // Must hold before the loop, which uses the pass number to index c.units.
        ASSERT_EQ(passes.size(), c.units.size());
        for (size_t p = 0; p < passes.size(); ++p) {
            EXPECT_EQ(passes[p].unit, c.units[p]);
            EXPECT_EQ(passes[p].sectors_per_read, c.sectors);
            for (int t = 0; t < 3; ++t)
                EXPECT_EQ(passes[p].calls[t], c.reads) << "test " << t + 1;
            for (int t = 3; t < 6; ++t)
                EXPECT_EQ(passes[p].calls[t], 129) << "test " << t + 1;
        }
        Trace allocations = records_of(result.trace, "int21", 0x48);
        // A row without units must end before the first disk call and before the buffer is
        // requested.
        if (c.units.empty()) {
            EXPECT_EQ(count_of(result.trace, "int13"), 0u);
            EXPECT_TRUE(allocations.empty());
        } else {
            // One buffer serves the whole run, even when two drives are measured.
            ASSERT_EQ(allocations.size(), 1u);
            EXPECT_EQ(allocations[0].arg("bx"), c.buffer_paragraphs);
            EXPECT_EQ(word_at(result.screen, 9, 31), std::to_string(c.sectors / 2)) << "block size shown";
        }
    }
}

TEST(BenchmarkCommandLine, BufferDosCannotSupplyEndsWithAMessage)
{
    // The default 64 KB block needs 0x1000 paragraphs, more than DOS can give under this setting.
    RunResult result = run_vloquark({"--dos-memory=32"});
    EXPECT_EQ(result.status, NO_MEMORY);
    EXPECT_TRUE(result.screen.contains("VELOQUARK cannot get memory for its transfer buffer."));
    EXPECT_EQ(result.screen.cursor_row, 16);
    // The buffer is requested before the drives are touched, so a failure leaves no disk call
    // behind.
    EXPECT_EQ(count_of(result.trace, "int13"), 0u);
    // A smaller block fits.
    RunResult small = run_vloquark({"--dos-memory=32", "--disk=sim:ide40"}, {"/16"});
    EXPECT_EQ(small.status, FINISHED);
}

} // namespace
