// DOS services, the program segment prefix, the interrupt vector table and the
// BIOS data area.
#include "common/dos.h"

namespace {

constexpr uint8_t DOS_PRINT = 0x09;
constexpr uint8_t DOS_SET_VECTOR = 0x25;
constexpr uint8_t DOS_ALLOCATE = 0x48;
constexpr uint8_t DOS_FREE = 0x49;
constexpr uint8_t DOS_RESIZE = 0x4A;
constexpr uint8_t DOS_TERMINATE = 0x4C;
constexpr char PRINT_END = '$';

constexpr uint16_t VECTOR_TABLE_SEGMENT = 0x0000;

// Everything but AX starts at zero, so callers set just the registers their function needs.
Registers dos_request(uint8_t function, uint8_t al = 0)
{
    Registers regs{};
    regs.ax = make_word(function, al);
    return regs;
}

uint16_t vector_offset(uint8_t number)
{
    // An entry is two words, so vector 0x41 lies at 0x0104.
    return (uint16_t)(number * 4);
}

} // namespace

bool dos_resize_program(uint16_t paragraphs)
{
    Registers regs = dos_request(DOS_RESIZE);
    // DOS identifies a block by its segment, and the program's own block starts at its prefix.
    regs.es = program_segment_prefix();
    regs.bx = paragraphs;
    dos_service(regs);
    return !regs.carry;
}

DosAllocation dos_allocate(uint16_t paragraphs)
{
    Registers regs = dos_request(DOS_ALLOCATE);
    regs.bx = paragraphs;
    dos_service(regs);
    // AX has two meanings here: an error code when carry is set, the new block's segment when it
    // is clear. BX holds the largest free size only after a failure.
    if (regs.carry) {
        return DosAllocation{0, 0, regs.ax, regs.bx};
    }
    return DosAllocation{1, regs.ax, 0, 0};
}

bool dos_free(uint16_t segment)
{
    Registers regs = dos_request(DOS_FREE);
    regs.es = segment;
    dos_service(regs);
    return !regs.carry;
}

void dos_print(const char* dollar_text)
{
    uint16_t length = 0;
    // The text must contain a dollar sign, or the scan runs past its end.
    while (dollar_text[length] != PRINT_END) {
        ++length;
    }
    // The extra byte takes in the dollar sign, which DOS must be able to reach.
    const FarPointer text = far_address(dollar_text, (uint16_t)(length + 1));
    Registers regs = dos_request(DOS_PRINT);
    regs.ds = text.segment;
    regs.dx = text.offset;
    dos_service(regs);
}

void dos_set_vector(uint8_t number, InterruptHandler handler)
{
    // DOS takes the handler's address in DS:DX, with the vector number in AL.
    const FarPointer entry = far_code_address(handler);
    Registers regs = dos_request(DOS_SET_VECTOR, number);
    regs.ds = entry.segment;
    regs.dx = entry.offset;
    dos_service(regs);
}

void dos_exit(uint8_t code)
{
    Registers regs = dos_request(DOS_TERMINATE, code);
    dos_service(regs);
    // DOS does not come back; should a platform ever do so, stay here.
    for (;;) {
        io_settle();
    }
}

uint8_t command_tail_char(uint8_t index)
{
    // Index 0 is the first character after the tail's length byte at 80h.
    return far_load8(program_segment_prefix(), (uint16_t)(COMMAND_TAIL_OFFSET + index));
}

FarPointer load_vector(uint8_t number)
{
    const uint16_t offset = vector_offset(number);
    return FarPointer{far_load16(VECTOR_TABLE_SEGMENT, offset),
                      far_load16(VECTOR_TABLE_SEGMENT, (uint16_t)(offset + 2))};
}

void store_vector(uint8_t number, FarPointer value)
{
    const uint16_t offset = vector_offset(number);
    // The entry is written as two separate words, so an interrupt between them would jump to a
    // mixed address.
    far_store16(VECTOR_TABLE_SEGMENT, offset, value.offset);
    far_store16(VECTOR_TABLE_SEGMENT, (uint16_t)(offset + 2), value.segment);
}

uint8_t bda_fixed_disk_count()
{
    return far_load8(BIOS_DATA_SEGMENT, BDA_FIXED_DISK_COUNT);
}

uint16_t bda_tick_word()
{
    // This is the low word of the tick count; at about 18.2 ticks a second it wraps roughly once
    // an hour, so take differences in 16 bits.
    return far_load16(BIOS_DATA_SEGMENT, BDA_TICK_COUNT);
}
