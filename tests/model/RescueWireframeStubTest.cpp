/*
 * Tests wireframe stubs, which name an object by wireframe id and object id and resolve to the
 * object through a model's wireframe set. After a resolve, a stub keeps the wireframe, the object
 * and the wireframe's change count, so it answers later calls from that cache until the wireframe
 * is reloaded or replaced. The helpers write a version-28 binary wireframe record and its
 * per-object file, read the record into the model's set and relink the set. The tests cover kinds
 * and codes, id writing, caching, unloads and reloads, unmatched ids, destruction of the cached
 * wireframe, copying, and reading a stub list from a short stream.
 */
#include "model/RescueWireframeStub.h"
#include "TestFiles.h"
#include "WireframeRecordBytes.h"
#include "WireframeStandIns.h"
#include "core/RescueIOContext.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueModel.h"
#include "model/RescuePolyLine.h"
#include "model/RescueWireframe.h"
#include "model/cSetRescueWireframe.h"

#include <gtest/gtest.h>

#include <memory>

using vtest::BE32;
using wftest::Bytes;
using wftest::ModelWithFiles;

namespace {

// A wireframe record of the model wireframe file, version 28 layout.
std::string WireframeRecord(int id, int ownerCode, int ownerId, int polyLines) {
    // Seven big-endian ints: id, owner code, owner id, 0, poly-line count, 0, 0.
    return BE32(id) + BE32(ownerCode) + BE32(ownerId) + BE32(0) + BE32(polyLines) + BE32(0) +
           BE32(0);
}

// Writes the per-object file of wireframe `id`: `polyLines` poly lines with
// ids firstId, firstId + 1, ...
void WriteWireframeFile(ModelWithFiles& m, int id, int polyLines, int firstId = 100) {
    // The body starts with 3 and the poly-line count, then one poly line per id, and ends with
    // three zero ints. The version-28 binary header goes in front.
    Bytes body(true, 28);
    body.Int(3).Int(polyLines);
    for (int i = 0; i < polyLines; ++i) wftest::PolyLine(body, firstId + i, 1, 2, 1, id);
    body.Ints({0, 0, 0});
    vtest::WriteFile(m.WireframeFile(id), wftest::WireframeHeader(true, 28) + body.out);
}

// A read wireframe in the model's set, relinked, with a per-object file of
// `polyLines` poly lines with ids 100, 101, ...
RescueWireframe* ReadWireframe(ModelWithFiles& m, int id, int polyLines) {
    // The context must be set to binary version 28 to match WireframeRecord. The stream holds a
    // count of 1 and then that one record.
    m.context.BinaryFlag = 1;
    m.context.ReadFileVersion = 28;
    vtest::File stream = vtest::StreamOf(BE32(1) + WireframeRecord(id, 6, 999, polyLines));
    m.Set().ReadWireframes(m.context, stream.get());
    // The per-object file is written before the relink, and the test at 742 shows the wireframe is
    // still unloaded afterward, so the file is read only by a later load.
    WriteWireframeFile(m, id, polyLines);
    m.Set().Relink(m.model.get());
    return m.Set().FindWireframe(id);
}

TEST(RescueWireframeStub, KindsCarryTheirCodesAndTakeACounterId) {
    RescueIOContext context;
    context.BinaryFlag = 1;
    context.NextId = 40;
    // Four pairs of wireframe id and object id, read in order, one pair per stub constructor.
    vtest::File stream = vtest::StreamOf(BE32(7) + BE32(8) + BE32(9) + BE32(10) + BE32(11) +
                                         BE32(12) + BE32(13) + BE32(14));
    RescuePolyLineStub polyLine(context, stream.get());
    RescueTrimVertexStub vertex(context, stream.get());
    RescueEdgeSetStub edgeSet(context, stream.get());
    RescueTrimLoopStub loop(context, stream.get());
    struct Case {
        RescueWireframeStub* stub;
        int code;
        int wireframeId;
        int objectId;
        int ownId;
    } cases[] = {{&polyLine, 68, 7, 8, 40},
                 {&vertex, 70, 9, 10, 41},
                 {&edgeSet, 71, 11, 12, 42},
                 {&loop, 72, 13, 14, 43}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.stub->TypeCode(), c.code);
        EXPECT_TRUE(c.stub->IsA(c.code));
        EXPECT_TRUE(c.stub->IsA(67));
        EXPECT_TRUE(c.stub->IsA(1));
        EXPECT_FALSE(c.stub->IsA(c.code == 68 ? 70 : 68));
        EXPECT_EQ(c.stub->wireframeId, c.wireframeId);
        EXPECT_EQ(c.stub->ObjectId(), c.objectId);
        // Each stub also takes its own id from the context's counter: 40, 41, 42 and 43, which
        // leaves NextId at 44.
        EXPECT_EQ(c.stub->Id(), c.ownId);
        // A stub that has never resolved holds -1 as its change count and no wireframe.
        EXPECT_EQ(c.stub->changeCount, -1);
        EXPECT_EQ(c.stub->wireframe, nullptr);
    }
    EXPECT_EQ(context.NextId, 44);
}

