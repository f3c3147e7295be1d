// Disks whose calls take real time: a block device (device.cpp) and a disk of
// a network block device server (nbd.cpp). They share one way of serving a
// call (real_disk.cpp): every transfer moves whole blocks through an aligned
// buffer, uncached where the host allows it, and is timed as it happens; what
// it took is the call's service time. The diagnostic cylinder lives in memory,
// as an image's does, and what lies beyond the geometry is never touched.
// Their in-use checks are device_use.cpp's.
#pragma once

#include <cstdint>
#include <string>

#include "host/disks/private/drive.h"
#include "host/disks/sim/sim.h"

struct nbd_handle;

namespace host {

struct RealDisk;

// How a move of blocks ended: moved; failed (RealDisk::error says why); the
// disk is gone (RealDisk::gone says why); not ended by the deadline.
enum class MoveEnd : uint8_t { moved, failed, gone, late };

// Moves `bytes` bytes at byte `offset` of the disk, both multiples of the disk's
// block, waiting for it until `deadline_ns` on the monotonic clock at most (the
// wait ends for a signal too, whose handler may end the run). A move that is
// late is abandoned: the back end lets go of the disk (`gone` is then why).
using MoveBlocks = MoveEnd (*)(RealDisk& disk, bool writing, uint64_t offset, uint8_t* buffer, uint32_t bytes,
                               uint64_t deadline_ns);

struct RealDisk {
    std::string kind;          // "device" or "nbd", for messages
    std::string name;          // the path or the URI as given
    int fd = -1;               // a block device
    nbd_handle* nbd = nullptr; // an NBD connection
    MoveBlocks move = nullptr;
    uint64_t sectors = 0;       // 512-byte sectors of the whole disk
    uint32_t reachable = 0;     // of them, what the geometry addresses
    uint32_t block_bytes = 512; // the disk's smallest transfer (a power of two up to 4096)
    bool uncached = true;       // false: the host's page cache serves the transfers
    bool writable = false;      // `rw`
    bool never_writes = false;  // the program never writes: `rw` only asks for its checks
    bool written = false;       // since the last flush
    uint8_t* buffer = nullptr;  // aligned to 4096, REAL_DISK_BUFFER_BYTES
    void (*flush)(RealDisk& disk) = nullptr;
    void (*close)(RealDisk& disk) = nullptr;
    SectorStore cylinder;     // the diagnostic cylinder, in memory
    std::string program_name; // what the host's lines about the disk begin with
    uint64_t timeout_ns = 0;  // `timeout=`
    int error = 0;            // of the last failed move: errno (0: not known)
    std::string gone;         // why the disk stopped answering
    bool lost = false;        // it did: nothing more is asked of it
    // A move is under way (a signal's end of the run finds it so: the buffer and
    // the handle are left as they are).
    volatile bool moving = false;
    uint64_t moved_ns = 0;  // what the last move took, where the back end times it itself
    void* worker = nullptr; // a device's I/O thread (device.cpp)
};

// The monotonic clock, in nanoseconds.
uint64_t monotonic_ns();

// A real disk's state behind Drive::state.
inline RealDisk& real_disk(const Drive& drive)
{
    return *static_cast<RealDisk*>(drive.state);
}

// A call the host answers without any I/O (refused, or faulted before the work).
constexpr double REAL_DISK_COMMAND_NS = 25e3;

// The geometry a BIOS that translates large drives reports for `sectors`
// sectors: 63 sectors a track, 16 heads (32, 64, 128 or 255 when the disk is
// larger), as many cylinders as fit up to 1024. False when not one cylinder fits.
bool translated_geometry(uint64_t sectors, Geometry& geometry);

// The back ends' openers: they fill `disk` (name, handle, move, flush, close,
// size, block, writable, uncached) or end the run with 66, leaving what they
// opened for close_real_disk.
using OpenRealDisk = void (*)(RealDisk& disk, const DiskDescription& description);
void open_device(RealDisk& disk, const DiskDescription& description);
void open_nbd(RealDisk& disk, const DiskDescription& description);

// Opens the drive's disk with `opener` into the unit's slot, then settles the
// drive's geometry from the disk's size (or `geometry=`), its extended query's
// cylinder figure and the aligned buffer, and writes the start-up line. A disk
// that cannot be used ends the run (66).
void open_real_disk(Drive& drive, unsigned unit_index, const DiskSettings& settings, OpenRealDisk opener);
// Puts what was written on the disk itself, and says when the host's cache
// served the reads (the end of a run).
void flush_real_disk(Drive& drive);
// Flushes what is still unwritten, releases the handle and the buffer.
void close_real_disk(Drive& drive);
bool real_disk_uncached(const Drive& drive);

// Why the block device `rdev` is in use (mounted, swap, held by another device,
// backing a loop device, its partitions included), or empty.
std::string device_holder(uint64_t rdev);
// The process other than this one that has the device or one of its
// partitions open ("open by qemu-nbd (pid 4711)"), or empty.
std::string device_opener(uint64_t rdev);

// The shared operations of both back ends' DriveBackend tables.
bool real_read(Drive& drive, uint32_t lba, uint32_t count, const MemoryPieces& pieces);
bool real_write(Drive& drive, uint32_t lba, uint32_t count, const MemoryPieces& pieces);
bool real_erase(Drive& drive, uint32_t lba, uint32_t count);
// A verify's read is done by real_serve, which times it; a failed one shows in Drive::io_failed.
bool real_verify(Drive& drive, uint32_t lba, uint32_t count);
double real_serve(Drive& drive, const MediaAccess& access, double start_ns);
double real_command_ns(const Drive& drive);

} // namespace host
