// The pace of the growing and shrinking animations on the machine clock.
#include <gtest/gtest.h>

#include "tests/scenario/formatter_support.h"

using namespace formatter_scenario;

namespace {

constexpr uint64_t STEP_CLOCKS = 25 * 256; // 6400 clocks, about 5.4 ms

struct Animation {
    std::vector<uint64_t> steps; // the time each step's pause began
};

// The steps between two trace positions.
Animation steps_between(const Trace& trace, size_t first, size_t last)
{
    return Animation{step_times(slice(trace, first, last))};
}

void expect_paced(const Animation& animation, size_t steps, double seconds)
{
    ASSERT_EQ(animation.steps.size(), steps);
    for (size_t i = 1; i < animation.steps.size(); ++i) {
        const uint64_t pause = animation.steps[i] - animation.steps[i - 1];
        EXPECT_GE(pause, STEP_CLOCKS) << "step " << i;
        EXPECT_LT(pause, STEP_CLOCKS + 64) << "step " << i;
    }
    const double total = (double)(steps * STEP_CLOCKS) / 1193182.0;
    EXPECT_NEAR(total, seconds, 0.01);
    const double measured =
        (double)(animation.steps.back() - animation.steps.front() + STEP_CLOCKS) / 1193182.0;
    EXPECT_NEAR(measured, seconds, 0.01);
}

TEST(FormatterAnimation, TitleRevealThenMainMenuGrowing)
{
    const RunResult run = run_formatter(ONE_DRIVE, "");
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;
    const std::vector<size_t> requests = positions_of(run.trace, "int21", 0x48);
    ASSERT_EQ(requests.size(), 3u);
    // Nothing is paced before the title's saved screen is taken.
    EXPECT_TRUE(step_times(slice(run.trace, 0, requests[1])).empty());
    expect_paced(steps_between(run.trace, requests[1], requests[2]), 42, 0.225);
    // The run ends where the menu waits for its first key.
    expect_paced(steps_between(run.trace, requests[2], run.trace.size()), 21, 0.113);
}

TEST(FormatterAnimation, ClosingShrinksMainMenuThenTheWholeScreen)
{
    const RunResult run = run_formatter(ONE_DRIVE, "{Esc}");
    ASSERT_EQ(run.status, LEFT_BY_USER) << run.stderr_text;
    const std::vector<size_t> frees = positions_of(run.trace, "int21", 0x49);
    const std::vector<size_t> exits = positions_of(run.trace, "int21", 0x4C);
    ASSERT_EQ(frees.size(), 2u);
    ASSERT_EQ(exits.size(), 1u);
    expect_paced(steps_between(run.trace, frees[0], frees[1]), 21, 0.113);
    expect_paced(steps_between(run.trace, frees[1], exits[0]), 42, 0.225);
}

TEST(FormatterAnimation, MessageWindowsOfTheMenuLoopArePaced)
{
    // one_drive_window has no no_delay flag: its growing takes 21 steps too (38 × 7 area).
    const RunResult run = run_formatter(ONE_DRIVE, "4");
    ASSERT_EQ(run.status, WAITING) << run.stderr_text;
    const std::vector<size_t> requests = positions_of(run.trace, "int21", 0x48);
    const std::vector<size_t> frees = positions_of(run.trace, "int21", 0x49);
    ASSERT_EQ(requests.size(), 4u);
    ASSERT_EQ(frees.size(), 1u);
    expect_paced(steps_between(run.trace, frees[0], requests[3]), 21, 0.113); // main_menu shrinking
    const Animation growing = steps_between(run.trace, requests[3], run.trace.size());
    EXPECT_EQ(growing.steps.size(), 21u);
}

} // namespace
