// The fixed-disk services behind int 13h: up to two simulated drives from
// `--disk=` descriptions, one a line, then an empty line, then calls of ten
// bytes each (AX, BX, CX, DX, ES, low byte first), made in order on a fresh
// machine. Each write's buffer is filled first, and a write that succeeds is
// read back into memory of its own: what comes back is what was written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/fixed_disk.h"
#include "common/platform.h"
#include "fuzz/fuzz_check.h"
#include "host/disks/disks.h"
#include "host/pc/private/memory.h"
#include "tests/support/test_machine.h"

namespace {

constexpr size_t CALL_BYTES = 10;
constexpr size_t MOST_CALLS = 64;
constexpr uint16_t READ_BACK_SEGMENT = 0x6000; // pool memory
constexpr uint32_t BIOS_DATA_END = 0x500;

uint16_t word_at(const uint8_t* at)
{
    return (uint16_t)(at[0] | at[1] << 8);
}

bool transfer(uint8_t function)
{
    return function == 0x02 || function == 0x03 || function == 0x04;
}

// Byte `index` of a transfer's buffer: the offset wraps within the segment.
uint32_t buffer_byte(uint16_t segment, uint16_t offset, uint32_t index)
{
    return host::linear(segment, (uint16_t)(offset + index));
}

// A read of the sectors a write just wrote, into the read-back memory; true when they match.
bool reads_back(const Registers& write)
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t blank = text.find("\n\n");
    if (blank == std::string::npos)
        return -1;
    std::vector<std::string> disks;
    for (size_t from = 0; from < blank;) {
        size_t end = std::min(text.find('\n', from), blank);
        disks.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    // Simulated drives only: an image would be a file of the machine's.
    if (disks.empty() || disks.size() > 2)
        return -1;
    for (const std::string& disk : disks)
        if (disk.compare(0, 4, "sim:") != 0 || !host::check_disk_description(disk).empty())
            return -1;
    const size_t calls_at = blank + 2;
    if ((size - calls_at) / CALL_BYTES > MOST_CALLS)
        return -1;

    test_machine::start_with([&](host::HostOptions& options) {
        options.no_disk = false;
        options.disks = disks;
    });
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
    return 0;
}
