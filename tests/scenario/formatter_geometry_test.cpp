// Which geometry the format utility settles on at start, as the trace shows it.
#include <gtest/gtest.h>

#include "tests/scenario/formatter_support.h"

using namespace formatter_scenario;

namespace {

TEST(FormatterGeometry, StartUpQueries)
{
    struct {
        const char* disk;
        uint32_t figure; // BX of the maker's query, when it answers
        bool installed;
    } const cases[] = {
        {"--disk=sim:ide504,family,ext=1025,16,63", 0x401, true},
        {"--disk=sim:ide504,family,ext=1026,16,63", 0x402, false},
        {"--disk=sim:small,family,ext=0,2,17", 0x000, false},
        {"--disk=sim:ide40,family", 978, true},
        {"--disk=sim:mfm20", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disk);
        const RunResult run = run_formatter({c.disk}, "{Esc}");
        ASSERT_EQ(run.status, LEFT_BY_USER) << run.stderr_text;
        const Trace disk = disk_calls(run.trace);
        ASSERT_FALSE(disk.empty());
        EXPECT_EQ(disk[0].arg("ah"), 0xAAu);
        EXPECT_EQ(disk[0].arg("dl"), 0x80u);
        const bool answered = disk[0].result("cf") == 0;
        if (answered) {
            EXPECT_EQ(disk[0].result("bx"), c.figure);
        }
        const size_t tables = count_of(run.trace, "vec");
        if (c.installed) {
            // Table installed, drive initialised; at the end both undone.
            ASSERT_EQ(disk.size(), 3u);
            EXPECT_EQ(disk[1].arg("ah"), 0x09u);
            EXPECT_EQ(disk[2].arg("ah"), 0x09u);
            EXPECT_EQ(tables, 2u);
        } else {
            // The standard query's geometry; nothing installed or undone.
            ASSERT_EQ(disk.size(), 2u);
            EXPECT_EQ(disk[1].arg("ah"), 0x08u);
            EXPECT_EQ(tables, 0u);
        }
    }
}

} // namespace
