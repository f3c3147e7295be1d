// Reading a VHD's footer, dynamic header and BAT, and moving a dynamic disk's
// sectors between PC memory and its blocks.
//
// A new block is added where the trailing footer is, in this order:
//   1. the footer is written again after the new block, so the file ends
//      with a footer at every moment; fdatasync, so that on a crash the new
//      end is on the disk before the old footer is overwritten;
//   2. the sectors written;
//   3. the block's bitmap (all set: what was not written is zeros, which is
//      what those sectors hold); fdatasync, so that the BAT entry can never
//      reach the disk before the block it points at;
//   4. the BAT entry.
// A run killed at any step leaves a valid image without the new block, or
// with it whole. Against a killed run alone no sync is needed: every write is
// in the page cache when its call returns, and the kernel keeps it; the two
// syncs are there for a machine that stops. Other writes need none.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>

#include "host/disks/images/private/vhd.h"

namespace host {

namespace {

constexpr uint32_t SECTOR = 512;
constexpr uint32_t VHD_LARGEST_BLOCK = 256u << 20;

enum BitmapState : uint8_t { BITMAP_UNREAD, BITMAP_FULL, BITMAP_PARTIAL };

uint16_t be16(uint16_t value)
{
    return __builtin_bswap16(value);
}
uint32_t be32(uint32_t value)
{
    return __builtin_bswap32(value);
}
uint64_t be64(uint64_t value)
{
    return __builtin_bswap64(value);
}

bool read_at(int fd, uint64_t offset, void* to, uint64_t bytes)
{
    uint8_t* at = static_cast<uint8_t*>(to);
    while (bytes) {
        ssize_t got = pread(fd, at, bytes, (off_t)offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        at += got;
        offset += (uint64_t)got;
        bytes -= (uint64_t)got;
    }
    return true;
}

bool has_cookie(const void* record, const char* cookie)
{
    return std::memcmp(record, cookie, 8) == 0;
}

std::string describe(const char* format, unsigned long long a, unsigned long long b = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Whether [a, a + a_bytes) and [b, b + b_bytes) share a byte.
bool overlap(uint64_t a, uint64_t a_bytes, uint64_t b, uint64_t b_bytes)
{
    return a < b + b_bytes && b < a + a_bytes;
}

// The BAT where the header says, clear of the footer copy, the header and the end.
bool check_table_place(const VhdDisk& disk, uint64_t header_at, uint64_t table_bytes, uint64_t footer_at,
                       std::string& problem)
{
    if (disk.table_offset < SECTOR) {
        problem = "its BAT overlaps the copy of its VHD footer at the start of the file (damaged)";
        return false;
    }
    if (overlap(disk.table_offset, table_bytes, header_at, sizeof(VhdHeader))) {
        problem = "its BAT overlaps its dynamic disk header (damaged)";
        return false;
    }
    if (disk.table_offset > footer_at || footer_at - disk.table_offset < table_bytes) {
        problem = "its BAT lies past the end of the file (truncated)";
        return false;
    }
    return true;
}

// Where a dynamic disk's parts are.
struct Places {
    uint64_t header_at;
    uint64_t table_offset;
    uint64_t table_bytes;
    uint64_t span; // of a block: its bitmap and its sectors
    uint64_t footer_at;
};

// An allocated block inside the file, clear of the footer copy, the header and the BAT.
bool check_block_place(const Places& places, uint64_t block, uint64_t blocks, uint32_t entry,
                       std::string& problem)
{
    const uint64_t at = (uint64_t)entry * SECTOR;
    const char* over = at < SECTOR ? "the copy of its VHD footer at the start of the file"
                       : overlap(at, places.span, places.header_at, sizeof(VhdHeader))
                           ? "its dynamic disk header"
                       : overlap(at, places.span, places.table_offset, places.table_bytes) ? "its BAT"
                                                                                           : nullptr;
    if (over) {
        problem = describe("block %llu overlaps ", block) + over + " (damaged)";
        return false;
    }
    if (at > places.footer_at || places.footer_at - at < places.span) {
        problem = describe("block %llu of its %llu lies past the end of the file (truncated)", block, blocks);
        return false;
    }
    return true;
}

// Every entry of the BAT, read a piece at a time before the whole is kept, so
// that a file is refused without first taking the memory its BAT asks for.
bool check_block_places(int fd, const Places& places, uint64_t blocks, uint64_t& allocated,
                        std::string& problem)
{
    constexpr uint64_t PIECE = 4096;
    uint32_t entries[PIECE];
    allocated = 0;
    for (uint64_t first = 0; first < blocks; first += PIECE) {
        const uint64_t count = blocks - first < PIECE ? blocks - first : PIECE;
        if (!read_at(fd, places.table_offset + first * 4, entries, count * 4)) {
            problem = std::string("its BAT cannot be read: ") + std::strerror(errno);
            return false;
        }
        for (uint64_t i = 0; i < count; ++i) {
            const uint32_t entry = be32(entries[i]);
            if (entry == VHD_UNALLOCATED) {
                continue;
            }
            ++allocated;
            if (!check_block_place(places, first + i, blocks, entry, problem)) {
                return false;
            }
        }
    }
    return true;
}

// No two allocated blocks share a byte: a write to one changes no other.
bool check_blocks_apart(const VhdDisk& disk, uint64_t span, uint64_t allocated, std::string& problem)
{
    // The allocated blocks in the order of their places.
    std::vector<uint32_t> order;
    try {
        order.reserve(allocated);
    } catch (const std::bad_alloc&) {
        problem = describe("not enough memory to check the places of its %llu blocks", allocated);
        return false;
    }
    for (uint64_t block = 0; block < disk.table.size(); ++block) {
        if (disk.table[block] != VHD_UNALLOCATED) {
            order.push_back((uint32_t)block);
        }
    }
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return disk.table[a] < disk.table[b]; });
    for (uint64_t i = 1; i < order.size(); ++i) {
        const uint64_t before_at = (uint64_t)disk.table[order[i - 1]] * SECTOR;
        if ((uint64_t)disk.table[order[i]] * SECTOR < before_at + span) {
            const uint32_t a = order[i - 1] < order[i] ? order[i - 1] : order[i];
            const uint32_t b = order[i - 1] < order[i] ? order[i] : order[i - 1];
            problem = describe("blocks %llu and %llu overlap (damaged)", a, b);
            return false;
        }
    }
    return true;
}

bool open_dynamic(VhdDisk& disk, int fd, uint64_t file_bytes, const uint8_t* head, std::string& problem)
{
    const uint64_t footer_at = file_bytes - SECTOR;
    if (std::memcmp(head, &disk.footer, SECTOR) != 0) {
        problem =
            "the copy of its VHD footer at the start of the file differs from the one at the end (damaged)";
        return false;
    }
    const uint64_t header_at = be64(disk.footer.header_offset);
    if (header_at < SECTOR || header_at > footer_at || footer_at - header_at < sizeof(VhdHeader)) {
        problem = "its dynamic disk header lies outside the file (damaged or truncated)";
        return false;
    }
    VhdHeader header;
    if (!read_at(fd, header_at, &header, sizeof header)) {
        problem = std::string("its dynamic disk header cannot be read: ") + std::strerror(errno);
        return false;
    }
    if (!has_cookie(header.cookie, "cxsparse")) {
        problem = "no dynamic disk header (cxsparse) where its VHD footer points (damaged)";
        return false;
    }
    if (vhd_checksum(reinterpret_cast<const uint8_t*>(&header), sizeof header, VHD_HEADER_CHECKSUM_AT) !=
        be32(header.checksum)) {
        problem = "its dynamic disk header's checksum is wrong (damaged)";
        return false;
    }
    if (be32(header.version) >> 16 != 1) {
        problem = describe("its dynamic disk header has version %llu.%llu, not 1.0",
                           be32(header.version) >> 16, be32(header.version) & 0xFFFF);
        return false;
    }
    const uint32_t block_bytes = be32(header.block_bytes);
    if (block_bytes < SECTOR || block_bytes > VHD_LARGEST_BLOCK || (block_bytes & (block_bytes - 1)) != 0) {
        problem =
            describe("its block size, %llu bytes, is not a power of two from 512 bytes to 256 MB (damaged)",
                     block_bytes);
        return false;
    }
    disk.block_sectors = block_bytes / SECTOR;
    disk.bitmap_bytes = ((disk.block_sectors + 7) / 8 + SECTOR - 1) / SECTOR * SECTOR;
    const uint64_t blocks = (disk.disk_sectors + disk.block_sectors - 1) / disk.block_sectors;
    const uint32_t entries = be32(header.table_entries);
    if (entries < blocks) {
        problem =
            describe("its BAT has %llu entries for the %llu blocks of the disk (damaged)", entries, blocks);
        return false;
    }
    if (entries > blocks) {
        problem = describe("its BAT has %llu entries, more than the %llu blocks of the disk (damaged)",
                           entries, blocks);
        return false;
    }
    disk.table_offset = be64(header.table_offset);
    if (!check_table_place(disk, header_at, blocks * 4, footer_at, problem)) {
        return false;
    }
    const Places places{header_at, disk.table_offset, blocks * 4, disk.bitmap_bytes + (uint64_t)block_bytes,
                        footer_at};
    uint64_t allocated = 0;
    if (!check_block_places(fd, places, blocks, allocated, problem)) {
        return false;
    }
    // As much memory as the disk's size needs, and no more; a file may ask for
    // more than the machine has.
    try {
        disk.table.resize(blocks);
        disk.bitmap_state.assign(blocks, BITMAP_UNREAD);
    } catch (const std::bad_alloc&) {
        disk.table = {};
        disk.bitmap_state = {};
        problem = describe("not enough memory for its BAT of %llu entries", blocks);
        return false;
    }
    if (!read_at(fd, disk.table_offset, disk.table.data(), blocks * 4)) {
        problem = std::string("its BAT cannot be read: ") + std::strerror(errno);
        return false;
    }
    for (uint32_t& entry : disk.table) {
        entry = be32(entry);
    }
    if (!check_blocks_apart(disk, places.span, allocated, problem)) {
        return false;
    }
    disk.end = (footer_at + SECTOR - 1) / SECTOR * SECTOR;
    return true;
}

// Whether sector `index` of a block is in the file (its bit set, first sector in bit 7 of byte 0).
bool bit_set(const std::vector<uint8_t>& bitmap, uint32_t index)
{
    return bitmap[index / 8] & (0x80 >> (index % 8));
}

// Reads a block's bitmap the first time the block is used.
bool load_bitmap(VhdDisk& disk, FileWindow& window, uint32_t block)
{
    if (disk.bitmap_state[block] != BITMAP_UNREAD) {
        return true;
    }
    std::vector<uint8_t> bitmap(disk.bitmap_bytes);
    if (!read_at(window.fd, (uint64_t)disk.table[block] * SECTOR, bitmap.data(), bitmap.size())) {
        return false;
    }
    for (uint32_t index = 0; index < disk.block_sectors; ++index) {
        if (!bit_set(bitmap, index)) {
            disk.bitmap_state[block] = BITMAP_PARTIAL;
            disk.partial_bitmaps[block] = std::move(bitmap);
            return true;
        }
    }
    disk.bitmap_state[block] = BITMAP_FULL;
    return true;
}

// Calls `step(first, count, present)` for the runs of sectors [first, first + count)
// of an allocated block that are, and are not, in the file.
template <typename Step>
bool for_present_runs(const VhdDisk& disk, uint32_t block, uint32_t first, uint32_t count, Step step)
{
    if (disk.bitmap_state[block] == BITMAP_FULL) {
        return step(first, count, true);
    }
    const std::vector<uint8_t>& bitmap = disk.partial_bitmaps.at(block);
    uint32_t run_start = first;
    while (run_start < first + count) {
        bool present = bit_set(bitmap, run_start);
        uint32_t run_end = run_start + 1;
        while (run_end < first + count && bit_set(bitmap, run_end) == present) {
            ++run_end;
        }
        if (!step(run_start, run_end - run_start, present)) {
            return false;
        }
        run_start = run_end;
    }
    return true;
}

// Calls `step(block, first_in_block, count, transfer_offset)` for each block
// that [lba, lba + count) reaches.
template <typename Step> bool for_blocks(const VhdDisk& disk, uint32_t lba, uint32_t count, Step step)
{
    for (uint32_t done = 0; done < count;) {
        const uint32_t sector = lba + done;
        const uint32_t block = sector / disk.block_sectors;
        const uint32_t first = sector % disk.block_sectors;
        uint32_t run = disk.block_sectors - first;
        if (run > count - done) {
            run = count - done;
        }
        if (!step(block, first, run, done * SECTOR)) {
            return false;
        }
        done += run;
    }
    return true;
}

uint64_t sector_offset(const VhdDisk& disk, uint32_t block, uint32_t first)
{
    return (uint64_t)disk.table[block] * SECTOR + disk.bitmap_bytes + (uint64_t)first * SECTOR;
}

// Step 1 of a new block: the footer after it, the file grown to hold both.
bool grow_for_block(VhdDisk& disk, FileWindow& window, uint64_t& block_at)
{
    block_at = disk.end;
    const uint64_t new_end = block_at + disk.bitmap_bytes + (uint64_t)disk.block_sectors * SECTOR;
    if (!file_put(window, new_end, &disk.footer, sizeof disk.footer)) {
        return false;
    }
    window_resize(window, new_end + SECTOR);
    disk.end = new_end;
    return fdatasync(window.fd) == 0;
}

// Steps 3 and 4: the bitmap, then the BAT entry.
bool commit_block(VhdDisk& disk, FileWindow& window, uint32_t block, uint64_t block_at)
{
    std::vector<uint8_t> bitmap(disk.bitmap_bytes, 0xFF);
    if (!file_put(window, block_at, bitmap.data(), (uint32_t)bitmap.size()) || fdatasync(window.fd) != 0) {
        return false;
    }
    const uint32_t entry = be32((uint32_t)(block_at / SECTOR));
    if (!file_put(window, disk.table_offset + (uint64_t)block * 4, &entry, sizeof entry)) {
        return false;
    }
    disk.table[block] = (uint32_t)(block_at / SECTOR);
    disk.bitmap_state[block] = BITMAP_FULL;
    return true;
}

// Sets the bits of sectors [first, first + count) of a block whose bitmap has
// some clear, and writes the bitmap's sectors that changed.
bool mark_present(VhdDisk& disk, FileWindow& window, uint32_t block, uint32_t first, uint32_t count)
{
    if (disk.bitmap_state[block] != BITMAP_PARTIAL) {
        return true;
    }
    std::vector<uint8_t>& bitmap = disk.partial_bitmaps[block];
    for (uint32_t index = first; index < first + count; ++index) {
        bitmap[index / 8] |= (uint8_t)(0x80 >> (index % 8));
    }
    const uint32_t from = first / 8 / SECTOR * SECTOR;
    const uint32_t to = ((first + count - 1) / 8 / SECTOR + 1) * SECTOR;
    return file_put(window, (uint64_t)disk.table[block] * SECTOR + from, bitmap.data() + from, to - from);
}

} // namespace

uint32_t vhd_checksum(const uint8_t* bytes, uint32_t length, uint32_t checksum_at)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (i < checksum_at || i >= checksum_at + 4) {
            sum += bytes[i];
        }
    }
    return ~sum;
}

