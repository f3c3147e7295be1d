// Sectors written to a drive, kept in memory for the run. A sector filled with
// one byte is kept as that byte, so a whole drive written with a pattern costs
// four bytes a sector; unwritten sectors read as zeros.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

constexpr uint32_t SECTOR_BYTES = 512;

// Where a transfer's bytes are in PC memory: up to three pieces, because the
// buffer offset wraps within its segment.
struct MemoryPieces {
    uint8_t* base[3];
    uint32_t length[3];
    unsigned count;
};

// Copies between a run of bytes and the pieces, from byte `offset` of the transfer.
void copy_to_pieces(const MemoryPieces& pieces, uint32_t offset, const uint8_t* source, uint32_t length);
void fill_pieces(const MemoryPieces& pieces, uint32_t offset, uint8_t value, uint32_t length);
void copy_from_pieces(const MemoryPieces& pieces, uint32_t offset, uint8_t* target, uint32_t length);
// The first `length` bytes of the pieces.
MemoryPieces first_bytes(const MemoryPieces& pieces, uint32_t length);

struct SectorBlock {
    uint8_t bytes[SECTOR_BYTES];
};

struct SectorStore {
    uint32_t sectors = 0;
    // One entry a sector: 0 (zeros), SECTOR_FILLED | byte, or a block number + 1.
    // Empty until the first write.
    std::vector<uint32_t> index;
    std::vector<SectorBlock> blocks;
    std::vector<uint32_t> free_blocks;
};

constexpr uint32_t SECTOR_FILLED = 0x80000000u;

void store_reset(SectorStore& store, uint32_t sectors);
// `count` sectors from `first` into the transfer pieces, from byte `offset` of them.
void store_read(const SectorStore& store, uint32_t first, uint32_t count, const MemoryPieces& pieces,
                uint32_t offset);
void store_write(SectorStore& store, uint32_t first, uint32_t count, const MemoryPieces& pieces,
                 uint32_t offset);
void store_erase(SectorStore& store, uint32_t first, uint32_t count);
// Host bytes held for sector data, the index not counted.
inline uint64_t store_data_bytes(const SectorStore& store)
{
    return (uint64_t)(store.blocks.size() - store.free_blocks.size()) * SECTOR_BYTES;
}

} // namespace host
