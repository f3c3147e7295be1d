// An image file as a drive: every transfer goes straight between the file and
// PC memory through a window of the file (private/file_window.h), at the
// sector's place in a raw image or a fixed VHD, through the blocks of a dynamic
// VHD (private/vhd.h); the diagnostic cylinder lives in memory.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/base/base.h"
#include "host/disks/images/images.h"
#include "host/disks/images/private/image_locks.h"
#include "host/disks/images/private/prefault.h"

namespace host {

namespace {

// One image a unit, its file open from the drive's open to its close.
ImageFile images[MAX_FIXED_DISKS];

// Splits [lba, lba + count) between the file and the in-memory cylinder.
template <typename FileStep, typename StoreStep>
bool split_run(const Drive& drive, uint32_t lba, uint32_t count, FileStep in_file, StoreStep in_store)
{
    uint32_t limit = image_file(drive).file_sectors;
    uint32_t file_count = lba >= limit ? 0 : (lba + count <= limit ? count : limit - lba);
    if (file_count && !in_file(lba, file_count)) {
        return false;
    }
    if (file_count < count) {
        uint32_t first = lba + file_count;
        in_store(first - limit, count - file_count, file_count * SECTOR_BYTES);
    }
    return true;
}

// The file's part of a transfer.
bool file_read(ImageFile& image, uint32_t first, uint32_t count, const MemoryPieces& pieces)
{
    if (image.vhd.kind == VhdKind::dynamic) {
        return vhd_read(image.vhd, image.window, first, count, pieces);
    }
    return window_read(image.window, (uint64_t)first * SECTOR_BYTES, pieces);
}

bool file_write(ImageFile& image, uint32_t first, uint32_t count, const MemoryPieces& pieces)
{
    if (image.vhd.kind == VhdKind::dynamic) {
        return vhd_write(image.vhd, image.window, first, count, pieces);
    }
    return window_write(image.window, (uint64_t)first * SECTOR_BYTES, pieces);
}

bool file_zero(ImageFile& image, uint32_t first, uint32_t count)
{
    if (image.vhd.kind == VhdKind::dynamic) {
        return vhd_zero(image.vhd, image.window, first, count);
    }
    return window_zero(image.window, (uint64_t)first * SECTOR_BYTES, (uint64_t)count * SECTOR_BYTES);
}

bool file_check(ImageFile& image, uint32_t first, uint32_t count)
{
    if (image.vhd.kind == VhdKind::dynamic) {
        return vhd_check(image.vhd, image.window, first, count);
    }
    return window_check(image.window, (uint64_t)first * SECTOR_BYTES, (uint64_t)count * SECTOR_BYTES);
}

bool image_read(Drive& drive, uint32_t lba, uint32_t count, const MemoryPieces& pieces)
{
    return split_run(
        drive, lba, count,
        [&](uint32_t first, uint32_t n) {
            return file_read(image_file(drive), first, n, first_bytes(pieces, n * SECTOR_BYTES));
        },
        [&](uint32_t first, uint32_t n, uint32_t offset) {
            store_read(image_file(drive).cylinder, first, n, pieces, offset);
        });
}

bool image_write(Drive& drive, uint32_t lba, uint32_t count, const MemoryPieces& pieces)
{
    return split_run(
        drive, lba, count,
        [&](uint32_t first, uint32_t n) {
            return file_write(image_file(drive), first, n, first_bytes(pieces, n * SECTOR_BYTES));
        },
        [&](uint32_t first, uint32_t n, uint32_t offset) {
            store_write(image_file(drive).cylinder, first, n, pieces, offset);
        });
}

bool image_erase(Drive& drive, uint32_t lba, uint32_t count)
{
    return split_run(
        drive, lba, count, [&](uint32_t first, uint32_t n) { return file_zero(image_file(drive), first, n); },
        [&](uint32_t first, uint32_t n, uint32_t) { store_erase(image_file(drive).cylinder, first, n); });
}

// A verify reads the sectors from the file; the diagnostic cylinder is in memory.
bool image_verify(Drive& drive, uint32_t lba, uint32_t count)
{
    return split_run(
        drive, lba, count,
        [&](uint32_t first, uint32_t n) { return file_check(image_file(drive), first, n); },
        [&](uint32_t, uint32_t, uint32_t) {});
}

double image_serve(Drive&, const MediaAccess& access, double start_ns)
{
    switch (access.op) {
    case MediaOp::seek:
        return start_ns + IMAGE_COMMAND_NS;
    default:
        return start_ns + image_service_ns(access.count);
    }
}

double image_command_ns(const Drive&)
{
    return IMAGE_COMMAND_NS;
}

const char* file_kind(mode_t mode)
{
    return S_ISDIR(mode)    ? "a directory"
           : S_ISFIFO(mode) ? "a FIFO"
           : S_ISCHR(mode)  ? "a character device"
           : S_ISBLK(mode)  ? "a block device"
           : S_ISSOCK(mode) ? "a socket"
                            : "not a file";
}

} // namespace

bool geometry_for_image_size(uint64_t bytes, Geometry& geometry)
{
    if (bytes == 0 || bytes % SECTOR_BYTES) {
        return false;
    }
    uint64_t sectors = bytes / SECTOR_BYTES;
    struct Shape {
        uint16_t heads;
        uint8_t sectors;
    };
    Shape shapes[1 + 13];
    unsigned count = 0;
    shapes[count++] = Shape{16, 63};
    for (uint16_t heads = 4; heads <= 16; ++heads) {
        shapes[count++] = Shape{heads, 17};
    }
    for (unsigned i = 0; i < count; ++i) {
        uint64_t track = (uint64_t)shapes[i].heads * shapes[i].sectors;
        if (sectors % track == 0 && sectors / track >= 1 && sectors / track <= MAX_CYLINDERS) {
            geometry = Geometry{(uint16_t)(sectors / track), shapes[i].heads, shapes[i].sectors};
            return true;
        }
    }
    return false;
}

namespace {

// A VHD's geometry is `geometry=`, or its footer's with at most 1024 cylinders
// (the BIOS reaches no further).
void settle_vhd_geometry(const VhdDisk& vhd, const DiskDescription& description, Geometry& geometry)
{
    const char* path = description.model.c_str();
    if (description.has_geometry) {
        geometry = description.geometry;
        if (vhd.disk_sectors < sector_count(geometry)) {
            fail_image("image %s: the VHD's %llu sectors are fewer than geometry=%ux%ux%u needs", path,
                       (unsigned long long)vhd.disk_sectors, geometry.cylinders, geometry.heads,
                       geometry.sectors);
        }
        return;
    }
    if (vhd.cylinders == 0 || vhd.heads == 0 || vhd.sectors == 0) {
        fail_image("image %s: its VHD footer gives no geometry (%ux%ux%u); give geometry=CxHxS", path,
                   vhd.cylinders, vhd.heads, vhd.sectors);
    }
    if (vhd.sectors > MAX_SECTORS) {
        fail_image("image %s: its VHD footer's geometry %ux%ux%u has more than 63 sectors per track; give "
                   "geometry=CxHxS",
                   path, vhd.cylinders, vhd.heads, vhd.sectors);
    }
    if ((uint64_t)vhd.cylinders * vhd.heads * vhd.sectors > vhd.disk_sectors) {
        fail_image("image %s: its VHD footer's geometry %ux%ux%u is larger than its %llu sectors (damaged)",
                   path, vhd.cylinders, vhd.heads, vhd.sectors, (unsigned long long)vhd.disk_sectors);
    }
    geometry =
        Geometry{vhd.cylinders < MAX_CYLINDERS ? vhd.cylinders : MAX_CYLINDERS, vhd.heads, vhd.sectors};
}

// The regular file at `path`, opened with `flags` into `fd` (which the image
// owns from here); a file of another kind ends the run. `read_only_way` is
// how the user attaches it read-only, for a file that cannot be written.
void open_regular(int& fd, const char* path, int flags, struct stat& info, const char* read_only_way = "")
{
    // Without waiting: a FIFO would hold the open until a writer came. Only a
    // regular file is used, and its reads and writes block again.
    fd = open(path, flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && (flags & O_ACCMODE) != O_RDONLY && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fail_image("image %s: it cannot be opened for writing (%s); %s", path, std::strerror(errno),
                   read_only_way);
    }
    if (fd < 0) {
        fail_image("image %s: %s", path, std::strerror(errno));
    }
    if (fstat(fd, &info) != 0) {
        fail_image("image %s: %s", path, std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        fail_image("image %s: not a regular file (%s)", path, file_kind(info.st_mode));
    }
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        fail_image("image %s: %s", path, std::strerror(errno));
    }
}

void lock_image(int fd, const char* path, bool writable)
{
    if (flock(fd, (writable ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        fail_image("image %s: %s", path,
                   errno == EWOULDBLOCK ? "in use by another run that writes it (locked)"
                                        : std::strerror(errno));
    }
}

// Whether the file's name ends in .vhd, in any case.
bool named_vhd(const std::string& path)
{
    return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".vhd") == 0;
}

// What the file is: a VHD, or a raw image (always with `raw`).
void read_vhd(ImageFile& image, const DiskDescription& description, uint64_t bytes)
{
    std::string problem;
    image.vhd = VhdDisk{};
    if (!description.raw && !vhd_open(image.vhd, image.fd, bytes, named_vhd(description.model), problem)) {
        fail_image("image %s: %s", description.model.c_str(), problem.c_str());
    }
}

} // namespace

// The file is opened read-only first: whether it may be written depends on what
// it is (a raw image unless ro, a VHD only with rw, neither for a program that
// never writes), and a file that may not be is never opened for writing.
void open_image(ImageFile& image, const DiskDescription& description, const DiskSettings& settings,
                Geometry& geometry)
{
    const char* path = description.model.c_str();
    struct stat info;
    open_regular(image.fd, path, O_RDONLY, info);
    image.path = description.model;
    lock_image(image.fd, path, false);
    uint64_t bytes = (uint64_t)info.st_size;
    read_vhd(image, description, bytes);
    const bool vhd = image.vhd.kind != VhdKind::none;
    image.read_only = settings.never_writes || (vhd ? !description.read_write : description.read_only);
    if (image.read_only) {
        lock_for_reading(image.fd, path, settings.program_name);
    } else {
        // The same file again, for writing, and locked for this run alone; the
        // VHD's tables are read again under that lock.
        struct stat again;
        open_regular(image.reopened, path, O_RDWR, again,
                     vhd ? "leave out rw to attach it read-only" : "give ro to attach it read-only");
        if (again.st_dev != info.st_dev || again.st_ino != info.st_ino) {
            fail_image("image %s: changed while it was being opened", path);
        }
        close(image.fd);
        image.fd = image.reopened;
        image.reopened = -1;
        lock_image(image.fd, path, true);
        lock_for_writing(image.fd, path);
        bytes = (uint64_t)again.st_size;
        read_vhd(image, description, bytes);
        if ((image.vhd.kind != VhdKind::none) != vhd) {
            fail_image("image %s: changed while it was being opened", path);
        }
    }
    if (image.vhd.kind != VhdKind::none) {
        settle_vhd_geometry(image.vhd, description, geometry);
    } else if (bytes == 0 || bytes % SECTOR_BYTES) {
        fail_image("image %s: its size, %llu bytes, is not a whole number of 512-byte sectors", path,
                   (unsigned long long)bytes);
    } else if (description.has_geometry) {
        geometry = description.geometry;
        if (bytes / SECTOR_BYTES < sector_count(geometry)) {
            fail_image("image %s: %llu sectors are fewer than geometry=%ux%ux%u needs", path,
                       (unsigned long long)(bytes / SECTOR_BYTES), geometry.cylinders, geometry.heads,
                       geometry.sectors);
        }
    } else if (!geometry_for_image_size(bytes, geometry)) {
        fail_image("image %s: %llu sectors fit no geometry (16 heads of 63 sectors, or 4 to 16 heads of 17, "
                   "up to 1024 cylinders); give geometry=CxHxS",
                   path, (unsigned long long)(bytes / SECTOR_BYTES));
    }
    image.file_sectors = sector_count(geometry);
    window_open(image.window, image.fd, !image.read_only, bytes);
}

void close_image(ImageFile& image)
{
    // Unmapped, unlocked and closed here, however the run ends and before the
    // process exits: a tool started once the run has ended finds the file free.
    window_close(image.window);
    for (int fd : {image.fd, image.reopened}) {
        if (fd >= 0) {
            unlock_image(fd);
            close(fd);
        }
    }
    image = ImageFile{};
}

namespace {

void image_open(Drive& drive, unsigned unit_index, const DiskSettings& settings)
{
    ImageFile& image = images[unit_index];
    image = ImageFile{};
    drive.state = &image;
    open_image(image, drive.description, settings, drive.native);
    drive.description.read_only = image.read_only;
    store_reset(image.cylinder, drive.native.heads * drive.native.sectors);
}

void image_flush(Drive& drive)
{
    window_flush(image_file(drive).window);
}

void image_close(Drive& drive)
{
    // The helper threads end first, once the unmaps given to them are done: the
    // window they may still be working on goes with the image.
    helpers_stop();
    close_image(image_file(drive));
}

} // namespace

const DriveBackend IMAGE_DRIVE = {
    "image",     DiskKind::image,
    nullptr, // parse_model
    image_open,  image_flush,     image_close, image_read,       image_write,
    image_erase, image_verify,    image_serve, image_command_ns,
    nullptr, // bypasses_host_cache
    false,   // real_time
};

} // namespace host
