// The DOS services the programs use, the program segment prefix, the interrupt
// vector table and the BIOS data area.
#pragma once

#include "common/platform.h"

constexpr uint16_t BIOS_DATA_SEGMENT = 0x0040;
constexpr uint16_t BDA_TICK_COUNT = 0x006C;
constexpr uint16_t BDA_FIXED_DISK_COUNT = 0x0075;
constexpr uint16_t COMMAND_TAIL_OFFSET = 0x0081;
constexpr uint8_t CARRIAGE_RETURN = 0x0D;

constexpr uint8_t CTRL_BREAK_VECTOR = 0x23;
constexpr uint8_t FIRST_DISK_TABLE_VECTOR = 0x41;
constexpr uint8_t SECOND_DISK_TABLE_VECTOR = 0x46;

// Shrinks (or grows) the program's own block to `paragraphs`; false when DOS refuses.
[[nodiscard]] bool dos_resize_program(uint16_t paragraphs);

struct [[nodiscard]] DosAllocation {
    uint8_t ok;
    uint16_t segment; // when ok
    uint16_t error;   // when not: 08h not enough memory
    uint16_t largest; // when not: largest block DOS could give, in paragraphs
};
DosAllocation dos_allocate(uint16_t paragraphs);
[[nodiscard]] bool dos_free(uint16_t segment);

// Prints a "$"-ended text at the cursor.
void dos_print(const char* dollar_text);
void dos_set_vector(uint8_t number, InterruptHandler handler);
[[noreturn]] void dos_exit(uint8_t code);

uint8_t command_tail_char(uint8_t index); // the tail from PSP offset 81h

// Vector table entries (offset, then segment). The caller disables interrupts
// around a store when the vector may be in use.
FarPointer load_vector(uint8_t number);
void store_vector(uint8_t number, FarPointer value);
uint8_t bda_fixed_disk_count();
uint16_t bda_tick_word();
