// Decimal digit text of unsigned figures, and the point put into that text.
#include "common/decimal.h"

char number_text[NUMBER_TEXT_SIZE];

namespace {

constexpr uint16_t GROUP_DIVISORS[] = {1000, 100, 10, 1};

// Writes the digits without a terminator. A leading group of 10 or more is
// written as a number of its own, so every 32-bit value comes out whole (at
// most ten digits).
char* write_digits(uint32_t value, char* destination)
{
    const uint32_t group = value / 10000;
    uint16_t rest = (uint16_t)(value % 10000);
    bool started = false;
    if (group >= 10) {
        destination = write_digits(group, destination);
        started = true;
    } else if (group != 0) {
        *destination++ = (char)('0' + group);
        started = true;
    }
    for (uint16_t divisor : GROUP_DIVISORS) {
        const uint8_t digit = (uint8_t)(rest / divisor);
        rest = (uint16_t)(rest % divisor);
        if (digit != 0 || started || divisor == 1) {
            *destination++ = (char)('0' + digit);
            started = true;
        }
    }
    return destination;
}

} // namespace

char* format_decimal(uint32_t value, char* destination)
{
    char* end = write_digits(value, destination);
    *end = 0;
    return end;
}

void insert_point(char* text, uint8_t places)
{
    uint8_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    if (length >= places) {
        // The NUL and the last `places` digits move one byte right, the NUL first.
        for (uint8_t i = length + 1; i > length - places; --i) {
            text[i] = text[i - 1];
        }
        text[length - places] = '.';
        return;
    }
    // Too few digits: zeros after the point make up the places ("5" with 2 is ".05").
    const uint8_t shift = (uint8_t)(places - length + 1);
    for (uint8_t i = length + 1; i > 0; --i) {
        text[i - 1 + shift] = text[i - 1];
    }
    text[0] = '.';
    for (uint8_t i = 1; i < shift; ++i) {
        text[i] = '0';
    }
}
