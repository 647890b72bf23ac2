#include "geometry/RescueBulkMemory.h"
#include "Sanitizers.h"
#include "geometry/RescueGeometryObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <malloc.h>

#ifdef VANTIX_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace {

constexpr size_t kMB = size_t{1} << 20;

// The bytes the process's allocator holds for blocks in use.
size_t BytesInUse() {
#ifdef VANTIX_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

} // namespace

// A released block of 32 MB or more serves the next large request that it
// holds without wasting more than half of it, its bytes still in place.
TEST(RescueBulkMemory, AReleasedLargeBlockIsReused) {
    RescueReleaseKeptBulk();
    struct Case {
        size_t first, second;
        bool reused;
    };
    const Case cases[] = {
        {40 * kMB, 40 * kMB, true},
        {40 * kMB, 21 * kMB, false}, // below the size that is kept at all
        {40 * kMB, 33 * kMB, true},
        {80 * kMB, 36 * kMB, false}, // would waste more than half
        {40 * kMB, 41 * kMB, false}, // does not fit
    };
    for (const Case& c : cases) {
        auto* block = static_cast<unsigned char*>(RescueAllocateBulk(c.first));
        block[c.first - 1] = 0x5a;
        if (c.second <= c.first) block[c.second - 1] = 0x5a;
        RescueReleaseBulk(block);
        auto* next = static_cast<unsigned char*>(RescueAllocateBulk(c.second));
        if (c.reused) {
            EXPECT_EQ(next, block) << c.first << " then " << c.second;
            EXPECT_EQ(next[c.second - 1], 0x5a);
        }
        // Whatever it came from, the block holds what was asked for.
        next[0] = 1;
        next[c.second - 1] = 1;
        RescueReleaseBulk(next);
        RescueReleaseKeptBulk();
    }
}

// Small blocks and growing buffers go through the same release.
TEST(RescueBulkMemory, SmallAndGrowingBlocks) {
    auto* small = static_cast<char*>(RescueAllocateBulk(100));
    std::memcpy(small, "abc", 4);
    auto* grown = static_cast<char*>(RescueGrowBulk(small, 4, 34 * kMB));
    EXPECT_STREQ(grown, "abc");
    grown[34 * kMB - 1] = 1;
    RescueReleaseBulk(grown);
    RescueReleaseBulk(nullptr);
    RescueReleaseKeptBulk();
    RescueReleaseKeptBulk();
}

// A huge-page block's last huge page is made whole when that adds at most
// an eighth to the block (10^6 floats), and left partial otherwise; blocks
// below the huge-page sizes are taken as asked.
TEST(RescueBulkMemory, TheLastHugePageIsMadeWholeOnlyWhenItAddsLittle) {
    struct Case {
        size_t bytes;
        bool growing;
        size_t taken;
    };
    const Case cases[] = {
        {4000000, true, 4 * kMB},
        {4000000, false, 4000000}, // below the huge-page size of single blocks
        {2 * kMB + 1, true, 2 * kMB + 1},
        {10 * kMB + kMB / 2, true, 10 * kMB + kMB / 2}, // 12 MB would add a seventh
        {14 * kMB + kMB / 2, true, 16 * kMB},
        {40 * kMB + 100, false, 42 * kMB},
        {2 * kMB, true, 2 * kMB},
        {kMB, true, kMB},
        {0, false, 1},
        {SIZE_MAX - kMB, true, SIZE_MAX - kMB}, // no whole page without overflow
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RescueBulkBlockBytes(c.bytes, c.growing), c.taken)
            << c.bytes << (c.growing ? " growing" : "");
        if (c.bytes == 0 || c.bytes > 64 * kMB) continue;
        auto* block = static_cast<unsigned char*>(c.growing ? RescueGrowBulk(nullptr, 0, c.bytes)
                                                            : RescueAllocateBulk(c.bytes));
        EXPECT_GE(malloc_usable_size(block), c.taken) << c.bytes;
        block[c.taken - 1] = 1;
        RescueReleaseBulk(block);
        RescueReleaseKeptBulk();
    }
}

// A pillar block's first block outlives it, kept for the next geometry
// body; releasing the kept blocks gives it back with the others.
TEST(RescueBulkMemory, ReleasingTheKeptBlocksReleasesThePillarBlock) {
    RescueReleaseKeptBulk();
    const size_t before = BytesInUse();
    {
        RescuePillarBlock block(8 * kMB);
        auto* room = static_cast<unsigned char*>(block.Take(8 * kMB));
        ASSERT_NE(room, nullptr);
        room[8 * kMB - 1] = 1;
    }
    EXPECT_GE(BytesInUse(), before + 8 * kMB);
    RescueReleaseKeptBulk();
    EXPECT_LT(BytesInUse(), before + kMB);
    // A block taken afterwards starts from nothing and is kept again.
    {
        RescuePillarBlock block(8 * kMB);
        ASSERT_NE(block.Take(100), nullptr);
    }
    EXPECT_GE(BytesInUse(), before + 8 * kMB);
    RescueReleaseKeptBulk();
    EXPECT_LT(BytesInUse(), before + kMB);
}
