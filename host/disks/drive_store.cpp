/*
 * Keeps a drive's sectors in memory, holding full blocks just for those whose bytes differ. Reads
 * and writes go sector by sector through an index that says whether a sector is zeros, one
 * repeated byte or a stored block, and blocks given up are reused through a free list. The piece
 * helpers spread each sector over the split buffers of a transfer. Callers must keep sector ranges
 * within the size given to store_reset, because the index is not range-checked.
 */
#include <cstring>

#include "host/disks/drive_store.h"

namespace host {

namespace {

// Calls `step(piece_bytes, run_offset, run_length)` for each run of the pieces
// that `offset .. offset + length` covers.
template <typename Step>
void for_runs(const MemoryPieces& pieces, uint32_t offset, uint32_t length, Step step)
{
    // `offset` is used up by the pieces skipped and is 0 after the first run. With pieces of 100
    // and 412 bytes, offset 60 and length 100 give 40 bytes from the first and 60 from the second.
    uint32_t done = 0;
    for (unsigned i = 0; i < pieces.count && done < length; ++i) {
        if (offset >= pieces.length[i]) {
            offset -= pieces.length[i];
            continue;
        }
        uint32_t run = pieces.length[i] - offset;
        if (run > length - done) {
            run = length - done;
        }
        step(pieces.base[i] + offset, done, run);
        done += run;
        offset = 0;
    }
}

bool uniform(const uint8_t* bytes)
{
    // Comparing the sector with itself shifted by one byte checks each byte against its neighbour,
    // so a match means they are all equal.
    return std::memcmp(bytes, bytes + 1, SECTOR_BYTES - 1) == 0;
}

} // namespace

void copy_to_pieces(const MemoryPieces& pieces, uint32_t offset, const uint8_t* source, uint32_t length)
{
    for_runs(pieces, offset, length,
             [&](uint8_t* to, uint32_t at, uint32_t run) { std::memcpy(to, source + at, run); });
}

void fill_pieces(const MemoryPieces& pieces, uint32_t offset, uint8_t value, uint32_t length)
{
    for_runs(pieces, offset, length,
             [&](uint8_t* to, uint32_t, uint32_t run) { std::memset(to, value, run); });
}

void copy_from_pieces(const MemoryPieces& pieces, uint32_t offset, uint8_t* target, uint32_t length)
{
    for_runs(pieces, offset, length,
             [&](uint8_t* from, uint32_t at, uint32_t run) { std::memcpy(target + at, from, run); });
}

MemoryPieces first_bytes(const MemoryPieces& pieces, uint32_t length)
{
    MemoryPieces part{};
    for (unsigned i = 0; i < pieces.count && length; ++i) {
        uint32_t run = pieces.length[i] < length ? pieces.length[i] : length;
        part.base[part.count] = pieces.base[i];
        part.length[part.count] = run;
        ++part.count;
        length -= run;
    }
    return part;
}

void store_reset(SectorStore& store, uint32_t sectors)
{
    store.sectors = sectors;
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<uint32_t>().swap(store.index);
    std::vector<SectorBlock>().swap(store.blocks);
    std::vector<uint32_t>().swap(store.free_blocks);
}

void store_read(const SectorStore& store, uint32_t first, uint32_t count, const MemoryPieces& pieces,
                uint32_t offset)
{
    // No index means nothing was written yet, so a read costs no allocation.
    if (store.index.empty()) {
        fill_pieces(pieces, offset, 0, count * SECTOR_BYTES);
        return;
    }
    for (uint32_t k = 0; k < count; ++k, offset += SECTOR_BYTES) {
        uint32_t entry = store.index[first + k];
        if (entry == 0 || entry & SECTOR_FILLED) {
            // The low byte is the fill value in both cases: 0 for a zero entry, F6h for 800000F6h.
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
        // Refers into the index, not the blocks, so it stays valid when emplace_back below moves
        // the blocks.
        uint32_t& entry = store.index[first + k];
        // A sector may straddle two pieces, so it is gathered into one run before being tested and
        // stored.
        copy_from_pieces(pieces, offset, incoming.bytes, SECTOR_BYTES);
        if (uniform(incoming.bytes)) {
            // The block must go to the free list before the entry is overwritten, or its number
            // would be lost.
            if (entry && !(entry & SECTOR_FILLED)) {
                store.free_blocks.push_back(entry - 1);
            }
            entry = incoming.bytes[0] ? SECTOR_FILLED | incoming.bytes[0] : 0;
            continue;
        }
        if (entry == 0 || entry & SECTOR_FILLED) {
            if (store.free_blocks.empty()) {
                store.blocks.emplace_back();
                // The size after the append is the new block's number plus 1, the form the index
                // keeps so that 0 can mean zeros.
                entry = (uint32_t)store.blocks.size();
            } else {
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
        // Erased blocks stay allocated for later writes; the entry becomes 0, just like a sector
        // never written.
        if (entry && !(entry & SECTOR_FILLED)) {
            store.free_blocks.push_back(entry - 1);
        }
        entry = 0;
    }
}

} // namespace host
