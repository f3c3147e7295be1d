/*
 * Checks 32x32-bit multiplication, 64-by-32-bit division and the drive capacity figure built from
 * such arithmetic. Expected values are plain 64-bit integers, split into four 16-bit words and
 * compared as hex text. Division works on the shared wide_value, so each case loads it first, then
 * divides, then reads the quotient back from it.
 */
#include "common/wide_math.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string hex(const WideWords& words)
{
    // Four words of four digits plus the terminator need 17 bytes.
    char text[20];
    std::snprintf(text, sizeof text, "%04X%04X%04X%04X", words.word[0], words.word[1], words.word[2],
                  words.word[3]);
    return text;
}

// Word 0 is the most significant: 0x1122334455667788 becomes 1122, 3344, 5566, 7788.
WideWords words(uint64_t value)
{
    return WideWords{
        {(uint16_t)(value >> 48), (uint16_t)(value >> 32), (uint16_t)(value >> 16), (uint16_t)value}};
}

struct ProductCase {
    uint32_t a, b;
    uint64_t product;
};

// Operands that make every partial product and every column carry matter.
const ProductCase PRODUCTS[] = {
    {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE00000001ull}, {0, 0xFFFFFFFF, 0},
    {0x0000FFFF, 0x0000FFFF, 0x00000000FFFE0001ull}, {0xFFFF0000, 0x0000FFFF, 0x0000FFFE00010000ull},
    {0x0001FFFF, 0xFFFF0001, 0x0001FFFD0002FFFFull}, {41820, 512, 21411840},
    {0x12345678, 0x9ABCDEF0, 0x0B00EA4E242D2080ull},
};

TEST(WideMath, MultiplyGivesTheExactProduct)
{
    for (const ProductCase& c : PRODUCTS) {
        SCOPED_TRACE(testing::Message() << std::hex << c.a << " x " << c.b);
        EXPECT_EQ(hex(multiply_32x32(c.a, c.b)), hex(words(c.product)));
    }
}

TEST(WideMath, MultiplyLeavesTheOperandAlone)
{
    // The multiplication must return its product without using wide_value as scratch space.
    load_wide_value(words(0x1122334455667788ull));
    (void)multiply_32x32(7, 9);
    EXPECT_EQ(hex(wide_value), "1122334455667788");
}

struct DivisionCase {
    uint64_t dividend;
    uint32_t divisor;
    uint64_t quotient;
    uint32_t remainder;
};

const DivisionCase DIVISIONS[] = {
    {21411840, 100000, 214, 11840},
    // A dividend above 32 bits: the quotient is too, and its low half wraps.
    {0x0000001234567890ull, 16, 0x0000000123456789ull, 0},
    {0xFFFFFFFE00000001ull, 0xFFFF, 0x00010000FFFEFFFFull, 0},
    {0xFFFFFFFFFFFFFFFFull, 0x7FFFFFFF, 0x0000000200000004ull, 3}, // the largest divisor in range
    {12345, 1, 12345, 0},
    {5, 7, 0, 5},
    // Division by zero faults nowhere: every quotient bit is set and the
    // remainder is the low half of the dividend.
    {0x123456789ABCDEF0ull, 0, 0xFFFFFFFFFFFFFFFFull, 0x9ABCDEF0},
};

TEST(WideMath, RestoringDivision)
{
    for (const DivisionCase& c : DIVISIONS) {
        SCOPED_TRACE(testing::Message() << std::hex << c.dividend << " / " << c.divisor);
        load_wide_value(words(c.dividend));
        // This call must precede the next two checks, because it replaces the dividend in
        // wide_value with the quotient and returns the remainder.
        EXPECT_EQ(divide_wide_value(c.divisor), c.remainder);
        EXPECT_EQ(hex(wide_value), hex(words(c.quotient)));
        // Only the low half is expected: quotient 0x123456789 gives 0x23456789.
        EXPECT_EQ(wide_value_low32(), (uint32_t)c.quotient);
    }
}

TEST(WideMath, DriveCapacityKeepsTheFirstProductTo16Bits)
{
    struct Case {
        uint16_t max_cylinder;
        uint8_t heads, sectors;
        uint16_t capacity;
    };
    // Cylinders count from zero, so 614 means 615: 615 × 4 × 17 × 512 = 21411840 bytes, and
    // dividing by 100000 gives 214. Only cylinders × heads wraps; 977 × 5 × 17 = 83045 passes
    // 65535 and still yields 425.
    const Case cases[] = {
        {614, 4, 17, 214},    // 21.4 MB
        {1023, 64, 63, 0},    // 1024 × 64 is 0 modulo 65536
        {976, 5, 17, 425},    // 42 519 040 bytes
        {1023, 16, 63, 5284}, // 528 482 304 bytes
    };
    for (const Case& c : cases) {
        // The casts make the byte-sized fields print as numbers, not characters.
        SCOPED_TRACE(testing::Message() << c.max_cylinder << "/" << int(c.heads) << "/" << int(c.sectors));
        EXPECT_EQ(drive_capacity(c.max_cylinder, c.heads, c.sectors), c.capacity);
    }
}

} // namespace
