// A block device as a drive. It is read-only unless `rw` is given; written only
// when nothing else uses it (no mount, swap, holder, loop device or process, on
// it or its partitions), it could be opened exclusively and for writing, and the
// kernel does not mark it read-only. Transfers bypass the page cache
// (O_DIRECT) so that what a call takes is the device's own time.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <pthread.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/base/base.h"
#include "host/disks/real/real.h"

namespace host {

namespace {

// Moves the whole run with pread/pwrite; false with errno set when it cannot
// (HOST_SHORT in `error` when the device ends before it).
bool move_whole(int fd, bool writing, uint64_t offset, uint8_t* buffer, uint32_t bytes, int& error)
{
    uint32_t done = 0;
    while (done < bytes) {
        ssize_t moved = writing ? pwrite(fd, buffer + done, bytes - done, (off_t)(offset + done))
                                : pread(fd, buffer + done, bytes - done, (off_t)(offset + done));
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved <= 0) {
            error = moved < 0 ? errno : HOST_SHORT;
            return false;
        }
        done += (uint32_t)moved;
    }
    return true;
}

// The device's I/O runs on a thread of its own, so that the program's thread
// can stop waiting for a device that does not answer (a pread on a device
// that hangs cannot be interrupted). The thread blocks every signal; it times
// each move itself, so a call's time is the device's and not the hand-over's.
// Both sides spin a little before they sleep: a program's calls follow each
// other closely, and waking a sleeping thread costs more than a short read.
constexpr uint64_t SPIN_NS = 500000;
enum : uint8_t { IDLE, POSTED, DONE };

struct Worker {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t wake = PTHREAD_COND_INITIALIZER;
    pthread_cond_t done; // on the monotonic clock
    std::atomic<uint8_t> state{IDLE};
    std::atomic<bool> quit{false};
    // The move (the program's thread writes it before POSTED), and how it ended
    // (the worker writes that before DONE).
    int fd = -1;
    bool writing = false;
    uint64_t offset = 0;
    uint8_t* buffer = nullptr;
    uint32_t bytes = 0;
    bool moved = false;
    int error = 0;
    uint64_t took_ns = 0;
};

// Spins until `state` is `wanted` or `until` passes; whether it is.
bool spin_for(const std::atomic<uint8_t>& state, uint8_t wanted, uint64_t until,
              const std::atomic<bool>* quit)
{
    while (state.load(std::memory_order_acquire) != wanted) {
        if ((quit && quit->load(std::memory_order_acquire)) || monotonic_ns() >= until) {
            return false;
        }
    }
    return true;
}

void* work(void* argument)
{
    Worker& worker = *static_cast<Worker*>(argument);
    for (;;) {
        if (!spin_for(worker.state, POSTED, monotonic_ns() + SPIN_NS, &worker.quit)) {
            pthread_mutex_lock(&worker.lock);
            while (worker.state.load(std::memory_order_acquire) != POSTED &&
                   !worker.quit.load(std::memory_order_acquire)) {
                pthread_cond_wait(&worker.wake, &worker.lock);
            }
            pthread_mutex_unlock(&worker.lock);
        }
        if (worker.state.load(std::memory_order_acquire) != POSTED) {
            break; // told to quit, with no move to make
        }
        int error = 0;
        uint64_t start = monotonic_ns();
        worker.moved =
            move_whole(worker.fd, worker.writing, worker.offset, worker.buffer, worker.bytes, error);
        worker.took_ns = monotonic_ns() - start;
        worker.error = error;
        worker.state.store(DONE, std::memory_order_release);
        pthread_mutex_lock(&worker.lock);
        pthread_cond_signal(&worker.done);
        pthread_mutex_unlock(&worker.lock);
    }
    delete &worker;
    return nullptr;
}

// The disk's worker, started on its first move; null when no thread can be had
// (the moves are then made here, without a bound).
Worker* worker_of(RealDisk& disk)
{
    if (disk.worker) {
        return static_cast<Worker*>(disk.worker);
    }
    Worker* worker = new Worker;
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&worker->done, &attributes);
    pthread_condattr_destroy(&attributes);
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_t thread;
    bool started = pthread_create(&thread, nullptr, work, worker) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!started) {
        delete worker;
        return nullptr;
    }
    pthread_detach(thread);
    disk.worker = worker;
    return worker;
}

MoveEnd ended(RealDisk& disk, bool moved, int error)
{
    if (moved) {
        return MoveEnd::moved;
    }
    disk.error = error;
    if (error == ENODEV || error == ENXIO) {
        disk.gone = std::string("the device went away (") + strerrorname_np(error) + ": " +
                    std::strerror(error) + ")";
        return MoveEnd::gone;
    }
    return MoveEnd::failed;
}

MoveEnd device_move(RealDisk& disk, bool writing, uint64_t offset, uint8_t* buffer, uint32_t bytes,
                    uint64_t deadline_ns)
{
    Worker* worker = worker_of(disk);
    if (!worker) {
        int error = 0;
        return ended(disk, move_whole(disk.fd, writing, offset, buffer, bytes, error), error);
    }
    worker->fd = disk.fd;
    worker->writing = writing;
    worker->offset = offset;
    worker->buffer = buffer;
    worker->bytes = bytes;
    worker->state.store(POSTED, std::memory_order_release);
    pthread_mutex_lock(&worker->lock);
    pthread_cond_signal(&worker->wake);
    pthread_mutex_unlock(&worker->lock);
    uint64_t spin_until = monotonic_ns() + SPIN_NS;
    if (!spin_for(worker->state, DONE, spin_until < deadline_ns ? spin_until : deadline_ns, nullptr)) {
        pthread_mutex_lock(&worker->lock);
        while (worker->state.load(std::memory_order_acquire) != DONE) {
            timespec at{(time_t)(deadline_ns / 1000000000u), (long)(deadline_ns % 1000000000u)};
            if (pthread_cond_timedwait(&worker->done, &worker->lock, &at) == ETIMEDOUT &&
                worker->state.load(std::memory_order_acquire) != DONE) {
                // The thread stays with the move, which may never end: the disk is
                // given up, and the buffer and the thread are left to it.
                pthread_mutex_unlock(&worker->lock);
                return MoveEnd::late;
            }
        }
        pthread_mutex_unlock(&worker->lock);
    }
    bool moved = worker->moved;
    int error = worker->error;
    disk.moved_ns = worker->took_ns;
    worker->state.store(IDLE, std::memory_order_relaxed);
    return ended(disk, moved, error);
}

void device_flush(RealDisk& disk)
{
    fdatasync(disk.fd);
}

// Buffers a move that never ended still holds, kept for as long as the process.
uint8_t* abandoned_buffers[MAX_FIXED_DISKS * 4];
unsigned abandoned_count = 0;

void device_close(RealDisk& disk)
{
    if (Worker* worker = static_cast<Worker*>(disk.worker)) {
        bool stuck = worker->state.load(std::memory_order_acquire) == POSTED;
        worker->quit.store(true, std::memory_order_release);
        pthread_mutex_lock(&worker->lock);
        pthread_cond_signal(&worker->wake);
        pthread_mutex_unlock(&worker->lock);
        disk.worker = nullptr;
        if (stuck) {
            // The descriptor and the buffer are the stuck move's: neither is
            // given back (nor reused) while it may still end.
            if (abandoned_count < sizeof abandoned_buffers / sizeof abandoned_buffers[0]) {
                abandoned_buffers[abandoned_count++] = disk.buffer;
            }
            disk.buffer = nullptr;
            disk.fd = -1;
            return;
        }
    }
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
