// The fixed disks of the emulated PC: int 13h and the maker's extended calls
// (bios_disk.cpp), the drive list with the BIOS's parameter tables and vectors
// (drive_list.cpp), and the drives behind them, each through the DriveBackend
// of its kind (private/drive.h; sim/, images/, real/). This header is what the
// rest of the emulated PC sees of them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// What the run gives the disks: the --disk= descriptions as given, the name
// the host's lines begin with, and whether the program ever writes a disk.
struct DiskSettings {
    std::vector<std::string> disks; // none: the built-in pair
    bool no_disk = false;           // a machine with no fixed disk
    std::string program_name;
    // The benchmark: every image, device and NBD disk is opened read-only
    // (an image with shared locks); `rw` on a device or an NBD disk still
    // refuses one that is in use or read-only, as for a program that writes.
    bool never_writes = false;
};

// Opens the drives of `settings` (an image may fail_image), fills the BIOS
// tables and the disk count. Every drive opened is flushed and closed at the
// end of the run, however it ends, or at the next start.
void disks_start(const DiskSettings& settings);
// Number of fixed disks attached (the BIOS data area's count).
uint8_t fixed_disk_count();
// A --disk= description checked at option time: empty string when good, else why not.
std::string check_disk_description(const std::string& text);

// An attached disk as the run's report describes it.
struct DiskSummary {
    uint8_t unit;
    std::string kind;  // the back end: "sim", "image", ...
    std::string model; // a simulated drive's preset or geometry; empty for the others
    std::string path;  // the file or device of the others
    // As function 08h reports them: cylinders (highest + 1), heads, sectors per track.
    uint16_t cylinders;
    uint16_t heads;
    uint8_t sectors;
    bool family;
    bool read_only;
    bool bypasses_host_cache;
    uint64_t medium_bytes; // the sectors of the medium, the diagnostic cylinder's included
};
std::vector<DiskSummary> disk_summaries();
// What a disk came to by the end of the run: the writes and formats refused
// because it is attached read-only, and why it stopped answering (null: it
// answers). Plain reads: the report takes them on every way out.
struct DiskEnd {
    uint64_t refused_writes;
    const char* lost;
};
DiskEnd disk_end(uint8_t unit);

// Told of every call a disk whose calls take real time (a device, an NBD disk)
// serves: its unit, function (AH) and what it took in nanoseconds. None: nothing told.
using DiskCallListener = void (*)(uint8_t unit, uint8_t function, double ns);
void set_disk_call_listener(DiskCallListener listener);

// A file the --disk= options name (an image or a block device), with the option as given.
struct AttachedFile {
    std::string option; // "--disk=image:PATH,ro"
    std::string path;
    bool read_only;
    uint8_t unit; // 80h, 81h, ...
};
// Every file the disks of `settings` will open, before any is opened.
std::vector<AttachedFile> attached_disk_files(const DiskSettings& settings);

// A fixed-disk function's short name (read, write, verify, format, params, init,
// seek, query, ident), or nullptr for one the disks do not name.
const char* disk_function_name(uint8_t function);

// ---- what the disks are doing ------------------------------------------------

// For the terminal's status line. The disk services store into it on every
// call with relaxed atomics (a few stores, no lock, nothing that waits); the
// terminal's renderer reads it on its own thread and does all the arithmetic
// there.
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
