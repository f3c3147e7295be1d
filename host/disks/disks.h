// The fixed disks of the emulated PC: int 13h and the maker's extended calls
// (bios_disk.cpp), the drive list with the BIOS's parameter tables and vectors
// (drive_list.cpp), and the drives behind them, each through a DriveBackend
// (drive.h: the simulated drive, an image file). This header is what the run
// sees of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Opens the drives of `options.disks` (an image may fail_image), fills the
// BIOS tables and the disk count.
void disks_start();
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
};
std::vector<DiskSummary> disk_summaries();

// A file the --disk= options name (an image or a block device), with the option as given.
struct AttachedFile {
    std::string option; // "--disk=image:PATH,ro"
    std::string path;
    bool read_only;
    uint8_t unit; // 80h, 81h, ...
};
// Every file the disks of `options` will open, before any is opened.
std::vector<AttachedFile> attached_disk_files();

// A fixed-disk function's short name (read, write, verify, format, params, init,
// seek, query, ident), or nullptr for one the disks do not name.
const char* disk_function_name(uint8_t function);

} // namespace host
