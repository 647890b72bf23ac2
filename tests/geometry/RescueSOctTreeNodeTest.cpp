/*
 * Tests reading RescueSOctTreeNode octree nodes from a stream and writing them back. The Octree
 * fixture builds a surface whose vertex i lies at (i, 0, 0) with Index i. Reading a node resolves
 * each stored position to the surface vertex at that index, and each vertex's octreeSets counts
 * the sets it joins. Records are built with tstest::AppendNode or by hand, and many end in a
 * sentinel int that shows where the reader stopped. The tests cover record versions, child flags,
 * vertex sets, bad positions, the read depth cap and trees built in memory.
 */
#include "geometry/RescueSOctTreeNode.h"
#include "RecordBytes.h"
#include "TSurfFixtures.h"
#include "TestFiles.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectSet.h"
#include "geometry/RescueTriangulatedSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using tstest::AppendNode;
using tstest::Node;
using tstest::TSurfModel;
using vtest::Contents;
using vtest::EmptyStream;
using vtest::RecordBytes;
using vtest::StreamOf;

namespace {

// A surface of `count` vertices at (i, 0, 0) in a model of this form and
// version, for node records to resolve their positions against.
struct Octree {
    TSurfModel m;
    std::unique_ptr<RescueTriangulatedSurface> surface;
    Octree(bool binary, int version, int count = 4) : m(binary, version) {
        surface = m.NewSurface();
        for (int i = 0; i < count; ++i) {
            surface->AddVertex(new RescueTriangleVertex(m.context, static_cast<float>(i), 0, 0));
            // Index lets the tests map a node's members back to the positions in the record.
            surface->GetVertex(i)->Index = i;
        }
    }
    std::unique_ptr<RescueSOctTreeNode> Read(FILE* stream) {
        // The node resolves the record's positions against this surface's vertex list.
        return std::make_unique<RescueSOctTreeNode>(stream, surface.get());
    }
    std::string Write(RescueSOctTreeNode& node) {
        auto out = EmptyStream();
        node.Write(m.context, out.get());
        return Contents(out.get());
    }
};

class SOctTreeNode : public ::testing::TestWithParam<bool> {};

TEST_P(SOctTreeNode, ReadsAndWritesRecordsOfEachVersion) {
    const bool binary = GetParam();
    for (int version : {22, 36, 37}) {
        SCOPED_TRACE(version);
        // Each Node holds its box, set flag, positions, eight child flags and children. The root's
        // set holds positions 2 and 0, and its one child sits in slot 7.
        Node grandchild{{7, 8, 9, 10, 11, 12}, 1, {3}, {}, {}};
        Node child{{-1, -2, -3, -4, -5, -6}, 0, {}, {1, 0, 0, 0, 0, 0, 0, 0}, {grandchild}};
        Node root{
            {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 1e-7f}, 1, {2, 0}, {0, 0, 0, 0, 0, 0, 0, 1}, {child}};
        RecordBytes record(binary, version);
        AppendNode(record, root);
        RecordBytes next(binary, version);
        // This sentinel must be the next value after the whole tree has been read.
        next.Int(-31);

        Octree o(binary, version);
        auto stream = StreamOf(record.Bytes() + next.Bytes());
        auto node = o.Read(stream.get());
        EXPECT_EQ(o.m.context.ReadInt(stream.get()), -31);
        EXPECT_EQ(node->Box[0], 0.5f);
        EXPECT_EQ(node->Box[5], 1e-7f);
        ASSERT_EQ(node->VertexCount(), 2);
        // Members keep the order in which the record names them: 2, then 0.
        EXPECT_EQ(node->GetVertex(0), o.surface->GetVertex(2));
        EXPECT_EQ(node->GetVertex(1), o.surface->GetVertex(0));
        EXPECT_EQ(node->GetVertex(2), nullptr);
        EXPECT_EQ(node->IsLeaf(), 0);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(node->GetChild(i), nullptr);
        RescueSOctTreeNode* second = node->GetChild(7);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->Box[2], -3.0f);
        // The child's set flag is 0, so it has no vertex set at all.
        EXPECT_EQ(second->VertexSet, nullptr);
        ASSERT_NE(second->GetChild(0), nullptr);
        EXPECT_EQ(second->GetChild(0)->GetVertex(0), o.surface->GetVertex(3));
        EXPECT_EQ(second->GetChild(0)->IsLeaf(), 1);
        // Slots outside 0 to 7 return null rather than failing.
        EXPECT_EQ(node->GetChild(8), nullptr);
        EXPECT_EQ(node->GetChild(-1), nullptr);

        o.m.context.FileVersion = version;
        // Writing at the same version must give back the record byte for byte.
        EXPECT_EQ(o.Write(*node), record.Bytes());
    }
}

