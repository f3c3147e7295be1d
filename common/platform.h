// The one seam between the programs and the PC they run on.
//
// Everything the programs need from the machine goes through the free functions
// declared here: software interrupts with their registers, far loads and stores,
// I/O ports, the interrupt flag and the program's own place in memory. `host/`
// defines them on an emulated PC under Linux, `dos/` on real-mode DOS; CMake picks
// one. The programs' code never reaches the PC any other way.
#pragma once

#include <stdint.h>

// A real-mode address: segment × 16 + offset. Stored offset first, as in the
// interrupt vector table and in every far pointer the BIOS hands out.
struct FarPointer {
    uint16_t offset;
    uint16_t segment;
};
static_assert(sizeof(FarPointer) == 4, "a far pointer is two words");

// The registers that carry a software interrupt's arguments and results.
// `carry` and `zero` are the flags the services report through.
struct Registers {
    uint16_t ax;
    uint16_t bx;
    uint16_t cx;
    uint16_t dx;
    uint16_t si;
    uint16_t di;
    uint16_t ds;
    uint16_t es;
    uint8_t carry;
    uint8_t zero;
};

inline uint8_t high_byte(uint16_t word)
{
    return (uint8_t)(word >> 8);
}
inline uint8_t low_byte(uint16_t word)
{
    return (uint8_t)word;
}
inline uint16_t make_word(uint8_t high, uint8_t low)
{
    return (uint16_t)((high << 8) | low);
}
inline void set_high_byte(uint16_t& word, uint8_t value)
{
    word = make_word(value, low_byte(word));
}
inline void set_low_byte(uint16_t& word, uint8_t value)
{
    word = make_word(high_byte(word), value);
}

// Software interrupts. Each takes the registers as the caller set them and
// leaves the service's results in them.
void bios_video(Registers& regs); // int 10h: 00h set mode, 02h set cursor, 03h read cursor, 0Fh mode and page
void bios_equipment(Registers& regs); // int 11h: equipment list in AX
void bios_disk(Registers& regs);      // int 13h: fixed-disk services, buffers at ES:BX
void bios_system(Registers& regs);    // int 15h: 86h wait CX:DX microseconds
void bios_keyboard(Registers& regs);  // int 16h: 00h read key, 01h key waiting (zero flag clear when one is)
void dos_service(Registers& regs);    // int 21h: 09h, 25h, 48h, 49h, 4Ah, 4Ch

// A far call to an entry point that a service returned (the maker's drive BIOS
// hands one out through its identify call).
void far_call(FarPointer entry, Registers& regs);

// Memory by segment and offset: text video memory, the BIOS data area, the
// interrupt vector table, blocks DOS handed out.
uint8_t far_load8(uint16_t segment, uint16_t offset);
uint16_t far_load16(uint16_t segment, uint16_t offset);
void far_store8(uint16_t segment, uint16_t offset, uint8_t value);
void far_store16(uint16_t segment, uint16_t offset, uint16_t value);

// The far address of the program's own data, for a service that takes one
// (a format-track table, a parameter table, a "$"-ended text). `size` is the
// number of bytes the service may touch there.
FarPointer far_address(const void* data, uint16_t size);

// The far address of an interrupt handler of the program's own.
using InterruptHandler = void (*)();
FarPointer far_code_address(InterruptHandler handler);

// I/O ports: the interval timer (40h to 43h) and the speaker gate (61h).
uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
// A short pause between successive accesses to the same chip.
void io_settle();

void interrupts_off();
void interrupts_on();

// The program segment prefix (its command tail is at offset 80h) and the size of
// the loaded program, prefix included, in whole 16-byte paragraphs.
uint16_t program_segment_prefix();
uint16_t program_paragraphs();

// Each program defines its entry; the platform calls it once and ends the
// program with status 0 if it ever returns.
void program_main();
