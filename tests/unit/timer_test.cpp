/*
 * Checks how timestamps are built from the timer count and the tick word, and the intervals,
 * delays and speaker tone that rest on the timer. The stamp cases are plain arithmetic and need no
 * machine; the other tests start one and compare with its own clock count or speaker state.
 */
#include "common/timer.h"

#include "host/pc/pc.h"
#include "tests/unit/unit_support.h"

#include <gtest/gtest.h>

namespace {

struct StampCase {
    uint16_t count;
    uint16_t before, after;
    Timestamp stamp;
};

// The count runs down, so the low word is its negative: 8001h gives 7FFFh. A low word under 8000h
// means the tick is young and takes the later tick word; from 8000h on it takes the earlier.
const StampCase STAMPS[] = {
    {0x0000, 5, 6, 0x00060000}, // the tick has just begun: the later word
    {0x8000, 5, 6, 0x00058000}, // half way: the earlier word
    {0x8001, 5, 6, 0x00067FFF}, // just before half way, counting down: the later word
    {0x0001, 5, 6, 0x0005FFFF}, // the end of the tick: the earlier word
    {0x1000, 0xFFFF, 0x0000, 0xFFFFF000}, {0xF000, 0xFFFF, 0x0000, 0x00001000},
};

TEST(Timer, StampTakesTheTickWordByHalfOfTheCount)
{
    for (const StampCase& c : STAMPS) {
        SCOPED_TRACE(testing::Message() << std::hex << "count " << c.count);
        EXPECT_EQ(timestamp_from(c.count, c.before, c.after), c.stamp);
    }
}

TEST(Timer, IntervalAcrossTheTickWordWrap)
{
    const Timestamp start = timestamp_from(0x1000, 0xFFFF, 0x0000);
    const Timestamp end = timestamp_from(0xF000, 0xFFFF, 0x0000);
    // 00001000h - FFFFF000h is 2000h in 32 bits, so unsigned subtraction gives the right interval
    // across the wrap.
    EXPECT_EQ(end - start, 0x2000u);
}

TEST(Timer, IntervalsAddTheMachineTime)
{
    unit::start();
    set_rate_generator();
    // The total starts 100h below the 32-bit limit, so adding the interval must carry it past
    // zero.
    IntervalTimes times{0, 0, 0xFFFFFF00}; // the sum wraps as well
    const uint64_t before = host::now_clocks();
    start_interval(times);
    pause_65ms(); // longer than one tick
    stop_interval(times);
    const uint64_t clocks = host::now_clocks() - before;
    const uint32_t measured = times.end_stamp - times.start_stamp;
    EXPECT_GT(measured, 65536u);
    // The clock is read outside the interval, so the measured time cannot exceed it and may fall
    // short by at most 8 clocks.
    EXPECT_LE(measured, clocks);
    EXPECT_GE(measured + 8, clocks);
    EXPECT_EQ(times.elapsed_total, 0xFFFFFF00u + measured);
}

TEST(Timer, CountedDelayWaits256ClocksPerUnit)
{
    struct Case {
        uint16_t units;
        uint64_t clocks;
    };
    // Zero units must return at once instead of counting through a full 16-bit range.
    for (const Case& c : {Case{25, 6400}, Case{0, 0}, Case{1, 256}}) {
        SCOPED_TRACE(c.units);
        unit::start();
        const uint64_t before = host::now_clocks();
        counted_delay(c.units);
        const uint64_t waited = host::now_clocks() - before;
        EXPECT_GE(waited, c.clocks);
        EXPECT_LE(waited, c.clocks + 8);
    }
}

TEST(Timer, ToneTouchesOnlyTheSpeakerBits)
{
    unit::start();
    const uint8_t before = port_in(SPEAKER_GATE_PORT);
    tone_on();
    EXPECT_TRUE(host::speaker_on());
    EXPECT_EQ(host::speaker_divisor(), 0x07C5);
    EXPECT_EQ(port_in(SPEAKER_GATE_PORT) & 0x03, 0x03);
    tone_off();
    EXPECT_FALSE(host::speaker_on());
    const uint8_t after = port_in(SPEAKER_GATE_PORT);
    EXPECT_EQ(after & 0x03, 0);
    // The other six bits of the port must come back as they were before the tone.
    EXPECT_EQ(after & 0xFC, before & 0xFC);
}

} // namespace
