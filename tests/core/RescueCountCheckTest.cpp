#include "core/RescueCountCheck.h"
#include "core/RescueException.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A size that cannot be had throws the library's one out-of-memory message
// and nothing else.
void ExpectOutOfMemory(void (*ask)()) {
    try {
        ask();
        ADD_FAILURE() << "no exception";
    } catch (const RescueException& e) {
        EXPECT_STREQ(e.Text(), "Out of memory.");
    }
}

TEST(RescueCheckedAllocation, AllocateOrThrowGivesTheBlockOrTheOneMessage) {
    auto* block = static_cast<uint8_t*>(RescueAllocateOrThrow(16, 4, true));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0) << i;
    std::free(block);
    std::free(RescueAllocateOrThrow(0, 8)); // an empty block is still a block

    ExpectOutOfMemory([] { RescueAllocateOrThrow(-1, 1); });
    ExpectOutOfMemory([] { RescueAllocateOrThrow(INT64_MAX, 16); });
}

TEST(RescueCheckedAllocation, ReallocateOrThrowKeepsTheBlockWhenRefused) {
    char* block = static_cast<char*>(RescueReallocateOrThrow(nullptr, 4, 1));
    std::memcpy(block, "abc", 4);
    block = static_cast<char*>(RescueReallocateOrThrow(block, 1000, 1));
    EXPECT_STREQ(block, "abc");
    static char* kept;
    kept = block;
    ExpectOutOfMemory([] { RescueReallocateOrThrow(kept, INT64_MAX, 8); });
    ExpectOutOfMemory([] { RescueReallocateOrThrow(kept, -1, 1); });
    EXPECT_STREQ(kept, "abc"); // still valid and unchanged
    std::free(block);
}

} // namespace
