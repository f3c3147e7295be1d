// A PC program for the terminal tests: draws every character and every colour
// in known cells, then echoes each key with its scan code until Esc.
//
//   term_probe          draw, then read keys: Esc ends with 0, b sounds a tone,
//                       c flips one cell, f changes every cell (neither is echoed)
//   term_probe /busy    draw, then count in row 0 for ever without reading keys
//   term_probe /fatal   draw, then ask for more memory than the image has (the host gives up)
//
// Ctrl-Break ends the program with status 23h.
#include "common/dos.h"
#include "common/keyboard.h"
#include "common/platform.h"
#include "common/screen.h"
#include "common/timer.h"

namespace {

constexpr uint8_t PLAIN = 0x07;
constexpr uint8_t CHARACTER_ROW = 2;  // 16 rows of 16 characters, two columns apart
constexpr uint8_t COLOUR_COLUMN = 36; // rows: background 0-7, then again with blink set
constexpr uint8_t ECHO_ROW = 19;      // the last five keys
constexpr uint8_t ECHO_LINES = 5;
constexpr uint8_t COUNT_ROW = 24;
constexpr uint8_t BREAK_STATUS = 0x23;
constexpr char HEX[] = "0123456789ABCDEF";

uint16_t keys_seen;
uint8_t too_big[0xFFFF];

void put_hex(uint8_t row, uint8_t column, uint16_t value, uint8_t digits)
{
    for (uint8_t i = 0; i < digits; ++i)
        put_cell(row, (uint8_t)(column + i), make_cell(HEX[(value >> (4 * (digits - 1 - i))) & 15], PLAIN));
}

void draw()
{
    fill_screen(make_cell(' ', PLAIN));
    put_text(0, 0, PLAIN, "term_probe: b beeps, Esc ends");
    for (uint16_t code = 0; code < 256; ++code)
        put_cell((uint8_t)(CHARACTER_ROW + code / 16), (uint8_t)(2 * (code % 16)),
                 make_cell((uint8_t)code, PLAIN));
    for (uint8_t blink = 0; blink < 2; ++blink) {
        for (uint8_t background = 0; background < 8; ++background) {
            for (uint8_t foreground = 0; foreground < 16; ++foreground) {
                uint8_t attribute = (uint8_t)(blink << 7 | background << 4 | foreground);
                uint8_t row = (uint8_t)(CHARACTER_ROW + 8 * blink + background);
                put_cell(row, (uint8_t)(COLOUR_COLUMN + 2 * foreground),
                         make_cell(HEX[foreground], attribute));
                put_cell(row, (uint8_t)(COLOUR_COLUMN + 2 * foreground + 1), make_cell(' ', attribute));
            }
        }
    }
    put_text(COUNT_ROW, 0, PLAIN, "keys 0000");
}

// Keys in a grid of five rows of sixteen, oldest first.
void echo(uint16_t key)
{
    uint8_t row = (uint8_t)(ECHO_ROW + keys_seen / 16 % ECHO_LINES);
    uint8_t column = (uint8_t)(keys_seen % 16 * 5);
    put_hex(row, column, key, 4);
    ++keys_seen;
    put_hex(COUNT_ROW, 5, keys_seen, 4);
    place_cursor(COUNT_ROW, 10);
}

void flip_one_cell()
{
    uint8_t shown = (uint8_t)get_cell(0, 79);
    put_cell(0, 79, make_cell(shown == '*' ? ' ' : '*', PLAIN));
}

// Every cell a different character and colour from the one before.
void change_every_cell()
{
    static uint8_t round;
    ++round;
    for (uint16_t cell = 0; cell < 2000; ++cell) {
        uint8_t character = (uint8_t)('!' + (cell + round) % 94);
        uint8_t attribute = (uint8_t)((cell + round) % 127 + 1);
        put_cell((uint8_t)(cell / 80), (uint8_t)(cell % 80), make_cell(character, attribute));
    }
}

bool tail_is(const char* option)
{
    for (uint8_t i = 0; option[i] != 0; ++i)
        if (command_tail_char((uint8_t)(i + 1)) != (uint8_t)option[i]) // after the tail's blank
            return false;
    return true;
}

void on_break()
{
    dos_exit(BREAK_STATUS);
}

} // namespace

[[noreturn]] void quit_program()
{
    dos_exit(0);
}

void program_main()
{
    select_display();
    dos_set_vector(CTRL_BREAK_VECTOR, on_break);
    draw();
    place_cursor(COUNT_ROW, 10);
    if (tail_is("/fatal"))
        far_address(too_big, sizeof too_big);
    if (tail_is("/busy")) {
        for (uint32_t count = 0;; ++count) {
            put_hex(0, 72, (uint16_t)(count >> 16), 4);
            put_hex(0, 76, (uint16_t)count, 4);
        }
    }
    for (;;) {
        uint16_t key = read_key();
        if (low_byte(key) == ESC_KEY)
            quit_program();
        if (low_byte(key) == 'c') {
            flip_one_cell();
            continue;
        }
        if (low_byte(key) == 'f') {
            change_every_cell();
            continue;
        }
        if (low_byte(key) == 'b') {
            tone_on();
            pause_65ms();
            tone_off();
        }
        echo(key);
    }
}
