// How a block device or an NBD disk serves a call: the sectors the geometry
// addresses move in whole blocks through one aligned buffer, each transfer
// timed on the host's monotonic clock; the diagnostic cylinder is in memory.
// A seek reads the one sector it moves to, a verify reads its sectors and drops
// them, a format writes its track with zeros.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "host/base/base.h"
#include "host/disks/real/real.h"
#include "host/pc/pc.h"

namespace host {

namespace {

constexpr uint32_t BUFFER_ALIGNMENT = 4096;
constexpr uint32_t LARGEST_BLOCK = 4096;
// A call's longest run (255 sectors) fits with the blocks it starts and ends in.
constexpr uint32_t RUN_BYTES = 256 * SECTOR_BYTES;
constexpr uint32_t BUFFER_BYTES = RUN_BYTES + 2 * LARGEST_BLOCK;

// Heads a translating BIOS reports, the fewest that keep a disk within 1024 cylinders.
constexpr uint16_t TRANSLATED_HEADS[] = {16, 32, 64, 128, 255};
constexpr uint8_t TRANSLATED_SECTORS = 63;

// One disk a unit, open from the drive's open to its close.
RealDisk disks[MAX_FIXED_DISKS];

// One move of whole blocks, timed into the drive's account. It waits until the
// disk's timeout at most, or until --max-time, which then ends the run; a disk
// that is gone, or does not answer in time, is lost.
bool timed_blocks(Drive& drive, bool writing, uint64_t offset, uint32_t bytes)
{
    RealDisk& disk = real_disk(drive);
    if (disk.lost) {
        return false;
    }
    double left = (double)drive.ns_to_limit - drive.io_ns;
    uint64_t to_limit = drive.ns_to_limit == UINT64_MAX ? UINT64_MAX : left > 0 ? (uint64_t)left : 0;
    bool limit_first = to_limit < disk.timeout_ns;
    uint64_t start = monotonic_ns();
    disk.moved_ns = 0;
    disk.moving = true;
    MoveEnd end = disk.move(disk, writing, offset, disk.buffer, bytes,
                            start + (limit_first ? to_limit : disk.timeout_ns));
    disk.moving = false;
    drive.io_ns += (double)(disk.moved_ns ? disk.moved_ns : monotonic_ns() - start);
    switch (end) {
    case MoveEnd::moved:
        return true;
    case MoveEnd::failed:
        note_host_error(disk.error);
        return false;
    case MoveEnd::gone:
        disk.lost = true;
        note_host_error(disk.error);
        lose_drive(drive, STATUS_NOT_READY, disk.gone);
        return false;
    case MoveEnd::late:
        break;
    }
    disk.lost = true;
    if (limit_first) {
        end_at_machine_time_limit();
    }
    note_host_error(ETIMEDOUT);
    lose_drive(drive, STATUS_TIME_OUT,
               "a call had no answer in " + std::to_string(disk.timeout_ns / 1000000000u) + " s (timeout=" +
                   std::to_string(disk.timeout_ns / 1000000000u) + "); its I/O was abandoned");
    return false;
}

// Sectors [first, first + count), all within the reachable part, between the
// disk and PC memory: into `pieces` from byte `piece_offset` on a read (null:
// read and dropped), from them on a write (null: zeros).
bool move_sectors(Drive& drive, bool writing, uint32_t first, uint32_t count, const MemoryPieces* pieces,
                  uint32_t piece_offset)
{
    RealDisk& disk = real_disk(drive);
    const uint64_t block = disk.block_bytes;
    uint64_t from = (uint64_t)first * SECTOR_BYTES;
    const uint64_t to = (uint64_t)(first + count) * SECTOR_BYTES;
    while (from < to) {
        uint64_t end = to - from > RUN_BYTES ? from + RUN_BYTES : to;
        uint64_t aligned_from = from / block * block;
        uint64_t aligned_end = (end + block - 1) / block * block;
        uint32_t bytes = (uint32_t)(aligned_end - aligned_from);
        uint32_t inside = (uint32_t)(from - aligned_from);
        uint32_t length = (uint32_t)(end - from);
        if (!writing) {
            if (!timed_blocks(drive, false, aligned_from, bytes)) {
                return false;
            }
            if (pieces) {
                copy_to_pieces(*pieces, piece_offset, disk.buffer + inside, length);
            }
        } else {
            // A block the run covers only in part is read first, so that what lies
            // around the run is written back as it was.
            if ((inside != 0 || length != bytes) && !timed_blocks(drive, false, aligned_from, bytes)) {
                return false;
            }
            if (pieces) {
                copy_from_pieces(*pieces, piece_offset, disk.buffer + inside, length);
            } else {
                std::memset(disk.buffer + inside, 0, length);
            }
            if (!timed_blocks(drive, true, aligned_from, bytes)) {
                return false;
            }
            disk.written = true;
        }
        piece_offset += length;
        from = end;
    }
    return true;
}

// The number of the first `count` sectors from `lba` that lie on the disk; the
// rest are the diagnostic cylinder's.
uint32_t on_disk(const Drive& drive, uint32_t lba, uint32_t count)
{
    uint32_t limit = real_disk(drive).reachable;
    return lba >= limit ? 0 : (count < limit - lba ? count : limit - lba);
}

double megabytes(uint64_t sectors)
{
    return (double)sectors * SECTOR_BYTES / 1e6;
}

} // namespace

uint64_t monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
}

