// The interval timer as the programs see it through ports 40h-43h and the BIOS
// tick count, on the virtual clock (each port read costs one clock).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "common/timer.h"
#include "host/pc/pc.h"
#include "tests/support/test_machine.h"

namespace {

// Latches channel 0 and reads it back; `at` is the clock of the latch.
uint16_t latch_channel0(uint64_t& at)
{
    port_out(0x43, 0x00);
    at = host::now_clocks();
    uint8_t low = port_in(0x40);
    uint8_t high = port_in(0x40);
    return make_word(high, low);
}

uint16_t tick_word()
{
    return far_load16(0x0040, 0x006C);
}

void program_rate_generator()
{
    port_out(0x43, 0x34);
    port_out(0x40, 0x00);
    port_out(0x40, 0x00);
}

TEST(HostTimer, StartsAsTheBiosLeavesItSquareWaveCountingDownByTwo)
{
    test_machine::start();
    for (uint64_t target : {0u, 1u, 100u, 16383u, 16384u, 32767u, 32768u, 40000u}) {
        host::wait_until(target);
        uint64_t at = 0;
        uint16_t count = latch_channel0(at);
        // Twice through the count per period: 65536 - 2e within each half.
        EXPECT_EQ(count, (uint16_t)(65536 - 2 * (at % 32768))) << "at clock " << at;
    }
}

TEST(HostTimer, TickCountAdvancesOncePerPeriodInEitherMode)
{
    test_machine::start();
    host::wait_until(65535);
    EXPECT_EQ(tick_word(), 0);
    host::wait_until(65536);
    EXPECT_EQ(tick_word(), 1); // mode 3 interrupts once per period, not once per half

    host::wait_until(100000);
    program_rate_generator();
    uint64_t loaded = host::now_clocks();
    EXPECT_EQ(tick_word(), 1);
    host::wait_until(loaded + 65535);
    EXPECT_EQ(tick_word(), 1);
    host::wait_until(loaded + 65536);
    EXPECT_EQ(tick_word(), 2); // counted from when the count was loaded
    host::wait_until(loaded + 10 * 65536);
    EXPECT_EQ(tick_word(), 11);
}

TEST(HostTimer, RateGeneratorCountsDownByOneFromTheLoad)
{
    test_machine::start();
    host::wait_until(12345);
    program_rate_generator();
    uint64_t loaded = host::now_clocks();
    for (uint64_t after : {0u, 1u, 2u, 1000u, 65535u, 65536u, 65537u, 200000u}) {
        host::wait_until(loaded + after);
        uint64_t at = 0;
        uint16_t count = latch_channel0(at);
        EXPECT_EQ(count, (uint16_t)(65536 - (at - loaded) % 65536)) << after << " clocks after the load";
    }
}

TEST(HostTimer, LatchHoldsTheCountUntilBothBytesAreRead)
{
    test_machine::start();
    program_rate_generator();
    uint64_t loaded = host::now_clocks();
    host::wait_until(loaded + 1000);
    port_out(0x43, 0x00);
    host::wait_until(loaded + 5000);
    port_out(0x43, 0x00); // a second latch before the read changes nothing
    uint8_t low = port_in(0x40);
    host::wait_until(loaded + 9000);
    uint8_t high = port_in(0x40);
    EXPECT_EQ(make_word(high, low), 65536 - 1000);

    uint64_t at = 0;
    uint16_t fresh = latch_channel0(at);
    EXPECT_EQ(fresh, (uint16_t)(65536 - (at - loaded)));
}

TEST(HostTimer, UnlatchedReadsAlternateLowAndHighOfTheRunningCount)
{
    test_machine::start();
    program_rate_generator();
    uint64_t loaded = host::now_clocks();
    host::wait_until(loaded + 0x1234);
    uint8_t low = port_in(0x40); // the read itself costs a clock before it samples
    host::wait_until(loaded + 0x3000);
    uint8_t high = port_in(0x40);
    EXPECT_EQ(low, (uint8_t)(65536 - 0x1235));
    EXPECT_EQ(high, (uint8_t)((65536 - 0x3001) >> 8));
    uint8_t next_low = port_in(0x40);
    EXPECT_EQ(next_low, (uint8_t)(65536 - 0x3002));
}

// The stamp is right only in mode 2: there it grows by exactly the clocks that
// passed, across tick boundaries; in mode 3 it jumps about.
TEST(HostTimer, StampsGrowSteadilyInRateGeneratorModeOnly)
{
    test_machine::start();
    auto deltas_ok = [] {
        Timestamp before = read_timestamp();
        for (int step = 0; step < 40; ++step) {
            uint64_t start = host::now_clocks();
            host::wait_until(start + 5000);
            Timestamp now = read_timestamp();
            uint64_t clocks = host::now_clocks() - start;
            // The stamp is taken at the latch, two reads before the end of the call.
            if (now - before != clocks)
                return false;
            before = now;
        }
        return true;
    };
    EXPECT_FALSE(deltas_ok());
    set_rate_generator();
    EXPECT_TRUE(deltas_ok());
}

TEST(HostTimer, SpeakerFollowsChannelTwoAndTheGatePort)
{
    test_machine::start();
    port_out(0x61, 0x0C);
    tone_on();
    EXPECT_TRUE(host::speaker_on());
    EXPECT_EQ(host::speaker_divisor(), 1989);
    tone_off();
    EXPECT_FALSE(host::speaker_on());
    EXPECT_EQ(port_in(0x61) & 0x0F, 0x0C);
}

TEST(HostTimer, BiosWaitTakesItsMicrosecondsOfMachineTime)
{
    struct Case {
        uint16_t cx, dx;
        uint64_t clocks;
    };
    // Rounded up: the wait is at least as long as asked.
    const Case cases[] = {
        {0x0000, 0xFFFF, 78196}, {0x0001, 0x0000, 78197}, {0x000F, 0x4240, 1193182}, {0, 0, 0}};
    for (const Case& c : cases) {
        test_machine::start();
        Registers regs = test_machine::call_registers(0x8600);
        regs.cx = c.cx;
        regs.dx = c.dx;
        regs.carry = 1;
        bios_system(regs);
        EXPECT_EQ(host::now_clocks(), c.clocks) << std::hex << c.cx << ":" << c.dx;
        EXPECT_EQ(regs.carry, 0);
    }
}

TEST(HostTimer, RealClockWaitEndsOnTimeNotASliceLater)
{
    test_machine::start_with([](host::HostOptions& o) { o.clock = host::ClockKind::real; });
    // The best of several waits: on a busy machine the scheduler can make any
    // one of them late, whatever the wait itself does.
    uint64_t best_lateness = UINT64_MAX;
    for (int i = 0; i < 20 && best_lateness >= 300u; ++i) {
        uint64_t target = host::now_clocks() + 2 * 1193; // 2 ms
        host::wait_until(target);
        uint64_t now = host::now_clocks();
        ASSERT_GE(now, target);
        best_lateness = std::min(best_lateness, now - target);
    }
    EXPECT_LT(best_lateness, 300u) << "a wait should end within a quarter of a millisecond";
}

// The paced clock counts exactly as the virtual clock does and sleeps until
// the wall clock has caught up with it; small costs are counted, not waited for.
TEST(HostTimer, PacedClockCountsAsTheVirtualOneAndNeverRunsAheadOfTheWall)
{
    using Wall = std::chrono::steady_clock;
    auto elapsed_ms = [](Wall::time_point since) {
        return std::chrono::duration<double, std::milli>(Wall::now() - since).count();
    };
    for (host::ClockKind kind : {host::ClockKind::virtual_clock, host::ClockKind::paced}) {
        // Before the machine's clock starts, so that the wall clock here is never ahead of it.
        Wall::time_point start = Wall::now();
        test_machine::start_with([&](host::HostOptions& o) { o.clock = kind; });
        const bool paced = kind == host::ClockKind::paced;
        for (int i = 0; i < 1000; ++i)
            port_in(0x40);              // one clock each
        host::count_clocks(200 * 1193); // 200 ms of keyboard checks: counted, not waited for
        EXPECT_EQ(host::now_clocks(), 1000u + 200 * 1193);
        EXPECT_LT(elapsed_ms(start), 150.0);
        host::wait_until(host::now_clocks() + 50 * 1193);
        EXPECT_EQ(host::now_clocks(), 1000u + 250 * 1193);
        if (paced)
            EXPECT_GE(elapsed_ms(start), 250.0) << "the wait ends when the wall clock has caught up";
        else
            EXPECT_LT(elapsed_ms(start), 150.0) << "the virtual clock never waits";

        // A wait for a key outside the machine: the paced clock moves up to the wall clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        uint64_t before = host::now_clocks();
        host::clock_idled();
        if (paced)
            EXPECT_GE(host::now_clocks(), before + 40 * 1193);
        else
            EXPECT_EQ(host::now_clocks(), before);
    }
}

} // namespace
