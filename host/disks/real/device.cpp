// A block device as a drive. It is read-only unless `rw` is given; written only
// when nothing else uses it (no mount, swap, holder, loop device or process, on
// it or its partitions), it could be opened exclusively and for writing, and the
// kernel does not mark it read-only. Transfers bypass the page cache
// (O_DIRECT) so that what a call takes is the device's own time.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/base/base.h"
#include "host/disks/real/real.h"

namespace host {

namespace {

bool device_move(RealDisk& disk, bool writing, uint64_t offset, uint8_t* buffer, uint32_t bytes)
{
    uint32_t done = 0;
    while (done < bytes) {
        ssize_t moved = writing ? pwrite(disk.fd, buffer + done, bytes - done, (off_t)(offset + done))
                                : pread(disk.fd, buffer + done, bytes - done, (off_t)(offset + done));
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved <= 0) {
            return false;
        }
        done += (uint32_t)moved;
    }
    return true;
}

void device_flush(RealDisk& disk)
{
    fdatasync(disk.fd);
}

void device_close(RealDisk& disk)
{
    if (disk.fd >= 0) {
        close(disk.fd);
    }
    disk.fd = -1;
}

// Opens uncached where the host allows it; `uncached` says whether it did.
int open_uncached(const char* path, int flags, bool& uncached)
{
    int fd = open(path, flags | O_DIRECT);
    uncached = fd >= 0;
    if (fd < 0 && errno == EINVAL) {
        fd = open(path, flags);
    }
    return fd;
}

} // namespace

void open_device(RealDisk& disk, const DiskDescription& description)
{
    disk.kind = "device";
    disk.name = description.model;
    disk.writable = description.read_write;
    disk.move = device_move;
    disk.flush = device_flush;
    disk.close = device_close;
    const char* path = disk.name.c_str();
    struct stat named;
    if (stat(path, &named) != 0) {
        fail_image("device %s: %s", path, std::strerror(errno));
    }
    if (!S_ISBLK(named.st_mode)) {
        fail_image("device %s: not a block device (an image file is attached with image:)", path);
    }
    std::string holder = device_holder(named.st_rdev);
    if (disk.writable && !holder.empty()) {
        fail_image("device %s: in use (%s); it is not attached writable", path, holder.c_str());
    }
    // With `rw`, held exclusively: nothing can mount it, or claim it, during the
    // run. A program that never writes opens it for reading even then.
    const bool writing = disk.writable && !disk.never_writes;
    int flags = (writing ? O_RDWR : O_RDONLY) | (disk.writable ? O_EXCL : 0) | O_CLOEXEC;
    disk.fd = open_uncached(path, flags, disk.uncached);
    if (disk.fd < 0) {
        if (errno == EBUSY) {
            fail_image("device %s: in use (it cannot be opened exclusively: a file system, a swap area or "
                       "another program holds it); it is not attached writable",
                       path);
        }
        if (writing && (errno == EROFS || errno == EACCES || errno == EPERM)) {
            fail_image("device %s: it cannot be opened for writing (%s); it cannot be attached rw", path,
                       std::strerror(errno));
        }
        fail_image("device %s: %s", path, std::strerror(errno));
    }
    struct stat opened;
    if (fstat(disk.fd, &opened) != 0 || !S_ISBLK(opened.st_mode) || opened.st_rdev != named.st_rdev) {
        fail_image("device %s: changed while it was being opened", path);
    }
    int read_only = 0;
    if (writing && ioctl(disk.fd, BLKROGET, &read_only) == 0 && read_only) {
        fail_image("device %s: the device is read-only; it cannot be attached rw", path);
    }
    // A process that has it open (a server exporting it, a program writing it)
    // holds no claim the exclusive open would meet.
    if (holder.empty()) {
        holder = device_opener(named.st_rdev);
        if (disk.writable && !holder.empty()) {
            fail_image("device %s: in use (%s); it is not attached writable", path, holder.c_str());
        }
    }
    if (!disk.writable && holder.empty()) {
        int probe = open(path, O_RDONLY | O_EXCL | O_CLOEXEC);
        if (probe < 0 && errno == EBUSY) {
            holder = "another program holds it exclusively";
        }
        if (probe >= 0) {
            close(probe);
        }
    }
    if (!holder.empty()) {
        report_error("device %s is in use (%s): attached read-only; other I/O on it disturbs the figures",
                     path, holder.c_str());
    }
    uint64_t bytes = 0;
    int block = 0;
    if (ioctl(disk.fd, BLKGETSIZE64, &bytes) != 0 || ioctl(disk.fd, BLKSSZGET, &block) != 0) {
        fail_image("device %s: its size cannot be read: %s", path, std::strerror(errno));
    }
    if (block < (int)SECTOR_BYTES || block > 4096 || (block & (block - 1)) != 0) {
        fail_image("device %s: logical blocks of %d bytes are not supported (512 to 4096)", path, block);
    }
    disk.block_bytes = (uint32_t)block;
    disk.sectors = bytes / SECTOR_BYTES;
}

namespace {

void device_open(Drive& drive, unsigned unit_index, const DiskSettings& settings)
{
    open_real_disk(drive, unit_index, settings, open_device);
}

} // namespace

const DriveBackend DEVICE_DRIVE = {
    "device",
    DiskKind::device,
    nullptr, // parse_model
    device_open,
    flush_real_disk,
    close_real_disk,
    real_read,
    real_write,
    real_erase,
    real_verify,
    real_serve,
    real_command_ns,
    real_disk_uncached, // bypasses_host_cache
    true,               // real_time
};

} // namespace host
