/*
 * Tests that RescuePolyLine and RescuePolyLineNode read records built with wftest::Bytes across
 * file versions, in both binary and text form, consume exactly the bytes written, and write them
 * back byte for byte. Each test builds a record, passes it to wftest::Prepare with a
 * RescueIOContext before opening a stream on its bytes, constructs the object from that stream,
 * and then checks the fields or what the context reads next. Other cases cover a node kind with an
 * extra int, coordinate width per version, null empty kind lists, skipped unknown keys, a
 * truncated count, and identity and writing through a wireframe.
 */
#include "model/RescuePolyLine.h"
#include "TestFiles.h"
#include "WireframeRecordBytes.h"
#include "WireframeStandIns.h"
#include "core/RescueIOContext.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueWireframe.h"
#include "model/RescueWireframeStub.h"

#include <gtest/gtest.h>

#include <memory>

using wftest::Bytes;

namespace {

// A node with one node of each kind its version holds.
Bytes& NodeWithKinds(Bytes& b) {
    // The three coordinates come first. Each kind list after them is a count followed by entries,
    // and every entry is closed by Eod.
    b.Comment("; PolyLineNode").Double(1.5).Double(-2.25).Double(1e10);
    // The UV entry holds two floats and an int, which are read back as U and IJSurfaceId 61.
    b.Int(1).Comment("; PolyLineNodeUV").Float(0.5f).Float(0.25f).Int(61).Eod();
    // The BUG list exists only from version 23 and the UVT list only from version 30, matching the
    // checks on BUGNodes and UVTNodes in the round-trip test.
    if (b.version >= 23) {
        b.Int(1).Comment("; PolyLineNodeBUG").Int(4).Float(1.75f).Int(29).Eod();
    }
    if (b.version >= 30) {
        b.Int(1).Comment("; PolyLineNodeUVT").Float(3.0f).Float(4.0f).Int(5).Int(77).Eod();
    }
    // This final Eod closes the node itself, after its kind lists.
    return b.Eod();
}

// A poly-line record with two inner nodes, the second with node kinds.
Bytes PolyLineRecord(bool binary, int version) {
    Bytes b(binary, version);
    // 26 is the record id that line.Id() must return.
    b.Comment("; PolyLine").Int(26);
    // Before version 28 each end is a single object id (3 and 4), and version 27 adds four zero
    // ints after them.
    if (version < 28) {
        b.Int(3).Int(4);
        if (version == 27) b.Ints({0, 0, 0, 0});
    } else {
        // From version 28 each end is a pair of wireframe id 9 and object id, which is why
        // FirstEnd->wireframeId is expected to be 9 only then.
        b.Int(9).Int(3).Int(9).Int(4);
    }
    b.Eod();
    // Inner node count, followed by each node, with a kind code of 27 before it from version 27
    // on.
    b.Int(2);
    if (version >= 27) b.Int(27);
    // A plain node at (1, 2, 3) with no kind entries, so all three of its lists are expected to be
    // null.
    wftest::Node(b, 1, 2, 3);
    if (version >= 27) b.Int(27);
    NodeWithKinds(b);
    return b;
}

// The stream starts at offset 0, so its position is the number of bytes consumed.
long BytesRead(FILE* stream) {
    return std::ftell(stream);
}

TEST(RescuePolyLine, RecordsOfEveryLayoutReadAndWriteBack) {
    // These versions reach each branch of the builder: no BUG list, the extra zeros, paired ends,
    // the UVT list, and a later version.
    for (int version : {22, 27, 28, 30, 37}) {
        for (bool binary : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << "version " << version << (binary ? " binary" : " text"));
            Bytes record = PolyLineRecord(binary, version);
            RescueIOContext context;
            wftest::Prepare(context, record);
            vtest::File in = vtest::StreamOf(record.out);
            RescuePolyLine line(context, in.get());
            EXPECT_FALSE(context.StreamFailed());
            // Reading must stop exactly at the end of the record, neither short of it nor beyond
            // it.
            EXPECT_EQ(BytesRead(in.get()), static_cast<long>(record.out.size()));

            EXPECT_EQ(line.Id(), 26);
            EXPECT_EQ(line.TypeCode(), RescueTypePolyLine);
            ASSERT_NE(line.FirstEnd, nullptr);
            ASSERT_NE(line.SecondEnd, nullptr);
            EXPECT_EQ(line.FirstEnd->ObjectId(), 3);
            EXPECT_EQ(line.SecondEnd->ObjectId(), 4);
            EXPECT_EQ(line.FirstEnd->wireframeId, version < 28 ? 0 : 9);
            EXPECT_EQ(line.FirstEnd->TypeCode(), RescueTypeTrimVertexStub);
            ASSERT_EQ(line.InnerNodeCount(), 2);
            auto* plain = static_cast<RescuePolyLineNode*>(line.InnerNodes.GetItem(0));
            EXPECT_EQ(plain->TypeCode(), RescueTypePolyLineNode);
            EXPECT_DOUBLE_EQ(plain->Z, 3);
            EXPECT_EQ(plain->UVNodes, nullptr);
            EXPECT_EQ(plain->BUGNodes, nullptr);
            EXPECT_EQ(plain->UVTNodes, nullptr);
            auto* rich = static_cast<RescuePolyLineNode*>(line.InnerNodes.GetItem(1));
            EXPECT_DOUBLE_EQ(rich->X, 1.5);
            EXPECT_DOUBLE_EQ(rich->Y, -2.25);
            EXPECT_DOUBLE_EQ(rich->Z, 1e10);
            ASSERT_NE(rich->UVNodes, nullptr);
            auto* uv = static_cast<RescuePolyLineNodeUV*>(rich->UVNodes->GetItem(0));
            EXPECT_FLOAT_EQ(uv->U, 0.5f);
            EXPECT_EQ(uv->IJSurfaceId, 61);
            if (version >= 23) {
                ASSERT_NE(rich->BUGNodes, nullptr);
                auto* bug = static_cast<RescuePolyLineNodeBUG*>(rich->BUGNodes->GetItem(0));
                EXPECT_EQ(bug->Value, 4);
                EXPECT_FLOAT_EQ(bug->Parameter, 1.75f);
                EXPECT_EQ(bug->GeometryId, 29);
            }
            EXPECT_EQ(rich->UVTNodes != nullptr, version >= 30);
            if (version >= 30) {
                auto* uvt = static_cast<RescuePolyLineNodeUVT*>(rich->UVTNodes->GetItem(0));
                EXPECT_FLOAT_EQ(uvt->V, 4.0f);
                EXPECT_EQ(uvt->Value, 5);
                EXPECT_EQ(uvt->ObjectId, 77);
            }

            vtest::File out = vtest::EmptyStream();
            line.WriteRecord(context, out.get());
            // Writing back must reproduce the input bytes, so every layout round-trips.
            EXPECT_EQ(vtest::Contents(out.get()), record.out);
        }
    }
}