TEST(RescueWireframeStub, WriteIdsWritesExactlyTwoInts) {
    for (bool binary : {true, false}) {
        RescueIOContext context;
        context.BinaryFlag = binary;
        context.FileVersion = 30;
        // Built from ids alone, with wireframe 12 and object -3. WriteIds and WriteReference each
        // write the same two ints, so the output holds four.
        RescueTrimVertexStub stub(context, 12, -3);
        vtest::File out = vtest::EmptyStream();
        stub.WriteIds(context, out.get());
        stub.WriteReference(context, out.get());
        Bytes expected(binary, 30);
        expected.Ints({12, -3, 12, -3});
        EXPECT_EQ(vtest::Contents(out.get()), expected.out) << binary;
    }
}

TEST(RescueWireframeStub, ResolvesOnceAndThenAnswersFromItsCache) {
    ModelWithFiles m;
    RescueWireframe* wireframe = ReadWireframe(m, 50, 3);
    ASSERT_NE(wireframe, nullptr);
    vtest::File stream = vtest::StreamOf(BE32(50) + BE32(101));
    m.context.BinaryFlag = 1;
    RescuePolyLineStub stub(m.context, stream.get());

    // The 1 lets the resolve load an unloaded wireframe. The tests below show that 0 leaves it
    // unloaded and gives null.
    RescuePolyLine* first = stub.Resolve(m.model.get(), 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Id(), 101);
    EXPECT_EQ(stub.wireframe, wireframe);
    // After a resolve the stub holds the wireframe and its current change count.
    EXPECT_EQ(stub.changeCount, wireframe->changeCount);
    // Taking the poly line out of the list shows that the second answer
    // comes from the cache, not from a look-up.
    wireframe->PolyLines->Remove(first);
    EXPECT_EQ(stub.Resolve(m.model.get(), 1), first);
    // Puts the poly line back into the list it was taken from.
    wireframe->PolyLines->Append(first);
}

TEST(RescueWireframeStub, FindsTheNewObjectAfterAnUnloadAndALoad) {
    ModelWithFiles m;
    RescueWireframe* wireframe = ReadWireframe(m, 50, 2);
    RescuePolyLineStub stub(m.context, 50, 100);
    RescuePolyLine* before = stub.Resolve(m.model.get(), 1);
    ASSERT_NE(before, nullptr);
    wireframe->Unload();
    // After the unload, a resolve that may not load gives null and leaves the wireframe unloaded.
    EXPECT_EQ(stub.Resolve(m.model.get(), 0), nullptr); // stays unloaded
    EXPECT_FALSE(wireframe->loaded);
    ASSERT_EQ(wireframe->Load(), 1);
    // After the load the stub finds the new object, the first poly line in the file with id 100.
    RescuePolyLine* after = stub.Resolve(m.model.get(), 0);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->Id(), 100);
    EXPECT_EQ(after, wireframe->PolyLines->GetItem(0));
}

