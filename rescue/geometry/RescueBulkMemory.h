#pragma once

#include <cstddef>

// Memory for the values of arrays and fragments, and for the vertices and
// faces of triangulated surfaces, from the C allocator.
// Blocks of 32 MB and more are aligned to 2 MB and asked for as huge pages,
// so that the system fills them without a fault per small page (which costs
// more than reading the values from a file); their last huge page is made
// whole when that adds at most an eighth to the block. Of those large
// blocks the one released last is kept, its pages in place, and given to
// the next large request it can hold without wasting more than half of
// it: loading a property again and again then costs the same per value
// whatever its size. Throws "Not enough memory for array values" when the
// memory cannot be had.
//
// Each kind of block keeps a block of its own: `keep` names the kind (0,
// the arrays' values; 1 to kRescueBulkKinds - 1 for the triangulated
// surfaces' vertices, faces, face arrays and the scratch of relinking), and a block is released
// with the kind it was allocated with.
void* RescueAllocateBulk(size_t bytes, int keep = 0);

constexpr int kRescueBulkKinds = 5;

// A block of `bytes` holding the first `keep` bytes of `block` (which may be
// null), which is released. For buffers that grow: huge pages from 2 MB on
// (the last one made whole by the same rule).
void* RescueGrowBulk(void* block, size_t keep, size_t bytes);

// The bytes that RescueAllocateBulk (growing false) or RescueGrowBulk
// (growing true) takes for a block of `bytes`.
size_t RescueBulkBlockBytes(size_t bytes, bool growing);

// Releases a block of RescueAllocateBulk or RescueGrowBulk (or any block of
// the C allocator); a block of 32 MB or more is kept for reuse in place of
// the one kept before, which goes back to the system. Null is ignored.
void RescueReleaseBulk(void* block, int keep = 0);

// Gives the blocks kept for reuse back to the system (none kept: nothing):
// those of every kind above and the first block of the pillar block
// released last (RescuePillarBlock), which a geometry keeps for its next
// body.
void RescueReleaseKeptBulk();