bool translated_geometry(uint64_t sectors, Geometry& geometry)
{
    for (uint16_t heads : TRANSLATED_HEADS) {
        uint64_t track = (uint64_t)heads * TRANSLATED_SECTORS;
        uint64_t cylinders = sectors / track;
        bool last = heads == TRANSLATED_HEADS[sizeof TRANSLATED_HEADS / sizeof TRANSLATED_HEADS[0] - 1];
        if (cylinders <= MAX_CYLINDERS || last) {
            if (cylinders == 0) {
                return false;
            }
            geometry = Geometry{(uint16_t)(cylinders < MAX_CYLINDERS ? cylinders : MAX_CYLINDERS), heads,
                                TRANSLATED_SECTORS};
            return true;
        }
    }
    return false;
}

void open_real_disk(Drive& drive, unsigned unit_index, const DiskSettings& settings, OpenRealDisk opener)
{
    RealDisk& disk = disks[unit_index];
    disk = RealDisk{};
    drive.state = &disk;
    disk.program_name = settings.program_name;
    disk.never_writes = settings.never_writes;
    disk.timeout_ns = (uint64_t)drive.description.timeout_seconds * 1000000000u;
    opener(disk, drive.description);
    DiskDescription& description = drive.description;
    if (disk.never_writes) {
        disk.writable = false;
        description.read_only = true;
    }
    const char* name = disk.name.c_str();
    if (description.has_geometry) {
        drive.native = description.geometry;
        if (disk.sectors < sector_count(drive.native)) {
            fail_image("%s %s: %llu sectors are fewer than geometry=%ux%ux%u needs", disk.kind.c_str(), name,
                       (unsigned long long)disk.sectors, drive.native.cylinders, drive.native.heads,
                       drive.native.sectors);
        }
    } else {
        if (!translated_geometry(disk.sectors, drive.native)) {
            fail_image("%s %s: %llu sectors are less than one cylinder of 16 heads of 63 sectors; give "
                       "geometry=CxHxS",
                       disk.kind.c_str(), name, (unsigned long long)disk.sectors);
        }
        // The maker's query reports every cylinder the disk has in this geometry,
        // those beyond the BIOS's 1024 included.
        if (!description.has_ext) {
            uint64_t cylinders = disk.sectors / ((uint64_t)drive.native.heads * drive.native.sectors);
            description.has_ext = true;
            description.ext_cylinder_figure = (uint16_t)(cylinders + 1 < 65535 ? cylinders + 1 : 65535);
            description.ext_heads = (uint8_t)drive.native.heads;
            description.ext_sectors = drive.native.sectors;
        }
    }
    disk.reachable = sector_count(drive.native);
    void* buffer = nullptr;
    if (posix_memalign(&buffer, BUFFER_ALIGNMENT, BUFFER_BYTES) != 0) {
        fail_image("%s %s: no memory for its transfer buffer", disk.kind.c_str(), name);
    }
    disk.buffer = static_cast<uint8_t*>(buffer);
    store_reset(disk.cylinder, drive.native.heads * drive.native.sectors);
    const Geometry& g = drive.native;
    report_error("%s %s (%s): %llu sectors (%.1f MB); %ux%ux%u addresses %u of them (%.1f MB, %.1f %%)",
                 disk.kind.c_str(), name, disk.writable ? "rw" : "read-only",
                 (unsigned long long)disk.sectors, megabytes(disk.sectors), g.cylinders, g.heads, g.sectors,
                 disk.reachable, megabytes(disk.reachable), 100.0 * disk.reachable / (double)disk.sectors);
}

