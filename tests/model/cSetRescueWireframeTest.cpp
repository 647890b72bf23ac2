#include "model/cSetRescueWireframe.h"
#include "TestFiles.h"
#include "WireframeRecordBytes.h"
#include "WireframeStandIns.h"
#include "core/RescueIOContext.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueModel.h"
#include "model/RescuePolyLine.h"
#include "model/RescueWireframe.h"
#include "model/RescueWireframeStub.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using wftest::Bytes;
using wftest::ModelWithFiles;
using wftest::StandInOwner;

namespace {

constexpr int kVersion = 22; // an older-layout model wireframe file

// The two flat sections of an older-layout file: poly lines given as
// (id, first vertex, second vertex) and trim vertices by id.
void ReadPending(ModelWithFiles& m,
                 std::initializer_list<std::pair<int, std::pair<int, int>>> lines,
                 std::initializer_list<int> vertices) {
    Bytes b(true, kVersion);
    b.Int(static_cast<int>(lines.size()));
    for (const auto& line : lines) {
        wftest::PolyLine(b, line.first, line.second.first, line.second.second, 1);
    }
    b.Int(static_cast<int>(vertices.size()));
    for (int vertex : vertices) wftest::TrimVertex(b, vertex, vertex);
    wftest::Prepare(m.context, b);
    vtest::File in = vtest::StreamOf(b.out);
    m.Set().ReadPolyLines(m.context, in.get());
    m.Set().ReadTrimVertices(m.context, in.get());
    ASSERT_FALSE(m.context.StreamFailed());
}

// An inline edge set whose boundary loops run along the given poly lines.
RescueEdgeSet* ReadEdgeSet(ModelWithFiles& m,
                           std::initializer_list<std::initializer_list<int>> loops) {
    Bytes b(true, kVersion);
    wftest::EdgeSet(b, 0, loops);
    wftest::Prepare(m.context, b);
    vtest::File in = vtest::StreamOf(b.out);
    return new RescueEdgeSet(m.context, in.get());
}

// An inline trim loop along the given poly lines.
RescueTrimLoop* ReadTrimLoop(ModelWithFiles& m, std::initializer_list<int> polyLines) {
    Bytes b(true, kVersion);
    wftest::TrimLoop(b, 0, "", polyLines);
    wftest::Prepare(m.context, b);
    vtest::File in = vtest::StreamOf(b.out);
    return new RescueTrimLoop(m.context, in.get());
}

// An owner's inline edge set registered with the set, as owners do while
// reading; the owner keeps the stub.
std::unique_ptr<RescueEdgeSetStub> Register(ModelWithFiles& m, RescueObject* owner,
                                            RescueEdgeSet* edgeSet) {
    auto stub = std::make_unique<RescueEdgeSetStub>(m.context, edgeSet);
    m.Set().AddEntry(edgeSet, owner, stub.get());
    return stub;
}

std::vector<int> Ids(const RescueObjectList* list) {
    std::vector<int> ids;
    for (int i = 0; i < list->Count(); ++i) ids.push_back(list->GetItem(i)->Id());
    return ids;
}

RescueTrimEdge* EdgeOf(RescueEdgeSet* edgeSet, int loop, int edge) {
    auto* trimLoop = static_cast<RescueTrimLoop*>(edgeSet->BoundaryLoops.GetItem(loop));
    return static_cast<RescueTrimEdge*>(trimLoop->LoopEdges->GetItem(edge));
}

RescuePolyLine* PolyLineOf(RescueWireframe* wireframe, int id) {
    return static_cast<RescuePolyLine*>(wireframe->PolyLines->FindById(id));
}

TEST(cSetRescueWireframe, TheEntryTableGrowsByTwoThousand) {
    ModelWithFiles m;
    cSetRescueWireframe& set = m.Set();
    EXPECT_EQ(set.EntryCapacity(), 0);
    EXPECT_EQ(set.AddEntry(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(set.EntryCapacity(), 2000);
    for (int i = 1; i < 2000; ++i) set.AddEntry(nullptr, nullptr, nullptr);
    EXPECT_EQ(set.EntryCapacity(), 2000);
    EXPECT_EQ(set.AddEntry(nullptr, nullptr, nullptr), 2000);
    EXPECT_EQ(set.EntryCapacity(), 4000);
    EXPECT_EQ(set.EntryCount(), 2001);
    EXPECT_NE(set.GetEntry(2000), nullptr);
    EXPECT_EQ(set.GetEntry(2001), nullptr);
    EXPECT_EQ(set.GetEntry(-1), nullptr);
}

TEST(cSetRescueWireframe, WireframesByIndexAndById) {
    ModelWithFiles m;
    StandInOwner a(m.context, 6, m.model.get());
    StandInOwner b(m.context, 6, m.model.get());
    RescueWireframe* first = a.GetOrCreateWireframe();
    RescueWireframe* second = b.GetOrCreateWireframe();
    second->id = first->Id();
    EXPECT_EQ(m.Set().WireframeCount(), 2);
    EXPECT_EQ(m.Set().GetWireframe(1), second);
    EXPECT_EQ(m.Set().GetWireframe(-1), nullptr);
    EXPECT_EQ(m.Set().GetWireframe(2), nullptr);
    // Walking the list, and from the index a finder pass holds: the first
    // of the two with the id answers.
    for (bool indexed : {false, true}) {
        std::optional<RescueModel::FinderPass> pass;
        if (indexed) pass.emplace(*m.model);
        EXPECT_EQ(m.Set().FindWireframe(first->Id()), first) << indexed;
        EXPECT_EQ(m.Set().FindWireframe(-3), nullptr) << indexed;
        EXPECT_EQ(m.model->FindObject(RescueTypeWireframe, first->Id()), first) << indexed;
    }
    // The index follows wireframes added while a pass lives.
    RescueModel::FinderPass pass(*m.model);
    EXPECT_EQ(m.Set().FindWireframe(first->Id()), first);
    StandInOwner c(m.context, 6, m.model.get());
    RescueWireframe* third = c.GetOrCreateWireframe();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(m.Set().FindWireframe(third->Id()), third);
}

TEST(cSetRescueWireframe, AFinderPassFollowsTheSetThatReplacesAnUnloadedOne) {
    ModelWithFiles m;
    StandInOwner owner(m.context, 6, m.model.get());
    RescueModel::FinderPass pass(*m.model);
    m.model->UnloadWireframe();
    m.model->WireframeLoaded = 1;
    RescueWireframe* wireframe = owner.GetOrCreateWireframe();
    ASSERT_NE(wireframe, nullptr);
    EXPECT_EQ(m.Set().FindWireframe(wireframe->Id()), wireframe);
    EXPECT_EQ(m.Set().FindWireframe(wireframe->Id() + 1), nullptr);
}

TEST(cSetRescueWireframe, TheNewerLayoutOnlyRelinksItsWireframes) {
    ModelWithFiles m;
    auto* section = new StandInOwner(m.context, 6, m.model.get(), 16);
    m.model->Sections->Append(section);
    Bytes b(true, 28);
    b.Int(2).Ints({70, 6, 16, 0, 0, 0, 0}).Ints({71, 6, 99, 0, 0, 0, 0});
    wftest::Prepare(m.context, b);
    vtest::File in = vtest::StreamOf(b.out);
    // Reading replaces the wireframes the set held.
    StandInOwner other(m.context, 6, m.model.get());
    other.GetOrCreateWireframe();
    m.Set().ReadWireframes(m.context, in.get());
    EXPECT_EQ(other.Wireframe, nullptr);
    ASSERT_EQ(m.Set().WireframeCount(), 2);

    RescueEdgeSet* edgeSet = ReadEdgeSet(m, {});
    auto stub = Register(m, section, edgeSet);
    m.Set().Relink(m.model.get());
    EXPECT_EQ(m.Set().GetWireframe(0)->owner, section);
    EXPECT_EQ(m.Set().GetWireframe(1)->owner, nullptr);
    EXPECT_EQ(m.Set().EntryCount(), 1); // left for a pass that never runs
    EXPECT_EQ(edgeSet->wireframe, nullptr);
}

TEST(cSetRescueWireframe, PlacementWithTwoLoopsSharingAPolyLine) {
    ModelWithFiles m;
    auto* s1 = new StandInOwner(m.context, RescueTypeSection, m.model.get(), 11);
    auto* s2 = new StandInOwner(m.context, RescueTypeReferenceSurface, m.model.get(), 12);
    m.model->Sections->Append(s1);
    m.model->ReferenceSurfaces->Append(s2);
    // P1 from V1 to V2, P2 from V2 to V3, P3 from V3 to V4; P4 from V4 to
    // V5 is reached only through its vertex; V6 through nothing.
    ReadPending(m, {{1, {21, 22}}, {2, {22, 23}}, {3, {23, 24}}, {4, {24, 25}}},
                {21, 22, 23, 24, 25, 26});
    RescueEdgeSet* e1 = ReadEdgeSet(m, {{1, 2}});
    RescueEdgeSet* e2 = ReadEdgeSet(m, {{2, 3}});
    auto stub1 = Register(m, s1, e1);
    auto stub2 = Register(m, s2, e2);

    m.Set().Relink(m.model.get());
    EXPECT_EQ(m.Set().PendingPolyLines, nullptr);
    EXPECT_EQ(m.Set().PendingTrimVertices, nullptr);
    EXPECT_EQ(m.Set().EntryCount(), 0);
    ASSERT_EQ(m.Set().WireframeCount(), 2);
    RescueWireframe* w1 = s1->Wireframe;
    RescueWireframe* w2 = s2->Wireframe;
    ASSERT_NE(w1, nullptr);
    ASSERT_NE(w2, nullptr);
    EXPECT_EQ(m.Set().GetWireframe(0), w1);

    EXPECT_EQ(Ids(w1->EdgeSets), std::vector<int>({e1->Id()}));
    EXPECT_EQ(Ids(w2->EdgeSets), std::vector<int>({e2->Id()}));
    EXPECT_EQ(Ids(w1->PolyLines), std::vector<int>({1, 2}));
    EXPECT_EQ(Ids(w2->PolyLines), std::vector<int>({3, 4}));
    // V6 is left over and lands in the first wireframe.
    EXPECT_EQ(Ids(w1->TrimVertices), std::vector<int>({21, 22, 23, 26}));
    EXPECT_EQ(Ids(w2->TrimVertices), std::vector<int>({24, 25}));

    EXPECT_EQ(e1->OwnerTypeCode, RescueTypeSection);
    EXPECT_EQ(e2->OwnerId, 12);
    EXPECT_EQ(e1->wireframe, w1);
    EXPECT_EQ(stub1->wireframeId, w1->Id());
    EXPECT_EQ(stub2->Resolve(m.model.get(), 0), e2);

    // The shared poly line joined the first wireframe reached; the second
    // loop's edge refers to it there.
    RescueTrimEdge* shared = EdgeOf(e2, 0, 0);
    EXPECT_EQ(shared->PolyLineStub->wireframeId, w1->Id());
    EXPECT_EQ(shared->GetPolyLine(m.model.get()), PolyLineOf(w1, 2));
    // Each edge owns its two vertex stubs, with the ends of its poly line.
    RescueTrimEdge* third = EdgeOf(e2, 0, 1);
    EXPECT_TRUE(third->OwnsFirst);
    EXPECT_TRUE(third->OwnsSecond);
    EXPECT_EQ(third->FirstStub->ObjectId(), 23);
    EXPECT_EQ(third->FirstStub->wireframeId, w1->Id());
    EXPECT_EQ(third->SecondStub->wireframeId, w2->Id());
    EXPECT_EQ(third->SecondStub->Resolve(m.model.get(), 0)->Id(), 24);

    // Vertices know the poly lines placed through edges.
    auto* v22 = static_cast<RescueTrimVertex*>(w1->TrimVertices->FindById(22));
    ASSERT_EQ(v22->PolyLineStubs.Count(), 2);
    auto* first = static_cast<RescuePolyLineStub*>(v22->PolyLineStubs.GetItem(0));
    auto* second = static_cast<RescuePolyLineStub*>(v22->PolyLineStubs.GetItem(1));
    EXPECT_EQ(first->ObjectId(), 1);
    EXPECT_EQ(second->ObjectId(), 2);
    EXPECT_EQ(second->Resolve(m.model.get(), 0), PolyLineOf(w1, 2));

    // P4 joined through V4 and has both end stubs bound.
    RescuePolyLine* p4 = PolyLineOf(w2, 4);
    EXPECT_EQ(p4->wireframe, w2);
    EXPECT_EQ(p4->FirstEnd->wireframeId, w2->Id());
    EXPECT_EQ(p4->SecondEnd->wireframeId, w2->Id());
    EXPECT_EQ(p4->FirstEndVertex()->Id(), 24);
    EXPECT_EQ(p4->SecondEndVertex()->Id(), 25);

    // A second relink only relinks the wireframes.
    m.Set().Relink(m.model.get());
    EXPECT_EQ(Ids(w1->PolyLines), std::vector<int>({1, 2}));
}

TEST(cSetRescueWireframe, APolyLineReachedOnlyThroughAVertex) {
    ModelWithFiles m;
    auto* section = new StandInOwner(m.context, 6, m.model.get(), 11);
    m.model->Sections->Append(section);
    // P7 joins through its second end (V32, placed by P5) and brings V33
    // in; P6, earlier in the list, found no placed vertex at its turn.
    ReadPending(m, {{5, {31, 32}}, {6, {34, 33}}, {7, {33, 32}}}, {31, 32, 33, 34});
    auto stub = Register(m, section, ReadEdgeSet(m, {{5}}));
    m.Set().Relink(m.model.get());
    RescueWireframe* w = section->Wireframe;
    ASSERT_NE(w, nullptr);
    // The leftovers put P6 into the first wireframe, after P7.
    EXPECT_EQ(Ids(w->PolyLines), std::vector<int>({5, 7, 6}));
    EXPECT_EQ(Ids(w->TrimVertices), std::vector<int>({31, 32, 33, 34}));
    RescuePolyLine* p7 = PolyLineOf(w, 7);
    EXPECT_EQ(p7->FirstEnd->wireframeId, w->Id());
    EXPECT_EQ(p7->SecondEnd->wireframeId, w->Id());
    EXPECT_EQ(p7->FirstEndVertex()->Id(), 33);
    EXPECT_EQ(p7->SecondEndVertex()->Id(), 32);
}

TEST(cSetRescueWireframe, SpreadingWalksTheVertexListsDepthFirstInOrder) {
    ModelWithFiles m;
    auto* a = new StandInOwner(m.context, 6, m.model.get(), 11);
    auto* b = new StandInOwner(m.context, 6, m.model.get(), 12);
    m.model->Sections->Append(a);
    m.model->Sections->Append(b);
    ReadPending(m, {{0, {20, 21}}, {1, {22, 23}}, {2, {23, 25}}, {3, {26, 27}}, {4, {25, 26}}},
                {20, 21, 22, 23, 25, 26, 27});
    // V23 names P4, then P3, among the poly lines meeting there.
    auto* v23 = static_cast<RescueTrimVertex*>(m.Set().PendingTrimVertices->FindById(23));
    v23->PolyLineStubs.Append(new RescuePolyLineStub(m.context, 0, 4));
    v23->PolyLineStubs.Append(new RescuePolyLineStub(m.context, 0, 3));
    auto stubA = Register(m, a, ReadEdgeSet(m, {{0}}));
    auto stubB = Register(m, b, ReadEdgeSet(m, {{1}}));
    m.Set().Relink(m.model.get());
    // P2 joins B's wireframe through V23; from V23 the walk reaches P4,
    // which joins through V25 and brings V26, and only then P3, which
    // joins through V26. Nothing is left over for A's wireframe.
    EXPECT_EQ(Ids(a->Wireframe->PolyLines), std::vector<int>({0}));
    EXPECT_EQ(Ids(b->Wireframe->PolyLines), std::vector<int>({1, 2, 4, 3}));
    EXPECT_EQ(Ids(b->Wireframe->TrimVertices), std::vector<int>({22, 23, 25, 26, 27}));
}

TEST(cSetRescueWireframe, WithoutOwnersEveryPendingObjectIsDeleted) {
    ModelWithFiles m;
    // An owner kind that leads to no wireframe owner, and a section that is
    // no wireframe owner: both entries are skipped.
    wftest::StandInObject intersection(m.context, RescueTypeFaultIntersection, 40);
    wftest::StandInObject notAnOwner(m.context, RescueTypeSection, 41);
    ReadPending(m, {{1, {21, 22}}, {2, {22, 23}}}, {21, 22, 23});
    RescueTrimLoop* loop = ReadTrimLoop(m, {1});
    auto loopStub = std::make_unique<RescueTrimLoopStub>(m.context, loop);
    m.Set().AddEntry(loop, &intersection, loopStub.get());
    auto stub = Register(m, &notAnOwner, ReadEdgeSet(m, {{2}}));
    m.Set().Relink(m.model.get());
    EXPECT_EQ(m.Set().WireframeCount(), 0);
    EXPECT_EQ(m.Set().PendingPolyLines, nullptr);
    EXPECT_EQ(m.Set().PendingTrimVertices, nullptr);
    EXPECT_EQ(m.Set().EntryCount(), 0);
    // The owners' stubs no longer hold the deleted objects.
    EXPECT_EQ(stub->object, nullptr);
    EXPECT_EQ(loopStub->object, nullptr);
    EXPECT_EQ(stub->Resolve(m.model.get(), 1), nullptr);
}

TEST(cSetRescueWireframe, SkippedEntriesGoToTheFirstWireframe) {
    ModelWithFiles m;
    auto* section = new StandInOwner(m.context, 6, m.model.get(), 11);
    m.model->Sections->Append(section);
    wftest::StandInObject property(m.context, RescueTypeProperty, 45);
    ReadPending(m, {{1, {21, 22}}, {2, {22, 23}}}, {21, 22, 23});
    RescueTrimLoop* loop = ReadTrimLoop(m, {2});
    auto loopStub = std::make_unique<RescueTrimLoopStub>(m.context, loop);
    m.Set().AddEntry(loop, &property, loopStub.get());
    auto stub = Register(m, section, ReadEdgeSet(m, {{1}}));
    m.Set().Relink(m.model.get());
    RescueWireframe* w = section->Wireframe;
    ASSERT_EQ(m.Set().WireframeCount(), 1);
    EXPECT_EQ(Ids(w->TrimLoops), std::vector<int>({loop->Id()}));
    EXPECT_EQ(loop->PropertyId, 45);
    EXPECT_EQ(loop->wireframe, w);
    EXPECT_EQ(loopStub->wireframeId, w->Id());
    EXPECT_EQ(Ids(w->PolyLines), std::vector<int>({1, 2}));
    auto* edge = static_cast<RescueTrimEdge*>(loop->LoopEdges->GetItem(0));
    EXPECT_EQ(edge->PolyLineStub->wireframeId, w->Id());
}

TEST(cSetRescueWireframe, NoWireframeWhileTheModelsWireframeIsNotLoaded) {
    ModelWithFiles m;
    m.model->WireframeLoaded = 0;
    auto* section = new StandInOwner(m.context, 6, m.model.get(), 11);
    m.model->Sections->Append(section);
    ReadPending(m, {{1, {21, 22}}}, {21, 22});
    auto stub = Register(m, section, ReadEdgeSet(m, {{1}}));
    m.Set().Relink(m.model.get());
    EXPECT_EQ(m.Set().WireframeCount(), 0);
    EXPECT_EQ(section->Wireframe, nullptr);
    EXPECT_EQ(stub->object, nullptr);
}

TEST(cSetRescueWireframe, UnplacedEntriesAndPendingListsEndWithTheSet) {
    ModelWithFiles m;
    auto* section = new StandInOwner(m.context, 6, m.model.get(), 11);
    m.model->Sections->Append(section);
    ReadPending(m, {{1, {21, 22}}}, {21, 22});
    auto stub = Register(m, section, ReadEdgeSet(m, {{1}}));
    // Without a model the pass cannot run; the model's end frees it all.
    m.Set().Relink(nullptr);
    EXPECT_NE(m.Set().PendingPolyLines, nullptr);
    EXPECT_EQ(m.Set().EntryCount(), 1);
}

} // namespace
