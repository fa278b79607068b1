// The renderer's large allocations (a transparency group's page-sized
// pixmap, a big decoded image, a long display list), mapped apart from
// malloc's heap and kept for the next page once freed. In the heap, a
// freed page-sized block is soon cut up by small allocations, so the next
// page's block of the same size grows the heap again: a page of
// tests/data/pdkids.pdf at 200 dpi took 37 MB for one page, 52 MB for two.
// Kept apart, the next page takes the same block back, already faulted in.
#pragma once

#include <cstddef>

namespace pictavel::platform::large_blocks {

// Whether an allocation of this size is one for this pool.
bool Wanted(std::size_t bytes);

// A block of at least `bytes`; null when the system has no memory for it.
void* Allocate(std::size_t bytes);

// The usable size of `p` when it is a block of this pool, 0 otherwise
// (then it came from malloc).
std::size_t Capacity(const void* p);

// Gives back a block of this pool (Capacity(p) != 0) for a later Allocate.
void Free(void* p);

// Returns the kept blocks to the system, for when no page is being drawn.
void ReleaseKept();

}  // namespace pictavel::platform::large_blocks