TEST(RescueWireframeStub, AfterAReloadWhileLoadedAnswersTheNewObjectNeverTheFreedOne) {
    // Loading a loaded wireframe frees its objects and reads new ones; the
    // stub, resolved before and not since, must look the object up again.
    // When the reloaded file no longer holds the object the answer is null,
    // which no stale cache could give.
    struct Case {
        const char* name;
        int firstIdAfter; // first poly-line id of the file read by the reload
        bool found;
    } cases[] = {{"same file", 100, true}, {"object gone from the file", 101, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelWithFiles m;
        RescueWireframe* wireframe = ReadWireframe(m, 50, 2);
        ASSERT_NE(wireframe, nullptr);
        RescuePolyLineStub stub(m.context, 50, 100);
        ASSERT_NE(stub.Resolve(m.model.get(), 1), nullptr);
        ASSERT_TRUE(wireframe->loaded);

        // Rewrites the file before the reload. With 101 as first id the file holds 101 and 102, so
        // object 100 is gone.
        WriteWireframeFile(m, 50, 2, c.firstIdAfter);
        ASSERT_EQ(wireframe->Load(), 1);
        ASSERT_TRUE(wireframe->loaded);
        RescuePolyLine* after = stub.Resolve(m.model.get(), 0);
        // The cached object follows the new answer even when that answer is null.
        EXPECT_EQ(stub.object, after);
        if (!c.found) {
            EXPECT_EQ(after, nullptr);
            continue;
        }
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after, wireframe->PolyLines->GetItem(0));
        EXPECT_EQ(after->Id(), 100);
        EXPECT_EQ(stub.changeCount, wireframe->changeCount);
    }
}

TEST(RescueWireframeStub, WithoutLoadingAnUnloadedWireframeStaysUnloaded) {
    ModelWithFiles m;
    RescueWireframe* wireframe = ReadWireframe(m, 50, 2);
    RescuePolyLineStub stub(m.context, 50, 100);
    // With 0 the wireframe is neither loaded nor filled. Only the call with 1 loads it.
    EXPECT_EQ(stub.Resolve(m.model.get(), 0), nullptr);
    EXPECT_FALSE(wireframe->loaded);
    EXPECT_EQ(wireframe->PolyLines->Count(), 0);
    EXPECT_NE(stub.Resolve(m.model.get(), 1), nullptr);
    EXPECT_TRUE(wireframe->loaded);
}

TEST(RescueWireframeStub, AnUnmatchedWireframeIdIsLookedUpOnEveryCall) {
    ModelWithFiles m;
    ReadWireframe(m, 50, 1);
    // Only wireframe 50 exists, so a stub for 51 finds no wireframe and caches none, and each call
    // searches again.
    RescuePolyLineStub stub(m.context, 51, 100);
    EXPECT_EQ(stub.Resolve(m.model.get(), 1), nullptr);
    EXPECT_EQ(stub.Resolve(m.model.get(), 1), nullptr);
    EXPECT_EQ(stub.wireframe, nullptr);
    // Once a wireframe with that id exists, the next call finds it.
    wftest::StandInOwner owner(m.context, 6, m.model.get());
    RescueWireframe* created = owner.GetOrCreateWireframe();
    ASSERT_NE(created, nullptr);
    // The id is set directly so the new wireframe matches the stub's wireframe id.
    created->id = 51;
    Bytes record(true, 28);
    vtest::File stream = vtest::StreamOf(wftest::PolyLine(record, 100, 1, 2, 0).out);
    m.context.ReadFileVersion = 28;
    auto* polyLine = new RescuePolyLine(m.context, stream.get());
    created->AddPolyLine(polyLine);
    EXPECT_EQ(stub.Resolve(m.model.get(), 1), polyLine);
}

TEST(RescueWireframeStub, AStubOfAnEdgeSetInNoWireframeResolvesToNothing) {
    ModelWithFiles m;
    Bytes record(true, 30);
    wftest::EdgeSet(record, 77, {});
    m.context.BinaryFlag = 1;
    m.context.ReadFileVersion = 30;
    vtest::File stream = vtest::StreamOf(record.out);
    RescueEdgeSet edgeSet(m.context, stream.get());
    // A stub built from an object takes its id, 77, and caches it, but has wireframe id 0. Resolve
    // finds no wireframe for it and drops the cached object.
    RescueEdgeSetStub stub(m.context, &edgeSet);
    EXPECT_EQ(stub.wireframeId, 0);
    EXPECT_EQ(stub.ObjectId(), 77);
    EXPECT_EQ(stub.changeCount, -1);
    EXPECT_EQ(stub.object, &edgeSet);
    EXPECT_EQ(stub.Resolve(m.model.get(), 1), nullptr);
    EXPECT_EQ(stub.object, nullptr);
}

