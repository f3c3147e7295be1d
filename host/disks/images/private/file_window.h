// An image file moved through a bounded window of shared mapping that follows
// the transfers, so that a run's resident memory stays small whatever the size
// of the file, while a transfer is still one copy to or from the page cache.
#pragma once

#include <aio.h>
#include <cstdint>
#include <memory>

#include "host/disks/images/private/prefault.h"
#include "host/disks/private/drive.h"

namespace host {

// The window: WINDOW_STEP_BYTES of the file from a multiple of it, and enough
// beyond for the largest transfer that starts inside, so no transfer is split.
constexpr uint64_t WINDOW_STEP_BYTES = 8 << 20;
constexpr uint64_t WINDOW_SPARE_BYTES = 256 * 512;
// A writer that goes on through the file has this much ahead of it made
// writable in one call instead of one page fault per page.
constexpr uint64_t WRITE_AHEAD_BYTES = 1 << 20;
// What lies this far behind the writes is handed to the disk as the run goes.
constexpr uint64_t WRITE_BEHIND_BYTES = 8 << 20;
// And each time this much more has been handed over, it is put on the disk itself
// (a background fdatasync).
constexpr uint64_t DATASYNC_BEHIND_BYTES = 64 << 20;

// The window after the one in use, mapped and made writable on helper threads
// while a writer goes on through the file.
struct AheadWindow {
    uint8_t* mapped = nullptr;
    uint64_t start = 0;
    uint64_t bytes = 0;
    PrefaultBatch batch;
};

struct FileWindow {
    int fd = -1;
    bool writable = false;
    bool unmappable = false; // the file cannot be mapped: one system call per transfer
    bool in_memory = false;  // on tmpfs or ramfs, helpers wanted: the windows ahead are made ready on them
    uint64_t file_bytes = 0;
    uint8_t* mapped = nullptr; // file bytes [start, start + mapped_bytes)
    uint64_t start = 0;
    uint64_t mapped_bytes = 0;
    uint64_t last_start = UINT64_MAX; // the transfer before: [last_start, last_end)
    uint64_t last_end = 0;
    uint64_t next_write = 0;      // where a writer going on through the file writes next
    uint64_t writable_to = 0;     // its pages up to here were made writable ahead of it
    uint64_t written_back_to = 0; // the bytes before this are on their way to the disk
    uint64_t synced_to = 0;       // a background fdatasync has been asked for those before this
    bool syncing = false;         // `datasync` is under way
    aiocb datasync{};
    bool written = false; // since the last flush
    std::unique_ptr<AheadWindow> ahead;
};

void window_open(FileWindow& window, int fd, bool writable, uint64_t file_bytes);
void window_close(FileWindow& window);
// The file has grown (or shrunk) to `file_bytes` by the caller's own writes.
void window_resize(FileWindow& window, uint64_t file_bytes);

// Each returns false when the file cannot give or take the bytes (an I/O error,
// a full disk under a sparse file, a file cut short by another program).
[[nodiscard]] bool window_read(FileWindow& window, uint64_t offset, const MemoryPieces& pieces);
[[nodiscard]] bool window_write(FileWindow& window, uint64_t offset, const MemoryPieces& pieces);
[[nodiscard]] bool window_zero(FileWindow& window, uint64_t offset, uint64_t bytes);
// Reads the bytes from the file and drops them: a verify.
[[nodiscard]] bool window_check(FileWindow& window, uint64_t offset, uint64_t bytes);
// One pwrite of a small record (a footer, a table entry), outside the window.
[[nodiscard]] bool file_put(FileWindow& window, uint64_t offset, const void* bytes, uint32_t length);
// Puts what was written on the disk itself.
void window_flush(FileWindow& window);

// `length` bytes of the pieces from byte `offset`.
MemoryPieces pieces_slice(const MemoryPieces& pieces, uint32_t offset, uint32_t length);
inline uint32_t pieces_bytes(const MemoryPieces& pieces)
{
    uint32_t bytes = 0;
    for (unsigned i = 0; i < pieces.count; ++i) {
        bytes += pieces.length[i];
    }
    return bytes;
}

} // namespace host
