// Disk-image files as drives (raw.cpp): raw (sector after sector in cylinder,
// head, sector order) or VHD, fixed or dynamic (vhd.cpp), moved through a
// window of the file (file_window.cpp, prefault.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "host/disks/images/private/file_window.h"
#include "host/disks/images/private/vhd.h"
#include "host/disks/private/drive.h"
#include "host/disks/sim/sim.h"

namespace host {

struct ImageFile {
    int fd = -1;
    int reopened = -1; // the file opened again for writing, until it takes fd's place
    std::string path;
    uint32_t file_sectors = 0; // sectors of the file the drive uses
    FileWindow window;
    VhdDisk vhd;           // kind none: a raw image
    bool read_only = true; // a raw image unless ro, a VHD only with rw, is written
    SectorStore cylinder;  // the diagnostic cylinder, in memory
};

// An image drive's state behind Drive::state.
inline ImageFile& image_file(const Drive& drive)
{
    return *static_cast<ImageFile*>(drive.state);
}

// The geometry a file of `bytes` bytes gets when no `geometry=` is given:
// 16 heads of 63 sectors, else 17 sectors with the fewest heads from 4 to 16,
// always 1 to 1024 cylinders. False when the size fits none.
bool geometry_for_image_size(uint64_t bytes, Geometry& geometry);

// Opens and locks the file of `description` and settles its geometry; a file that
// cannot be used ends the run with status 66 (close_image then releases what
// was opened). A raw image is writable unless `ro`; a VHD is read-only unless
// `rw`; neither is written by a program that never writes (`settings`); with
// `raw` any file is a raw image, and without it a file that looks like a VHD
// without its footer is refused.
void open_image(ImageFile& image, const DiskDescription& description, const DiskSettings& settings,
                Geometry& geometry);
void close_image(ImageFile& image);

// The fixed service time of an image: command overhead plus the interface rate.
constexpr double IMAGE_COMMAND_NS = 250e3;
constexpr double IMAGE_SECTOR_NS = 512 * 1e9 / (4096.0 * 1024); // 4 MB/s
inline double image_service_ns(uint32_t sectors)
{
    return IMAGE_COMMAND_NS + sectors * IMAGE_SECTOR_NS;
}

} // namespace host
