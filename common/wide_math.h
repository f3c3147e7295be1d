// 64-bit products and quotients on a 16-bit machine, around one shared operand.
#pragma once

#include <stdint.h>

// Four 16-bit words, the highest first.
struct WideWords {
    uint16_t word[4];
};

// The dividend before divide_wide_value, the quotient after it.
extern WideWords wide_value;

WideWords multiply_32x32(uint32_t a, uint32_t b);
void load_wide_value(WideWords value);
// Restoring division in 64 steps; a divisor of 0 leaves every bit of the
// quotient set. Returns the remainder.
uint32_t divide_wide_value(uint32_t divisor);
// The low 32 bits of wide_value, where every formula reads its quotient.
uint32_t wide_value_low32();
WideWords widen(uint32_t value);

// Size in units of 100 000 bytes; (max_cylinder + 1) × heads is kept to 16 bits.
uint16_t drive_capacity(uint16_t max_cylinder, uint8_t heads, uint8_t sectors_per_track);
