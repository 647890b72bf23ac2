#include "geometry/RescueBulkMemory.h"

#include "core/RescueException.h"
#include "geometry/RescueGeometryObject.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kHugeFrom = size_t{32} << 20;

// Of each kind, the large block released last, or null. Exchanged whole, so
// that arrays of different threads never share it.
std::atomic<void*> kept[kRescueBulkKinds] = {};

int Kind(int keep) {
    return keep > 0 && keep < kRescueBulkKinds ? keep : 0;
}

// The kept block when it holds `bytes` and is at most twice that; any other
// kept block is given back, so a large request never adds to it.
void* TakeKept(size_t bytes, int keep) {
    void* block = kept[keep].exchange(nullptr);
    if (!block) return nullptr;
    const size_t size = malloc_usable_size(block);
    if (size >= bytes && size / 2 <= bytes) return block;
    std::free(block);
    return nullptr;
}

size_t BlockBytes(size_t bytes, size_t hugeFrom) {
    if (bytes == 0) return 1;
    if (bytes < hugeFrom || bytes > SIZE_MAX - kHugePage) return bytes;
    // The block starts on a huge page. Its last, partial one is made whole
    // when that adds at most an eighth to the block (a block of 10^6 floats
    // takes 4 MB, not 3.8), else it is left to small pages, each of whose
    // faults costs more than reading its values.
    const size_t whole = (bytes / kHugePage + (bytes % kHugePage != 0)) * kHugePage;
    return whole - bytes <= bytes / 8 ? whole : bytes;
}

void* Allocate(size_t bytes, size_t hugeFrom, int keep) {
    if (bytes == 0) bytes = 1;
    void* block = nullptr;
    if (bytes >= kHugeFrom && (block = TakeKept(bytes, keep)) != nullptr) return block;
    if (bytes >= hugeFrom) {
        bytes = BlockBytes(bytes, hugeFrom);
        // (posix_memalign, as aligned_alloc asks for a multiple of the
        // alignment.)
        if (posix_memalign(&block, kHugePage, bytes) != 0) block = nullptr;
        // Only a hint: without huge pages the block works all the same.
        if (block) madvise(block, bytes, MADV_HUGEPAGE);
    } else {
        block = std::malloc(bytes);
    }
    if (!block) throw RescueException("Not enough memory for array values");
    return block;
}

} // namespace

size_t RescueBulkBlockBytes(size_t bytes, bool growing) {
    return BlockBytes(bytes, growing ? kHugePage : kHugeFrom);
}

void* RescueAllocateBulk(size_t bytes, int keep) {
    return Allocate(bytes, kHugeFrom, Kind(keep));
}

void* RescueGrowBulk(void* block, size_t keep, size_t bytes) {
    // A growing buffer passes through every size on its way: huge pages
    // from the first one on keep the faults of the smaller sizes away.
    void* grown = Allocate(bytes, kHugePage, 0);
    if (block && keep) std::memcpy(grown, block, keep < bytes ? keep : bytes);
    RescueReleaseBulk(block);
    return grown;
}

void RescueReleaseBulk(void* block, int keep) {
    if (!block) return;
    if (malloc_usable_size(block) < kHugeFrom) {
        std::free(block);
        return;
    }
    std::free(kept[Kind(keep)].exchange(block));
}

void RescueReleaseKeptBulk() {
    for (auto& block : kept) std::free(block.exchange(nullptr));
    RescuePillarBlock::ReleaseKept();
}
