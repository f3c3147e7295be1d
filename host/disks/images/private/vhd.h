// VHD images, as PC emulators and virtual machines keep their disks: a fixed
// disk is its sectors followed by a 512-byte footer; a dynamic disk holds only
// the blocks written so far, found through a block allocation table (BAT).
// Dynamic layout: footer copy, dynamic header, BAT, blocks (each a sector
// bitmap and then its sectors), footer.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/disks/images/private/file_window.h"

namespace host {

// Every field is big-endian.
//   0 cookie "conectix"   8 features   12 format version (1.0)
//  16 offset of the dynamic header (all ones on a fixed disk)
//  24 time stamp   28 creator   32 creator version   36 creator host
//  40 original size   48 current size (bytes)   56 cylinders, heads, sectors per track
//  60 disk type   64 checksum   68 unique id   84 saved state   85 reserved
struct [[gnu::packed]] VhdFooter {
    char cookie[8];
    uint32_t features;
    uint32_t version;
    uint64_t header_offset;
    uint32_t time_stamp;
    char creator[4];
    uint32_t creator_version;
    uint32_t creator_host;
    uint64_t original_size;
    uint64_t current_size;
    uint16_t cylinders;
    uint8_t heads;
    uint8_t sectors;
    uint32_t disk_type;
    uint32_t checksum;
    uint8_t unique_id[16];
    uint8_t saved_state;
    uint8_t reserved[427];
};
static_assert(sizeof(VhdFooter) == 512, "the VHD footer is one sector");

//   0 cookie "cxsparse"   8 data offset (unused)   16 BAT offset   24 header version (1.0)
//  28 BAT entries   32 block size (bytes)   36 checksum   40 parent's unique id
//  56 parent's time stamp   60 reserved   64 parent's name   576 parent locators   768 reserved
struct [[gnu::packed]] VhdHeader {
    char cookie[8];
    uint64_t data_offset;
    uint64_t table_offset;
    uint32_t version;
    uint32_t table_entries;
    uint32_t block_bytes;
    uint32_t checksum;
    uint8_t parent_id[16];
    uint32_t parent_time_stamp;
    uint32_t reserved;
    uint16_t parent_name[256];
    uint8_t parent_locators[8][24];
    uint8_t reserved_end[256];
};
static_assert(sizeof(VhdHeader) == 1024, "the dynamic disk header is two sectors");

constexpr uint32_t VHD_FOOTER_CHECKSUM_AT = 64;
constexpr uint32_t VHD_HEADER_CHECKSUM_AT = 36;
constexpr uint32_t VHD_FIXED = 2;
constexpr uint32_t VHD_DYNAMIC = 3;
constexpr uint32_t VHD_DIFFERENCING = 4;
constexpr uint32_t VHD_UNALLOCATED = 0xFFFFFFFF; // a BAT entry of a block not in the file

// One's complement of the byte sum, the checksum field counted as zeros.
uint32_t vhd_checksum(const uint8_t* bytes, uint32_t length, uint32_t checksum_at);

enum class VhdKind : uint8_t { none, fixed, dynamic };

struct VhdDisk {
    VhdKind kind = VhdKind::none;
    uint64_t disk_sectors = 0; // the footer's current size
    uint16_t cylinders = 0;    // the footer's geometry
    uint8_t heads = 0;
    uint8_t sectors = 0;
    // Dynamic disks.
    VhdFooter footer{}; // as the file holds it, to be written again at a new end
    uint64_t table_offset = 0;
    uint32_t block_sectors = 0;
    uint32_t bitmap_bytes = 0;         // a block's sector bitmap, in whole sectors
    std::vector<uint32_t> table;       // each block's first sector (its bitmap), or VHD_UNALLOCATED
    std::vector<uint8_t> bitmap_state; // each allocated block's bitmap: not read yet, all set, partial
    std::map<uint32_t, std::vector<uint8_t>> partial_bitmaps;
    uint64_t end = 0; // where the trailing footer is: a new block goes there
};

// Recognises a VHD by its footer. Any other file is left to be a raw image
// (kind none, true), unless it looks like a VHD whose footer is lost: its name
// ends in .vhd (`named_vhd`), or it starts with a footer copy or a dynamic
// header. A VHD that cannot be used gives false and why, in a few words: a
// dynamic disk whose header, BAT or blocks overlap one another or the footers,
// whose block size is not a power of two from 512 bytes to 256 MB, or whose
// BAT has not one entry for each block of the disk's size.
bool vhd_open(VhdDisk& disk, int fd, uint64_t file_bytes, bool named_vhd, std::string& problem);

// A dynamic disk's sectors (a fixed disk's are where a raw image has them).
// False when the file cannot give or take them.
[[nodiscard]] bool vhd_read(VhdDisk& disk, FileWindow& window, uint32_t lba, uint32_t count,
                            const MemoryPieces& pieces);
// A write to a block not in the file adds it at the end. The file stays a valid
// image at every step: the footer moves to the new end first; then the data,
// the block's bitmap and last the BAT entry that makes the block part of the disk.
[[nodiscard]] bool vhd_write(VhdDisk& disk, FileWindow& window, uint32_t lba, uint32_t count,
                             const MemoryPieces& pieces);
// Zeros the sectors (a block not in the file already reads as zeros).
[[nodiscard]] bool vhd_zero(VhdDisk& disk, FileWindow& window, uint32_t lba, uint32_t count);
// Reads what the file holds of the sectors (a verify).
[[nodiscard]] bool vhd_check(VhdDisk& disk, FileWindow& window, uint32_t lba, uint32_t count);

} // namespace host
