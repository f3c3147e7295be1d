// The format utility's defects as the block numbers of a Linux file system:
// one decimal number a line, sorted and unique, as `badblocks -o` writes them,
// for `mke2fs -l`, `e2fsck -l` and `badblocks -i` (--save-bad-blocks).
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// The blocks of `block_size` bytes that the 512-byte sectors at `lbas` touch,
// sorted and unique, into `blocks` (room for 2 per sector); returns how many.
// `lbas` is sorted in place.
size_t blocks_of_sectors(uint32_t* lbas, size_t count, unsigned block_size, uint64_t* blocks);
// --save-bad-blocks: at every end, the defects the passes found and the list's
// entries with a place on the drive the list is for.
void save_bad_blocks_file();

} // namespace host
