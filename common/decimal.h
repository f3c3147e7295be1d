// Unsigned figures as decimal digit text, and the point put into that text.
#pragma once

#include <stdint.h>

constexpr uint8_t NUMBER_TEXT_SIZE = 12;
extern char number_text[NUMBER_TEXT_SIZE];

// Writes the digits of value (at most ten) and a NUL; returns the NUL's position.
char* format_decimal(uint32_t value, char* destination);
// Puts a full stop into a digit text so that `places` digits follow it; a text
// with fewer digits gets zeros after the point ("5" with 2 places is ".05").
void insert_point(char* text, uint8_t places);