TEST(RescuePolyLine, NodeKindSixtySixCarriesOneMoreInt) {
    for (bool binary : {true, false}) {
        Bytes b(binary, 30);
        // Id 5, ends (0, 1) and (0, 2), and two inner nodes.
        b.Comment("; PolyLine").Int(5).Ints({0, 1, 0, 2}).Int(2);
        // The kind 66 node is followed by one extra int. If that int were not consumed, the second
        // node would be misaligned and its X would not read as 7.
        b.Int(66);
        wftest::Node(b, 1, 1, 1);
        b.Int(12345); // the kind's extra int
        b.Int(27);
        wftest::Node(b, 7, 8, 9);
        // A sentinel after the record shows that the reader stopped exactly at its end.
        b.Int(-1); // whatever follows the record
        RescueIOContext context;
        wftest::Prepare(context, b);
        vtest::File in = vtest::StreamOf(b.out);
        RescuePolyLine line(context, in.get());
        ASSERT_EQ(line.InnerNodeCount(), 2);
        auto* second = static_cast<RescuePolyLineNode*>(line.InnerNodes.GetItem(1));
        EXPECT_DOUBLE_EQ(second->X, 7);
        EXPECT_DOUBLE_EQ(second->Z, 9);
        EXPECT_EQ(context.ReadInt(in.get()), -1);
        EXPECT_FALSE(context.StreamFailed());
    }
}

TEST(RescuePolyLine, NodeCoordinatesAreFloatsBeforeVersionSeven) {
    struct Case {
        int version;
        long size; // three coordinates and the UV count
    } cases[] = {{5, 3 * 8 + 4}, {6, 3 * 4 + 4}, {7, 3 * 8 + 4}};
    for (const Case& c : cases) {
        Bytes b(true, c.version);
        wftest::Node(b, 1.5, 2.5, -3.5);
        // Checks the width the builder wrote before the reader is tested against it.
        ASSERT_EQ(static_cast<long>(b.out.size()), c.size);
        RescueIOContext context;
        wftest::Prepare(context, b);
        vtest::File in = vtest::StreamOf(b.out);
        RescuePolyLineNode node(context, in.get());
        EXPECT_EQ(BytesRead(in.get()), c.size) << c.version;
        EXPECT_DOUBLE_EQ(node.Y, 2.5) << c.version;
        EXPECT_DOUBLE_EQ(node.Z, -3.5) << c.version;
    }
}

