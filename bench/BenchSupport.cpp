/*
 * Wraps the C allocator's entry points around the C library's __libc_ functions. While counting is
 * on, each block's usable size is added on allocation and subtracted on release, and the highest
 * running total is kept as the peak.
 */
#include "BenchSupport.h"

#include <cerrno>
#include <cstdlib>
#include <malloc.h>

namespace {

bool tracking = false;
int64_t netBytes = 0;
int64_t peakBytes = 0;

void Allocated(void* block) {
    if (!tracking || !block) return;
    // Usable size may exceed the bytes asked for, so the count is what the allocator actually
    // holds.
    netBytes += static_cast<int64_t>(malloc_usable_size(block));
    peakBytes = std::max(peakBytes, netBytes);
}

void Released(void* block) {
    // Blocks made before counting began still subtract, so the net can fall below zero without
    // lowering the peak.
    if (tracking && block) netBytes -= static_cast<int64_t>(malloc_usable_size(block));
}

} // namespace

namespace vbench {

void StartHeapCount() {
    netBytes = 0;
    peakBytes = 0;
    tracking = true;
}

int64_t StopHeapCount() {
    tracking = false;
    return peakBytes;
}

} // namespace vbench

extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t bytes) {
    void* block = __libc_malloc(bytes);
    Allocated(block);
    return block;
}
void free(void* block) {
    Released(block);
    __libc_free(block);
}
void* calloc(size_t count, size_t bytes) {
    void* block = __libc_calloc(count, bytes);
    Allocated(block);
    return block;
}
void* realloc(void* old, size_t bytes) {
    Released(old);
    void* block = __libc_realloc(old, bytes);
    // A failed realloc leaves the old block in place, so its size is counted back.
    Allocated(block ? block : old);
    return block;
}
void* aligned_alloc(size_t alignment, size_t bytes) {
    void* block = __libc_memalign(alignment, bytes);
    Allocated(block);
    return block;
}
void* memalign(size_t alignment, size_t bytes) {
    void* block = __libc_memalign(alignment, bytes);
    Allocated(block);
    return block;
}
int posix_memalign(void** out, size_t alignment, size_t bytes) {
    void* block = __libc_memalign(alignment, bytes);
    if (!block) return ENOMEM;
    Allocated(block);
    *out = block;
    return 0;
}
}
