// The fixed-disk services behind int 13h: up to two simulated drives from
// `--disk=` descriptions, one a line, then an empty line, then calls of ten
// bytes each (AX, BX, CX, DX, ES, low byte first), made in order on a fresh machine.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/fixed_disk.h"
#include "common/platform.h"
#include "fuzz/fuzz_check.h"
#include "host/disks/disks.h"
#include "host/pc/memory.h"
#include "tests/support/test_machine.h"

namespace {

constexpr size_t CALL_BYTES = 10;
constexpr size_t MOST_CALLS = 64;

uint16_t word_at(const uint8_t* at)
{
    return (uint16_t)(at[0] | at[1] << 8);
}

bool transfer(uint8_t function)
{
    return function == 0x02 || function == 0x03 || function == 0x04;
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
        bios_disk(regs);
        const uint8_t function = high_byte(in.ax);
        const uint8_t status = high_byte(regs.ax);
        const bool identified = function == 0xDC && low_byte(in.dx) == 0xFF && status == 0xCD;
        FUZZ_CHECK(regs.carry == (status != 0 && !identified));
        FUZZ_CHECK(host::peek8(host::BDA_DISK_STATUS) == status);
        if (transfer(function)) {
            FUZZ_CHECK(low_byte(regs.ax) <= low_byte(in.ax));
            if (!regs.carry)
                FUZZ_CHECK(low_byte(regs.ax) == low_byte(in.ax));
        }
    }
    return 0;
}
