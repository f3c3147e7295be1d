// The VHD reader over a file of the input's bytes (in memory, memfd): its
// footer, dynamic header, BAT and bitmaps. A file it refuses has a one-line
// reason; a dynamic disk it takes is written through (a few runs of sectors,
// new blocks and old), each read back as written, and the file it leaves opens
// again with the same disk and what was written still there.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "host/disks/images/private/vhd.h"

namespace {

constexpr uint32_t SECTOR = 512;
constexpr uint32_t MOST_SECTORS = 1024u * 255 * 63; // what the BIOS reaches
constexpr uint32_t MOST_RUN = 64;

struct Run {
    uint32_t lba;
    uint32_t count;
    uint8_t seed;
};

// The pieces of a buffer, split in two at `cut` (as a transfer that wraps in its segment is).
host::MemoryPieces pieces_of(std::vector<uint8_t>& buffer, uint32_t cut)
{
    host::MemoryPieces pieces{};
    const uint32_t bytes = (uint32_t)buffer.size();
    cut = cut % (bytes + 1);
    pieces.base[0] = buffer.data();
    pieces.length[0] = cut;
    pieces.base[1] = buffer.data() + cut;
    pieces.length[1] = bytes - cut;
    pieces.count = 2;
    if (cut == 0 || cut == bytes) {
        pieces.base[0] = buffer.data();
        pieces.length[0] = bytes;
        pieces.count = 1;
    }
    return pieces;
}

uint8_t pattern(const Run& run, uint32_t i)
{
    return (uint8_t)(run.seed + i * 7 + i / 512);
}

// The runs the input's last bytes choose inside the disk (first, last and anywhere).
std::vector<Run> choose_runs(const uint8_t* data, size_t size, uint64_t disk_sectors)
{
    const uint32_t sectors = (uint32_t)(disk_sectors < MOST_SECTORS ? disk_sectors : MOST_SECTORS);
    std::vector<Run> runs;
    uint32_t salt = 0;
    for (size_t i = 0; i < size; ++i)
        salt = salt * 31 + data[i];
    const uint32_t wanted[] = {0, sectors - 1, salt % sectors, (salt >> 7) % sectors, (salt >> 13) % sectors};
    for (unsigned i = 0; i < 5; ++i) {
        const uint32_t lba = wanted[i];
        uint32_t count = 1 + (salt >> (3 * i)) % MOST_RUN;
        if (count > sectors - lba)
            count = sectors - lba;
        runs.push_back(Run{lba, count, (uint8_t)(i * 41 + salt)});
    }
    return runs;
}

// What the disk holds of a run matches what it was written with.
bool holds(host::VhdDisk& disk, host::FileWindow& window, const Run& run)
{
    std::vector<uint8_t> buffer((size_t)run.count * SECTOR, 0xEE);
    if (!host::vhd_read(disk, window, run.lba, run.count, pieces_of(buffer, run.seed * 512u + 3)))
        return false;
    for (uint32_t i = 0; i < buffer.size(); ++i)
        if (buffer[i] != pattern(run, i))
            return false;
    return true;
}

uint64_t size_of(int fd)
{
    struct stat info;
    FUZZ_CHECK(fstat(fd, &info) == 0);
    return (uint64_t)info.st_size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("vhd", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(write(fd, data, size) == (ssize_t)size);
    host::VhdDisk disk;
    std::string problem;
    const bool named = size % 2 == 1;
    if (!host::vhd_open(disk, fd, size, named, problem)) {
        FUZZ_CHECK(!problem.empty() && printable_line(problem));
        close(fd);
        return 0;
    }
    FUZZ_CHECK(problem.empty());
    if (disk.kind != host::VhdKind::dynamic) {
        close(fd);
        return 0;
    }
    FUZZ_CHECK(disk.table.size() * disk.block_sectors >= disk.disk_sectors);

    host::FileWindow window;
    host::window_open(window, fd, true, size);
    std::vector<Run> runs = choose_runs(data, size, disk.disk_sectors);
    std::vector<Run> written;
    bool sound = true;
    for (const Run& run : runs) {
        std::vector<uint8_t> buffer((size_t)run.count * SECTOR);
        for (uint32_t i = 0; i < buffer.size(); ++i)
            buffer[i] = pattern(run, i);
        // A file the machine cannot grow (no room) fails the write, not the check.
        if (!host::vhd_write(disk, window, run.lba, run.count, pieces_of(buffer, run.seed * 1000u))) {
            sound = false;
            break;
        }
        // A later run may cover part of an earlier one: only the last is checked whole.
        std::vector<Run> kept;
        for (const Run& old : written)
            if (old.lba + old.count <= run.lba || run.lba + run.count <= old.lba)
                kept.push_back(old);
        kept.push_back(run);
        written = kept;
        FUZZ_CHECK(holds(disk, window, run));
        FUZZ_CHECK(host::vhd_check(disk, window, run.lba, run.count));
    }
    host::window_flush(window);
    host::window_close(window);
    if (!sound) {
        close(fd);
        return 0;
    }

    // The file left behind is a sound VHD of the same disk, holding what was written.
    host::VhdDisk again;
    const uint64_t grown = size_of(fd);
    FUZZ_CHECK(host::vhd_open(again, fd, grown, named, problem));
    FUZZ_CHECK(again.kind == host::VhdKind::dynamic);
    FUZZ_CHECK(again.disk_sectors == disk.disk_sectors && again.block_sectors == disk.block_sectors);
    host::window_open(window, fd, false, grown);
    for (const Run& run : written)
        FUZZ_CHECK(holds(again, window, run));
    host::window_close(window);
    close(fd);
    return 0;
}
