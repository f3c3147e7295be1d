// The window over an image file. A transfer that goes on from the one before
// it (a pass through the file, a write read back) is one copy between PC memory
// and the shared mapping, so what a write puts there is in the page cache when
// the call returns and outlives a killed run. When such transfers leave the
// window, it is unmapped and mapped again around them: only its pages count as
// the run's memory. A transfer away from the one before (a seek), and every
// transfer where the file cannot be mapped, is one preadv/pwritev instead.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "host/disks/images/private/file_window.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace host {

namespace {

constexpr uint64_t PAGE_BYTES = 4096;
constexpr uint64_t GOES_ON_BYTES = 64 << 10;

unsigned to_iovecs(const MemoryPieces& pieces, iovec* vectors)
{
    for (unsigned i = 0; i < pieces.count; ++i) {
        vectors[i].iov_base = pieces.base[i];
        vectors[i].iov_len = pieces.length[i];
    }
    return pieces.count;
}

// One preadv/pwritev moves the whole run; a short one (a signal) goes on from where it stopped.
bool move_all(int fd, bool writing, MemoryPieces pieces, uint64_t offset)
{
    for (;;) {
        iovec vectors[3];
        unsigned count = to_iovecs(pieces, vectors);
        if (count == 0) {
            return true;
        }
        ssize_t moved = writing ? pwritev(fd, vectors, (int)count, (off_t)offset)
                                : preadv(fd, vectors, (int)count, (off_t)offset);
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved <= 0) {
            note_host_error(moved < 0 ? errno : HOST_SHORT);
            return false;
        }
        offset += (uint64_t)moved;
        pieces = pieces_slice(pieces, (uint32_t)moved, pieces_bytes(pieces) - (uint32_t)moved);
    }
}

// A mapped file reports a failed page (an I/O error, a full disk under a sparse
// file, a file cut short by another program) with SIGBUS. During a copy the
// handler puts a page of zeros in place of the failed one and marks the copy
// failed; the copy runs on to its end, the window is dropped (that page is no
// longer the file's) and the transfer fails, as a failed system call would.
// Nothing is saved before a copy for a jump out of it, so a copy costs what
// the bytes cost. At any other time the signal goes on to the handler
// installed before.
struct CopyGuard {
    uint8_t* begin; // the mapped bytes of the copy under way, or null
    uint8_t* end;
    bool failed;
};
thread_local volatile CopyGuard copy_guard{};
struct sigaction bus_before {};
uintptr_t page_mask = ~(uintptr_t)(PAGE_BYTES - 1); // the host's own page size

void on_bus_error(int number, siginfo_t* info, void* context)
{
    uint8_t* at = static_cast<uint8_t*>(info->si_addr);
    if (copy_guard.begin && at >= copy_guard.begin && at < copy_guard.end) {
        void* page = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(at) & page_mask);
        if (mmap(page, ~page_mask + 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                 0) != MAP_FAILED) {
            copy_guard.failed = true;
            return;
        }
    }
    if (bus_before.sa_flags & SA_SIGINFO) {
        if (bus_before.sa_sigaction) {
            bus_before.sa_sigaction(number, info, context);
            return;
        }
    } else if (bus_before.sa_handler != SIG_DFL && bus_before.sa_handler != SIG_IGN) {
        bus_before.sa_handler(number);
        return;
    }
    signal(number, SIG_DFL);
    raise(number);
}

void guard_mapped_copies()
{
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    long page_bytes = sysconf(_SC_PAGESIZE);
    if (page_bytes > 0) {
        page_mask = ~(uintptr_t)(page_bytes - 1);
    }
    struct sigaction bus {};
    bus.sa_sigaction = on_bus_error;
    bus.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&bus.sa_mask);
    sigaction(SIGBUS, &bus, &bus_before);
}

void forget_mapping(FileWindow& window)
{
    window.mapped = nullptr;
    window.start = 0;
    window.mapped_bytes = 0;
}

void unmap(FileWindow& window)
{
    if (window.mapped) {
        munmap(window.mapped, window.mapped_bytes);
    }
    forget_mapping(window);
}

// The window's length from `start`: a step and the spare, or up to the end of the file.
uint64_t window_length(const FileWindow& window, uint64_t start)
{
    uint64_t length = WINDOW_STEP_BYTES + WINDOW_SPARE_BYTES;
    return length > window.file_bytes - start ? window.file_bytes - start : length;
}