void flush_real_disk(Drive& drive)
{
    RealDisk& disk = real_disk(drive);
    if (disk.written && disk.flush && !disk.lost && !disk.moving) {
        disk.flush(disk);
        disk.written = false;
    }
    if (!disk.uncached) {
        report_error("%s %s: reads came from the host's cache; figures are not the drive's",
                     disk.kind.c_str(), disk.name.c_str());
    }
}

void close_real_disk(Drive& drive)
{
    RealDisk& disk = real_disk(drive);
    // A signal's end in the middle of a move: the handle and the buffer are the
    // move's until the process ends.
    if (disk.moving) {
        return;
    }
    if (disk.written && disk.flush && !disk.lost) {
        disk.flush(disk);
    }
    if (disk.close) {
        disk.close(disk);
    }
    std::free(disk.buffer);
    disk = RealDisk{};
}

bool real_read(Drive& drive, uint32_t lba, uint32_t count, const MemoryPieces& pieces)
{
    uint32_t disk = on_disk(drive, lba, count);
    if (disk && !move_sectors(drive, false, lba, disk, &pieces, 0)) {
        return false;
    }
    if (disk < count) {
        store_read(real_disk(drive).cylinder, lba + disk - real_disk(drive).reachable, count - disk, pieces,
                   disk * SECTOR_BYTES);
    }
    return true;
}

bool real_write(Drive& drive, uint32_t lba, uint32_t count, const MemoryPieces& pieces)
{
    uint32_t disk = on_disk(drive, lba, count);
    if (disk && !move_sectors(drive, true, lba, disk, &pieces, 0)) {
        return false;
    }
    if (disk < count) {
        store_write(real_disk(drive).cylinder, lba + disk - real_disk(drive).reachable, count - disk, pieces,
                    disk * SECTOR_BYTES);
    }
    return true;
}

bool real_erase(Drive& drive, uint32_t lba, uint32_t count)
{
    uint32_t disk = on_disk(drive, lba, count);
    if (disk && !move_sectors(drive, true, lba, disk, nullptr, 0)) {
        return false;
    }
    if (disk < count) {
        store_erase(real_disk(drive).cylinder, lba + disk - real_disk(drive).reachable, count - disk);
    }
    return true;
}

// Reads and writes do their I/O in the data operations that follow; a seek and
// a verify move nothing to memory, so their reads are done here.
bool real_verify(Drive&, uint32_t, uint32_t)
{
    return true;
}

double real_serve(Drive& drive, const MediaAccess& access, double start_ns)
{
    uint32_t count = access.op == MediaOp::seek ? 1 : access.op == MediaOp::verify ? access.count : 0;
    uint32_t disk = on_disk(drive, access.lba, count);
    if (disk && !move_sectors(drive, false, access.lba, disk, nullptr, 0)) {
        drive.io_failed = true;
    }
    return start_ns + REAL_DISK_COMMAND_NS;
}

double real_command_ns(const Drive&)
{
    return REAL_DISK_COMMAND_NS;
}

bool real_disk_uncached(const Drive& drive)
{
    return real_disk(drive).uncached;
}

} // namespace host
