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

// A file the --disk= options name (an image), with the option as given.
struct AttachedFile {
    std::string option; // "--disk=image:PATH,ro"
    std::string path;
    bool read_only;
    uint8_t unit; // 80h, 81h, ...
};
// Every file the disks of `options` will open, before any is opened.
std::vector<AttachedFile> attached_disk_files();

} // namespace host
