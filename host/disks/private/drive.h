// One fixed disk of the emulated PC: its geometry as the BIOS sees it, its
// defects and injected faults, and the back end of its kind that holds its
// sectors and times its commands (sim/: a simulated drive; images/: an image
// file; real/: a block device or an NBD disk). A back end keeps its own state
// behind Drive::state; the kinds are found through one table (drive.cpp).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/disks/disks.h"
#include "host/disks/private/disk_description.h"

namespace host {

constexpr uint32_t SECTOR_BYTES = 512;

// Where a transfer's bytes are in PC memory: up to three pieces, because the
// buffer offset wraps within its segment.
struct MemoryPieces {
    uint8_t* base[3];
    uint32_t length[3];
    unsigned count;
};

// Copies between a run of bytes and the pieces, from byte `offset` of the transfer.
void copy_to_pieces(const MemoryPieces& pieces, uint32_t offset, const uint8_t* source, uint32_t length);
void fill_pieces(const MemoryPieces& pieces, uint32_t offset, uint8_t value, uint32_t length);
void copy_from_pieces(const MemoryPieces& pieces, uint32_t offset, uint8_t* target, uint32_t length);
// The first `length` bytes of the pieces.
MemoryPieces first_bytes(const MemoryPieces& pieces, uint32_t length);

// One command as the back end sees it: LBAs on the drive's own geometry.
enum class MediaOp : uint8_t { read, write, verify, seek, format };

// How a command ends when it does not end well.
enum class MediaFailure : uint8_t {
    none,
    bad_data,  // the last of `count` sectors cannot be read: the controller retries it
    bad_id,    // the last of `count` sectors is marked bad in its header
    not_found, // after `count` sectors the next one is not there
};

struct MediaAccess {
    MediaOp op;
    uint32_t lba;
    uint32_t count; // sectors handled, a failing one included
    MediaFailure failure;
};

struct Drive;

// What a back end does: a table of operations over the drive and the state the
// back end keeps behind Drive::state. LBAs are on the drive's own geometry;
// the caller has checked that they lie on the medium.
struct DriveBackend {
    const char* kind;
    DiskKind disk_kind;
    // Checks a description's model at parse time and fills what it gives (a
    // simulated drive's preset or CxHxS); null: any model is taken as it is.
    bool (*parse_model)(DiskDescription& description, bool& model_geometry, std::string& why);
    // Opens the disk of drive.description: sets drive.state before anything
    // that can fail, settles drive.native, and ends the run (66) when the disk
    // cannot be used. `unit_index` picks the state's slot (0 for unit 80h).
    void (*open)(Drive& drive, unsigned unit_index, const DiskSettings& settings);
    // Puts what was written on the disk itself (the end of a run).
    void (*flush)(Drive& drive);
    // Releases everything open took, a half-done open included.
    void (*close)(Drive& drive);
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
    // Whether the transfers bypass the host's page cache (null: no).
    bool (*bypasses_host_cache)(const Drive& drive);
    // The calls take real time: the back end times its I/O as it does it
    // (Drive::io_ns), and that is the call's service time on every clock.
    bool real_time;
};

// The back ends, one a kind (sim/, images/, real/).
extern const DriveBackend SIMULATED_DRIVE;
extern const DriveBackend IMAGE_DRIVE;
extern const DriveBackend DEVICE_DRIVE;
extern const DriveBackend NBD_DRIVE;

// The back end of a kind of disk.
const DriveBackend& backend_for(DiskKind kind);

struct ActiveFault {
    FaultDescription description;
    uint32_t fired;
};

struct Drive {
    DiskDescription description;
    const DriveBackend* backend = nullptr;
    void* state = nullptr;      // the back end's own, from open until close
    Geometry native{};          // the drive's own geometry
    Geometry bios{};            // the geometry the BIOS addresses it with (09h changes it)
    uint32_t medium = 0;        // sectors on the medium, the diagnostic cylinder included
    std::vector<uint32_t> bad;  // sorted LBAs of `bad=`
    std::set<uint32_t> flagged; // LBAs a format flagged bad
    std::vector<ActiveFault> faults;
    // A real-time back end's account of the call being served: what its I/O
    // took, and whether I/O that serve() does itself (a seek's or a verify's
    // read) failed.
    double io_ns = 0;
    bool io_failed = false;
    // Machine time the call may still take before --max-time ends the run
    // (nanoseconds; UINT64_MAX: no limit), for a back end that waits on the host.
    uint64_t ns_to_limit = UINT64_MAX;
    // What the run says about the disk: the description as given, the writes
    // and formats refused because it is attached read-only, whether the first
    // failed host I/O has had its line, and why it stopped answering (empty:
    // it answers). Plain fields: the report reads them on every way out.
    std::string given;
    uint64_t refused_writes = 0;
    bool host_error_said = false;
    uint8_t lost_status = 0; // the status the call that lost it ends with (80h or AAh)
    char lost[120] = "";
};

// What the host's failed I/O says, noted where it fails and read by the disk
// services: errno, or HOST_SHORT for a file that ends before the sectors.
constexpr int HOST_SHORT = -1;
void note_host_error(int error);
// The error noted since the last call (0: none), cleared.
int take_host_error();
// "ENOSPC (No space left on device)", or what a short file is.
std::string host_error_text(int error);
// The disk stops answering: every call from now on fails with AAh; the call
// under way ends with `status`. One line on stderr says why.
void lose_drive(Drive& drive, uint8_t status, const std::string& why);

// Opens a drive from its description through the back end of its kind
// (opening an image, a device or an NBD disk may end the run with 66). The
// drive is to be closed from the moment open_drive is called.
void open_drive(Drive& drive, const DiskDescription& description, unsigned unit_index,
                const DiskSettings& settings);
// Lists an open drive's `bad=` sectors and arms its faults; a bad sector off
// the medium ends the run with 64.
void list_defects(Drive& drive);
// Closes the drive's back end, if open, and empties the drive.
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
