// Helper threads that make the pages of a mapped range present before the run
// reaches them, so that the page faults (and over a hole of a sparse file the
// allocation and zeroing of its pages) are paid on other cores, and that unmap
// what the run has left.
#pragma once

#include <atomic>
#include <cstdint>

namespace host {

// The slices of one range still being made present.
struct PrefaultBatch {
    std::atomic<unsigned> pending{0};
};

// Makes [base, base + bytes) present and writable, in slices on the helper
// threads; where no helper can take a slice, here and now. A failure only
// means that those pages fault when they are reached.
void prefault(PrefaultBatch& batch, uint8_t* base, uint64_t bytes);
// Returns once every slice of the batch is done; the range may then be unmapped.
void prefault_wait(PrefaultBatch& batch);
// Unmaps a range nothing uses any more, on a helper thread if one is free.
void unmap_later(uint8_t* base, uint64_t bytes);

} // namespace host
