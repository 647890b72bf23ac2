/*
 * Tests the wireframe trim records (trim vertices, trim edges, trim loops and edge sets) and the
 * poly lines they point to. Each record is laid by the wftest helpers at the file versions where
 * its layout changes, read, then written back. ReadRecord and Written wrap the reading constructor
 * and Write; ReadRecord also checks that the stream did not fail and that every laid byte was
 * taken. Other tests cover an edge set relinking into a wireframe only once, boundary loops
 * leaving a wireframe, trim edges made from a poly line owning copies of its end stubs,
 * GetPolyLine bringing vertex stubs into line, and reading constructors freeing what they held
 * when a too-wide int throws.
 */
#include "model/RescueEdgeSet.h"
#include "TestFiles.h"
#include "WireframeRecordBytes.h"
#include "WireframeStandIns.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueString.h"
#include "model/RescuePolyLine.h"
#include "model/RescueWireframe.h"
#include "model/RescueWireframeStub.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using wftest::Bytes;

namespace {

long BytesRead(FILE* stream) {
    // The stream position after a read, used to check that a record took exactly its own bytes.
    return std::ftell(stream);
}

template <class T> std::unique_ptr<T> ReadRecord(RescueIOContext& context, const Bytes& b) {
    // Readies the context for b with wftest::Prepare, reads one T, then checks the stream did not
    // fail and the reader stopped exactly at the end of b.
    wftest::Prepare(context, b);
    vtest::File in = vtest::StreamOf(b.out);
    auto object = std::make_unique<T>(context, in.get());
    EXPECT_FALSE(context.StreamFailed());
    EXPECT_EQ(BytesRead(in.get()), static_cast<long>(b.out.size()));
    return object;
}

template <class T> std::string Written(T& object, RescueIOContext& context, int version) {
    // Write takes its layout from FileVersion, so it is set before each write.
    context.FileVersion = version;
    vtest::File out = vtest::EmptyStream();
    object.Write(context, out.get());
    return vtest::Contents(out.get());
}

TEST(RescueTrimVertex, RecordsThroughTheVersionTable) {
    for (int version : {22, 25, 28, 37}) {
        for (bool binary : {true, false}) {
            SCOPED_TRACE(testing::Message() << version << (binary ? " binary" : " text"));
            RescueIOContext context;
            Bytes b(binary, version);
            // The record is laid with poly-line ids 7 and 8 in wireframe 3; whether the version
            // keeps them decides what is read back.
            wftest::TrimVertex(b, 41, 2.5, {7, 8}, 3);
            auto vertex = ReadRecord<RescueTrimVertex>(context, b);
            EXPECT_EQ(vertex->Id(), 41);
            EXPECT_EQ(vertex->TypeCode(), RescueTypeTrimVertex);
            EXPECT_TRUE(vertex->IsA(23));
            EXPECT_TRUE(vertex->IsA(27));
            EXPECT_TRUE(vertex->IsA(1));
            EXPECT_DOUBLE_EQ(vertex->X, 2.5);
            // Before 23 the poly-line ids are read and dropped; 23 to 27
            // carry none; from 28 on they are stubs.
            ASSERT_EQ(vertex->PolyLineStubs.Count(), version >= 28 ? 2 : 0);
            if (version >= 28) {
                auto* stub = static_cast<RescuePolyLineStub*>(vertex->PolyLineStubs.GetItem(1));
                EXPECT_EQ(stub->wireframeId, 3);
                EXPECT_EQ(stub->ObjectId(), 8);
                // From version 28 the stubs are written back, so the output equals the input.
                EXPECT_EQ(Written(*vertex, context, version), b.out);
            } else {
                Bytes empty(binary, version);
                wftest::TrimVertex(empty, 41, 2.5);
                // Before version 28 no stubs are kept, so the expected bytes are the same record
                // laid with no poly-line ids.
                EXPECT_EQ(Written(*vertex, context, version), empty.out);
            }
        }
    }
}

TEST(RescueTrimEdge, RecordsThroughTheVersionTable) {
    for (int version : {26, 27, 28, 29, 37}) {
        for (bool binary : {true, false}) {
            SCOPED_TRACE(testing::Message() << version << (binary ? " binary" : " text"));
            RescueIOContext context;
            // Versions before 29 store no edge id, so the edge takes 900 from the counter.
            context.NextId = 900;
            Bytes b(binary, version);
            b.Comment("; Trim Edge");
            if (version >= 29) b.Int(61);
            if (version < 28) {
                b.Int(12);
                if (version == 27) b.Ints({0, 0});
            } else {
                b.Int(2).Int(12);
            }
            if (version >= 29) b.Ints({2, 5, 2, 6});
            b.Int(-4).Eod();
            auto edge = ReadRecord<RescueTrimEdge>(context, b);
            EXPECT_EQ(edge->Id(), version >= 29 ? 61 : 900);
            ASSERT_NE(edge->PolyLineStub, nullptr);
            EXPECT_EQ(edge->PolyLineStub->ObjectId(), 12);
            // Before version 28 no wireframe id is stored, so the poly-line stub's wireframe id
            // stays 0.
            EXPECT_EQ(edge->PolyLineStub->wireframeId, version >= 28 ? 2 : 0);
            EXPECT_EQ(edge->Value, -4);
            if (version >= 29) {
                ASSERT_NE(edge->FirstStub, nullptr);
                EXPECT_EQ(edge->SecondStub->ObjectId(), 6);
                EXPECT_TRUE(edge->OwnsFirst);
                EXPECT_TRUE(edge->OwnsSecond);
            } else {
                EXPECT_EQ(edge->FirstStub, nullptr);
                EXPECT_EQ(edge->SecondStub, nullptr);
            }
            EXPECT_EQ(Written(*edge, context, version), b.out);
        }
    }
}

TEST(RescueTrimEdge, WritingWithoutVertexStubsWritesTwoEmptyStubs) {
    RescueIOContext context;
    Bytes old(true, 28);
    wftest::TrimEdge(old, 0, 12, 3, 2);
    // Read at version 28, so the edge has no vertex stubs.
    auto edge = ReadRecord<RescueTrimEdge>(context, old);
    Bytes expected(true, 29);
    // Writing at 29 lays the read id, the poly-line stub (2, 12), four zeros for two empty vertex
    // stubs, and the value 3.
    expected.Int(edge->Id()).Ints({2, 12}).Ints({0, 0, 0, 0}).Int(3);
    EXPECT_EQ(Written(*edge, context, 29), expected.out);
    // After the write the edge owns both stubs that the write created.
    EXPECT_TRUE(edge->OwnsFirst);
    EXPECT_TRUE(edge->OwnsSecond);
}

TEST(RescueTrimLoop, RecordsThroughTheVersionTable) {
    for (int version : {22, 23, 24, 28, 29, 37}) {
        for (bool binary : {true, false}) {
            SCOPED_TRACE(testing::Message() << version << (binary ? " binary" : " text"));
            RescueIOContext context;
            context.NextId = 700;
            Bytes b(binary, version);
            wftest::TrimLoop(b, 88, "outer", {5, 6, 7});
            auto loop = ReadRecord<RescueTrimLoop>(context, b);
            // The loop id is stored from version 24, the class from 23 and the face hint from 28;
            // before those versions they are 700 from the counter, an empty string and -1.
            EXPECT_EQ(loop->Id(), version >= 24 ? 88 : 700);
            EXPECT_STREQ(loop->LoopClass->GetText(), version >= 23 ? "outer" : "");
            EXPECT_EQ(loop->FaceHint, version >= 28 ? 7 : -1);
            EXPECT_EQ(loop->PropertyId, 0);
            ASSERT_EQ(loop->CountOfLoopEdge(), 3);
            auto* edge = static_cast<RescueTrimEdge*>(loop->LoopEdges->GetItem(2));
            EXPECT_EQ(edge->PolyLineStub->ObjectId(), 7);
            // Every version in the list writes back the bytes it read.
            EXPECT_EQ(Written(*loop, context, version), b.out);
        }
    }
}

TEST(RescueEdgeSet, RecordsRoundTripAndRelinkOnlyOnce) {
    for (int version : {28, 29, 30, 37}) {
        for (bool binary : {true, false}) {
            SCOPED_TRACE(testing::Message() << version << (binary ? " binary" : " text"));
            wftest::ModelWithFiles m;
            Bytes b(binary, version);
            wftest::EdgeSet(b, 66, {{1, 2}, {3}});
            auto edgeSet = ReadRecord<RescueEdgeSet>(m.context, b);
            EXPECT_EQ(edgeSet->Id(), 66);
            // The type code stays 0 after a read and becomes RescueTypeEdgeSet only when Relink
            // runs.
            EXPECT_EQ(edgeSet->TypeCode(), 0);
            EXPECT_TRUE(edgeSet->IsA(24));
            EXPECT_EQ(edgeSet->CountOfBoundaryLoop(), 2);
            EXPECT_EQ(edgeSet->CountOfInteriorLoop(), 0);

            wftest::StandInOwner first(m.context, 6, m.model.get());
            wftest::StandInOwner second(m.context, 6, m.model.get());
            RescueWireframe* wireframe = first.GetOrCreateWireframe();
            edgeSet->Relink(wireframe);
            EXPECT_EQ(edgeSet->TypeCode(), RescueTypeEdgeSet);
            EXPECT_EQ(edgeSet->wireframe, wireframe);
            // Relink reaches each loop and edge: loops get the edge set and the wireframe, and
            // edges get their loop.
            auto* loop = static_cast<RescueTrimLoop*>(edgeSet->BoundaryLoops.GetItem(1));
            EXPECT_EQ(loop->edgeSet, edgeSet.get());
            EXPECT_EQ(loop->wireframe, wireframe);
            auto* edge = static_cast<RescueTrimEdge*>(loop->LoopEdges->GetItem(0));
            EXPECT_EQ(edge->loop, loop);

            // A second Relink, to another owner's wireframe, leaves the first wireframe in place.
            edgeSet->Relink(second.GetOrCreateWireframe());
            EXPECT_EQ(edgeSet->wireframe, wireframe);
            // Written through the context of its wireframe's model.
            m.context.FileVersion = version;
            vtest::File out = vtest::EmptyStream();
            edgeSet->Write(out.get());
            EXPECT_EQ(vtest::Contents(out.get()), b.out);
        }
    }
}

TEST(RescueEdgeSet, VersionFiveHoldsTwoBareEdgeLists) {
    for (bool binary : {true, false}) {
        RescueIOContext context;
        Bytes b(binary, 5);
        // Version 5 lays a count and that many bare edges, twice: the first list becomes one
        // boundary loop and the second one interior loop.
        b.Comment("; edge set").Int(2);
        wftest::TrimEdge(b, 0, 10, 1);
        wftest::TrimEdge(b, 0, 11, 1);
        b.Int(1);
        wftest::TrimEdge(b, 0, 12, 1);
        auto edgeSet = ReadRecord<RescueEdgeSet>(context, b);
        ASSERT_EQ(edgeSet->CountOfBoundaryLoop(), 1);
        ASSERT_EQ(edgeSet->CountOfInteriorLoop(), 1);
        auto* boundary = static_cast<RescueTrimLoop*>(edgeSet->BoundaryLoops.GetItem(0));
        auto* interior = static_cast<RescueTrimLoop*>(edgeSet->InteriorLoops.GetItem(0));
        EXPECT_EQ(boundary->CountOfLoopEdge(), 2);
        EXPECT_EQ(interior->CountOfLoopEdge(), 1);
        for (RescueTrimLoop* loop : {boundary, interior}) {
            // Such loops read no class or face hint, so they get an empty class and -1.
            EXPECT_STREQ(loop->LoopClass->GetText(), "");
            EXPECT_EQ(loop->FaceHint, -1);
            EXPECT_EQ(loop->TypeCode(), RescueTypeTrimLoop);
        }
        auto* edge = static_cast<RescueTrimEdge*>(interior->LoopEdges->GetItem(0));
        EXPECT_EQ(edge->PolyLineStub->ObjectId(), 12);
    }
}

TEST(RescueEdgeSet, BoundaryLoopsLeaveTheWireframeAndAreFoundFirst) {
    wftest::ModelWithFiles m;
    wftest::StandInOwner owner(m.context, 6, m.model.get());
    // A loop made with an owner creates the owner's wireframe and is listed among its trim loops.
    auto* loop = new RescueTrimLoop(&owner, "hole");
    RescueWireframe* wireframe = owner.Wireframe;
    ASSERT_NE(wireframe, nullptr);
    EXPECT_EQ(loop->wireframe, wireframe);
    EXPECT_STREQ(loop->LoopClass->GetText(), "hole");
    EXPECT_EQ(wireframe->TrimLoopCount(), 1);

    // A new edge set is listed in the wireframe at once and already has its type code.
    auto* edgeSet = new RescueEdgeSet(&owner);
    EXPECT_EQ(edgeSet->TypeCode(), RescueTypeEdgeSet);
    EXPECT_EQ(wireframe->EdgeSetCount(), 1);
    edgeSet->SetOwner(&owner);
    EXPECT_EQ(edgeSet->OwnerTypeCode, 6);
    EXPECT_EQ(edgeSet->OwnerId, owner.Id());

    // Adding the loop as a boundary loop moves it out of the wireframe's trim loops and gives it
    // to the edge set.
    edgeSet->AddBoundaryLoop(loop);
    EXPECT_EQ(wireframe->TrimLoopCount(), 0);
    EXPECT_EQ(loop->wireframe, nullptr);
    EXPECT_EQ(loop->edgeSet, edgeSet);

    // An interior loop with the same id: the boundary loop is found.
    auto* twin = new RescueTrimLoop(m.context, static_cast<RescueObjectList*>(nullptr));
    twin->id = loop->Id();
    edgeSet->InteriorLoops.Append(twin);
    // FindLoop searches the boundary loops before the interior loops, so the boundary loop wins;
    // an unknown id gives nullptr.
    EXPECT_EQ(edgeSet->FindLoop(loop->Id()), loop);
    EXPECT_EQ(edgeSet->FindLoop(-5), nullptr);
}

// A wireframe of the owner holding a poly line 31 from vertex 1 to vertex 2
// and both vertices, all relinked.
RescuePolyLine* PolyLineInWireframe(wftest::ModelWithFiles& m, wftest::StandInOwner& owner) {
    // The line and both vertices are read at version 30 from one stream, in the order they were
    // laid. Each is added to the wireframe before any Relink, so each relink can find the others.
    RescueWireframe* wireframe = owner.GetOrCreateWireframe();
    Bytes b(true, 30);
    wftest::PolyLine(b, 31, 1, 2, 0, wireframe->Id());
    wftest::TrimVertex(b, 1, 0.0);
    wftest::TrimVertex(b, 2, 1.0);
    wftest::Prepare(m.context, b);
    vtest::File in = vtest::StreamOf(b.out);
    auto* line = new RescuePolyLine(m.context, in.get());
    auto* first = new RescueTrimVertex(m.context, in.get());
    auto* second = new RescueTrimVertex(m.context, in.get());
    wireframe->AddPolyLine(line);
    wireframe->AddTrimVertex(first);
    wireframe->AddTrimVertex(second);
    line->Relink(wireframe);
    first->Relink(wireframe);
    second->Relink(wireframe);
    return line;
}

TEST(RescueTrimEdge, AnEdgeMadeFromAPolyLineOwnsCopiesOfItsEndStubs) {
    wftest::ModelWithFiles m;
    wftest::StandInOwner owner(m.context, 6, m.model.get());
    RescuePolyLine* line = PolyLineInWireframe(m, owner);
    EXPECT_EQ(line->FirstEndVertex(), owner.Wireframe->TrimVertices->GetItem(0));
    EXPECT_EQ(line->SecondEndVertex(), owner.Wireframe->TrimVertices->GetItem(1));

    // The edge takes its poly-line stub from the line, and 17 as its value.
    auto edge = std::make_unique<RescueTrimEdge>(line, 17);
    EXPECT_EQ(edge->Value, 17);
    EXPECT_EQ(edge->TypeCode(), RescueTypeTrimEdge);
    EXPECT_EQ(edge->PolyLineStub->ObjectId(), 31);
    EXPECT_EQ(edge->PolyLineStub->wireframeId, owner.Wireframe->Id());
    ASSERT_NE(edge->FirstStub, nullptr);
    // The end stubs are copies owned by the edge, not the line's own stubs, yet they hold the same
    // object and change count.
    EXPECT_NE(edge->FirstStub, line->FirstEnd);
    EXPECT_NE(edge->SecondStub, line->SecondEnd);
    EXPECT_TRUE(edge->OwnsFirst);
    EXPECT_TRUE(edge->OwnsSecond);
    EXPECT_EQ(edge->FirstStub->ObjectId(), 1);
    EXPECT_EQ(edge->FirstStub->object, line->FirstEnd->object);
    EXPECT_EQ(edge->SecondStub->changeCount, line->SecondEnd->changeCount);

    // The poly line goes with its wireframe's contents; the edge keeps
    // working stubs of its own.
    owner.Wireframe->Unload();
    EXPECT_EQ(edge->FirstStub->ObjectId(), 1);
    EXPECT_EQ(edge->FirstStub->Resolve(m.model.get(), 0), nullptr);
    edge.reset();
}

TEST(RescueTrimEdge, GetPolyLineBringsTheVertexStubsInLine) {
    wftest::ModelWithFiles m;
    wftest::StandInOwner owner(m.context, 6, m.model.get());
    RescuePolyLine* line = PolyLineInWireframe(m, owner);
    RescueTrimVertex* firstVertex = line->FirstEndVertex(); // cached in the end stub
    ASSERT_NE(firstVertex, nullptr);
    const int wireframeId = owner.Wireframe->Id();

    // Without vertex stubs (a version-28 edge): two new owned stubs.
    Bytes old(true, 28);
    wftest::TrimEdge(old, 0, 31, 1, wireframeId);
    auto bare = ReadRecord<RescueTrimEdge>(m.context, old);
    EXPECT_EQ(bare->GetPolyLine(m.model.get()), line);
    ASSERT_NE(bare->FirstStub, nullptr);
    ASSERT_NE(bare->SecondStub, nullptr);
    EXPECT_TRUE(bare->OwnsFirst);
    EXPECT_EQ(bare->FirstStub->wireframeId, wireframeId);
    EXPECT_EQ(bare->FirstStub->ObjectId(), 1);
    EXPECT_EQ(bare->SecondStub->ObjectId(), 2);

    // With a stub to another vertex: it takes the whole state of the poly
    // line's end stub; a stub that already agrees is left alone.
    Bytes newer(true, 29);
    // Version 29: id 62, poly-line stub (wireframe, 31), first vertex stub (0, 99), second (5, 2),
    // value 1. The first stub names vertex 99, not the line's end vertex 1, so it takes the end
    // stub's whole state. The second already names vertex 2, so its wireframe id 5 stays.
    newer.Int(62).Ints({wireframeId, 31}).Ints({0, 99, 5, 2}).Int(1);
    auto stale = ReadRecord<RescueTrimEdge>(m.context, newer);
    EXPECT_EQ(stale->GetPolyLine(m.model.get()), line);
    EXPECT_EQ(stale->FirstStub->ObjectId(), 1);
    EXPECT_EQ(stale->FirstStub->wireframeId, wireframeId);
    EXPECT_EQ(stale->FirstStub->object, firstVertex);
    EXPECT_EQ(stale->FirstStub->wireframe, owner.Wireframe);
    EXPECT_EQ(stale->SecondStub->wireframeId, 5);

    // A poly line that does not resolve changes nothing.
    Bytes missing(true, 28);
    wftest::TrimEdge(missing, 0, 32, 1, wireframeId);
    auto unresolved = ReadRecord<RescueTrimEdge>(m.context, missing);
    EXPECT_EQ(unresolved->GetPolyLine(m.model.get()), nullptr);
    EXPECT_EQ(unresolved->FirstStub, nullptr);
}

} // namespace

