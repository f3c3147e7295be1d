// Copies between PC memory's pieces of a transfer and runs of bytes.
#include <cstring>

#include "host/disks/private/drive.h"

namespace host {

namespace {

// Calls `step(piece_bytes, run_offset, run_length)` for each run of the pieces
// that `offset .. offset + length` covers.
template <typename Step>
void for_runs(const MemoryPieces& pieces, uint32_t offset, uint32_t length, Step step)
{
    uint32_t done = 0;
    for (unsigned i = 0; i < pieces.count && done < length; ++i) {
        // `offset` counts from the start of piece i, so a piece that ends at or before it is
        // passed over. With pieces of 100 and 50 bytes, offset 120 and length 20, the second piece
        // gives one run of 20 bytes from its byte 20.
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
        // Only the first run can start inside a piece; later ones start at their piece's first
        // byte.
        offset = 0;
    }
}

} // namespace

// `source` is read from its own byte 0; `offset` moves only the place in the pieces. Bytes past
// the last piece are dropped without a report.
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

// The result points into the same memory and copies no data. Pieces of 300 and 212 bytes cut to
// 400 become 300 and 100; a length of 0 gives no pieces.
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

} // namespace host
