// Helper threads that make the pages of a mapped range present before the run
// reaches them, so that the page faults (and over a hole of a sparse file the
// allocation and zeroing of its pages) are paid on other cores. In /dev/shm they
// take a surface analysis of a 504 MiB image from 0.24 to 0.17 s filled and
// from 0.45 to 0.32 s sparse, for 12-14 MB more resident memory (medians of 15
// alternating runs with HOST_IMAGE_HELPERS=0 and without; docs/measurements.md).
#pragma once

#include <atomic>
#include <cstdint>

namespace host {

// The slices of one range still being made present.
struct PrefaultBatch {
    std::atomic<unsigned> pending{0};
};

// Whether the helper threads are used: yes unless HOST_IMAGE_HELPERS=0 is in
// the environment (read once), which shows what they buy.
bool helpers_wanted();
// Makes [base, base + bytes) present and writable, in slices on the helper
// threads; where no helper can take a slice, here and now. A failure only
// means that those pages fault when they are reached.
void prefault(PrefaultBatch& batch, uint8_t* base, uint64_t bytes);
// Returns once every slice of the batch is done; the range may then be unmapped.
void prefault_wait(PrefaultBatch& batch);
// Ends the helper threads (the slices not yet made present are dropped, their
// batches done): afterwards no helper touches a mapping of an image. Safe in a
// signal handler on the program's thread; the helpers start again when next
// needed.
void helpers_stop();

} // namespace host