TEST_P(SOctTreeNode, ChildFlagsOtherThanOneLeaveTheChildAbsent) {
    const bool binary = GetParam();
    RecordBytes record(binary, 37);
    for (int i = 0; i < 6; ++i) record.Float(0);
    record.Int(0);
    // Only a flag of 1 reads a child record. Flags 2, -1 and 3 read nothing more, so the sentinel
    // 12 comes right after the closing block.
    for (int flag : {0, 2, -1, 0, 0, 3, 0, 0}) record.Int(flag);
    record.Eod().Int(12);
    Octree o(binary, 37);
    auto stream = StreamOf(record.Bytes());
    auto node = o.Read(stream.get());
    EXPECT_EQ(node->IsLeaf(), 1);
    EXPECT_EQ(o.m.context.ReadInt(stream.get()), 12);
}

TEST_P(SOctTreeNode, SetsWithoutMembersAndWithoutASet) {
    const bool binary = GetParam();
    Octree o(binary, 37);
    const float box[6] = {1, 2, 3, 4, 5, 6};
    RescueSOctTreeNode none(box);
    RescueSOctTreeNode empty(box);
    // Adding a null vertex creates the set without adding a member, which gives the empty-set
    // case.
    empty.AddVertex(nullptr);
    ASSERT_NE(empty.VertexSet, nullptr);

    RecordBytes head(binary, 37);
    for (float value : box) head.Float(value);
    RecordBytes noneBytes = head;
    // A set flag of 0 stands for no set.
    noneBytes.Int(0);
    RecordBytes emptyBytes = head;
    // A set flag of 1 with a count of 0 stands for an empty set.
    emptyBytes.Int(1).Int(0);
    for (RecordBytes* r : {&noneBytes, &emptyBytes}) {
        for (int i = 0; i < 8; ++i) r->Int(0);
        r->Eod();
    }
    EXPECT_EQ(o.Write(none), noneBytes.Bytes());
    EXPECT_EQ(o.Write(empty), emptyBytes.Bytes());

    auto noneStream = StreamOf(noneBytes.Bytes());
    auto readNone = o.Read(noneStream.get());
    EXPECT_EQ(readNone->VertexSet, nullptr);
    EXPECT_EQ(readNone->VertexCount(), 0);
    EXPECT_EQ(readNone->GetVertex(0), nullptr);
    auto emptyStream = StreamOf(emptyBytes.Bytes());
    auto readEmpty = o.Read(emptyStream.get());
    ASSERT_NE(readEmpty->VertexSet, nullptr);
    EXPECT_EQ(readEmpty->VertexCount(), 0);

    // A negative count also leaves the set empty; a set flag other than 1
    // means no set and no count.
    RecordBytes negative = head;
    negative.Int(1).Int(-3);
    RecordBytes other = head;
    other.Int(7);
    for (RecordBytes* r : {&negative, &other}) {
        for (int i = 0; i < 8; ++i) r->Int(0);
        r->Eod().Int(99);
    }
    auto negativeStream = StreamOf(negative.Bytes());
    auto readNegative = o.Read(negativeStream.get());
    ASSERT_NE(readNegative->VertexSet, nullptr);
    EXPECT_EQ(readNegative->VertexCount(), 0);
    EXPECT_EQ(o.m.context.ReadInt(negativeStream.get()), 99);
    auto otherStream = StreamOf(other.Bytes());
    auto readOther = o.Read(otherStream.get());
    EXPECT_EQ(readOther->VertexSet, nullptr);
    EXPECT_EQ(o.m.context.ReadInt(otherStream.get()), 99);
}

