// The four cylinder schedules of a drive and the timer-mixed random source.
#pragma once

#include <stdint.h>

#include "common/fixed_disk.h"

constexpr uint16_t RANDOM_ENTRIES = 501;
constexpr uint16_t SEQUENTIAL_ENTRIES = 501;
constexpr uint16_t SINGLE_CYLINDER_ENTRIES = 500;
constexpr uint16_t END_TO_END_ENTRIES = 502;

// max_cylinder must not be 0.
void build_schedules(uint16_t max_cylinder);
uint16_t random_word();
// The mixing of four bytes read from timer channel 0.
uint16_t mix_timer_bytes(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);

inline PackedCylinder pack_schedule_cylinder(uint16_t cylinder)
{
    return pack_cylinder(cylinder, 1);
}
