// What the measurement sends to the drives, what it times, and the figures it derives.
#include <gtest/gtest.h>

#include "tests/scenario/benchmark_support.h"

using namespace benchmark_scenario;

namespace {

// Checks which disk calls each test sends, what lies inside the timed window, and that the figures
// on screen follow from the timed clocks. A write of 00h to port 43h latches timer channel 0, and
// such a write right before and right after a disk call marks its window. Most checks share one
// run of the built-in machine, whose trace is split into twelve tests, six per drive. The figures
// are worked out again from the trace with the program's own whole-number steps. The tests that
// stop the program early make their own runs with a key script.
bool is_latch(const TraceRecord& record)
{
    return record.kind == "out" && record.arg("port") == 0x43 && record.arg("value") == 0x00;
}

// The timer clocks between the two latched stamps around each timed call of each test:
// exactly what the program adds up.
std::vector<uint64_t> timed_clocks_by_test(const Trace& trace)
{
    std::vector<uint64_t> totals;
    for (size_t i = 0; i < trace.size(); ++i) {
        const TraceRecord& record = trace[i];
        // The beep's wait opens a new total. It has to come before the first window, since
        // totals.back() needs an element to add to.
        if (record.kind == "int15" && record.arg("ah") == 0x86)
            totals.push_back(0);
        // Only a disk call with a latch directly on both sides counts, so verifies outside the
        // stamps add nothing.
        if (is_latch(record) && i + 2 < trace.size() && trace[i + 1].kind == "int13" &&
            is_latch(trace[i + 2])) {
            totals.back() += trace[i + 2].time - record.time;
            // Together with the loop's own step this passes the closing latch, which therefore
            // cannot open another window.
            i += 2;
        }
    }
    return totals;
}

const RunResult& built_in_run()
{
    // The program runs at the first call and the result is kept, so the tests that use it share
    // one run and can only read it.
    static const RunResult run = run_vloquark({});
    return run;
}

TEST(BenchmarkMeasurement, EveryAccessOnHeadZeroSectorOneWithItsVerifyFirst)
{
    const RunResult& result = built_in_run();
    ASSERT_EQ(result.status, FINISHED);
    std::vector<Trace> tests = calls_by_test(result.trace);
    ASSERT_EQ(tests.size(), 12u);
    for (size_t t = 0; t < tests.size(); ++t) {
        // Index 7, for example, is test 2 of drive 2.
        SCOPED_TRACE("test " + std::to_string(t % 6 + 1) + " of drive " + std::to_string(t / 6 + 1));
        const Trace& calls = tests[t];
        const uint32_t unit = t < 6 ? 0x80 : 0x81;
        for (const TraceRecord& call : calls) {
            EXPECT_EQ(call.arg("dh"), 0u) << call.raw;
            EXPECT_EQ(sector_of(call), 1) << call.raw;
            EXPECT_EQ(call.arg("dl"), unit) << call.raw;
        }
        // The 50 calls are 25 pairs. The count is asserted first, so calls[i + 1] stays in range.
        if (t % 6 < 3) {
            // Verify one sector, then read one block at the same place: nothing else.
            ASSERT_EQ(calls.size(), 50u);
            for (size_t i = 0; i < calls.size(); i += 2) {
                EXPECT_EQ(calls[i].arg("ah"), 0x04u) << calls[i].raw;
                EXPECT_EQ(calls[i].arg("al"), 1u) << calls[i].raw;
                EXPECT_EQ(calls[i + 1].arg("ah"), 0x02u) << calls[i + 1].raw;
                EXPECT_EQ(calls[i + 1].arg("al"), 128u) << calls[i + 1].raw;
                EXPECT_EQ(cylinder_of(calls[i]), cylinder_of(calls[i + 1]));
            }
        } else {
            // Seek tests have no verify; the seeks themselves are the whole test.
            ASSERT_EQ(calls.size(), 129u);
            for (const TraceRecord& call : calls)
                EXPECT_EQ(call.arg("ah"), 0x0Cu) << call.raw;
        }
    }
}

TEST(BenchmarkMeasurement, SchedulesOfEachTest)
{
    const RunResult& result = built_in_run();
    std::vector<Trace> tests = calls_by_test(result.trace);
    ASSERT_EQ(tests.size(), 12u);
    // The highest cylinder number of each built-in drive, the far end of the end-to-end test.
    const uint16_t last_cylinder[2] = {976, 614};
    for (int drive = 0; drive < 2; ++drive) {
        SCOPED_TRACE("drive " + std::to_string(drive + 1));
        const uint16_t m = last_cylinder[drive];
        // The read tests are filtered to function 02h so that index i is the i-th read; the seek
        // tests hold nothing but seeks and need no filter.
        Trace random_reads = calls_of_function(tests[drive * 6 + 0], 0x02);
        Trace sequential_reads = calls_of_function(tests[drive * 6 + 1], 0x02);
        Trace buffered_reads = calls_of_function(tests[drive * 6 + 2], 0x02);
        const Trace& random_seeks = tests[drive * 6 + 3];
        const Trace& end_to_end = tests[drive * 6 + 4];
        const Trace& track_to_track = tests[drive * 6 + 5];
        for (size_t i = 0; i < 25; ++i) {
            EXPECT_EQ(cylinder_of(sequential_reads[i]), i);
            EXPECT_EQ(cylinder_of(buffered_reads[i]), 0);
            // Tests 1 and 4 walk the same random schedule.
            EXPECT_EQ(cylinder_of(random_seeks[i]), cylinder_of(random_reads[i]));
        }
        for (size_t i = 0; i < 129; ++i) {
            // The random schedule stays below the last cylinder and never reaches it.
            EXPECT_LT(cylinder_of(random_seeks[i]), m);
            // Even calls go to cylinder 0 and odd ones to the last, so the 129 calls begin and end
            // at 0.
            EXPECT_EQ(cylinder_of(end_to_end[i]), i % 2 ? m : 0);
            EXPECT_EQ(cylinder_of(track_to_track[i]), i);
        }
    }
}

TEST(BenchmarkMeasurement, NothingButTheDiskCallInsideTheTimedWindow)
{
    const Trace& trace = built_in_run().trace;
    size_t windows = 0;
    for (size_t i = 0; i < trace.size(); ++i) {
        const TraceRecord& record = trace[i];
        // Verifies (04h) and geometry calls are passed over; only reads and seeks are timed.
        if (record.kind != "int13" || (record.arg("ah") != 0x02 && record.arg("ah") != 0x0C))
            continue;
        ASSERT_TRUE(i > 0 && is_latch(trace[i - 1])) << "no stamp right before " << record.raw;
        ASSERT_TRUE(i + 1 < trace.size() && is_latch(trace[i + 1])) << "no stamp right after " << record.raw;
        // The stamps' own port reads are the only other cost: two timer clocks.
        EXPECT_LE(trace[i + 1].time - trace[i - 1].time, record.result("dt") + 4) << record.raw;
        ++windows;
    }
    // So the positioning verify, which comes just before its read, lies outside the window.
    EXPECT_EQ(windows, 2u * (3 * 25 + 3 * 129));
}

TEST(BenchmarkMeasurement, ChannelZeroSetAndSpeakerOffAtTheEnd)
{
    const Trace& trace = built_in_run().trace;
    size_t first_read = 0;
    while (first_read < trace.size() &&
           !(trace[first_read].kind == "int13" && trace[first_read].arg("ah") == 0x02))
        ++first_read;
    bool rate_generator = false;
    // Looks for three records in a row, all before the first read. 34h selects channel 0, low byte
    // then high byte, mode 2; the two zero bytes form a count of 0, which the timer takes as
    // 65536.
    for (size_t i = 0; i + 2 < first_read; ++i)
        rate_generator |= trace[i].kind == "out" && trace[i].arg("port") == 0x43 &&
                          trace[i].arg("value") == 0x34 && trace[i + 1].arg("port") == 0x40 &&
                          trace[i + 1].arg("value") == 0 && trace[i + 2].arg("port") == 0x40 &&
                          trace[i + 2].arg("value") == 0;
    EXPECT_TRUE(rate_generator) << "channel 0 in mode 2 with a count of 65536 before the first read";
    Trace break_vector = records_of(trace, "int21", 0x25);
    // Vector 23h, the Ctrl-Break handler, is set once and not set back by the program; DOS
    // restores it when a program ends.
    ASSERT_EQ(break_vector.size(), 1u);
    EXPECT_EQ(break_vector[0].arg("al"), 0x23u);
    EXPECT_EQ(count_of(trace, "int15", 0x86), 12u) << "one beep per test";
    EXPECT_TRUE(speaker_left_off(trace));
    EXPECT_EQ(built_in_run().screen.cursor_row, 24);
    EXPECT_EQ(built_in_run().screen.cursor_column, 0);
}

TEST(BenchmarkMeasurement, FiguresFromTheTimedClocks)
{
    const RunResult& result = built_in_run();
    std::vector<uint64_t> clocks = timed_clocks_by_test(result.trace);
    ASSERT_EQ(clocks.size(), 12u);
    for (int drive = 0; drive < 2; ++drive) {
        long figures[6];
        for (int test = 1; test <= 6; ++test) {
            SCOPED_TRACE("test " + std::to_string(test) + " of drive " + std::to_string(drive + 1));
            // The timer runs at about 1.193 MHz, so 1193 clocks make a millisecond; the remainder
            // is dropped.
            uint64_t ms = clocks[drive * 6 + test - 1] / 1193;
            // Rates are in tenths of KB/sec: 1600 KB in 2000 ms give 8000, or 800.0. Seek times
            // are in hundredths of a millisecond over 128 moves: 3200 ms give 2500, or 25.00.
            long expected = test <= 3 ? (long)(1600 * 10000 / ms) : (long)(ms * 100 / 128);
            // The end-to-end time is never shown below the random seek time. This relies on test 4
            // having stored its figure in an earlier turn of the loop.
            if (test == 5 && expected < figures[3])
                expected = figures[3];
            // Keeps the figure as shown, not the expected one, because the index below is derived
            // from what is on screen.
            figures[test - 1] = figure_at(result.screen, result_row(test), figure_column(drive));
            EXPECT_EQ(figures[test - 1], expected);
        }
        // The index over the six figures shown: the sequential rate twice, against 161 KB/sec and
        // 149.49, 85.07 and 25.31 ms.
        uint32_t sum =
            (uint32_t)(figures[0] * 1000 / 161 + 2 * (figures[1] * 1000 / 161) + figures[2] * 1000 / 161 +
                       149490000 / figures[3] + 85070000 / figures[4] + 25310000 / figures[5]);
        // Seven terms count, the sequential rate being taken twice. A drive equal to the reference
        // gives 10000 for each, as 1610 * 1000 / 161 does, and so 10000 in all.
        EXPECT_EQ(figure_at(result.screen, 23, figure_column(drive)), (long)(sum / 7));
    }
}

TEST(BenchmarkMeasurement, EscDuringTheThirdTestOfTheFirstDrive)
{
    // The key x is taken at the first read; 108 disk calls later the third test is under way.
    RunResult result = run_vloquark({}, {}, "x{disk:108}{Esc}");
    ASSERT_EQ(result.status, STOPPED);
    const Trace& trace = result.trace;
    // The trace's size stands for "not found", which the assertion after the loop rules out.
    size_t esc = trace.size();
    for (size_t i = 0; i < trace.size(); ++i)
        if (trace[i].kind == "int16" && trace[i].arg("ah") == 0x00 && trace[i].result("ax") == 0x011B)
            esc = i;
    ASSERT_LT(esc, trace.size());
    // Tests 1 and 2 take 50 calls each, verifies included, so 108 calls lead into the third. The
    // trace is cut before the Esc to count only the tests begun by then.
    EXPECT_EQ(calls_by_test(Trace(trace.begin(), trace.begin() + (long)esc)).size(), 3u) << "taken in test 3";
    for (size_t i = esc; i < trace.size(); ++i)
        EXPECT_NE(trace[i].kind, "int13") << "a disk call after Esc: " << trace[i].raw;
    EXPECT_GT(figure_at(result.screen, result_row(1), 24), 0);
    EXPECT_GT(figure_at(result.screen, result_row(2), 24), 0);
    // Runs on to row 23, so the index must be blank as well as the results of tests 3 to 6.
    for (int row = result_row(3); row <= 23; ++row)
        EXPECT_EQ(word_at(result.screen, row, 24), "") << "row " << row;
    EXPECT_EQ(result.screen.attrs[result_row(3)][3], 0x71) << "the running test stays marked";
    EXPECT_TRUE(speaker_left_off(trace));
    EXPECT_EQ(result.screen.cursor_row, 24);
    EXPECT_EQ(result.screen.cursor_column, 0);
}

TEST(BenchmarkMeasurement, CtrlBreakEndsLikeEsc)
{
    RunResult result = run_vloquark({}, {}, "x{disk:20}{CtrlBreak}");
    ASSERT_EQ(result.status, STOPPED);
    EXPECT_TRUE(speaker_left_off(result.trace));
    EXPECT_EQ(result.screen.cursor_row, 24);
    EXPECT_EQ(result.screen.cursor_column, 0);
    // Twenty disk calls are about ten reads with their verifies, so the break must fall within
    // test 1's 25 reads.
    EXPECT_LT(count_of(result.trace, "int13", 0x02), 25u);
}

TEST(BenchmarkMeasurement, KilobyteCounterSteps)
{
    // With 1 KB blocks the counter steps by one: stopped after some reads of test 2 it shows their count.
    RunResult result = run_vloquark({"--disk=sim:ide40"}, {"/1"}, "x{disk:900}{Esc}");
    ASSERT_EQ(result.status, STOPPED);
    std::vector<Trace> tests = calls_by_test(result.trace);
    // With /1, test 1 takes 400 reads and 400 verifies; 900 calls therefore end inside test 2.
    ASSERT_EQ(tests.size(), 2u);
    // The 400 KB of test 1 are not included, because the counter starts again with each read test.
    EXPECT_EQ(word_at(result.screen, 7, 31), std::to_string(calls_of_function(tests[1], 0x02).size()));
}

} // namespace