TEST(RescueWireframeStub, SurvivesTheDestructionOfItsCachedWireframe) {
    // The model's wireframe unload replaces the whole set; stubs held by
    // owners outlive it and must not touch the destroyed wireframe.
    ModelWithFiles m;
    RescueWireframe* wireframe = ReadWireframe(m, 50, 2);
    RescuePolyLineStub stub(m.context, 50, 100);
    ASSERT_NE(stub.Resolve(m.model.get(), 1), nullptr);
    ASSERT_EQ(stub.wireframe, wireframe);

    // Replaces the whole set, as a model's wireframe unload does. Afterward the stub gives no
    // cached wireframe, and resolving, even with a null model, gives null.
    delete m.model->WireframeSet;
    m.model->WireframeSet = new cSetRescueWireframe();
    EXPECT_EQ(stub.CachedWireframe(), nullptr);
    EXPECT_EQ(stub.Resolve(m.model.get(), 1), nullptr);
    EXPECT_EQ(stub.Resolve(nullptr, 1), nullptr);

    // A new load of the model's wireframe brings a wireframe with the same
    // id: the stub finds it and its new object.
    RescueWireframe* reloaded = ReadWireframe(m, 50, 2);
    RescuePolyLine* polyLine = stub.Resolve(m.model.get(), 1);
    ASSERT_NE(polyLine, nullptr);
    EXPECT_EQ(stub.wireframe, reloaded);
    EXPECT_EQ(polyLine, reloaded->PolyLines->GetItem(0));
}

TEST(RescueWireframeStub, CopyFromTakesTheWholeStateAndMatchesComparesIds) {
    ModelWithFiles m;
    wftest::StandInOwner owner(m.context, 6, m.model.get());
    RescueWireframe* wireframe = owner.GetOrCreateWireframe();
    RescueTrimVertexStub source(m.context, 0, 9);
    source.Bind(wireframe);
    EXPECT_EQ(source.wireframeId, wireframe->Id());
    EXPECT_EQ(source.changeCount, wireframe->changeCount);

    // This constructor copies only the ids. The cache starts empty, with a null wireframe and -1
    // as change count.
    RescueTrimVertexStub idsOnly(m.context, source);
    EXPECT_EQ(idsOnly.wireframeId, wireframe->Id());
    EXPECT_EQ(idsOnly.ObjectId(), 9);
    EXPECT_EQ(idsOnly.wireframe, nullptr);
    EXPECT_EQ(idsOnly.changeCount, -1);

    RescueTrimVertexStub full(m.context, 1, 2);
    // CopyFrom also copies the cache: the wireframe, the change count and the cached wireframe.
    full.CopyFrom(source);
    EXPECT_EQ(full.wireframeId, source.wireframeId);
    EXPECT_EQ(full.ObjectId(), 9);
    EXPECT_EQ(full.wireframe, wireframe);
    EXPECT_EQ(full.changeCount, source.changeCount);
    EXPECT_EQ(full.CachedWireframe(), wireframe);

    wftest::StandInObject nine(m.context, 23, 9);
    wftest::StandInObject ten(m.context, 23, 10);
    // Matches compares object ids, so the object with id 9 matches, 10 does not, and null never
    // does.
    EXPECT_TRUE(full.Matches(&nine));
    EXPECT_FALSE(full.Matches(&ten));
    EXPECT_FALSE(full.Matches(nullptr));
}

TEST(RescueWireframeStub, EdgeSetStubListReaderStopsAtTheEndOfTheStream) {
    RescueIOContext context;
    context.BinaryFlag = 1;
    RescueObjectList list;
    // A count far beyond what the stream holds: two records, then the end.
    vtest::File stream = vtest::StreamOf(BE32(0x7fffffff) + BE32(1) + BE32(2) + BE32(3) + BE32(4));
    RescueReadEdgeSetStubs(list, context, stream.get());
    EXPECT_TRUE(context.StreamFailed());
    // Two whole records must be read. A third, partly read one may also be appended before the end
    // of the stream is noticed.
    ASSERT_GE(list.Count(), 2);
    EXPECT_LE(list.Count(), 3);
    EXPECT_EQ(static_cast<RescueEdgeSetStub*>(list.GetItem(1))->ObjectId(), 4);
    list.Clear();
}

} // namespace
