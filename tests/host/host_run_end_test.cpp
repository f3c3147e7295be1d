// However a run ends it leaves its screen dump and a trace whose last line is
// `end N`; the trace lines themselves.
#include <gtest/gtest.h>

#include "tests/harness/harness.h"

namespace {

// The record without its leading time, so that lines can be compared whatever the clock said: "0
// end 0" becomes "end 0".
std::string after_time(const TraceRecord& record)
{
    return record.raw.substr(record.raw.find(' ') + 1);
}

TEST(HostRunEnd, EveryEndWritesTheDumpAndEndsTheTrace)
{
    struct Case {
        const char* why;
        std::vector<std::string> host_args;
        std::vector<std::string> commands;
        std::string keys;
        int status;
    };
    // The status tells the ends apart: the program's own code, 0 for a plain return, 3 when a key
    // is wanted and the script has none left, 130 for Ctrl-Break. Each program first prints
    // "done", so the dump has something to show.
    const Case cases[] = {
        {"the program's exit", {}, {"say", "done", "exit", "7"}, "", 7},
        {"return from the program", {}, {"say", "done"}, "", 0},
        {"used-up script", {}, {"say", "done", "keys", "1"}, "", 3},
        {"Ctrl-Break", {}, {"say", "done", "keys", "1"}, "{CtrlBreak}", 130},
        {"monochrome", {"--mono"}, {"say", "done", "exit", "1"}, "", 1},
    };
    for (const Case& c : cases) {
        RunResult run = run_program("pc_probe", c.host_args, c.commands, c.keys);
        EXPECT_EQ(run.status, c.status) << c.why;
        // The dump must have been read before its rows mean anything; likewise the trace must have
        // a line before back() is used.
        ASSERT_TRUE(run.screen.loaded) << c.why;
        EXPECT_EQ(run.screen.trimmed_row(1), "done") << c.why;
        ASSERT_FALSE(run.trace.empty()) << c.why;
        EXPECT_EQ(after_time(run.trace.back()), "end " + std::to_string(c.status)) << c.why;
    }
}

TEST(HostRunEnd, MaxTimeEndsARunThatNeverWaitsForAKey)
{
    struct Case {
        const char* why;
        const char* program;
        std::vector<std::string> host_args;
        std::vector<std::string> commands;
        // The timer runs at 1193182 clocks a second, so 2.5 s is exactly 2982955 clocks, while
        // 0.01 s is 11931.82 and counts as 11932. The shortest limit rounds up to one clock, not
        // down to none.
        uint64_t end_clock; // the limit in timer clocks, rounded up
    };
    const Case cases[] = {
        {"a seek retried on a permanent 40h",
         "disk_probe",
         {"--disk=sim:small,fault=seek:*/*/*:40", "--max-time=2.5"},
         {"K:80:5:0"},
         2982955},
        {"BIOS waits without end", "disk_probe", {"--disk=sim:small", "--max-time=3"}, {"h"}, 3579546},
        {"timer reads only", "pc_probe", {"--max-time=0.01"}, {"say", "done", "stamps", "100000000"}, 11932},
        {"a key script pause", "pc_probe", {"--max-time=1"}, {"keys", "1"}, 1193182},
        {"the first keyboard check", "pc_probe", {"--max-time=0.000000001"}, {"keys", "1"}, 1},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.host_args = c.host_args;
        options.dos_args = c.commands;
        // The script holds its only key for 5 s, longer than any limit above, so a program that
        // asks for a key reaches the limit first.
        options.keys = "{ms:5000}a";
        // This is the harness's own limit. A run that ignored --max-time would be stopped by it
        // and show up as timed out instead of hanging the test.
        options.timeout_seconds = 20;
        RunResult run = run_program(c.program, options);
        EXPECT_FALSE(run.timed_out) << c.why;
        EXPECT_EQ(run.status, 75) << c.why << "\n" << run.stderr_text;
        EXPECT_TRUE(run.screen.loaded) << c.why;
        ASSERT_FALSE(run.trace.empty()) << c.why;
        EXPECT_EQ(after_time(run.trace.back()), "end 75") << c.why;
        // On the virtual clock the end can be checked to the clock; the real clock below needs a
        // margin.
        EXPECT_EQ(run.trace.back().time, c.end_clock) << c.why << ": ends at the limit, on the virtual clock";
        EXPECT_NE(run.stderr_text.find("--max-time="), std::string::npos) << run.stderr_text;
    }
    // On the real clock too, where a wait is cut short at the limit.
    RunOptions real;
    real.host_args = {"--disk=sim:small", "--max-time=0.3"};
    real.dos_args = {"h"};
    real.virtual_clock = false;
    real.timeout_seconds = 10;
    RunResult run = run_program("disk_probe", real);
    EXPECT_EQ(run.status, 75) << run.stderr_text;
    ASSERT_FALSE(run.trace.empty());
    // 0.3 s is 357954.6 clocks, rounded up to 357955. The run may not end before that, and may end
    // up to a tenth of a second late.
    EXPECT_GE(run.trace.back().time, 357955u);
    EXPECT_LT(run.trace.back().time, 357955u + 1193182u / 10);
}

TEST(HostRunEnd, StoppedRunStillLeavesItsDumpAndTrace)
{
    RunOptions options;
    // The wait is 100 s, given in microseconds, so the run is still inside it when the harness
    // gives up after 1 s.
    options.dos_args = {"say", "waiting", "wait", "100000000"};
    options.virtual_clock = false;
    options.timeout_seconds = 1; // then the harness sends SIGTERM
    RunResult run = run_program("pc_probe", options);
    EXPECT_TRUE(run.timed_out);
    // A run ended by a signal reports 128 plus the signal's number; SIGTERM is 15, which makes the
    // 143 in the trace.
    EXPECT_EQ(run.status, 128 + 15);
    EXPECT_EQ(run.screen.trimmed_row(1), "waiting");
    ASSERT_FALSE(run.trace.empty());
    EXPECT_EQ(after_time(run.trace.back()), "end 143");
}

TEST(HostRunEnd, DumpIsTheVisiblePageOnly)
{
    // A line written below row 24 of the page lands in hidden memory.
    RunResult run = run_program("pc_probe", {}, {"lines", "30"});
    EXPECT_EQ(run.screen.trimmed_row(0), "line 7");
    EXPECT_EQ(run.screen.trimmed_row(23), "line 30");
    EXPECT_EQ(run.screen.trimmed_row(24), "");
    EXPECT_EQ(run.screen.attrs[24][0], 0x07);
}

TEST(HostRunEnd, TraceLinesInTheContractsForm)
{
    // 64 KB is 1000h paragraphs. The program keeps 1000h from 0800h, so the first block starts at
    // 1800h. Its 100h leave 0F00h, which is why the request for 2000h fails with error 8 and
    // reports 0F00h as the largest block.
    RunResult run = run_program("pc_probe", {"--dos-memory=64"},
                                {"shrink", "alloc", "100h", "alloc", "2000h", "free", "wait", "65535", "keys",
                                 "1", "peek", "cursor", "24", "0", "rate", "exit", "2"},
                                "{Esc}");
    ASSERT_EQ(run.status, 2) << run.stderr_text;
    // The lines of interest, in order; DOS output lines are left out.
    std::vector<std::string> expected = {
        "int21 ah=4A es=0800 bx=1000 -> cf=0",
        "int21 ah=48 bx=0100 -> cf=0 ax=1800",
        "int21 ah=48 bx=2000 -> cf=1 ax=0008 bx=0F00",
        "int21 ah=49 es=1800 -> cf=0",
        "int15 ah=86 cx=0000 dx=FFFF",
        "int16 ah=00 -> ax=011B",
        "int10 ah=02 bh=00 dh=18 dl=00",
        "out 43 34",
        "out 40 00",
        "out 40 00",
        "int21 ah=4C al=02",
        "end 2",
    };
    std::vector<std::string> seen;
    uint64_t last_time = 0;
    for (const TraceRecord& record : run.trace) {
        // Equal times are allowed, since several records can fall on one clock; going back is not.
        EXPECT_GE(record.time, last_time) << record.raw;
        last_time = record.time;
        // Function 09h prints a string; leaving it out keeps the expected list free of the
        // program's messages.
        if (record.kind != "int21" || record.arg("ah") != 0x09)
            seen.push_back(after_time(record));
    }
    EXPECT_EQ(seen, expected);
    // The wait took its time: 65 535 us.
    Trace waits = records_of(run.trace, "int15");
    // Exactly one wait must exist before its time is used below.
    ASSERT_EQ(waits.size(), 1u);
    Trace reads = records_of(run.trace, "int16");
    ASSERT_FALSE(reads.empty());
    // 65535 us is 78195.18 clocks, so a full wait takes at least 78196. The key is asked for right
    // after it, which makes that record the earliest sign that the wait is over.
    EXPECT_GE(reads[0].time - waits[0].time, 78196u);
    // An empty check is not written.
    EXPECT_EQ(count_of(run.trace, "int16", 0x01), 0u);
    // The dump must agree with the traced cursor call: dh=18 is hexadecimal for row 24.
    EXPECT_EQ(run.screen.cursor_row, 24);
}

} // namespace