TEST_P(SOctTreeNode, PositionsOutsideTheListAreSkipped) {
    const bool binary = GetParam();
    // Of positions 4, -1, 1, 1, 2147483647 and 3 against four vertices, only 1 and 3 are in range.
    // The repeated 1 is kept once, so there are two members with no error text.
    Node node{{}, 1, {4, -1, 1, 1, 2147483647, 3}, {}, {}};
    RecordBytes record(binary, 37);
    AppendNode(record, node);
    Octree o(binary, 37);
    auto stream = StreamOf(record.Bytes());
    auto read = o.Read(stream.get());
    ASSERT_EQ(read->VertexCount(), 2);
    EXPECT_EQ(read->GetVertex(0), o.surface->GetVertex(1));
    EXPECT_EQ(read->GetVertex(1), o.surface->GetVertex(3));
    EXPECT_STREQ(o.m.context.GetErrorText(), "");
}

TEST_P(SOctTreeNode, ASetKeepsEachVertexOnceInTheOrderFirstNamed) {
    // Rising positions, as writers list a set, and every other order, with
    // repeats and positions outside the list, in sets of up to 16 positions
    // and longer; each member counts the set once.
    const bool binary = GetParam();
    std::vector<int> rising;
    for (int i = 0; i < 20; ++i) rising.push_back(i);
    // Replaces the last position. For example, with(rising, 20) turns 0..19 into 0..18 followed by
    // 20, which is out of range for 20 vertices, so the members are 0..18.
    auto with = [&](std::vector<int> positions, int last) {
        positions.back() = last;
        return positions;
    };
    struct Case {
        std::vector<int> positions;
        std::vector<int> members;
    };
    const std::vector<int> all = rising;
    const Case cases[] = {
        {{0, 1, 3}, {0, 1, 3}},
        {{0, 2, 20}, {0, 2}},
        {{-1, 0, 3}, {0, 3}},
        {{2, 2, 1}, {2, 1}},
        {{3, 1, 2}, {3, 1, 2}},
        {rising, all},
        {with(rising, 20), std::vector<int>(all.begin(), all.end() - 1)},
        {with(rising, 18), std::vector<int>(all.begin(), all.end() - 1)},
        {with(rising, -5), std::vector<int>(all.begin(), all.end() - 1)},
        {with(rising, 0), std::vector<int>(all.begin(), all.end() - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.positions));
        Node node{{}, 1, c.positions, {}, {}};
        RecordBytes record(binary, 37);
        AppendNode(record, node);
        Octree o(binary, 37, 20);
        auto stream = StreamOf(record.Bytes());
        auto read = o.Read(stream.get());
        std::vector<int> members;
        for (int k = 0; k < read->VertexCount(); ++k) members.push_back(read->GetVertex(k)->Index);
        EXPECT_EQ(members, c.members);
        for (int i = 0; i < 20; ++i) {
            const bool member = std::find(members.begin(), members.end(), i) != members.end();
            // Every member counts its set once in octreeSets, and every other vertex counts 0,
            // repeats included.
            EXPECT_EQ(o.surface->GetVertex(i)->octreeSets, member ? 1 : 0) << i;
        }
        EXPECT_STREQ(o.m.context.GetErrorText(), "");
    }
}

// A chain of `levels` nodes, each the child 0 of the one before.
std::string Chain(bool binary, int levels) {
    // All node heads come first, because each child-0 record follows its flag at once. Each head's
    // child flag is 1 except on the last level. The remaining seven flags and the closing block of
    // each node then follow, innermost first.
    RecordBytes r(binary, 37);
    for (int level = 0; level < levels; ++level) {
        for (int i = 0; i < 6; ++i) r.Float(static_cast<float>(level));
        r.Int(0).Int(level + 1 < levels ? 1 : 0);
    }
    for (int level = 0; level < levels; ++level) {
        for (int i = 1; i < 8; ++i) r.Int(0);
        r.Eod();
    }
    return r.Bytes();
}