// A write again by system call where the mapping failed, unless the file now
// ends before it (cut short by another program): a write must not make the
// image larger.
bool write_again(FileWindow& window, const MemoryPieces& pieces, uint64_t offset)
{
    struct stat info;
    if (fstat(window.fd, &info) == 0 && (uint64_t)info.st_size < offset + pieces_bytes(pieces)) {
        note_host_error(HOST_SHORT);
        return false;
    }
    return move_all(window.fd, true, pieces, offset);
}

// Whether the file system has room for `bytes` of pages made ready ahead of the
// writer besides all it writes before it reaches them (the rest of the window
// in use): pages taken ahead must never make a nearer write fail for space.
bool room_ahead(const FileWindow& window, uint64_t bytes)
{
    struct statfs where;
    return fstatfs(window.fd, &where) == 0 && (uint64_t)where.f_bavail * (uint64_t)where.f_bsize >=
                                                  bytes + WINDOW_STEP_BYTES + WINDOW_SPARE_BYTES;
}

// Maps the window after the one in use and has its pages made writable on
// the helper threads.
void prepare_ahead(FileWindow& window)
{
    uint64_t start = window.start + WINDOW_STEP_BYTES;
    if (!window.in_memory || window.ahead || !window.mapped || start >= window.file_bytes) {
        return;
    }
    uint64_t length = window_length(window, start);
    if (!room_ahead(window, length)) {
        return;
    }
    void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, window.fd, (off_t)start);
    if (mapped == MAP_FAILED) {
        return;
    }
    window.ahead = std::make_unique<AheadWindow>();
    window.ahead->mapped = static_cast<uint8_t*>(mapped);
    window.ahead->start = start;
    window.ahead->bytes = length;
    prefault(window.ahead->batch, window.ahead->mapped, length);
}

void drop_ahead(FileWindow& window)
{
    if (!window.ahead) {
        return;
    }
    prefault_wait(window.ahead->batch);
    munmap(window.ahead->mapped, window.ahead->bytes);
    window.ahead.reset();
}

// Runs `copy` (between PC memory and the mapped file, or zeros into the file);
// false when a page of the file failed during it.
template <typename Copy> bool guarded_copy(FileWindow& window, Copy copy)
{
    copy_guard.failed = false;
    copy_guard.end = window.mapped + window.mapped_bytes;
    copy_guard.begin = window.mapped;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    copy();
    std::atomic_signal_fence(std::memory_order_seq_cst);
    copy_guard.begin = nullptr;
    if (copy_guard.failed) {
        unmap(window);
        return false;
    }
    return true;
}

// Whether a transfer goes on from the one before it: the same bytes again, or
// what soon follows them.
bool goes_on(FileWindow& window, uint64_t offset, uint64_t bytes)
{
    bool near = offset >= window.last_start && offset <= window.last_end + GOES_ON_BYTES;
    window.last_start = offset;
    window.last_end = offset + bytes;
    return near;
}

// The window moved to [offset, offset + bytes), or null where the file cannot be mapped.
[[gnu::noinline]] uint8_t* move_window(FileWindow& window, uint64_t offset, uint64_t bytes)
{
    if (window.unmappable) {
        return nullptr;
    }
    // In memory the window left behind is unmapped on a helper thread: its
    // pages are the page cache's, and nothing of the run touches them again.
    if (window.mapped && window.in_memory) {
        unmap_later(window.mapped, window.mapped_bytes);
        forget_mapping(window);
    } else {
        unmap(window);
    }
    uint64_t start = offset / WINDOW_STEP_BYTES * WINDOW_STEP_BYTES;
    if (start >= window.file_bytes) {
        drop_ahead(window);
        return nullptr;
    }
    uint64_t length = window_length(window, start);
    if (offset + bytes > start + length) {
        drop_ahead(window);
        return nullptr; // past the end of the file: the system call says so
    }
    guard_mapped_copies();
    if (window.ahead && window.ahead->start == start && window.ahead->bytes == length) {
        prefault_wait(window.ahead->batch);
        window.mapped = window.ahead->mapped;
        window.writable_to = start + length;
        window.ahead.reset();
    } else {
        drop_ahead(window);
        void* mapped = mmap(nullptr, length, window.writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                            window.fd, (off_t)start);
        if (mapped == MAP_FAILED) {
            window.unmappable = true;
            return nullptr;
        }
        window.mapped = static_cast<uint8_t*>(mapped);
        window.writable_to = start;
    }
    window.start = start;
    window.mapped_bytes = length;
    return window.mapped + (offset - start);
}

