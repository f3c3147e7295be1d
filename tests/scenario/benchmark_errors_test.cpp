// Failed reads and seeks: the silent count, the read-error dialog, the fatal status AAh.
#include <gtest/gtest.h>

#include "tests/scenario/benchmark_support.h"

using namespace benchmark_scenario;

namespace {

// Rows 8 to 12 of `screen` against the same rows of a fixture.
void expect_rows_8_to_12_as_in(const Screen& screen, const std::string& fixture)
{
    ScreenFixture expected;
    // An empty string means the fixture was read. A failed ASSERT here leaves only this helper,
    // and the calling test goes on.
    ASSERT_EQ(read_screen_fixture(std::string(FIXTURE_DIR) + "/" + fixture, expected), "");
    for (int row = 8; row <= 12; ++row) {
        EXPECT_EQ(screen.text_row(row), expected.screen.text_row(row)) << "row " << row;
        // ASSERT stops at the first wrong attribute; otherwise one shifted box could report up to
        // 400 cells.
        for (int column = 0; column < 80; ++column)
            ASSERT_EQ(screen.attrs[row][column], expected.screen.attrs[row][column])
                << "row " << row << ", column " << column;
    }
}

// Failed reads of each test.
std::vector<int> failed_reads_by_test(const Trace& trace)
{
    // Gets one entry per test begun, so its length also tells how far the program came: seven
    // entries mean the run stopped in the second drive's first test.
    std::vector<int> failures;
    for (const Trace& test : calls_by_test(trace)) {
        int count = 0;
        // Only function 02h is counted; the verify that precedes each read is left out.
        for (const TraceRecord& read : calls_of_function(test, 0x02))
            count += failed(read);
        failures.push_back(count);
    }
    return failures;
}

// The test during which the program first saw the key script's key `ascii` (1 to 12), or 0.
int test_seeing_key(const Trace& trace, char ascii)
{
    int test = 0;
    for (const TraceRecord& record : trace) {
        // Each test begins with one beep, timed by this wait call, so counting the waits numbers
        // the tests.
        if (record.kind == "int15" && record.arg("ah") == 0x86)
            ++test;
        // The low byte of ax is the character and the high byte the scan code, which is ignored. A
        // key seen before the first beep also gives 0.
        if (record.kind == "int16" && (record.result("ax") & 0xFF) == (uint32_t)ascii)
            return test;
    }
    return 0;
}

// Without a number after the status the fault never runs out; a trailing :6 limits it to six
// reads.
const char* ALL_READS_FAIL = "--disk=sim:ide40,fault=read:*/*/*:10";

TEST(BenchmarkReadErrors, FiveFailuresPassSilentlyTheSixthBringsTheDialog)
{
    // The script has no key for the dialog, so the run ends with the program still waiting at it.
    RunResult result = run_vloquark({ALL_READS_FAIL}, {}, "x");
    ASSERT_EQ(result.status, WAITING);
    expect_screen(result, "benchmark/read_error_dialog.screen");
    Trace reads = records_of(result.trace, "int13", 0x02);
    ASSERT_EQ(reads.size(), 6u);
    for (const TraceRecord& read : reads)
        EXPECT_TRUE(failed(read)) << read.raw;
    // Five blocks counted; the read that brought the dialog is not.
    EXPECT_EQ(word_at(result.screen, 7, 31), "320");
}

TEST(BenchmarkReadErrors, AKeyRestoresTheRowsAndAbandonsTheTest)
{
    // The fault ends after six reads, just enough to bring the dialog, so tests 2 to 6 run without
    // errors. The y answers the dialog.
    RunResult result = run_vloquark({"--disk=sim:ide40,fault=read:*/*/*:10:6"}, {}, "x{idle}y");
    ASSERT_EQ(result.status, FINISHED);
    // The dialog lies over rows 8 to 12; after the key they must look as on a run that never
    // showed it.
    expect_rows_8_to_12_as_in(result.screen, "benchmark/main_one_drive.screen");
    EXPECT_EQ(word_at(result.screen, result_row(1), 24), ".0");
    EXPECT_EQ(result.screen.attrs[result_row(1)][3], 0x1F) << "the test's mark is cleared";
    std::vector<Trace> tests = calls_by_test(result.trace);
    ASSERT_EQ(tests.size(), 6u);
    EXPECT_EQ(calls_of_function(tests[0], 0x02).size(), 6u) << "the test ends at the dialog";
    for (int test = 2; test <= 6; ++test)
        EXPECT_GT(figure_at(result.screen, result_row(test), 24), 0) << "test " << test;
    // The index takes the abandoned test as 0: three rate terms instead of four.
    long shown[6];
    for (int test = 1; test <= 6; ++test)
        shown[test - 1] = figure_at(result.screen, result_row(test), 24);
    // Follows the program's whole-number arithmetic, so the order of operations counts: the
    // sequential rate is divided by 161 before it is doubled. A figure of 3 gives 18 and then 36,
    // where doubling first would give 37.
    unsigned long sum = (unsigned long)shown[1] * 1000 / 161 * 2 + (unsigned long)shown[2] * 1000 / 161 +
                        14949UL * 10000 / shown[3] + 8507UL * 10000 / shown[4] + 2531UL * 10000 / shown[5];
    // The divisor stays 7 although the abandoned test adds nothing, so the lost term lowers the
    // index.
    EXPECT_EQ(figure_at(result.screen, 23, 24), (long)(sum / 7));
}

TEST(BenchmarkReadErrors, EscInTheDialogEndsWithTheDialogShown)
{
    RunResult result = run_vloquark({ALL_READS_FAIL}, {}, "x{idle}{Esc}");
    ASSERT_EQ(result.status, STOPPED);
    ScreenFixture dialog;
    ASSERT_EQ(read_screen_fixture(std::string(FIXTURE_DIR) + "/benchmark/read_error_dialog.screen", dialog),
              "");
    // On leaving, the program moves the cursor to row 24, so the fixture's cursor is kept out of
    // the comparison and the position is checked separately below.
    dialog.has_cursor = false;
    EXPECT_EQ(screen_diff(dialog, result.screen), "");
    EXPECT_EQ(result.screen.cursor_row, 24);
    EXPECT_EQ(result.screen.cursor_column, 0);
    EXPECT_TRUE(speaker_left_off(result.trace));
    // The same six reads that brought the dialog: Esc lets no further read through.
    EXPECT_EQ(count_of(result.trace, "int13", 0x02), 6u);
}

TEST(BenchmarkReadErrors, CountCarriesAcrossTestsAndDrives)
{
    // Three failures in test 1, then one in test 2 and two in test 3 (both at cylinder 0):
    // the sixth, in test 3, brings the dialog.
    RunResult within =
        run_vloquark({"--disk=sim:ide40,fault=read:*/*/*:10:3,fault=read:0/0/1:10:3"}, {}, "x{idle}y");
    ASSERT_EQ(within.status, FINISHED);
    // Test 2 reads cylinder 0 once, at its start, and so uses one of the second fault's three
    // failures. Test 3 stays on cylinder 0 and uses the other two with its first two reads.
    EXPECT_EQ(failed_reads_by_test(within.trace), (std::vector<int>{3, 1, 2, 0, 0, 0}));
    EXPECT_EQ(test_seeing_key(within.trace, 'y'), 3) << "the dialog's key";
    EXPECT_GT(figure_at(within.screen, result_row(1), 24), 0);
    EXPECT_GT(figure_at(within.screen, result_row(2), 24), 0);
    EXPECT_EQ(word_at(within.screen, result_row(3), 24), ".0");
    // Test 3 made two reads: the first added its 64 KB, the second brought the dialog and added
    // nothing.
    EXPECT_EQ(word_at(within.screen, 7, 31), "64")
        << "the failed read before the dialog still counts its block";

    // Three on the first drive and three on the second: the dialog comes in the second drive's first test.
    RunResult across = run_vloquark(
        {"--disk=sim:ide40,fault=read:*/*/*:10:3", "--disk=sim:mfm20,fault=read:*/*/*:10:3"}, {}, "x");
    ASSERT_EQ(across.status, WAITING);
    std::vector<int> failures = failed_reads_by_test(across.trace);
    // The seventh entry is the second drive's first test, where the run stopped. Had the count
    // restarted with the drive, three failures there would have passed silently.
    EXPECT_EQ(failures, (std::vector<int>{3, 0, 0, 0, 0, 0, 3}));
    EXPECT_TRUE(across.screen.contains("During subsequent reads several read errors"));
}

TEST(BenchmarkReadErrors, TestAbandonedAtItsFirstReadLeavesTheOtherDrivesCounter)
{
    // Five failures on the first drive; the second drive's first read is the sixth.
    RunResult result = run_vloquark(
        {"--disk=sim:ide40,fault=read:*/*/*:10:5", "--disk=sim:mfm20,fault=read:*/*/*:10:1"}, {}, "x{idle}y");
    ASSERT_EQ(result.status, FINISHED);
    // All twelve tests are begun; giving up one test does not end the drive's pass.
    EXPECT_EQ(failed_reads_by_test(result.trace), (std::vector<int>{5, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(word_at(result.screen, result_row(1), 63), ".0");
    // A full read test is 25 blocks of 64 KB, 1600 KB. The second drive's test ended before it
    // counted a block, and must not write its zero over this counter.
    EXPECT_EQ(word_at(result.screen, 7, 31), "1600") << "the first drive's counter is kept";
    // Left by the drive's third test, which ran all its 25 reads.
    EXPECT_EQ(word_at(result.screen, 7, 70), "1600");
}

TEST(BenchmarkFatalStatus, NotRespondingBoxFromARead)
{
    RunResult result = run_vloquark({"--disk=sim:ide40,fault=read:*/*/*:AA"});
    ASSERT_EQ(result.status, DISK_FAILED);
    expect_screen(result, "benchmark/not_responding.screen");
    // Status AAh skips the allowance of five silent failures.
    EXPECT_EQ(count_of(result.trace, "int13", 0x02), 1u) << "the first failed read ends the program";
    EXPECT_TRUE(speaker_left_off(result.trace));
}

TEST(BenchmarkFatalStatus, NotRespondingBoxFromASeek)
{
    RunResult result = run_vloquark({"--disk=sim:ide40,fault=seek:*/*/*:AA"});
    ASSERT_EQ(result.status, DISK_FAILED);
    ScreenFixture box;
    ASSERT_EQ(read_screen_fixture(std::string(FIXTURE_DIR) + "/benchmark/not_responding.screen", box), "");
    // Only the rows of the box are compared, because the first three results are already on this
    // screen, unlike in the fixture.
    for (int row = 8; row <= 12; ++row)
        EXPECT_EQ(result.screen.text_row(row).substr(0), box.screen.text_row(row)) << "row " << row;
    for (int test = 1; test <= 3; ++test)
        EXPECT_GT(figure_at(result.screen, result_row(test), 24), 0) << "test " << test;
    EXPECT_EQ(word_at(result.screen, result_row(4), 24), "") << "the seek test never ends";
    // The very first seek ends the program, so tests 5 and 6 never start.
    EXPECT_EQ(count_of(result.trace, "int13", 0x0C), 1u);
    EXPECT_EQ(result.screen.cursor_row, 24);
}

TEST(BenchmarkFatalStatus, NotRespondingBoxFromTheSecondDrivesParameters)
{
    RunResult result = run_vloquark({"--disk=sim:ide40", "--disk=sim:mfm20,fault=params:*/*/*:AA"});
    ASSERT_EQ(result.status, DISK_FAILED);
    expect_screen(result, "benchmark/not_responding_at_start.screen");
    // Geometry is asked for before measuring, so neither a read nor a positioning verify may have
    // been sent.
    EXPECT_EQ(count_of(result.trace, "int13", 0x02), 0u);
    EXPECT_EQ(count_of(result.trace, "int13", 0x04), 0u);
}

TEST(BenchmarkFatalStatus, TimeOutIsNotFatal)
{
    // Three failed reads stay below the six that bring the dialog, while the seek fault has no
    // limit and hits every seek. If seeks were counted too, the dialog would appear in test 4.
    RunResult result = run_vloquark({"--disk=sim:ide40,fault=read:*/*/*:80:3,fault=seek:*/*/*:80"});
    ASSERT_EQ(result.status, FINISHED);
    EXPECT_EQ(failed_reads_by_test(result.trace), (std::vector<int>{3, 0, 0, 0, 0, 0}));
    for (const TraceRecord& seek : records_of(result.trace, "int13", 0x0C))
        EXPECT_EQ(seek.result("ah"), 0x80u) << seek.raw;
    // Failed seeks are not counted as errors and their time stays in the figures.
    for (int test = 1; test <= 6; ++test)
        EXPECT_GT(figure_at(result.screen, result_row(test), 24), 0) << "test " << test;
    EXPECT_FALSE(result.screen.contains("During subsequent reads"));
}

} // namespace