TEST_P(SOctTreeNode, NestingIsCappedWhenRead) {
    const bool binary = GetParam();
    {
        Octree o(binary, 37);
        auto stream = StreamOf(Chain(binary, RescueSOctTreeNode::kMaxReadDepth));
        auto node = o.Read(stream.get());
        EXPECT_FALSE(o.m.context.StreamFailed());
        RescueSOctTreeNode* deepest = node.get();
        int levels = 1;
        while (deepest->GetChild(0)) {
            deepest = deepest->GetChild(0);
            ++levels;
        }
        // A chain exactly kMaxReadDepth deep is read whole and without error.
        EXPECT_EQ(levels, RescueSOctTreeNode::kMaxReadDepth);
        EXPECT_STREQ(o.m.context.GetErrorText(), "");
    }
    // One level more, or far more, fails the stream with this message instead of nesting further.
    for (int levels : {RescueSOctTreeNode::kMaxReadDepth + 1, 100000}) {
        Octree o(binary, 37);
        auto stream = StreamOf(Chain(binary, levels));
        auto node = o.Read(stream.get());
        EXPECT_TRUE(o.m.context.StreamFailed());
        EXPECT_STREQ(o.m.context.GetErrorText(),
                     "Triangulated surface 5: octree nodes nest more than 128 levels.");
    }
}

TEST(SOctTreeNodeDepth, TreesBuiltInMemoryMayNestAnyDepth) {
    // Far deeper than any stack would allow a recursive walk.
    constexpr int kLevels = 300000;
    Octree o(true, 37);
    const float box[6] = {};
    auto root = std::make_unique<RescueSOctTreeNode>(box);
    RescueSOctTreeNode* node = root.get();
    for (int i = 1; i < kLevels; ++i) {
        node = node->AddChild(i % 8, box);
        node->AddVertex(o.surface->GetVertex(i % 4));
    }
    EXPECT_EQ(node->IsLeaf(), 1);
    const std::string bytes = o.Write(*root);
    // Every level: six floats, the set flag, a one-member set, eight child
    // flags and the closing block.
    EXPECT_EQ(bytes.size(), static_cast<size_t>(kLevels) * (24 + 4 + 8 + 32 + 6) - 8);
    // The root's child in slot 1 is the first level and holds vertex 1. Forgetting that vertex
    // across the tree leaves that child empty.
    root->ForgetVertex(o.surface->GetVertex(1));
    EXPECT_EQ(root->GetChild(1)->VertexCount(), 0);
    // The whole chain is deleted here without any recursion, however deep.
    root.reset(); // deletes the whole chain
}

TEST(SOctTreeNodeBuilding, ChildrenAreReplacedAndVerticesKeptOnce) {
    Octree o(true, 37);
    const float box[6] = {1, 2, 3, 4, 5, 6};
    RescueSOctTreeNode node(box);
    EXPECT_EQ(node.Box[3], 4.0f);
    RescueSOctTreeNode* first = node.AddChild(2, box);
    first->AddChild(0, box);
    RescueSOctTreeNode* second = node.AddChild(2, box); // the first goes with its child
    EXPECT_EQ(node.GetChild(2), second);
    EXPECT_EQ(second->IsLeaf(), 1);
    // Slots outside 0 to 7 return null and add no child.
    EXPECT_EQ(node.AddChild(8, box), nullptr);
    EXPECT_EQ(node.AddChild(-1, box), nullptr);
    node.AddVertex(o.surface->GetVertex(0));
    // Adding a vertex twice keeps it once, so the count is 2.
    node.AddVertex(o.surface->GetVertex(0));
    node.AddVertex(o.surface->GetVertex(1));
    EXPECT_EQ(node.VertexCount(), 2);
}

// The instances are named Binary and Text after the record form they test.
INSTANTIATE_TEST_SUITE_P(Forms, SOctTreeNode, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Binary" : "Text"; });

} // namespace