// Every reading constructor of the wireframe records frees what it has
// read when a later value throws (an 8-byte int that a 32-bit one cannot
// hold): the sanitizer build's leak check fails the run otherwise.
TEST(RescueWireframeRecords, AThrowingReadFreesWhatTheRecordHeld) {
    using Read = std::function<void(RescueIOContext&, FILE*)>;
    // Each case lays a record that ends in a too-wide value at the given version, and then runs
    // the reading constructor under test.
    struct Case {
        const char* name;
        int version;
        std::function<void(Bytes&)> lay;
        Read read;
    };
    // Three coordinates, then a count of one UV node with two floats and an int, closed with Eod.
    auto node = [](Bytes& b) {
        b.Double(1).Double(2).Double(3);
        b.Int(1).Float(0.5f).Float(0.25f).Int(3).Eod(); // one UV node
    };
    const Case cases[] = {
        {"node, in its second kind list", 37,
         [&](Bytes& b) {
             node(b);
             b.TooWide();
         },
         [](RescueIOContext& c, FILE* f) { RescuePolyLineNode node(c, f); }},
        {"trim vertex, in its second stub", 37,
         [&](Bytes& b) {
             node(b);
             b.Int(0).Int(0).Eod(); // no BUG or UVT nodes
             b.Int(41).Int(2).Int(0).Int(7).Int(0).TooWide();
         },
         [](RescueIOContext& c, FILE* f) { RescueTrimVertex vertex(c, f); }},
        {"trim edge, in its first trim-vertex stub", 37,
         [](Bytes& b) { b.Int(9).Int(0).Int(5).Int(0).TooWide(); },
         [](RescueIOContext& c, FILE* f) { RescueTrimEdge edge(c, f); }},
        {"trim loop, in its second edge", 37,
         [](Bytes& b) {
             b.Int(8).Int(0).Int(7).Int(0).Int(2);
             wftest::TrimEdge(b, 500, 5, 1);
             b.TooWide();
         },
         [](RescueIOContext& c, FILE* f) { RescueTrimLoop loop(c, f); }},
        {"edge set, in its interior-loop count", 37,
         [](Bytes& b) {
             b.Int(7).Ints({0, 0}).Int(1);
             wftest::TrimLoop(b, 400, "outer", {5, 6});
             b.TooWide();
         },
         [](RescueIOContext& c, FILE* f) { RescueEdgeSet set(c, f); }},
        {"version-5 edge set, in its second edge list", 5,
         [](Bytes& b) {
             b.Int(1);
             wftest::TrimEdge(b, 0, 5, 1);
             b.Int(1).TooWide();
         },
         [](RescueIOContext& c, FILE* f) { RescueEdgeSet set(c, f); }},
        {"poly line, in its second inner node", 37,
         [&](Bytes& b) {
             b.Int(6).Ints({0, 1, 0, 2}).Eod().Int(2).Int(27);
             wftest::Node(b, 1, 2, 3);
             b.TooWide();
         },
         [](RescueIOContext& c, FILE* f) { RescuePolyLine line(c, f); }},
        {"wireframe record, in its id", 37, [](Bytes& b) { b.TooWide(); },
         [](RescueIOContext& c, FILE* f) { RescueWireframe wireframe(c, f); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Bytes b(true, test.version);
        // Ints are laid 8 bytes wide, so TooWide can lay a value that a 32-bit int cannot hold.
        b.intWidth = 8;
        test.lay(b);
        RescueIOContext context;
        wftest::Prepare(context, b);
        vtest::File in = vtest::StreamOf(b.out);
        try {
            test.read(context, in.get());
            // Reached only if the constructor returned; every case must throw.
            ADD_FAILURE() << "the read did not throw";
        } catch (const RescueException& e) {
            // The exception must carry the fixed 64-bit message, not some other read error.
            EXPECT_STREQ(e.what(), kRescue64BitMessage);
        }
        // The throw came from the last value laid: everything before it read.
        EXPECT_EQ(std::ftell(in.get()), static_cast<long>(b.out.size()));
    }
}