// The mapped bytes for [offset, offset + bytes), moving the window there if
// it must; null for a transfer away from the one before it (a page fault costs
// more than a system call), and where the file cannot be mapped.
uint8_t* window_at(FileWindow& window, uint64_t offset, uint64_t bytes)
{
    if (!goes_on(window, offset, bytes)) {
        return nullptr;
    }
    if (window.mapped && offset >= window.start && offset + bytes <= window.start + window.mapped_bytes) {
        return window.mapped + (offset - window.start);
    }
    return move_window(window, offset, bytes);
}

// A writer that goes on where it stopped gets the pages ahead of it made
// writable in one call, instead of a page fault for each page it reaches.
void make_writable_ahead(FileWindow& window, uint64_t offset, uint64_t bytes)
{
    bool sequential = offset == window.next_write;
    window.next_write = offset + bytes;
    if (sequential && !window.ahead) {
        prepare_ahead(window);
    }
    if (!sequential || offset + bytes <= window.writable_to) {
        return;
    }
    uint64_t from = offset > window.writable_to ? offset : window.writable_to;
    from = from / PAGE_BYTES * PAGE_BYTES;
    uint64_t to = offset + WRITE_AHEAD_BYTES;
    if (to > window.start + window.mapped_bytes) {
        to = window.start + window.mapped_bytes;
    }
    // A failure here only means the pages fault one at a time.
    madvise(window.mapped + (from - window.start), to - from, MADV_POPULATE_WRITE);
    window.writable_to = to;
}

// Waits for the background fdatasync, if one is under way.
void finish_datasync(FileWindow& window)
{
    if (!window.syncing) {
        return;
    }
    const aiocb* list[1] = {&window.datasync};
    while (aio_error(&window.datasync) == EINPROGRESS) {
        aio_suspend(list, 1, nullptr);
    }
    aio_return(&window.datasync);
    window.syncing = false;
}

// Where the disk keeps writes in a cache of its own (a virtual machine's disk, a
// drive's write cache), handing them over is quick and the fdatasync that puts
// them on the medium is the slow part: it goes on in the background, one at a
// time, for what has been handed over, instead of all at once at the end.
void sync_behind(FileWindow& window)
{
    if (window.syncing) {
        if (aio_error(&window.datasync) == EINPROGRESS) {
            return;
        }
        aio_return(&window.datasync);
        window.syncing = false;
    }
    if (window.written_back_to < window.synced_to + DATASYNC_BEHIND_BYTES) {
        return;
    }
    window.datasync = aiocb{};
    window.datasync.aio_fildes = window.fd;
    window.datasync.aio_sigevent.sigev_notify = SIGEV_NONE;
    // A failure here only leaves it all to the flush at the end.
    if (aio_fsync(O_DSYNC, &window.datasync) == 0) {
        window.syncing = true;
        window.synced_to = window.written_back_to;
    }
}

[[gnu::noinline]] void hand_behind(FileWindow& window, uint64_t end)
{
    while (end >= window.written_back_to + 2 * WRITE_BEHIND_BYTES) {
        sync_file_range(window.fd, (off64_t)window.written_back_to, (off64_t)WRITE_BEHIND_BYTES,
                        SYNC_FILE_RANGE_WRITE);
        window.written_back_to += WRITE_BEHIND_BYTES;
        sync_behind(window);
    }
}

// A run that writes on through the file (a format, a surface analysis) hands what
// lies well behind it to the disk as it goes, so that the flush at the end of the
// run does not have to write the whole file at once.
void write_behind(FileWindow& window, uint64_t end)
{
    window.written = true;
    if (end >= window.written_back_to + 2 * WRITE_BEHIND_BYTES) {
        hand_behind(window, end);
    }
}

} // namespace

MemoryPieces pieces_slice(const MemoryPieces& pieces, uint32_t offset, uint32_t length)
{
    MemoryPieces slice{};
    for (unsigned i = 0; i < pieces.count && length; ++i) {
        if (offset >= pieces.length[i]) {
            offset -= pieces.length[i];
            continue;
        }
        uint32_t run = pieces.length[i] - offset;
        if (run > length) {
            run = length;
        }
        slice.base[slice.count] = pieces.base[i] + offset;
        slice.length[slice.count] = run;
        ++slice.count;
        length -= run;
        offset = 0;
    }
    return slice;
}

