// The growing and shrinking animations: a rectangle's outline copied from the
// screen image to the screen, step by step.
#pragma once

#include <stdint.h>

#include "formatter/windows/windows.h"

// Columns left to left + 2 × half_width, rows top to top + 2 × half_height.
struct Outline {
    uint8_t left;
    uint8_t top;
    uint8_t half_width;
    uint8_t half_height;
};

struct Animation {
    ScreenArea area;
    Outline outline; // the outline of the next step
    uint8_t phase;   // rows move every third step
    uint8_t finished;
};

Animation begin_reveal(ScreenArea area);
void advance_reveal(Animation& animation);
Animation begin_collapse(ScreenArea area);
void advance_collapse(Animation& animation);

// Copies the border of the outline from the screen image to the screen,
// skipping cells beyond column 79 or row 24.
void copy_outline(const Outline& outline);

// Each step pauses `delay_units` × 256 timer clocks, then copies one outline.
void reveal_area(ScreenArea area, uint16_t delay_units);
void collapse_area(ScreenArea area, uint16_t delay_units);