bool vhd_open(VhdDisk& disk, int fd, uint64_t file_bytes, bool named_vhd, std::string& problem)
{
    disk = VhdDisk{};
    // The footer copy and the dynamic header where a dynamic disk has them.
    uint8_t head[3 * SECTOR] = {};
    VhdFooter& footer = disk.footer;
    const uint64_t head_bytes = file_bytes < sizeof head ? file_bytes : sizeof head;
    if (!read_at(fd, 0, head, head_bytes) ||
        (file_bytes >= SECTOR && !read_at(fd, file_bytes - SECTOR, &footer, SECTOR))) {
        problem = std::string("cannot read its first and last sectors: ") + std::strerror(errno);
        return false;
    }
    if (file_bytes < SECTOR || !has_cookie(footer.cookie, "conectix")) {
        // A VHD cut short or damaged at its end must not be written as a raw image.
        const char* sign = named_vhd                      ? "its name ends in .vhd"
                           : has_cookie(head, "conectix") ? "it starts with a copy of a VHD footer"
                           : has_cookie(head, "cxsparse") || has_cookie(head + SECTOR, "cxsparse")
                               ? "it starts with a dynamic disk header"
                               : nullptr;
        if (sign) {
            problem = std::string("looks like a VHD whose footer is missing or damaged (") + sign +
                      ", but a VHD without its footer at the end of the file); give raw to use its bytes as "
                      "a raw image";
            return false;
        }
        return true; // a raw image
    }
    if (vhd_checksum(reinterpret_cast<const uint8_t*>(&footer), SECTOR, VHD_FOOTER_CHECKSUM_AT) !=
        be32(footer.checksum)) {
        problem = "its VHD footer's checksum is wrong (damaged)";
        return false;
    }
    if (be32(footer.version) >> 16 != 1) {
        problem = describe("VHD format version %llu.%llu is not supported", be32(footer.version) >> 16,
                           be32(footer.version) & 0xFFFF);
        return false;
    }
    const uint32_t type = be32(footer.disk_type);
    if (type == VHD_DIFFERENCING) {
        problem =
            "a differencing VHD (disk type 4) holds only what differs from a parent image; not supported";
        return false;
    }
    if (type != VHD_FIXED && type != VHD_DYNAMIC) {
        problem = describe("VHD disk type %llu is neither fixed (2) nor dynamic (3) (damaged)", type);
        return false;
    }
    const uint64_t disk_bytes = be64(footer.current_size);
    if (disk_bytes == 0 || disk_bytes % SECTOR) {
        problem =
            describe("its VHD disk size, %llu bytes, is not a whole number of sectors (damaged)", disk_bytes);
        return false;
    }
    disk.disk_sectors = disk_bytes / SECTOR;
    disk.cylinders = be16(footer.cylinders);
    disk.heads = footer.heads;
    disk.sectors = footer.sectors;
    if (type == VHD_FIXED) {
        if (file_bytes - SECTOR < disk_bytes) {
            problem = describe("the fixed VHD holds %llu of its %llu bytes (truncated)", file_bytes - SECTOR,
                               disk_bytes);
            return false;
        }
        disk.kind = VhdKind::fixed;
        return true;
    }
    if (!open_dynamic(disk, fd, file_bytes, head, problem)) {
        return false;
    }
    disk.kind = VhdKind::dynamic;
    return true;
}

