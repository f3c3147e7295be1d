#include "common/decimal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct DecimalCase {
    uint32_t value;
    const char* text;
};

const DecimalCase DECIMALS[] = {
    {0, "0"},
    {9, "9"},
    {10, "10"},
    {100, "100"},
    {615, "615"},
    {10000, "10000"},
    {65535, "65535"},
    {99999, "99999"},   // leading group 9
    {100000, "100000"}, // leading group 10, then four digits
    {120056, "120056"},
    {1234567, "1234567"},
    {100000000, "100000000"},
    {655359999, "655359999"},
    // Beyond the groups that fit 16 bits the text stays exact.
    {655360000, "655360000"},
    {1000000000, "1000000000"},
    {4294967295u, "4294967295"},
};

TEST(Decimal, FormatWritesTheDigitsAndReturnsTheNul)
{
    for (const DecimalCase& c : DECIMALS) {
        SCOPED_TRACE(c.value);
        char text[NUMBER_TEXT_SIZE];
        std::memset(text, '#', sizeof text);
        char* end = format_decimal(c.value, text);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(end - text, (long)std::strlen(c.text));
        EXPECT_EQ(*end, 0);
        EXPECT_EQ(text[std::strlen(c.text) + 1], '#'); // nothing written past the NUL
    }
}

struct PointCase {
    const char* digits;
    uint8_t places;
    const char* text;
};

const PointCase POINTS[] = {
    {"2850", 2, "28.50"},
    {"32145", 4, "3.2145"},
    {"50", 2, ".50"},
    {"0", 1, ".0"},
    {"155", 1, "15.5"},
    {"801", 2, "8.01"},
    {"10234", 4, "1.0234"},
    {"4294967295", 1, "429496729.5"}, // the longest text fills number_text
    // Fewer digits than places: zeros make up the places after the point.
    {"5", 2, ".05"},
    {"99", 4, ".0099"},
    {"0", 4, ".0000"},
};

TEST(Decimal, InsertPointLeavesTheGivenPlacesAfterIt)
{
    for (const PointCase& c : POINTS) {
        SCOPED_TRACE(testing::Message() << c.digits << " with " << int(c.places));
        char text[NUMBER_TEXT_SIZE + 4];
        std::memset(text, '#', sizeof text);
        std::strcpy(text, c.digits);
        insert_point(text, c.places);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(text[std::strlen(c.text) + 1], '#');
    }
}

} // namespace
