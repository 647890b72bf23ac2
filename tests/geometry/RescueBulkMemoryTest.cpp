#include "geometry/RescueBulkMemory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr size_t kMB = size_t{1} << 20;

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
