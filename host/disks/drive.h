// One fixed disk of the emulated PC: its geometry as the BIOS sees it, its
// defects and injected faults, and the back end that holds its sectors and
// times its commands (a simulated drive, an image file, a block device or an
// NBD disk).
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "host/disks/disk_description.h"
#include "host/disks/drive_mechanics.h"
#include "host/disks/drive_store.h"
#include "host/disks/image.h"
#include "host/disks/real_disk.h"

namespace host {

struct Drive;

// What a back end does. LBAs are on the drive's own geometry; the caller has
// checked that they lie on the medium.
struct DriveBackend {
    const char* kind;
    // False when the host cannot move the data (an image's file failed).
    bool (*read)(Drive& drive, uint32_t lba, uint32_t count, const MemoryPieces& pieces);
    bool (*write)(Drive& drive, uint32_t lba, uint32_t count, const MemoryPieces& pieces);
    bool (*erase)(Drive& drive, uint32_t lba, uint32_t count);
    // Reads the sectors and drops them.
    bool (*verify)(Drive& drive, uint32_t lba, uint32_t count);
    // When a command that begins at `start_ns` ends.
    double (*serve)(Drive& drive, const MediaAccess& access, double start_ns);
    // A command that does not reach the medium (09h, a rejected address).
    double (*command_ns)(const Drive& drive);
    // The calls take real time: the back end times its I/O as it does it
    // (Drive::io_ns), and that is the call's service time on every clock.
    bool real_time = false;
};

extern const DriveBackend SIMULATED_DRIVE;
extern const DriveBackend IMAGE_DRIVE;
extern const DriveBackend DEVICE_DRIVE;
extern const DriveBackend NBD_DRIVE;

struct ActiveFault {
    FaultDescription description;
    uint32_t fired;
};

struct Drive {
    DiskDescription description;
    const DriveBackend* backend = nullptr;
    Geometry native{};          // the drive's own geometry
    Geometry bios{};            // the geometry the BIOS addresses it with (09h changes it)
    uint32_t medium = 0;        // sectors on the medium, the diagnostic cylinder included
    std::vector<uint32_t> bad;  // sorted LBAs of `bad=`
    std::set<uint32_t> flagged; // LBAs a format flagged bad
    std::vector<ActiveFault> faults;
    DriveModel model;  // simulated drives
    SectorStore store; // a simulated drive's sectors; the diagnostic cylinder of the others
    ImageFile image;
    RealDisk real; // a block device or an NBD disk
    // A real-time back end's account of the call being served: what its I/O
    // took, and whether I/O that serve() does itself (a seek's or a verify's
    // read) failed.
    double io_ns = 0;
    bool io_failed = false;
};

// Builds a drive from its description (opening an image, a device or an NBD disk may end the run with 66; a
// `bad=` sector off the medium ends it with 64).
void build_drive(Drive& drive, const DiskDescription& description, unsigned unit_index);
void release_drive(Drive& drive);

// LBA of a BIOS address in the current BIOS geometry.
inline uint32_t bios_lba(const Drive& drive, uint32_t cylinder, uint32_t head, uint32_t sector)
{
    return (cylinder * drive.bios.heads + head) * drive.bios.sectors + sector - 1;
}

uint32_t first_in_list(const std::vector<uint32_t>& sorted, uint32_t lba, uint32_t count);
uint32_t first_in_set(const std::set<uint32_t>& set, uint32_t lba, uint32_t count);
uint8_t fire_listed_fault(Drive& drive, DiskOp op, uint32_t lba, uint32_t count);

// The first LBA of [lba, lba + count) in `set`, or lba + count. Most drives have
// no such sectors at all: that costs no call.
inline uint32_t first_listed(const std::vector<uint32_t>& sorted, uint32_t lba, uint32_t count)
{
    return sorted.empty() ? lba + count : first_in_list(sorted, lba, count);
}
inline uint32_t first_listed(const std::set<uint32_t>& set, uint32_t lba, uint32_t count)
{
    return set.empty() ? lba + count : first_in_set(set, lba, count);
}

// The first armed fault of `op` that covers a sector of [lba, lba + count) in
// BIOS addressing (a whole track for seek and format; params has no range).
// Fires it and returns its status, or 0.
inline uint8_t fire_fault(Drive& drive, DiskOp op, uint32_t lba, uint32_t count)
{
    return drive.faults.empty() ? 0 : fire_listed_fault(drive, op, lba, count);
}

} // namespace host
