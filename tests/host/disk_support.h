// A fresh machine with the given disks, and int 13h calls made as a program makes them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/fixed_disk.h"
#include "host/disks/disks.h"
#include "host/disks/private/drive_list.h"
#include "host/disks/sim/private/sim_drive.h"
#include "host/pc/pc.h"
#include "tests/support/test_machine.h"

namespace disk_test {

// The transfer buffer: DOS memory well inside the pool.
constexpr uint16_t BUFFER_SEGMENT = 0x2000;

// A machine with these disks (none given: the built-in pair), or with none.
inline void start_disks(const std::vector<std::string>& disks, bool no_disk = false)
{
    test_machine::start_with([&](host::HostOptions& options) {
        options.disks = disks;
        options.no_disk = no_disk;
    });
}

struct Call {
    Registers regs;
    uint64_t dt; // service time in timer clocks
    bool failed() const { return regs.carry != 0; }
    uint8_t status() const { return high_byte(regs.ax); }
    uint8_t count() const { return low_byte(regs.ax); }
};

inline Call call(Registers regs)
{
    uint64_t before = host::now_clocks();
    bios_disk(regs);
    return Call{regs, host::now_clocks() - before};
}

inline Call call(uint8_t function, uint8_t unit, uint16_t cylinder, uint8_t head, uint8_t sector,
                 uint8_t count, uint16_t offset = 0, uint16_t segment = BUFFER_SEGMENT)
{
    Registers regs{};
    set_disk_request(regs, function, unit, head, pack_cylinder(cylinder, sector), count,
                     FarPointer{offset, segment});
    return call(regs);
}

// Lets machine time pass between calls (the platter turns on).
inline void idle_clocks(uint64_t clocks)
{
    host::wait_until(host::now_clocks() + clocks);
}

inline uint8_t* buffer(uint32_t bytes, uint16_t offset = 0, uint16_t segment = BUFFER_SEGMENT)
{
    return host::memory_span(host::linear(segment, offset), bytes);
}

inline void fill_buffer(uint8_t value, uint32_t bytes, uint16_t offset = 0)
{
    uint8_t* at = buffer(bytes, offset);
    for (uint32_t i = 0; i < bytes; ++i) {
        at[i] = value;
    }
}

// Each sector of the buffer gets its own marks: byte i of sector k is (k * 7 + i) & FFh, plus `seed`.
inline void mark_buffer(uint32_t sectors, uint8_t seed, uint16_t offset = 0)
{
    uint8_t* at = buffer(sectors * 512, offset);
    for (uint32_t i = 0; i < sectors * 512; ++i) {
        at[i] = (uint8_t)((i / 512) * 7 + i + seed);
    }
}

inline bool buffer_marked(uint32_t sectors, uint8_t seed, uint16_t offset = 0, uint32_t first_sector = 0)
{
    const uint8_t* at = buffer(sectors * 512, offset);
    for (uint32_t i = 0; i < sectors * 512; ++i) {
        uint32_t k = i / 512 + first_sector;
        if (at[i] != (uint8_t)(k * 7 + (i % 512) + k * 512 + seed)) {
            return false;
        }
    }
    return true;
}

inline bool buffer_all(uint8_t value, uint32_t bytes, uint16_t offset = 0)
{
    const uint8_t* at = buffer(bytes, offset);
    for (uint32_t i = 0; i < bytes; ++i) {
        if (at[i] != value) {
            return false;
        }
    }
    return true;
}

// A temporary image file of `sectors` sectors, removed at the end of the test.
struct TempImage {
    std::string path;
    // In `directory`: /dev/shm puts it in memory (tmpfs).
    explicit TempImage(uint32_t sectors, uint8_t fill = 0, const std::string& directory = "/tmp")
    {
        std::string pattern = directory + "/disk_test_XXXXXX";
        int fd = mkstemp(pattern.data());
        path = pattern;
        std::vector<uint8_t> bytes(512, fill);
        for (uint32_t i = 0; i < sectors; ++i) {
            if (write(fd, bytes.data(), bytes.size()) != 512) {
                ADD_FAILURE() << "cannot write " << path;
            }
        }
        close(fd);
    }
    ~TempImage() { unlink(path.c_str()); }
    std::vector<uint8_t> sector(uint32_t lba) const
    {
        std::vector<uint8_t> bytes(512);
        FILE* file = std::fopen(path.c_str(), "rb");
        std::fseek(file, (long)lba * 512, SEEK_SET);
        size_t got = std::fread(bytes.data(), 1, 512, file);
        std::fclose(file);
        bytes.resize(got);
        return bytes;
    }
};

} // namespace disk_test
