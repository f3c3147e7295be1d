// BIOS keyboard: status, read, and the Esc that ends a program.
#pragma once

#include <stdint.h>

constexpr uint8_t ESC_KEY = 0x1B;

// Scan codes of the PC/AT keyboard (the high byte of a BIOS key) that the
// programs and the host's keyboard name.
enum ScanCode : uint8_t {
    SCAN_ESC = 0x01,
    SCAN_BACKSPACE = 0x0E,
    SCAN_TAB = 0x0F,
    SCAN_ENTER = 0x1C,
    SCAN_SPACE = 0x39,
    SCAN_F1 = 0x3B,
    SCAN_F2 = 0x3C,
    SCAN_F3 = 0x3D,
    SCAN_F4 = 0x3E,
    SCAN_F5 = 0x3F,
    SCAN_F6 = 0x40,
    SCAN_F7 = 0x41,
    SCAN_F8 = 0x42,
    SCAN_F9 = 0x43,
    SCAN_F10 = 0x44,
    SCAN_HOME = 0x47,
    SCAN_UP = 0x48,
    SCAN_PAGE_UP = 0x49,
    SCAN_LEFT = 0x4B,
    SCAN_RIGHT = 0x4D,
    SCAN_END = 0x4F,
    SCAN_DOWN = 0x50,
    SCAN_PAGE_DOWN = 0x51,
    SCAN_INSERT = 0x52,
    SCAN_DELETE = 0x53,
};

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
// Waits for a key and leaves it in the buffer; Esc is taken and ends the program.
void wait_key();

// The program's one way out, defined by each program.
[[noreturn]] void quit_program();
