// The 8253/8254 interval timer (channels 0 and 2, ports 40h-43h), the speaker
// gate (port 61h) and the interrupt flag.
//
// Control word (port 43h):
//   bits 7-6 channel (3 = read-back, not supported)
//   bits 5-4 access: 0 latch, 1 low byte, 2 high byte, 3 low then high
//   bits 3-1 mode (6 and 7 are modes 2 and 3)
//   bit  0   BCD (counted in binary here)
#include "host/pc/pc.h"

#include <atomic>

namespace host {

namespace {

constexpr uint16_t CONTROL_PORT = 0x43;
constexpr uint16_t GATE_PORT = 0x61;
// A BIOS day: the tick count starts over at midnight.
constexpr uint32_t TICKS_PER_DAY = 0x1800B0;

struct Channel {
    uint8_t mode;
    uint8_t access;
    uint32_t period; // the loaded count, 1 to 65536
    uint64_t load_clock;
    bool counting; // false from a control word until its count is written
    uint16_t held; // the count shown while not counting
    uint16_t new_count;
    bool low_written; // access 3: the low byte of a new count is in
    bool latched;
    uint16_t latch;
    bool high_next;        // access 3: the next read gives the high byte
    uint64_t ticks_before; // interrupts of earlier counts (channel 0)
};

Channel channels[3];
uint8_t gate_port = 0;
// Read by the terminal's renderer thread.
std::atomic<uint32_t> speaker_start_count{0};
int64_t tick_offset = 0; // the program's own stores into the tick count
bool interrupts_enabled = true;

// The tick count holds from one interrupt of channel 0 to the next: kept with
// that span of clocks, a program that reads the tick word again and again (a
// busy wait) costs no arithmetic until the next interrupt.
struct TickSpan {
    uint64_t from;
    uint64_t until; // empty when until <= from
    uint32_t ticks;
};
TickSpan tick_span{};

void forget_tick_span()
{
    tick_span = TickSpan{};
}

uint64_t elapsed(const Channel& channel, uint64_t now)
{
    return now - channel.load_clock;
}

// e / n and e % n for a count of 1 to 65536: the BIOS tick's 65536 and other
// powers of two take a shift and a mask instead of a division.
uint64_t quotient(uint64_t e, uint32_t n)
{
    return (n & (n - 1)) == 0 ? e >> __builtin_ctz(n) : e / n;
}
uint64_t remainder(uint64_t e, uint32_t n)
{
    return (n & (n - 1)) == 0 ? e & (n - 1) : e % n;
}

// The counting element at `now`, as a latch would catch it.
uint16_t count_at(const Channel& channel, uint64_t now)
{
    if (!channel.counting)
        return channel.held;
    uint64_t e = elapsed(channel, now);
    uint32_t n = channel.period;
    switch (channel.mode) {
    case 2: // rate generator: n, n-1, ..., 1, n again
        return (uint16_t)(n - remainder(e, n));
    case 3: { // square wave: down by two through each half of the period
        uint64_t phase = remainder(e, n);
        if (n % 2 == 0) {
            uint32_t half = n / 2;
            return (uint16_t)(n - 2 * remainder(phase, half));
        }
        uint32_t high_half = (n + 1) / 2;
        if (phase < high_half)
            return (uint16_t)(phase == 0 ? n : n - 1 - 2 * (phase - 1));
        phase -= high_half;
        return (uint16_t)(phase == 0 ? n : n - 3 - 2 * (phase - 1));
    }
    default: // the one-shot modes count down once and wrap on
        return (uint16_t)(n - e);
    }
}

// Interrupts channel 0 has raised since its count was loaded.
uint64_t periods(const Channel& channel, uint64_t now)
{
    if (!channel.counting)
        return 0;
    uint64_t e = elapsed(channel, now);
    if (channel.mode == 2 || channel.mode == 3)
        return quotient(e, channel.period);
    return e >= channel.period ? 1 : 0;
}

// The clocks around `now` over which periods() stays the same.
TickSpan periods_span(const Channel& channel, uint64_t now)
{
    if (!channel.counting)
        return TickSpan{0, UINT64_MAX, 0};
    uint64_t e = elapsed(channel, now);
    if (channel.mode == 2 || channel.mode == 3) {
        uint64_t from = channel.load_clock + quotient(e, channel.period) * channel.period;
        return TickSpan{from, from + channel.period, 0};
    }
    if (e >= channel.period)
        return TickSpan{channel.load_clock + channel.period, UINT64_MAX, 0};
    return TickSpan{channel.load_clock, channel.load_clock + channel.period, 0};
}

void reset_channel(Channel& channel, uint8_t mode, uint32_t period)
{
    forget_tick_span();
    channel = Channel{};
    channel.mode = mode;
    channel.access = 3;
    channel.period = period;
    channel.load_clock = now_clocks();
    channel.counting = true;
}

void write_control(uint8_t value)
{
    uint8_t which = value >> 6;
    if (which == 3)
        return;
    Channel& channel = channels[which];
    uint8_t access = (value >> 4) & 3;
    uint64_t now = now_clocks();
    if (access == 0) {
        if (!channel.latched) {
            channel.latched = true;
            channel.latch = count_at(channel, now);
        }
        return;
    }
    forget_tick_span();
    channel.ticks_before += periods(channel, now);
    channel.held = count_at(channel, now);
    channel.counting = false;
    channel.access = access;
    uint8_t mode = (value >> 1) & 7;
    channel.mode = mode >= 6 ? mode - 4 : mode;
    channel.low_written = false;
    channel.high_next = false;
    channel.latched = false;
}

void load_count(Channel& channel, uint16_t count)
{
    uint64_t now = now_clocks();
    forget_tick_span();
    channel.ticks_before += periods(channel, now);
    channel.period = count ? count : 65536;
    channel.load_clock = now;
    channel.counting = true;
}

void write_data(Channel& channel, uint8_t value)
{
    switch (channel.access) {
    case 1:
        load_count(channel, value);
        break;
    case 2:
        load_count(channel, (uint16_t)(value << 8));
        break;
    default:
        if (!channel.low_written) {
            channel.new_count = value;
            channel.low_written = true;
        } else {
            channel.low_written = false;
            load_count(channel, make_word(value, low_byte(channel.new_count)));
        }
    }
}

uint8_t read_data(Channel& channel)
{
    uint16_t value = channel.latched ? channel.latch : count_at(channel, now_clocks());
    uint8_t result;
    switch (channel.access) {
    case 1:
        result = low_byte(value);
        channel.latched = false;
        break;
    case 2:
        result = high_byte(value);
        channel.latched = false;
        break;
    default:
        result = channel.high_next ? high_byte(value) : low_byte(value);
        if (channel.high_next)
            channel.latched = false;
        channel.high_next = !channel.high_next;
    }
    return result;
}

// Bits 4 (refresh) and 5 (channel 2's output) read as set: they change too fast
// for a program to rely on, and constant bits keep traces the same run to run.
uint8_t read_gate_port()
{
    return (uint8_t)((gate_port & 0x0F) | 0x30);
}

} // namespace

void timer_start()
{
    // As a PC BIOS leaves them: channel 0 the square wave of the 18.2 Hz tick,
    // channel 2 the BIOS beep's tone, gate closed.
    reset_channel(channels[0], 3, 65536);
    reset_channel(channels[1], 2, 18);
    reset_channel(channels[2], 3, 0x0533);
    channels[0].load_clock = 0;
    forget_tick_span();
    gate_port = 0;
    tick_offset = 0;
    interrupts_enabled = true;
}

uint32_t timer_tick_count()
{
    const Channel& channel = channels[0];
    uint64_t now = now_clocks();
    if (now >= tick_span.from && now < tick_span.until)
        return tick_span.ticks;
    uint64_t raw = channel.ticks_before + periods(channel, now);
    int64_t ticks = (int64_t)(raw % TICKS_PER_DAY) + tick_offset;
    ticks %= (int64_t)TICKS_PER_DAY;
    if (ticks < 0)
        ticks += TICKS_PER_DAY;
    tick_span = periods_span(channel, now);
    tick_span.ticks = (uint32_t)ticks;
    return (uint32_t)ticks;
}

void timer_set_tick_count(uint32_t ticks)
{
    tick_offset += (int64_t)ticks - (int64_t)timer_tick_count();
    forget_tick_span();
}

uint32_t speaker_starts()
{
    return speaker_start_count.load(std::memory_order_relaxed);
}

bool speaker_on()
{
    return (gate_port & 3) == 3;
}

uint16_t speaker_divisor()
{
    return (uint16_t)channels[2].period;
}

} // namespace host

