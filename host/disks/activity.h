// What the fixed disks are doing, for the terminal's status line. The disk
// services store into it on every call with relaxed atomics (a few stores, no
// lock, nothing that waits); the terminal's renderer reads it on its own thread
// and does all the arithmetic there.
#pragma once

#include <atomic>
#include <cstdint>

namespace host {

struct DiskActivity {
    std::atomic<uint64_t> calls{0};
    std::atomic<uint64_t> sectors{0}; // read, written, verified or formatted
    // The last call: function << 40 | unit << 32 | status << 24 | head << 16 | cylinder.
    std::atomic<uint64_t> last{0};
    // The pass over the whole drive the program said it has begun (report_event),
    // until it ends: 0 none, else 1 + ReportPassKind; its unit and last cylinder.
    std::atomic<uint32_t> sweep{0}; // kind << 24 | unit << 16 | last cylinder
};

extern DiskActivity disk_activity;

inline uint64_t pack_disk_call(uint8_t function, uint8_t unit, uint8_t status, uint8_t head,
                               uint16_t cylinder)
{
    return (uint64_t)function << 40 | (uint64_t)unit << 32 | (uint64_t)status << 24 | (uint64_t)head << 16 |
           cylinder;
}

inline uint32_t pack_sweep(uint8_t kind, uint8_t unit, uint16_t last_cylinder)
{
    return (uint32_t)kind << 24 | (uint32_t)unit << 16 | last_cylinder;
}

} // namespace host
