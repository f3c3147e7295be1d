/*
 * Fills the four cylinder lists in benchmark_state for one drive, given its highest cylinder
 * number. The random list draws on timer counts that are mixed into a word; the others follow
 * fixed patterns. Every entry goes through pack_schedule_cylinder, so it carries sector 1 and
 * needs no further packing.
 */
#include "benchmark/schedules.h"

#include "benchmark/state.h"
#include "common/platform.h"
#include "common/timer.h"

namespace {

uint16_t rotate_left(uint16_t v, uint8_t bits)
{
    return (uint16_t)((v << bits) | (v >> (16 - bits)));
}
uint16_t rotate_right(uint16_t v, uint8_t bits)
{
    return (uint16_t)((v >> bits) | (v << (16 - bits)));
}

} // namespace

uint16_t mix_timer_bytes(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4)
{
    // The bytes 1, 2, 3, 4 give 0x0302, 0x0604, 0x0204, 0x0203, 0x0406, 0x0404, 0x0208 and finally
    // 0x0041.
    uint16_t v = make_word((uint8_t)(b1 + b2), b2);
    v = rotate_left(v, 1);
    v = make_word((uint8_t)(high_byte(v) ^ low_byte(v)), low_byte(v));
    v = make_word(high_byte(v), b3);
    v = rotate_left(v, 1);
    v = make_word(high_byte(v), b4);
    v = make_word((uint8_t)(high_byte(v) >> 1), (uint8_t)(low_byte(v) << 1));
    return rotate_right(v, 3);
}

uint16_t random_word()
{
    // Without a latch command the reads alternate between the running count's low and high byte.
    uint8_t b[4];
    // A handler running between the reads would stretch the gaps, and one reading this channel
    // would upset the low and high alternation.
    interrupts_off();
    for (uint8_t i = 0; i < 4; i++) {
        if (i != 0)
            io_settle();
        b[i] = port_in(TIMER_CHANNEL0_PORT);
    }
    interrupts_on();
    return mix_timer_bytes(b[0], b[1], b[2], b[3]);
}

void build_schedules(uint16_t max_cylinder)
{
    BenchmarkState& s = benchmark_state;
    // The remainder runs from 0 to max_cylinder - 1.
    for (uint16_t i = 0; i < RANDOM_ENTRIES; i++)
        s.random_schedule[i] = pack_schedule_cylinder((uint16_t)(random_word() % max_cylinder));

    uint16_t x = 0;
    int8_t step = 1;
    uint16_t turn = max_cylinder;
    for (uint16_t i = 0; i < SEQUENTIAL_ENTRIES; i++) {
        // The direction flips before the entry is stored, so each end appears once per pass: a
        // max_cylinder of 3 gives 0 1 2 3 2 1 0 1.
        if (x == turn) {
            step = (int8_t)-step;
            turn = step == 1 ? max_cylinder : 0;
        }
        s.sequential_schedule[i] = pack_schedule_cylinder(x);
        x = (uint16_t)(x + step);
    }

    for (uint16_t i = 0; i < SINGLE_CYLINDER_ENTRIES; i++)
        s.single_cylinder_schedule[i] = pack_schedule_cylinder(0);

    // Entries are written in pairs, so the entry count must stay even.
    for (uint16_t i = 0; i < END_TO_END_ENTRIES; i += 2) {
        s.end_to_end_schedule[i] = pack_schedule_cylinder(0);
        s.end_to_end_schedule[i + 1] = pack_schedule_cylinder(max_cylinder);
    }
}
