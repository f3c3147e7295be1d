// The PC's one megabyte: where the program lives, the BIOS data area, and the
// accesses the machine's parts and the program make.
#pragma once

#include <cstdint>

#include "common/platform.h"

namespace host {

constexpr uint32_t linear(uint16_t segment, uint16_t offset)
{
    return ((uint32_t)segment << 4) + offset;
}

// Where the program lives: its prefix, then its image (the program's own data
// objects are given far addresses inside the image), then the DOS pool.
constexpr uint16_t PSP_SEGMENT = 0x0800;
constexpr uint16_t PROGRAM_PARAGRAPHS = 0x1000; // a 64 KB image, prefix included
constexpr uint16_t POOL_SEGMENT = PSP_SEGMENT + PROGRAM_PARAGRAPHS;
constexpr uint16_t POOL_END_SEGMENT = 0xA000;
constexpr uint16_t ROM_SEGMENT = 0xF000;

// BIOS data area layout used by the video, keyboard and disk parts.
constexpr uint32_t BDA = 0x400;
constexpr uint32_t BDA_EQUIPMENT = BDA + 0x10;
constexpr uint32_t BDA_MEMORY_KB = BDA + 0x13;
constexpr uint32_t BDA_KEY_HEAD = BDA + 0x1A;
constexpr uint32_t BDA_KEY_TAIL = BDA + 0x1C;
constexpr uint32_t BDA_KEY_BUFFER = BDA + 0x1E;
constexpr uint32_t BDA_VIDEO_MODE = BDA + 0x49;
constexpr uint32_t BDA_COLUMNS = BDA + 0x4A;
constexpr uint32_t BDA_PAGE_SIZE = BDA + 0x4C;
constexpr uint32_t BDA_PAGE_START = BDA + 0x4E;
constexpr uint32_t BDA_CURSORS = BDA + 0x50;
constexpr uint32_t BDA_CURSOR_SHAPE = BDA + 0x60;
constexpr uint32_t BDA_ACTIVE_PAGE = BDA + 0x62;
constexpr uint32_t BDA_CRT_PORT = BDA + 0x63;
constexpr uint32_t BDA_TICKS = BDA + 0x6C;
constexpr uint32_t BDA_MIDNIGHT = BDA + 0x70;
constexpr uint32_t BDA_DISK_STATUS = BDA + 0x74;
constexpr uint32_t BDA_DISK_COUNT = BDA + 0x75;
constexpr uint32_t BDA_ROWS = BDA + 0x84;

void memory_start();

// A contiguous host view of `length` bytes of PC memory from `address`, or
// nullptr when the range is not one piece of memory the program may touch.
uint8_t* memory_span(uint32_t address, uint32_t length);
// Byte access with the machine's rules (adapter memory bounds, live tick count,
// trace of the vector table and data area).
uint8_t load8(uint32_t address);
void store8(uint32_t address, uint8_t value);
// Plain access for the machine's own parts: no trace, no side effects.
uint8_t peek8(uint32_t address);
void poke8(uint32_t address, uint8_t value);
uint16_t peek16(uint32_t address);
void poke16(uint32_t address, uint16_t value);

// Stores into a span of PC memory that the terminal's renderer may be reading
// (the adapter's): byte by byte, as every store of the machine is made.
bool in_adapter_memory(const uint8_t* bytes, uint32_t length);
void store_into_memory(uint8_t* to, const uint8_t* from, uint32_t length);

// The program's own data objects and handlers with far addresses.
const uint8_t* resolve_object(FarPointer address, uint32_t length);
InterruptHandler resolve_handler(FarPointer address);

} // namespace host
