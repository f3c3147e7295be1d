// The BIOS keyboard: status without taking, reading, and the Esc that ends a program.
#include "common/keyboard.h"

#include "common/platform.h"

namespace {

constexpr uint8_t KEYBOARD_READ = 0x00;
constexpr uint8_t KEYBOARD_STATUS = 0x01;

bool is_escape(uint16_t key)
{
    return low_byte(key) == ESC_KEY;
}

} // namespace

KeyStatus key_status()
{
    Registers regs{};
    regs.ax = make_word(KEYBOARD_STATUS, 0);
    bios_keyboard(regs);
    return KeyStatus{(uint8_t)(regs.zero == 0), regs.ax};
}

uint16_t read_key()
{
    Registers regs{};
    regs.ax = make_word(KEYBOARD_READ, 0);
    bios_keyboard(regs);
    return regs.ax;
}

bool escape_taken()
{
    if (!key_status().waiting) {
        return false;
    }
    return is_escape(read_key());
}

void poll_escape()
{
    if (escape_taken()) {
        quit_program();
    }
}

void wait_key()
{
    KeyStatus status = key_status();
    while (!status.waiting) {
        status = key_status();
    }
    if (is_escape(status.key)) {
        // Taken, as poll_escape takes it, so that no Esc is left for the DOS prompt.
        read_key();
        quit_program();
    }
}
