#pragma once

#include <cstddef>

// Memory for the values of arrays and fragments, from the C allocator and
// released with free(). Blocks of 32 MB and more are aligned to 2 MB and
// asked for as huge pages, so that the system fills them without a fault
// per small page (which costs more than reading the values from a file).
// Throws "Not enough memory for array values" when the memory cannot be
// had.
void* RescueAllocateBulk(size_t bytes);

// A block of `bytes` holding the first `keep` bytes of `block` (which may be
// null), which is released. For buffers that grow: huge pages from 2 MB on.
void* RescueGrowBulk(void* block, size_t keep, size_t bytes);
