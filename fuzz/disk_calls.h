// What the disk-service targets share: their input (up to two disk lines, an
// empty line, then calls of ten bytes each: AX, BX, CX, DX, ES, low byte
// first), and the calls made in order on the machine, with the checks that
// hold for any drive: carry, AH, AL and the status byte agree, and a write that
// succeeds reads back, into memory of its own, as it was written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/fixed_disk.h"
#include "common/platform.h"
#include "fuzz/fuzz_check.h"
#include "host/disks/disks.h"
#include "host/pc/private/memory.h"

namespace disk_calls {

constexpr size_t CALL_BYTES = 10;
constexpr size_t MOST_CALLS = 64;
constexpr uint16_t READ_BACK_SEGMENT = 0x6000; // pool memory
constexpr uint32_t BIOS_DATA_END = 0x500;

inline uint16_t word_at(const uint8_t* at)
{
    return (uint16_t)(at[0] | at[1] << 8);
}

inline bool transfer(uint8_t function)
{
    return function == 0x02 || function == 0x03 || function == 0x04;
}

// Byte `index` of a transfer's buffer: the offset wraps within the segment.
inline uint32_t buffer_byte(uint16_t segment, uint16_t offset, uint32_t index)
{
    return host::linear(segment, (uint16_t)(offset + index));
}

// A read of the sectors a write just wrote, into the read-back memory; true when they match.
inline bool reads_back(const Registers& write)
{
    const uint32_t bytes = (uint32_t)low_byte(write.ax) * 512;
    const uint32_t segment_start = (uint32_t)write.es << 4;
    const uint32_t read_back_start = (uint32_t)READ_BACK_SEGMENT << 4;
    if (segment_start < read_back_start + 0x10000 && segment_start + 0x10000 > read_back_start)
        return true; // the buffers may overlap: nothing to compare
    if (segment_start < BIOS_DATA_END)
        return true; // the call itself changes the BIOS data area (its status byte)
    Registers read = write;
    set_high_byte(read.ax, 0x02);
    read.es = READ_BACK_SEGMENT;
    read.bx = 0;
    bios_disk(read);
    if (read.carry)
        return true; // a fault, a flagged or bad sector: the read says so itself
    for (uint32_t i = 0; i < bytes; ++i)
        if (host::peek8(buffer_byte(write.es, write.bx, i)) !=
            host::peek8(buffer_byte(READ_BACK_SEGMENT, 0, i)))
            return false;
    return true;
}

// The disk lines before the empty line, and where the calls start; false for
// an input without one to two disk lines or with too many calls.
inline bool split_input(const uint8_t* data, size_t size, std::vector<std::string>& disks, size_t& calls_at)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t blank = text.find("\n\n");
    if (blank == std::string::npos)
        return false;
    disks.clear();
    for (size_t from = 0; from < blank;) {
        size_t end = std::min(text.find('\n', from), blank);
        disks.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    calls_at = blank + 2;
    return !disks.empty() && disks.size() <= 2 && (size - calls_at) / CALL_BYTES <= MOST_CALLS;
}

// Makes the calls from `calls_at` on the machine that is running, checking each.
inline void make_calls(const uint8_t* data, size_t size, size_t calls_at)
{
    for (size_t at = calls_at; at + CALL_BYTES <= size; at += CALL_BYTES) {
        Registers regs{};
        regs.ax = word_at(data + at);
        regs.bx = word_at(data + at + 2);
        regs.cx = word_at(data + at + 4);
        regs.dx = word_at(data + at + 6);
        regs.es = word_at(data + at + 8);
        const Registers in = regs;
        const uint8_t function = high_byte(in.ax);
        if (function == 0x03)
            for (uint32_t i = 0; i < (uint32_t)low_byte(in.ax) * 512; ++i)
                host::poke8(buffer_byte(in.es, in.bx, i), (uint8_t)(data[at] + i * (data[at + 1] | 1) / 512));
        bios_disk(regs);
        const uint8_t status = high_byte(regs.ax);
        const bool identified = function == 0xDC && low_byte(in.dx) == 0xFF && status == 0xCD;
        FUZZ_CHECK(regs.carry == (status != 0 && !identified));
        FUZZ_CHECK(host::peek8(host::BDA_DISK_STATUS) == status);
        if (transfer(function)) {
            FUZZ_CHECK(low_byte(regs.ax) <= low_byte(in.ax));
            if (!regs.carry)
                FUZZ_CHECK(low_byte(regs.ax) == low_byte(in.ax));
        }
        if (function == 0x03 && !regs.carry)
            FUZZ_CHECK(reads_back(in));
    }
}

} // namespace disk_calls