bool vhd_read(VhdDisk& disk, FileWindow& window, uint32_t lba, uint32_t count, const MemoryPieces& pieces)
{
    return for_blocks(disk, lba, count, [&](uint32_t block, uint32_t first, uint32_t run, uint32_t offset) {
        if (disk.table[block] == VHD_UNALLOCATED) {
            fill_pieces(pieces, offset, 0, run * SECTOR);
            return true;
        }
        if (!load_bitmap(disk, window, block)) {
            return false;
        }
        return for_present_runs(disk, block, first, run, [&](uint32_t from, uint32_t n, bool present) {
            const uint32_t at = offset + (from - first) * SECTOR;
            if (!present) {
                fill_pieces(pieces, at, 0, n * SECTOR);
                return true;
            }
            return window_read(window, sector_offset(disk, block, from),
                               pieces_slice(pieces, at, n * SECTOR));
        });
    });
}

bool vhd_write(VhdDisk& disk, FileWindow& window, uint32_t lba, uint32_t count, const MemoryPieces& pieces)
{
    return for_blocks(disk, lba, count, [&](uint32_t block, uint32_t first, uint32_t run, uint32_t offset) {
        const MemoryPieces part = pieces_slice(pieces, offset, run * SECTOR);
        if (disk.table[block] == VHD_UNALLOCATED) {
            uint64_t block_at = 0;
            if (!grow_for_block(disk, window, block_at)) {
                return false;
            }
            const uint64_t data_at = block_at + disk.bitmap_bytes + (uint64_t)first * SECTOR;
            return window_write(window, data_at, part) && commit_block(disk, window, block, block_at);
        }
        if (!load_bitmap(disk, window, block)) {
            return false;
        }
        return window_write(window, sector_offset(disk, block, first), part) &&
               mark_present(disk, window, block, first, run);
    });
}

bool vhd_zero(VhdDisk& disk, FileWindow& window, uint32_t lba, uint32_t count)
{
    return for_blocks(disk, lba, count, [&](uint32_t block, uint32_t first, uint32_t run, uint32_t) {
        return disk.table[block] == VHD_UNALLOCATED ||
               window_zero(window, sector_offset(disk, block, first), (uint64_t)run * SECTOR);
    });
}

bool vhd_check(VhdDisk& disk, FileWindow& window, uint32_t lba, uint32_t count)
{
    return for_blocks(disk, lba, count, [&](uint32_t block, uint32_t first, uint32_t run, uint32_t) {
        return disk.table[block] == VHD_UNALLOCATED ||
               window_check(window, sector_offset(disk, block, first), (uint64_t)run * SECTOR);
    });
}

} // namespace host