void window_open(FileWindow& window, int fd, bool writable, uint64_t file_bytes)
{
    window = FileWindow{};
    window.fd = fd;
    window.writable = writable;
    window.file_bytes = file_bytes;
    // In memory, a page fault is most of what a write costs. On a disk the
    // writer waits for the disk, and making pages writable ahead of it only
    // contends with the write-back for the file's locks (measured slower).
    struct statfs where;
    window.in_memory = helpers_wanted() && fstatfs(fd, &where) == 0 &&
                       (where.f_type == TMPFS_MAGIC || where.f_type == RAMFS_MAGIC);
}

void window_close(FileWindow& window)
{
    finish_datasync(window);
    drop_ahead(window);
    unmap(window);
    window = FileWindow{};
}

void window_resize(FileWindow& window, uint64_t file_bytes)
{
    window.file_bytes = file_bytes;
    if (window.mapped && window.start + window.mapped_bytes > file_bytes) {
        unmap(window);
    }
    if (window.ahead && window.ahead->start + window.ahead->bytes > file_bytes) {
        drop_ahead(window);
    }
}

bool window_read(FileWindow& window, uint64_t offset, const MemoryPieces& pieces)
{
    uint32_t bytes = pieces_bytes(pieces);
    // Where a page of the mapping fails, the system call does the transfer
    // again and says why it cannot.
    if (uint8_t* file = window_at(window, offset, bytes)) {
        if (guarded_copy(window, [&] {
                for (unsigned i = 0; i < pieces.count; file += pieces.length[i++]) {
                    std::memcpy(pieces.base[i], file, pieces.length[i]);
                }
            })) {
            return true;
        }
    }
    return move_all(window.fd, false, pieces, offset);
}

bool window_write(FileWindow& window, uint64_t offset, const MemoryPieces& pieces)
{
    uint32_t bytes = pieces_bytes(pieces);
    write_behind(window, offset + bytes);
    if (uint8_t* file = window_at(window, offset, bytes)) {
        make_writable_ahead(window, offset, bytes);
        bool copied = guarded_copy(window, [&] {
            for (unsigned i = 0; i < pieces.count; file += pieces.length[i++]) {
                std::memcpy(file, pieces.base[i], pieces.length[i]);
            }
        });
        return copied || write_again(window, pieces, offset);
    }
    return move_all(window.fd, true, pieces, offset);
}

bool window_zero(FileWindow& window, uint64_t offset, uint64_t bytes)
{
    static uint8_t zeros[WINDOW_SPARE_BYTES];
    write_behind(window, offset + bytes);
    while (bytes) {
        uint64_t run = bytes < WINDOW_SPARE_BYTES ? bytes : WINDOW_SPARE_BYTES;
        MemoryPieces piece{{zeros}, {(uint32_t)run}, 1};
        if (uint8_t* file = window_at(window, offset, run)) {
            if (!guarded_copy(window, [&] { std::memset(file, 0, run); }) &&
                !write_again(window, piece, offset)) {
                return false;
            }
        } else if (!move_all(window.fd, true, piece, offset)) {
            return false;
        }
        offset += run;
        bytes -= run;
    }
    return true;
}

bool window_check(FileWindow& window, uint64_t offset, uint64_t bytes)
{
    static uint8_t scratch[WINDOW_SPARE_BYTES];
    while (bytes) {
        uint32_t run = bytes < sizeof scratch ? (uint32_t)bytes : (uint32_t)sizeof scratch;
        MemoryPieces piece{{scratch}, {run}, 1};
        if (!move_all(window.fd, false, piece, offset)) {
            return false;
        }
        offset += run;
        bytes -= run;
    }
    return true;
}

bool file_put(FileWindow& window, uint64_t offset, const void* bytes, uint32_t length)
{
    window.written = true;
    MemoryPieces piece{{const_cast<uint8_t*>(static_cast<const uint8_t*>(bytes))}, {length}, 1};
    return move_all(window.fd, true, piece, offset);
}

void window_flush(FileWindow& window)
{
    finish_datasync(window);
    if (window.fd >= 0 && window.written) {
        fdatasync(window.fd);
        window.written = false;
    }
}

} // namespace host
