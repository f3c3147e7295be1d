// The report stream: bytes to COM1, which the test machine writes to a file.
// The receiver is always ready on QEMU's serial port; the wait on the
// transmitter is for a real UART.
#include "tests/qemu/boot/loader.h"

namespace {

constexpr uint16_t COM1 = 0x3F8;
constexpr uint16_t INTERRUPT_ENABLE = COM1 + 1;
constexpr uint16_t FIFO_CONTROL = COM1 + 2;
constexpr uint16_t LINE_CONTROL = COM1 + 3;
constexpr uint16_t MODEM_CONTROL = COM1 + 4;
constexpr uint16_t LINE_STATUS = COM1 + 5;
constexpr uint8_t DIVISOR_LATCH = 0x80;
constexpr uint8_t EIGHT_BITS_NO_PARITY = 0x03;
constexpr uint8_t TRANSMITTER_EMPTY = 0x20;

void out(uint16_t port, uint8_t value)
{
    asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}

uint8_t in(uint16_t port)
{
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

} // namespace

void report_start()
{
    out(INTERRUPT_ENABLE, 0);
    out(LINE_CONTROL, DIVISOR_LATCH);
    out(COM1, 1); // 115200 baud
    out(INTERRUPT_ENABLE, 0);
    out(LINE_CONTROL, EIGHT_BITS_NO_PARITY);
    out(FIFO_CONTROL, 0x07);
    out(MODEM_CONTROL, 0x03);
}

void report_byte(uint8_t value)
{
    while ((in(LINE_STATUS)&TRANSMITTER_EMPTY) == 0) {
    }
    out(COM1, value);
}

void report_word(uint16_t value)
{
    report_byte((uint8_t)value);
    report_byte((uint8_t)(value >> 8));
}

void report_far(uint16_t segment, uint16_t offset, uint16_t count)
{
    for (uint16_t i = 0; i < count; ++i) {
        report_byte(peek8(segment, (uint16_t)(offset + i)));
    }
}

void report_text(const char* text)
{
    do {
        report_byte((uint8_t)*text);
    } while (*text++ != 0);
}