uint8_t port_in(uint16_t port)
{
    using namespace host;
    note_platform_call();
    if (port >= 0x40 && port <= CONTROL_PORT) {
        // An access to the timer chip takes about one of its clocks on the ISA bus,
        // on every clock: without it a fast host reading the running count back to
        // back on the real clock sees the same value again and again.
        wait_until(now_clocks() + 1);
        if (port == CONTROL_PORT) {
            trace("in 43 -> FF");
            return 0xFF;
        }
        return read_data(channels[port - 0x40]);
    }
    uint8_t value = port == GATE_PORT ? read_gate_port() : 0xFF;
    trace("in %02X -> %02X", (unsigned)port, value);
    return value;
}

void port_out(uint16_t port, uint8_t value)
{
    using namespace host;
    note_platform_call();
    if (tracing())
        trace("out %02X %02X", (unsigned)port, value);
    if (port == CONTROL_PORT)
        write_control(value);
    else if (port >= 0x40 && port < CONTROL_PORT)
        write_data(channels[port - 0x40], value);
    else if (port == GATE_PORT) {
        if ((value & 3) == 3 && (gate_port & 3) != 3)
            speaker_start_count.fetch_add(1, std::memory_order_relaxed);
        gate_port = value;
    }
}

void io_settle()
{
    host::note_platform_call();
}

void interrupts_off()
{
    host::note_platform_call();
    host::interrupts_enabled = false;
}

void interrupts_on()
{
    host::note_platform_call();
    host::interrupts_enabled = true;
}
