/*
 * Keeps a drive's sectors in memory, spending a whole block only on sectors whose bytes differ.
 * Each index entry says how its sector is held, and reads, writes and erases all start from it. A
 * block that a sector no longer needs goes on the free list and is reused before the block vector
 * grows. store_reset has to set the sector count first, because the first write sizes the index
 * from it.
 */
#include <cstring>

#include "host/disks/sim/sim.h"

namespace host {

namespace {

bool uniform(const uint8_t* bytes)
{
    // Comparing the sector with itself shifted by one byte tests each byte against its neighbour,
    // so equality means they are all the same.
    return std::memcmp(bytes, bytes + 1, SECTOR_BYTES - 1) == 0;
}

} // namespace

void store_reset(SectorStore& store, uint32_t sectors)
{
    store.sectors = sectors;
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
    std::vector<uint32_t>().swap(store.index);
    std::vector<SectorBlock>().swap(store.blocks);
    std::vector<uint32_t>().swap(store.free_blocks);
}

void store_read(const SectorStore& store, uint32_t first, uint32_t count, const MemoryPieces& pieces,
                uint32_t offset)
{
    if (store.index.empty()) {
        fill_pieces(pieces, offset, 0, count * SECTOR_BYTES);
        return;
    }
    for (uint32_t k = 0; k < count; ++k, offset += SECTOR_BYTES) {
        uint32_t entry = store.index[first + k];
        if (entry == 0 || entry & SECTOR_FILLED) {
            // The low byte of the entry is the fill value in both cases: 0 for zeros, the byte
            // itself under SECTOR_FILLED.
            fill_pieces(pieces, offset, (uint8_t)entry, SECTOR_BYTES);
        } else {
            copy_to_pieces(pieces, offset, store.blocks[entry - 1].bytes, SECTOR_BYTES);
        }
    }
}

void store_write(SectorStore& store, uint32_t first, uint32_t count, const MemoryPieces& pieces,
                 uint32_t offset)
{
    if (store.index.empty()) {
        store.index.assign(store.sectors, 0);
    }
    SectorBlock incoming;
    for (uint32_t k = 0; k < count; ++k, offset += SECTOR_BYTES) {
        uint32_t& entry = store.index[first + k];
        copy_from_pieces(pieces, offset, incoming.bytes, SECTOR_BYTES);
        if (uniform(incoming.bytes)) {
            // The sector held a block and is now a single byte, so its block is freed before the
            // entry is overwritten.
            if (entry && !(entry & SECTOR_FILLED)) {
                store.free_blocks.push_back(entry - 1);
            }
            entry = incoming.bytes[0] ? SECTOR_FILLED | incoming.bytes[0] : 0;
            continue;
        }
        if (entry == 0 || entry & SECTOR_FILLED) {
            if (store.free_blocks.empty()) {
                store.blocks.emplace_back();
                entry = (uint32_t)store.blocks.size();
            } else {
                // Entries are block numbers plus one, since 0 means zeros: free block 4 becomes
                // entry 5.
                entry = store.free_blocks.back() + 1;
                store.free_blocks.pop_back();
            }
        }
        std::memcpy(store.blocks[entry - 1].bytes, incoming.bytes, SECTOR_BYTES);
    }
}

void store_erase(SectorStore& store, uint32_t first, uint32_t count)
{
    if (store.index.empty()) {
        return;
    }
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t& entry = store.index[first + k];
        if (entry && !(entry & SECTOR_FILLED)) {
            store.free_blocks.push_back(entry - 1);
        }
        entry = 0;
    }
}

} // namespace host
