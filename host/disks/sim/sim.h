// Simulated drives (drive_sim.cpp, their mechanics and presets), and what the
// other back ends use of them: the store of sectors kept in memory for the
// run, which holds the diagnostic cylinder of an image or a real disk.
// A sector filled with one byte is kept as that byte, so a whole drive written
// with a pattern costs four bytes a sector; unwritten sectors read as zeros.
#pragma once

#include <cstdint>
#include <vector>

#include "host/disks/private/drive.h"

namespace host {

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
