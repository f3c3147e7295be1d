// Products and quotients wider than the machine's words, done word by word so
// that no 64-bit division routine is needed.
#include "common/wide_math.h"

WideWords wide_value;

namespace {

uint32_t high_half(uint32_t value)
{
    return value >> 16;
}
uint32_t low_half(uint32_t value)
{
    return value & 0xFFFF;
}

struct WidePair {
    uint32_t high;
    uint32_t low;
};

// Word 0 is the most significant, so it goes to the top of high; to_words must keep the same
// order.
WidePair to_pair(const WideWords& words)
{
    return WidePair{((uint32_t)words.word[0] << 16) | words.word[1],
                    ((uint32_t)words.word[2] << 16) | words.word[3]};
}

WideWords to_words(WidePair pair)
{
    return WideWords{
        {(uint16_t)(pair.high >> 16), (uint16_t)pair.high, (uint16_t)(pair.low >> 16), (uint16_t)pair.low}};
}

} // namespace

// Schoolbook multiplication on 16-bit halves: the cross products overlap by 16 bits, and each
// column passes its carry to the next. For 0xFFFFFFFF squared, column1 is 0x10000 (word 0, carry
// 1), column2 is 0x1FFFE (word 0xFFFE, carry 1) and column3 is 0xFFFF, giving FFFF FFFE 0000 0001.
WideWords multiply_32x32(uint32_t a, uint32_t b)
{
    const uint32_t a_low = low_half(a), a_high = high_half(a);
    const uint32_t b_low = low_half(b), b_high = high_half(b);
    const uint32_t low_low = a_low * b_low;
    const uint32_t high_low = a_high * b_low;
    const uint32_t low_high = a_low * b_high;
    const uint32_t high_high = a_high * b_high;

    // Each column sum stays below 2^32: at most three 16-bit halves and a carry.
    const uint32_t column1 = high_half(low_low) + low_half(high_low) + low_half(low_high);
    const uint32_t column2 =
        high_half(high_low) + high_half(low_high) + low_half(high_high) + high_half(column1);
    const uint32_t column3 = high_half(high_high) + high_half(column2);
    return WideWords{{(uint16_t)column3, (uint16_t)column2, (uint16_t)column1, (uint16_t)low_low}};
}

void load_wide_value(WideWords value)
{
    wide_value = value;
}

uint32_t divide_wide_value(uint32_t divisor)
{
    WidePair quotient = to_pair(wide_value);
    uint32_t remainder = 0;
    for (uint8_t step = 0; step < 64; ++step) {
        // The top bit must be taken before the shift drops it; likewise high must receive low's
        // top bit before low is shifted.
        const uint32_t leaving = quotient.high >> 31;
        quotient.high = (quotient.high << 1) | (quotient.low >> 31);
        // The new quotient bit is set on trial and cleared below if the divisor does not fit.
        quotient.low = (quotient.low << 1) | 1;
        // The remainder is below a nonzero divisor before the doubling, so for divisors up to 2^31
        // no bit is lost here.
        remainder = (remainder << 1) | leaving;
        if (remainder < divisor) {
            quotient.low &= ~(uint32_t)1;
        } else {
            remainder -= divisor;
        }
    }
    wide_value = to_words(quotient);
    return remainder;
}

uint32_t wide_value_low32()
{
    return to_pair(wide_value).low;
}

WideWords widen(uint32_t value)
{
    return WideWords{{0, 0, (uint16_t)(value >> 16), (uint16_t)value}};
}

uint16_t drive_capacity(uint16_t max_cylinder, uint8_t heads, uint8_t sectors_per_track)
{
    // The first product is kept to 16 bits, as the drive panels have always shown it.
    const uint16_t cylinder_heads = (uint16_t)((uint16_t)(max_cylinder + 1) * heads);
    const uint32_t sectors = (uint32_t)cylinder_heads * sectors_per_track;
    // The byte count can pass 2^32, hence the wide product. With max_cylinder 614, 4 heads and 17
    // sectors: 2460 × 17 = 41820 sectors, 21411840 bytes, result 214.
    load_wide_value(multiply_32x32(sectors, 512));
    divide_wide_value(100000);
    return (uint16_t)wide_value_low32();
}
