// Time stamps from the BIOS tick count and timer channel 0, the BIOS wait, the
// formatter's busy-wait delay and the speaker tone.
#pragma once

#include <stdint.h>

// Timer input clocks (1/1 193 182 s): the BIOS tick word above channel 0's
// progress within the current tick.
using Timestamp = uint32_t;

constexpr uint16_t TIMER_CHANNEL0_PORT = 0x40;
constexpr uint16_t TIMER_CHANNEL2_PORT = 0x42;
constexpr uint16_t TIMER_CONTROL_PORT = 0x43;
constexpr uint16_t SPEAKER_GATE_PORT = 0x61;
constexpr uint32_t CLOCKS_PER_MS = 1193;

struct IntervalTimes {
    Timestamp start_stamp;
    Timestamp end_stamp;
    uint32_t elapsed_total; // sum of the measured intervals, modulo 2^32
};

Timestamp read_timestamp();
void start_interval(IntervalTimes& times);
void stop_interval(IntervalTimes& times);
// Channel 0 in mode 2 with a count of 65536.
void set_rate_generator();
// Returns after 256 × n timer clocks.
void counted_delay(uint16_t n);
// 65 535 microseconds through int 15h, 86h.
void pause_65ms();
void tone_on();
void tone_off();

// The stamp rule on its own: a latched count and the tick words read before and after it.
Timestamp timestamp_from(uint16_t latched_count, uint16_t tick_before, uint16_t tick_after);
