// BIOS keyboard: status, read, and the Esc that ends a program.
#pragma once

#include <stdint.h>

constexpr uint8_t ESC_KEY = 0x1B;

struct KeyStatus {
    uint8_t waiting;
    uint16_t key; // scan code high, ASCII low; valid when waiting
};

KeyStatus key_status(); // int 16h, 01h: does not take the key
uint16_t read_key();    // int 16h, 00h: waits for and takes the next key

// Takes a waiting key, if any; true when it was Esc. Never waits.
[[nodiscard]] bool escape_taken();
// Takes a waiting key; Esc ends the program through quit_program().
void poll_escape();
// Waits for a key and leaves it in the buffer; Esc ends the program.
void wait_key();

// The program's one way out, defined by each program.
[[noreturn]] void quit_program();
