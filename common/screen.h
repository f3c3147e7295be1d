// Text screen primitives: cells stored straight into an 80 × 25 cell image,
// by default text video memory.
#pragma once

#include <stdint.h>

constexpr uint16_t MONO_SEGMENT = 0xB000;
constexpr uint16_t COLOUR_SEGMENT = 0xB800;
constexpr uint8_t SCREEN_ROWS = 25;
constexpr uint8_t SCREEN_COLUMNS = 80;
constexpr uint8_t HIDDEN_CURSOR_ROW = 26;
// The character of an empty cell.
constexpr uint8_t BLANK = 0x20;

struct DisplayState {
    uint16_t video_segment;
    uint8_t base_attr;
    // OR-ed into the attribute of every fill: 07h in the format utility, 0 in the benchmark.
    uint8_t fill_attr_or;
};
extern DisplayState display;

// Corners top-left, top-right, bottom-left, bottom-right, then horizontal and vertical.
struct BoxStyle {
    uint8_t top_left;
    uint8_t top_right;
    uint8_t bottom_left;
    uint8_t bottom_right;
    uint8_t horizontal;
    uint8_t vertical;
};
extern const BoxStyle double_box;

inline uint16_t make_cell(uint8_t character, uint8_t attribute)
{
    return (uint16_t)((attribute << 8) | character);
}

void select_display();
// Every screen with a colour and a monochrome form decides by this.
bool colour_display();
void choose_base_attr();
uint8_t value_attr();
uint8_t emphasis_attr();
uint8_t inverse_attr();

uint16_t cell_offset(uint8_t row, uint8_t column);
void put_cell(uint8_t row, uint8_t column, uint16_t cell, uint16_t image = display.video_segment);
uint16_t get_cell(uint8_t row, uint8_t column, uint16_t image = display.video_segment);
void fill_rect(uint8_t row, uint8_t column, uint8_t width, uint8_t height, uint16_t cell,
               uint16_t image = display.video_segment);
void fill_screen(uint16_t cell, uint16_t image = display.video_segment);
void draw_frame(uint8_t row, uint8_t column, uint8_t width, uint8_t height, uint8_t attribute,
                const BoxStyle& style, uint16_t image = display.video_segment);
// Returns the position just after the text's NUL.
const char* put_text(uint8_t row, uint8_t column, uint8_t attribute, const char* text,
                     uint16_t image = display.video_segment);

struct BlockWritten {
    uint8_t rows_down;    // texts written less one
    const char* position; // on the block's closing NUL
};
BlockWritten put_block(uint8_t row, uint8_t column, uint8_t attribute, const char* block,
                       uint16_t image = display.video_segment);

void set_attrs(uint8_t row, uint8_t column, uint8_t count, uint8_t attribute,
               uint16_t image = display.video_segment);
void save_cells(uint8_t row, uint8_t column, uint16_t count, uint16_t* buffer,
                uint16_t image = display.video_segment);
void restore_cells(uint8_t row, uint8_t column, uint16_t count, const uint16_t* buffer,
                   uint16_t image = display.video_segment);
// A text stored as s[i+1] = s[i] XOR t[i]; ends at the first two equal neighbours.
void put_chained_text(uint8_t row, uint8_t column, uint8_t attribute, const uint8_t* stored,
                      uint16_t image = display.video_segment);

void place_cursor(uint8_t row, uint8_t column);
