// The run's end in host/base/: end_run hands the end's work to the listener
// the root registered, once, and leaves with the status it was given.
#include <cstdio>
#include <gtest/gtest.h>

#include "host/base/base.h"

namespace {

void say_a()
{
    fputs("hook a\n", stderr);
}

void say_b()
{
    fputs("hook b\n", stderr);
}

void end_again()
{
    host::end_run(9);
}

TEST(BaseRunEnd, TheListenerDoesTheEndsWorkOnce)
{
    // The listener sees the status as the process leaves with it; the hooks
    // run where the listener runs them, the last registered first, each once.
    EXPECT_EXIT(
        {
            host::set_run_end_listener([](int status) {
                fprintf(stderr, "listener %d\n", status);
                host::run_end_hooks();
                fputs("listener done\n", stderr);
            });
            host::at_run_end(say_a);
            host::at_run_end(say_b);
            host::at_run_end(say_a);
            host::end_run(0x107);
        },
        testing::ExitedWithCode(7), "^listener 7\nhook b\nhook a\nlistener done\n$");

    // A hook that ends the run again leaves at once, with its own status.
    EXPECT_EXIT(
        {
            host::set_run_end_listener([](int) {
                host::run_end_hooks();
                fputs("listener done\n", stderr);
            });
            host::at_run_end(say_a);
            host::at_run_end(end_again);
            host::end_run(1);
        },
        testing::ExitedWithCode(9), "^$");

    // With no listener registered the parts' hooks still run.
    EXPECT_EXIT(
        {
            host::set_run_end_listener(nullptr);
            host::at_run_end(say_a);
            host::end_run(3);
        },
        testing::ExitedWithCode(3), "^hook a\n$");
}

TEST(BaseRunEnd, ErrorLinesCarryTheNameTheRootSet)
{
    EXPECT_EXIT(
        {
            host::set_run_end_listener(nullptr);
            host::fail_usage("wrong");
        },
        testing::ExitedWithCode(host::EXIT_USAGE), "^host: wrong\n$");
    EXPECT_EXIT(
        {
            host::set_run_end_listener(nullptr);
            host::set_program_name("formatter\x01");
            host::fail_image("no image");
        },
        testing::ExitedWithCode(host::EXIT_NO_INPUT), "^formatter\\\\x01: no image\n$");
}

} // namespace
