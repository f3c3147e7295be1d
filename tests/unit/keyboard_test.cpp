/*
 * Checks how the shared keyboard calls treat a waiting key: which of them consume it, which leave
 * it, and which end the program on Escape. Each test starts a machine whose key script stands in
 * for typing. Calls that end the program run in a child process, where the exit status is the
 * result.
 */
#include "common/keyboard.h"

#include "tests/unit/unit_support.h"

#include <gtest/gtest.h>

namespace {

// Scan code in the high byte, ASCII in the low byte: 1Eh and 'a' (61h).
constexpr uint16_t KEY_A = 0x1E61;
constexpr uint16_t KEY_B = 0x3062;

void start_with_keys(const char* keys)
{
    unit::start({false, false, keys});
}

class Keyboard : public testing::Test {
  protected:
    // The threadsafe style runs the test binary afresh for each death test instead of continuing
    // from a bare fork.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(Keyboard, PollWithNoKeyReturnsAtOnce)
{
    start_with_keys("");
    poll_escape();
    SUCCEED();
}

TEST_F(Keyboard, PollThrowsAnOtherKeyAway)
{
    start_with_keys("ab");
    poll_escape();
    const KeyStatus status = key_status();
    ASSERT_TRUE(status.waiting);
    EXPECT_EQ(status.key, KEY_B);
}

TEST_F(Keyboard, EscapeEndsTheProgram)
{
    EXPECT_EXIT(
        {
            start_with_keys("{Esc}");
            poll_escape();
        },
        testing::ExitedWithCode(unit::QUIT_STATUS), "");
    EXPECT_EXIT(
        {
            start_with_keys("{Esc}");
            wait_key();
        },
        testing::ExitedWithCode(unit::QUIT_STATUS), "");
}

TEST_F(Keyboard, WaitLeavesTheKeyInTheBuffer)
{
    start_with_keys("a");
    wait_key();
    const KeyStatus status = key_status();
    ASSERT_TRUE(status.waiting);
    EXPECT_EQ(status.key, KEY_A);
    EXPECT_EQ(read_key(), KEY_A);
}

TEST_F(Keyboard, WaitWaitsForAKey)
{
    // With the script used up, a program that waits ends the run with status 3.
    EXPECT_EXIT(
        {
            start_with_keys("");
            wait_key();
        },
        testing::ExitedWithCode(host::EXIT_KEYS_USED_UP), "");
}

TEST_F(Keyboard, EscapeTakenReportsInsteadOfEnding)
{
    start_with_keys("a{Esc}");
    // The first call must also consume the 'a', or the second would not reach Escape.
    EXPECT_FALSE(escape_taken());
    EXPECT_TRUE(escape_taken());
}

} // namespace