TEST(RescuePolyLine, AnEmptyKindListIsNullAndWrittenAsZero) {
    Bytes b(false, 30);
    // A node with zero kind entries reads as null UVNodes, and writing that null list must produce
    // the zero count again.
    wftest::Node(b, 1, 2, 3);
    RescueIOContext context;
    wftest::Prepare(context, b);
    vtest::File in = vtest::StreamOf(b.out);
    RescuePolyLineNode node(context, in.get());
    EXPECT_EQ(node.UVNodes, nullptr);
    vtest::File out = vtest::EmptyStream();
    node.Write(context, out.get());
    EXPECT_EQ(vtest::Contents(out.get()), b.out);
}

TEST(RescuePolyLine, KeyedBlocksWithUnknownKeysAreSkipped) {
    Bytes b(true, 37);
    // Each UnknownKeyThenEod adds a keyed block that the reader must skip up to its Eod. It is
    // followed by a count of one node, of kind 27.
    b.Int(8).Ints({0, 1, 0, 2}).UnknownKeyThenEod().Int(1).Int(27);
    // The node has three zero counts for its UV, BUG and UVT lists at version 37.
    b.Double(1).Double(2).Double(3).Ints({0, 0, 0}).UnknownKeyThenEod();
    // Reading -7 next proves that both unknown blocks were skipped to exactly the right place.
    b.Int(-7);
    RescueIOContext context;
    wftest::Prepare(context, b);
    vtest::File in = vtest::StreamOf(b.out);
    RescuePolyLine line(context, in.get());
    EXPECT_EQ(line.InnerNodeCount(), 1);
    EXPECT_EQ(context.ReadInt(in.get()), -7);
}

TEST(RescuePolyLine, ATruncatedNodeListStopsAtTheEndOfTheStream) {
    for (bool binary : {true, false}) {
        Bytes b(binary, 30);
        // The count claims two billion nodes, but only one follows. The test expects the stream
        // failure flag and at most two nodes held.
        b.Int(8).Ints({0, 1, 0, 2}).Int(2000000000).Int(27);
        wftest::Node(b, 1, 2, 3);
        RescueIOContext context;
        wftest::Prepare(context, b);
        vtest::File in = vtest::StreamOf(b.out);
        RescuePolyLine line(context, in.get());
        EXPECT_TRUE(context.StreamFailed());
        EXPECT_LE(line.InnerNodeCount(), 2);
    }
}

TEST(RescuePolyLine, IdentityStubsAndTheWritersThroughTheWireframe) {
    wftest::ModelWithFiles m;
    m.context.FileVersion = 30;
    m.context.BinaryFlag = 1;
    wftest::StandInOwner owner(m.context, 6, m.model.get());
    RescueWireframe* wireframe = owner.GetOrCreateWireframe();
    Bytes b(true, 30);
    // Builds a poly-line record with id 31, which the stubs below are compared against.
    wftest::PolyLine(b, 31, 1, 2, 1);
    wftest::Prepare(m.context, b);
    vtest::File in = vtest::StreamOf(b.out);
    auto* line = new RescuePolyLine(m.context, in.get());
    EXPECT_TRUE(line->IsSameObject(line));
    RescuePolyLineStub matching(m.context, 0, 31);
    RescuePolyLineStub other(m.context, 0, 32);
    EXPECT_TRUE(line->MatchesStub(&matching));
    EXPECT_FALSE(line->MatchesStub(&other));
    // Stubs match by id, so 32 and null both fail.
    EXPECT_FALSE(line->MatchesStub(nullptr));

    // Outside a wireframe there is no context to write through.
    vtest::File nothing = vtest::EmptyStream();
    // Before the line joins a wireframe, Write emits nothing.
    line->Write(nothing.get());
    EXPECT_EQ(vtest::Contents(nothing.get()), "");

    wireframe->AddPolyLine(line);
    // Relink must set the wireframe pointer, which Write and WriteReference then use.
    line->Relink(wireframe);
    EXPECT_EQ(line->wireframe, wireframe);
    vtest::File out = vtest::EmptyStream();
    line->Write(out.get());
    EXPECT_EQ(vtest::Contents(out.get()), b.out);
    vtest::File reference = vtest::EmptyStream();
    line->WriteReference(reference.get());
    // The reference is the wireframe id followed by the line id, each as a big-endian 32-bit
    // value.
    EXPECT_EQ(vtest::Contents(reference.get()),
              vtest::BE32(static_cast<uint32_t>(wireframe->Id())) + vtest::BE32(31));
}

} // namespace
