// Whole screens the machine itself leaves: the DOS prompt it starts with and
// DOS output over a painted row.
#include <gtest/gtest.h>

#include "tests/harness/harness.h"

namespace {

TEST(HostScreens, StartsAtTheDosPrompt)
{
    RunResult run = run_program("pc_probe");
    EXPECT_EQ(run.status, 0);
    expect_screen(run, "host/prompt.screen");
}

TEST(HostScreens, DosOutputKeepsTheAttributesItWritesOver)
{
    RunResult run = run_program("pc_probe", {},
                                {"paint", "1Fh", "2", "say", "Ab\\bc\\tTab\\r\\nnext", "paint", "70h", "4",
                                 "lines", "2", "cursor", "26", "0"});
    EXPECT_EQ(run.status, 0);
    expect_screen(run, "host/teletype.screen");
}

} // namespace
