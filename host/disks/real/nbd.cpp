// A disk of a network block device server as a drive, through libnbd and any
// NBD URI (nbd://HOST[:PORT][/EXPORT], nbd+unix:///EXPORT?socket=PATH, ...).
// It is read-only unless `rw` is given, and `rw` is refused when the server
// exports the disk read-only. Nothing is cached on this side: each call's time
// is the round trip to the server.
#include <cerrno>
#include <libnbd.h>
#include <string>

#include "host/base/base.h"
#include "host/disks/real/real.h"

namespace host {

namespace {

// The longest single wait in poll: the loop looks at the deadline between them.
constexpr int POLL_SLICE_MS = 100;

// Drops the connection at once, whatever is under way on it.
void drop_connection(RealDisk& disk)
{
    if (disk.nbd) {
        nbd_close(disk.nbd);
    }
    disk.nbd = nullptr;
}

// After a failed command: a connection that is no more is a disk that is gone.
MoveEnd failed_command(RealDisk& disk)
{
    disk.error = nbd_get_errno();
    // A server that is shutting down says so (ESHUTDOWN) before it closes.
    if (nbd_aio_is_dead(disk.nbd) == 1 || nbd_aio_is_closed(disk.nbd) == 1 || disk.error == ESHUTDOWN ||
        disk.error == ENOTCONN) {
        const char* error = nbd_get_error();
        disk.gone =
            std::string("the server closed the connection (") + (error ? error : "no reason given") + ")";
        drop_connection(disk);
        return MoveEnd::gone;
    }
    return MoveEnd::failed;
}

// Waits for the command `cookie` in bounded polls, so that the deadline, and a
// signal whose handler ends the run, are seen while the server keeps silent.
MoveEnd wait_for(RealDisk& disk, int64_t cookie, uint64_t deadline_ns)
{
    if (cookie < 0) {
        return failed_command(disk);
    }
    for (;;) {
        int done = nbd_aio_command_completed(disk.nbd, (uint64_t)cookie);
        if (done == 1) {
            return MoveEnd::moved;
        }
        if (done < 0) {
            return failed_command(disk);
        }
        uint64_t now = monotonic_ns();
        if (now >= deadline_ns) {
            drop_connection(disk);
            return MoveEnd::late;
        }
        uint64_t left_ms = (deadline_ns - now + 999999) / 1000000;
        if (nbd_poll(disk.nbd, left_ms < POLL_SLICE_MS ? (int)left_ms : POLL_SLICE_MS) < 0 &&
            nbd_get_errno() != EINTR) {
            return failed_command(disk);
        }
    }
}

MoveEnd nbd_move(RealDisk& disk, bool writing, uint64_t offset, uint8_t* buffer, uint32_t bytes,
                 uint64_t deadline_ns)
{
    int64_t cookie = writing ? nbd_aio_pwrite(disk.nbd, buffer, bytes, offset, NBD_NULL_COMPLETION, 0)
                             : nbd_aio_pread(disk.nbd, buffer, bytes, offset, NBD_NULL_COMPLETION, 0);
    return wait_for(disk, cookie, deadline_ns);
}

void nbd_flush_disk(RealDisk& disk)
{
    if (disk.nbd && nbd_can_flush(disk.nbd) == 1) {
        wait_for(disk, nbd_aio_flush(disk.nbd, NBD_NULL_COMPLETION, 0), monotonic_ns() + disk.timeout_ns);
    }
}

// A disk that answers is told goodbye, for as long as its timeout at most.
void nbd_close_disk(RealDisk& disk)
{
    if (disk.nbd && !disk.lost && nbd_aio_disconnect(disk.nbd, 0) == 0) {
        uint64_t deadline = monotonic_ns() + disk.timeout_ns;
        while (nbd_aio_is_closed(disk.nbd) != 1 && nbd_aio_is_dead(disk.nbd) != 1 &&
               monotonic_ns() < deadline) {
            if (nbd_poll(disk.nbd, POLL_SLICE_MS) < 0 && nbd_get_errno() != EINTR) {
                break;
            }
        }
    }
    drop_connection(disk);
}

// The handle is left to close_real_disk, as on every way the run ends.
[[noreturn]] void fail_nbd(RealDisk& disk, const char* what)
{
    const char* error = nbd_get_error();
    std::string why = error ? error : "unknown error";
    fail_image("nbd %s: %s: %s", disk.name.c_str(), what, why.c_str());
}

// Connects in bounded polls, as the commands wait: a server that does not
// answer is given `timeout=`, and a signal's end is seen meanwhile.
void connect(RealDisk& disk)
{
    if (nbd_aio_connect_uri(disk.nbd, disk.name.c_str()) != 0) {
        fail_nbd(disk, "cannot connect");
    }
    const uint64_t deadline = monotonic_ns() + disk.timeout_ns;
    disk.moving = true;
    while (nbd_aio_is_connecting(disk.nbd) == 1) {
        if (monotonic_ns() >= deadline) {
            disk.moving = false;
            unsigned long long seconds = disk.timeout_ns / 1000000000u;
            fail_image("nbd %s: cannot connect: no answer in %llu s (timeout=%llu)", disk.name.c_str(),
                       seconds, seconds);
        }
        if (nbd_poll(disk.nbd, POLL_SLICE_MS) < 0 && nbd_get_errno() != EINTR) {
            break;
        }
    }
    disk.moving = false;
    if (nbd_aio_is_ready(disk.nbd) != 1) {
        fail_nbd(disk, "cannot connect");
    }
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
    connect(disk);
    int64_t bytes = nbd_get_size(disk.nbd);
    if (bytes < 0) {
        fail_nbd(disk, "its size cannot be read");
    }
    if (disk.writable && nbd_is_read_only(disk.nbd) != 0) {
        fail_image("nbd %s: the server exports it read-only; it cannot be attached rw", disk.name.c_str());
    }
    int64_t block = nbd_get_block_size(disk.nbd, LIBNBD_SIZE_MINIMUM);
    if (block > (int64_t)SECTOR_BYTES) {
        if (block > 4096 || (block & (block - 1)) != 0) {
            fail_image("nbd %s: blocks of %lld bytes are not supported (512 to 4096)", disk.name.c_str(),
                       (long long)block);
        }
        disk.block_bytes = (uint32_t)block;
    }
    disk.sectors = (uint64_t)bytes / SECTOR_BYTES;
}

namespace {

void nbd_open(Drive& drive, unsigned unit_index, const DiskSettings& settings)
{
    open_real_disk(drive, unit_index, settings, open_nbd);
}

} // namespace

const DriveBackend NBD_DRIVE = {
    "nbd",      DiskKind::nbd,
    nullptr, // parse_model
    nbd_open,   flush_real_disk, close_real_disk, real_read,       real_write,
    real_erase, real_verify,     real_serve,      real_command_ns,
    nullptr, // bypasses_host_cache
    true,    // real_time
};

} // namespace host
