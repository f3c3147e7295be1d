// Helper threads that make the pages of a mapped range present before the run
// reaches them, so that the page faults (and over a hole of a sparse file the
// allocation and zeroing of its pages) are paid on other cores, and that unmap
// what the run has left. A surface analysis of a 504 MiB image in /dev/shm
// takes 0.12 s filled and 0.19 s sparse with them, 0.23 and 0.43 s with
// HOST_IMAGE_HELPERS=0, for 28.5 against 16.5 MB resident; without the unmaps
// on them alone, 0.15 and 0.29 s (medians of 21 alternating runs; see
// docs/measurements.md, "The speed tricks one at a time").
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
// Unmaps a range nothing uses any more, on a helper thread if one can take it.
void unmap_later(uint8_t* base, uint64_t bytes);
// Ends the helper threads once every unmap given to them is done (the slices
// not yet made present are dropped): afterwards no thread of the run holds a
// mapping of an image. Safe in a signal handler on the program's thread; the
// helpers start again when next needed.
void helpers_stop();

} // namespace host
