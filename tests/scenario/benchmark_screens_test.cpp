// The benchmark's screens, compared whole with their fixtures.
#include <gtest/gtest.h>

#include "tests/scenario/benchmark_support.h"

using namespace benchmark_scenario;

namespace {

const std::vector<std::string> MONO = {"--mono"};

TEST(BenchmarkScreens, HelpScreen)
{
    RunResult colour = run_vloquark({}, {"/?"});
    EXPECT_EQ(colour.status, FINISHED);
    expect_screen(colour, "benchmark/help.screen");
    // Nothing after the help: no drive is asked anything.
    EXPECT_EQ(count_of(colour.trace, "int13"), 0u);

    RunResult mono = run_vloquark(MONO, {"/?", "/zz"});
    EXPECT_EQ(mono.status, FINISHED);
    expect_screen(mono, "benchmark/help_mono.screen");
}

TEST(BenchmarkScreens, UsageErrorScreen)
{
    RunResult result = run_vloquark({}, {"/32", "/d:2"});
    EXPECT_EQ(result.status, BAD_OPTION);
    expect_screen(result, "benchmark/usage_error.screen");
    EXPECT_EQ(count_of(result.trace, "int13"), 0u);
    EXPECT_EQ(count_of(result.trace, "int21", 0x48), 0u) << "no buffer for a run that does not measure";
}

TEST(BenchmarkScreens, MemoryMessageWhenDosRefusesToShrink)
{
    RunResult result = run_vloquark({"--refuse-resize"});
    EXPECT_EQ(result.status, NO_MEMORY);
    expect_screen(result, "benchmark/memory_message.screen");
    // Nothing else has been done: no display check, no options, no drives.
    EXPECT_EQ(count_of(result.trace, "int11"), 0u);
    EXPECT_EQ(count_of(result.trace, "int13"), 0u);
    EXPECT_EQ(count_of(result.trace, "int21", 0x48), 0u);
}

TEST(BenchmarkScreens, NoDriveBox)
{
    RunResult result = run_vloquark({"--no-disk"});
    EXPECT_EQ(result.status, DISK_FAILED);
    expect_screen(result, "benchmark/no_drive.screen");
    EXPECT_TRUE(speaker_left_off(result.trace));
}

TEST(BenchmarkScreens, IntroductionScreenWaitsForAKey)
{
    RunResult colour = run_vloquark({}, {}, "");
    EXPECT_EQ(colour.status, WAITING);
    expect_screen(colour, "benchmark/intro.screen");
    RunResult mono = run_vloquark(MONO, {}, "");
    EXPECT_EQ(mono.status, WAITING);
    expect_screen(mono, "benchmark/intro_mono.screen");
}

TEST(BenchmarkScreens, EscOnTheIntroductionScreenEndsTheProgram)
{
    RunResult result = run_vloquark({}, {}, "{Esc}");
    EXPECT_EQ(result.status, STOPPED);
    // The introduction screen stays, with the cursor brought back to row 24.
    ScreenFixture intro;
    ASSERT_EQ(read_screen_fixture(std::string(FIXTURE_DIR) + "/benchmark/intro.screen", intro), "");
    intro.has_cursor = false;
    EXPECT_EQ(screen_diff(intro, result.screen), "");
    EXPECT_EQ(result.screen.cursor_row, 24);
    EXPECT_EQ(result.screen.cursor_column, 0);
    EXPECT_TRUE(speaker_left_off(result.trace));
    EXPECT_EQ(count_of(result.trace, "int13", 0x02), 0u);
    EXPECT_EQ(count_of(result.trace, "int13", 0x0C), 0u);
    // The Esc is taken before the end, so that none is left for the DOS prompt.
    const Trace reads = records_of(result.trace, "int16", 0x00);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.back().result("ax"), 0x011Bu);
}

TEST(BenchmarkScreens, TwoDriveMainScreenAfterAFullRun)
{
    RunResult colour = run_vloquark({});
    EXPECT_EQ(colour.status, FINISHED);
    expect_screen(colour, "benchmark/main_two_drives.screen");
    RunResult mono = run_vloquark(MONO);
    EXPECT_EQ(mono.status, FINISHED);
    expect_screen(mono, "benchmark/main_two_drives_mono.screen");
}

TEST(BenchmarkScreens, OneDriveMainScreenAfterAFullRun)
{
    RunResult result = run_vloquark({"--disk=sim:ide40"});
    EXPECT_EQ(result.status, FINISHED);
    expect_screen(result, "benchmark/main_one_drive.screen");
    for (const TraceRecord& call : disk_calls(result.trace))
        EXPECT_NE(call.arg("dl"), 0x81u) << call.raw;
}

TEST(BenchmarkScreens, FamilyLabelOverTheWordHard)
{
    struct Case {
        std::vector<std::string> disks;
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        {{}, "ZEMO", "Hard"}, // the built-in machine: its first drive only
        {{"--disk=sim:mfm20", "--disk=sim:ide40,family"}, "Hard", "ZEMO"},
        {{"--disk=sim:ide40,family", "--disk=sim:ide40,family"}, "ZEMO", "ZEMO"},
        // With three drives the second panel is never labelled.
        {{"--disk=sim:ide40,family", "--disk=sim:ide40,family", "--disk=sim:mfm20"}, "ZEMO", "Hard"},
        // With exactly two the second is asked even when it is not measured (its geometry fails).
        {{"--disk=sim:ide40", "--disk=sim:ide40,family,fault=params:*/*/*:07"}, "Hard", "ZEMO"},
    };
    for (const Case& c : cases) {
        RunResult result = run_vloquark(c.disks, {}, "x{disk:4}{Esc}");
        SCOPED_TRACE(result.command_line);
        EXPECT_EQ(result.status, STOPPED);
        EXPECT_EQ(word_at(result.screen, 15, 13), c.left);
        EXPECT_EQ(word_at(result.screen, 15, 52), c.right);
        EXPECT_EQ(result.screen.attrs[15][13], 0x1F);
    }
}

TEST(BenchmarkScreens, CylinderFigureAndTheBlankAfterIt)
{
    const std::vector<std::string> disks = {"--disk=sim:ide504", "--disk=sim:mfm20"};
    // During the first drive's pass: 1023 fills columns 76 to 79.
    RunResult first = run_vloquark(disks, {}, "x{disk:4}{Esc}");
    EXPECT_EQ(first.status, STOPPED);
    EXPECT_EQ(first.screen.text_row(13).substr(76), "1023");
    // After the second drive's: its 614 and a blank over the last digit.
    RunResult both = run_vloquark(disks);
    EXPECT_EQ(both.status, FINISHED);
    EXPECT_EQ(both.screen.text_row(13).substr(76), "614 ");
    for (int column = 76; column < 80; ++column)
        EXPECT_EQ(both.screen.attrs[13][column], 0x1E);
}

} // namespace
