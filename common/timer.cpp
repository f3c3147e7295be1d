// Time stamps from the BIOS tick word and timer channel 0, the busy-wait
// delay, the BIOS wait and the speaker tone.
#include "common/timer.h"

#include "common/dos.h"
#include "common/platform.h"

namespace {

// Control words of the 8253/8254 (port 43h):
//   7-6 channel, 5-4 access (00 latch, 11 low then high byte), 3-1 mode, 0 BCD.
constexpr uint8_t LATCH_CHANNEL0 = 0x00;
constexpr uint8_t CHANNEL0_RATE_GENERATOR = 0x34; // channel 0, low/high, mode 2, binary
constexpr uint8_t CHANNEL2_SQUARE_WAVE = 0xB6;    // channel 2, low/high, mode 3, binary
constexpr uint16_t TONE_DIVISOR = 0x07C5;         // 1 193 182 / 1989: about 600 Hz
constexpr uint8_t SPEAKER_BITS = 0x03;            // channel 2 gate and speaker data
constexpr uint16_t HALF_TICK = 0x8000;

constexpr uint8_t SYSTEM_WAIT = 0x86;

} // namespace

Timestamp timestamp_from(uint16_t latched_count, uint16_t tick_before, uint16_t tick_after)
{
    const uint16_t progress = (uint16_t)(0 - latched_count);
    // Early in a tick the interrupt that began it has surely been counted by the
    // second read; late in a tick the one that ends it cannot reach the first.
    const uint16_t tick = progress < HALF_TICK ? tick_after : tick_before;
    return ((uint32_t)tick << 16) | progress;
}

Timestamp read_timestamp()
{
    const uint16_t before = bda_tick_word();
    interrupts_off();
    port_out(TIMER_CONTROL_PORT, LATCH_CHANNEL0);
    io_settle();
    const uint8_t count_low = port_in(TIMER_CHANNEL0_PORT);
    io_settle();
    const uint8_t count_high = port_in(TIMER_CHANNEL0_PORT);
    interrupts_on();
    const uint16_t after = bda_tick_word();
    return timestamp_from(make_word(count_high, count_low), before, after);
}

void start_interval(IntervalTimes& times)
{
    times.start_stamp = read_timestamp();
}

void stop_interval(IntervalTimes& times)
{
    times.end_stamp = read_timestamp();
    times.elapsed_total += times.end_stamp - times.start_stamp;
}

void set_rate_generator()
{
    interrupts_off();
    port_out(TIMER_CONTROL_PORT, CHANNEL0_RATE_GENERATOR);
    io_settle();
    port_out(TIMER_CHANNEL0_PORT, 0x00);
    io_settle();
    port_out(TIMER_CHANNEL0_PORT, 0x00);
    interrupts_on();
}

void counted_delay(uint16_t n)
{
    const uint32_t target = (uint32_t)n << 8;
    set_rate_generator();
    const Timestamp start = read_timestamp();
    Timestamp now = start;
    while (now - start < target) {
        now = read_timestamp();
    }
}

void pause_65ms()
{
    Registers regs{};
    regs.ax = make_word(SYSTEM_WAIT, 0);
    regs.cx = 0x0000;
    regs.dx = 0xFFFF;
    // A BIOS without the service returns at once; the beep is then just shorter.
    bios_system(regs);
}

void tone_on()
{
    port_out(SPEAKER_GATE_PORT, (uint8_t)(port_in(SPEAKER_GATE_PORT) | SPEAKER_BITS));
    port_out(TIMER_CONTROL_PORT, CHANNEL2_SQUARE_WAVE);
    port_out(TIMER_CHANNEL2_PORT, low_byte(TONE_DIVISOR));
    port_out(TIMER_CHANNEL2_PORT, high_byte(TONE_DIVISOR));
}

void tone_off()
{
    port_out(SPEAKER_GATE_PORT, (uint8_t)(port_in(SPEAKER_GATE_PORT) & ~SPEAKER_BITS));
}
