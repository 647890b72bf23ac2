// Boundaries of arrays, fragments and grids that the other suites pass
// without pinning: where a rewrite takes its values when both an old file
// and a source file exist, fragment boxes that leave the grid, and the
// largest grid that is still valid.

#include "ArrayTestSupport.h"

#include "geometry/RescueArrayFragment.h"
#include "geometry/RescueGrid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace atest;

namespace {

std::vector<float> BoxValues(RescueArrayFragment* fragment) {
    auto* box = static_cast<RescueArrayFragmentFloat*>(fragment);
    if (!box->values) return {};
    return std::vector<float>(box->values, box->values + box->ElementCount);
}

// A rewrite streams the values outside the fragments from the array's own
// old file, where it stands, even when a source path has a file of its own.
TEST(RescueArrayEdge, ARewriteTakesTheOldFileBeforeTheSourceFile) {
    for (int16_t backups : {int16_t{1}, int16_t{0}}) {
        SCOPED_TRACE(backups);
        ModelFixture f(1);
        f.context.MakeBackups = backups;
        vtest::TempDir source;
        const std::string name = f.FileName(8);
        const std::vector<float> old = Iota(24, 1.0f);
        PutFile(name, 1, 4, old);
        f.model.SetSourcePath(source.File("source.bin").c_str());
        PutFile(RescueSideFile::Name(f.model.SourcePath, 8), 0, 2, Iota(24, 900.0f));
        auto array = NewArray<float>(f, 8, -1.0f);
        auto* box =
            static_cast<RescueArrayFragmentFloat*>(array->NewNullFragment3D(2, 1, 1, 1, 1, 1));
        box->values[0] = -5.0f;
        ASSERT_TRUE(array->WritePropertyFile()) << f.context.GetErrorText();
        std::vector<float> expected = old;
        expected[1] = -5.0f;
        EXPECT_EQ(ReadBack(f, 8, -1.0f), expected);
        EXPECT_EQ(array->WriteCounter, 5);
        EXPECT_TRUE(vtest::TemporaryFilesBeside(name).empty());
    }
}

// A box that leaves the grid on every axis: its positions off the grid hold
// the null value, whether the box is filled from values in memory or read
// from the property file.
TEST(RescueArrayEdge, AFragmentOffTheGridReadsTheNullValueThereFromMemoryAsFromAFile) {
    ModelFixture f(1); // I 1..4, J 1..3, K 1..2
    PutFile(f.FileName(9), 1, 0, Iota(24, 1.0f));
    auto inMemory = NewArray<float>(f, 9, -1.0f);
    ASSERT_TRUE(inMemory->LoadValues());
    auto fromFile = NewArray<float>(f, 9, -1.0f);
    RescueArrayFragment* memoryBox = inMemory->NewFragment3D(0, 6, 0, 5, 0, 4);
    RescueArrayFragment* fileBox = fromFile->NewFragment3D(0, 6, 0, 5, 0, 4);
    const std::vector<float> memoryValues = BoxValues(memoryBox);
    ASSERT_EQ(memoryValues.size(), 6u * 5u * 4u);
    EXPECT_EQ(memoryValues, BoxValues(fileBox));
    for (int k = 0; k < 4; ++k) {
        for (int j = 0; j < 5; ++j) {
            for (int i = 0; i < 6; ++i) {
                const bool onGrid = i >= 1 && i <= 4 && j >= 1 && j <= 3 && k >= 1 && k <= 2;
                const float expected =
                    onGrid ? 1.0f + static_cast<float>((i - 1) + 4 * ((j - 1) + 3 * (k - 1)))
                           : -1.0f;
                EXPECT_EQ(memoryValues[static_cast<size_t>(i + 6 * (j + 5 * k))], expected)
                    << i << " " << j << " " << k;
            }
        }
    }
}

// 2147483647 nodes is the largest grid there is; one more node is too many.
TEST(RescueArrayEdge, AGridOfExactly2147483647NodesIsValid) {
    RescueIOContext context;
    RescueGrid line(context, 0, 0, 2147483647);
    EXPECT_TRUE(line.IsValid());
    EXPECT_EQ(line.NodeCount(0), 2147483647);
    EXPECT_EQ(line.NodeCount(1), 2147483646);
    RescueGrid block(context, 0, 1, 2147483647, 1, 1, 1, 1);
    EXPECT_TRUE(block.IsValid());
    EXPECT_EQ(block.NodeCount(0), 2147483647);
    RescueGrid beyond(context, 0, 1, 1073741824, 1, 2, 1, 1);
    EXPECT_FALSE(beyond.IsValid());
    EXPECT_EQ(beyond.NodeCount(0), 0);
}

} // namespace
