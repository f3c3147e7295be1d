// A disk of a network block device server as a drive, through libnbd and any
// NBD URI (nbd://HOST[:PORT][/EXPORT], nbd+unix:///EXPORT?socket=PATH, ...).
// It is read-only unless `rw` is given, and `rw` is refused when the server
// exports the disk read-only. Nothing is cached on this side: each call's time
// is the round trip to the server.
#include <libnbd.h>
#include <string>

#include "host/base/base.h"
#include "host/disks/drive.h"

namespace host {

namespace {

bool nbd_move(RealDisk& disk, bool writing, uint64_t offset, uint8_t* buffer, uint32_t bytes)
{
    int result = writing ? nbd_pwrite(disk.nbd, buffer, bytes, offset, 0)
                         : nbd_pread(disk.nbd, buffer, bytes, offset, 0);
    return result == 0;
}

void nbd_flush_disk(RealDisk& disk)
{
    if (nbd_can_flush(disk.nbd) == 1) {
        nbd_flush(disk.nbd, 0);
    }
}

void nbd_close_disk(RealDisk& disk)
{
    if (disk.nbd) {
        nbd_shutdown(disk.nbd, 0);
        nbd_close(disk.nbd);
    }
    disk.nbd = nullptr;
}

[[noreturn]] void fail_nbd(RealDisk& disk, const char* what)
{
    const char* error = nbd_get_error();
    std::string why = error ? error : "unknown error";
    nbd_close_disk(disk);
    fail_image("nbd %s: %s: %s", disk.name.c_str(), what, why.c_str());
}

} // namespace

void open_nbd(RealDisk& disk, const DiskDescription& description)
{
    disk.kind = "nbd";
    disk.name = description.model;
    disk.writable = description.read_write;
    disk.move = nbd_move;
    disk.flush = nbd_flush_disk;
    disk.close = nbd_close_disk;
    disk.nbd = nbd_create();
    if (!disk.nbd) {
        fail_nbd(disk, "cannot start the NBD client");
    }
    if (nbd_connect_uri(disk.nbd, disk.name.c_str()) != 0) {
        fail_nbd(disk, "cannot connect");
    }
    int64_t bytes = nbd_get_size(disk.nbd);
    if (bytes < 0) {
        fail_nbd(disk, "its size cannot be read");
    }
    if (disk.writable && nbd_is_read_only(disk.nbd) != 0) {
        nbd_close_disk(disk);
        fail_image("nbd %s: the server exports it read-only; it cannot be attached rw", disk.name.c_str());
    }
    int64_t block = nbd_get_block_size(disk.nbd, LIBNBD_SIZE_MINIMUM);
    if (block > (int64_t)SECTOR_BYTES) {
        if (block > 4096 || (block & (block - 1)) != 0) {
            nbd_close_disk(disk);
            fail_image("nbd %s: blocks of %lld bytes are not supported (512 to 4096)", disk.name.c_str(),
                       (long long)block);
        }
        disk.block_bytes = (uint32_t)block;
    }
    disk.sectors = (uint64_t)bytes / SECTOR_BYTES;
}

const DriveBackend NBD_DRIVE = {"nbd",       real_read,  real_write,      real_erase,
                                real_verify, real_serve, real_command_ns, true};

} // namespace host
