// The keyboard fed from a key script, seen by a program: one key at a time,
// each pause holding the keys after it, and the end of a used-up script.
#include <gtest/gtest.h>

#include "tests/harness/harness.h"

namespace {

std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    std::string word;
    for (char c : line + " ") {
        if (c == ' ') {
            if (!word.empty())
                out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return out;
}

RunResult probe(const std::string& keys, const std::string& commands, std::vector<std::string> host_args = {})
{
    return run_program("pc_probe", host_args, words(commands), keys);
}

TEST(HostKeyboard, KeysReachTheProgramInOrder)
{
    RunResult run = probe("a1{Esc}{F10}{Up}", "keys 5");
    EXPECT_EQ(run.status, 0) << run.stderr_text;
    EXPECT_EQ(run.screen.trimmed_row(1), "1E61 0231 011B 4400 4800");
    EXPECT_EQ(count_of(run.trace, "int16", 0x00), 5u);
}

TEST(HostKeyboard, UsedUpScriptEndsTheRunWhenTheProgramWaits)
{
    struct Case {
        const char* commands;
        const char* shown;
    };
    // Asking for a key with none left, or checking twice with no disk call between.
    const Case cases[] = {{"keys 3", "1E61 3062"}, {"poll 3", "1E61 3062"}};
    for (const Case& c : cases) {
        RunResult run = probe("ab", c.commands);
        EXPECT_EQ(run.status, 3) << c.commands;
        EXPECT_EQ(run.screen.trimmed_row(1), c.shown) << c.commands;
        ASSERT_FALSE(run.trace.empty());
        EXPECT_EQ(run.trace.back().raw.substr(run.trace.back().raw.find(' ') + 1), "end 3");
    }
    RunResult headless = run_program("pc_probe", RunOptions{{}, {"peek", "peek", "exit", "9"}, "", false});
    EXPECT_EQ(headless.status, 3) << "headless without a script is an empty script";
}

TEST(HostKeyboard, ChecksSeparatedByDiskCallsAreNotWaiting)
{
    RunResult run = probe("", "peek disk 1 peek disk 1 peek disk 1 exit 4");
    EXPECT_EQ(run.status, 4);
}

TEST(HostKeyboard, IdleHoldsKeysUntilTheProgramWaits)
{
    // One empty check is not waiting; the second in a row is.
    RunResult polled = probe("a{idle}b", "keys 1 peek disk 1 peek peek");
    EXPECT_EQ(polled.status, 0) << polled.stderr_text;
    EXPECT_EQ(polled.screen.trimmed_row(1), "1E61");
    EXPECT_EQ(polled.screen.trimmed_row(2), "none");
    EXPECT_EQ(polled.screen.trimmed_row(3), "none");
    EXPECT_EQ(polled.screen.trimmed_row(4), "3062");

    RunResult read = probe("a{idle}b", "keys 2");
    EXPECT_EQ(read.screen.trimmed_row(1), "1E61 3062");
}

TEST(HostKeyboard, DiskPauseCountsFixedDiskCallsAfterTheKeyBeforeIt)
{
    RunResult run = probe("a{disk:2}b", "disk 1 keys 1 disk 1 peek disk 1 peek");
    EXPECT_EQ(run.status, 0) << run.stderr_text;
    EXPECT_EQ(run.screen.trimmed_row(2), "none") << "one disk call after the key is not two";
    EXPECT_EQ(run.screen.trimmed_row(3), "3062");

    RunResult stuck = probe("a{disk:2}b", "keys 2");
    EXPECT_EQ(stuck.status, 3) << "no disk call can come while the program waits";
    EXPECT_NE(stuck.stderr_text.find("disk calls"), std::string::npos);
}

TEST(HostKeyboard, MsPauseHoldsKeysForMachineTime)
{
    // Two waits of 60 ms, with disk calls between the checks so that the program is busy.
    RunResult busy = probe("a{ms:100}b", "keys 1 peek disk 1 wait 60000 peek disk 1 wait 60000 peek");
    EXPECT_EQ(busy.status, 0) << busy.stderr_text;
    EXPECT_EQ(busy.screen.trimmed_row(2), "none");
    EXPECT_EQ(busy.screen.trimmed_row(3), "none");
    EXPECT_EQ(busy.screen.trimmed_row(4), "3062");

    // A program that waits for the key lets the time pass.
    RunResult waiting = probe("a{ms:10}b", "keys 2");
    Trace reads = records_of(waiting.trace, "int16", 0x00);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_GE(reads[1].time - reads[0].time, 11932u); // 10 ms, rounded up to whole clocks
    EXPECT_LT(reads[1].time - reads[0].time, 11940u);
}

TEST(HostKeyboard, CtrlBreakRunsTheProgramsHandlerOrEndsTheRun)
{
    RunResult handled = probe("{CtrlBreak}", "break keys 1");
    EXPECT_EQ(handled.status, 0x23);
    EXPECT_EQ(handled.screen.trimmed_row(1), "break");

    RunResult unhandled = probe("{CtrlBreak}", "keys 1 exit 0");
    EXPECT_EQ(unhandled.status, 130) << "DOS's own handler ends the program";
}

} // namespace
