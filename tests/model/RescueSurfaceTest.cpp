/*
 * Tests the reading of surfaces: RescueSection records from version 5 to 37 in text and binary
 * form, reference-surface records, surface-type names, a surface's wireframe part with its edge
 * set and its properties' trim loops, block-unit horizon surfaces that hand their old edge set to
 * block units on relink, and the model's finders. Records are built with RecordBytes and the
 * surftest helpers, then read through a context. Before a read, the tests set the context's
 * ReadFileVersion, and where the read registers objects they also set its CurrentModel. A trailing
 * -7 after most records is read back to show that the reader stopped exactly at the record's end.
 */
#include "model/RescueSurface.h"
#include "RecordBytes.h"
#include "StandInSurface.h"
#include "SurfaceRecordBytes.h"
#include "TestFiles.h"
#include "WireframeStandIns.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "core/RescueString.h"
#include "geometry/RescueArray.h"
#include "geometry/RescueIJSurface.h"
#include "geometry/RescueProperty.h"
#include "geometry/RescueTriangulatedSurface.h"
#include "model/RescueBlockUnit.h"
#include "model/RescueColor.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueModel.h"
#include "model/RescueWireframe.h"
#include "model/RescueWireframeStub.h"
#include "model/cSetRescueWireframe.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>

namespace {

using vtest::RecordBytes;
using vtest::RecordReader;

// In every row given here, expectedType equals laidType. content adds a colour, a property, a
// property group and a triangulated surface; only versions 15 and 20 on read them.
struct SectionCase {
    int version;
    int laidType;         // the type the record lays out
    int expectedType;     // the type the section has
    bool content = false; // a colour, a property, a group, a triangulated surface
};

// Every SectionCase is crossed with text (false) and binary (true).
class SectionRecords : public ::testing::TestWithParam<std::tuple<SectionCase, bool>> {};

TEST_P(SectionRecords, ReadTheSurfacePartAndTheSectionPartOfEachVersion) {
    const auto& [c, binary] = GetParam();
    const int v = c.version;
    RecordBytes r(binary, v);
    // The record lays out section 16 named "Fault A" with data-container set 77.
    surftest::SectionRecord(r, 16, "Fault A", c.laidType, 77, c.content);
    r.Int(-7);
    RecordReader in(r);
    // The model is made current before the section is read, so an inline edge set has a wireframe
    // set to register in.
    RescueModel model(in.context);
    in.context.CurrentModel = &model;
    in.context.ReadFileVersion = v;
    RescueSection section(in.context, in.file.get());

    EXPECT_FALSE(in.context.StreamFailed());
    EXPECT_EQ(in.context.ReadInt(in.file.get()), -7);
    EXPECT_STREQ(in.context.GetErrorText(), "");
    EXPECT_EQ(section.id, 16);
    EXPECT_TRUE(section.NameEquals("Fault A"));
    EXPECT_EQ(section.SurfaceType, c.expectedType);
    // One IJ surface: inline before 23, from the list from 23 on.
    ASSERT_EQ(section.IJSurfaces->Count(), 1);
    ASSERT_NE(section.FirstIJSurface(), nullptr);
    if (v >= 23) {
        // Only from version 23 on is the IJ surface's id fixed at 116, as the record lays it out.
        EXPECT_EQ(section.FirstIJSurface()->id, 116);
    }
    // Versions 9 to 12 hold the edge set inline; it waits in the wireframe
    // set of the model being read.
    const bool inlineEdgeSet = v >= 9 && v <= 12;
    EXPECT_EQ(section.EdgeSetStub != nullptr, inlineEdgeSet);
    ASSERT_EQ(model.WireframeSet->EntryCount(), inlineEdgeSet ? 1 : 0);
    if (inlineEdgeSet) {
        // The entry holds the section as its owner and shares the very stub the section keeps.
        EXPECT_EQ(model.WireframeSet->GetEntry(0)->owner, &section);
        EXPECT_EQ(model.WireframeSet->GetEntry(0)->stub, section.EdgeSetStub);
    }
    // Only the surface part's block names the data-container set.
    EXPECT_EQ(section.DataContainerSetId, v >= 37 ? 77 : 0);
    // Fields 4 to 7 of the surface part.
    ASSERT_EQ(section.Color != nullptr, c.content && v >= 15);
    if (section.Color) {
        EXPECT_STREQ(section.Color->name->GetText(), "teal");
        // The helper lays out a colour named "teal" whose third component is 0.75.
        EXPECT_EQ(section.Color->components[2], 0.75f);
    }
    const bool parts = c.content && v >= 20;
    ASSERT_EQ(section.Properties->Count(), parts ? 1 : 0);
    ASSERT_EQ(section.PropertyGroups->Count(), parts ? 1 : 0);
    ASSERT_EQ(section.TriangulatedSurface != nullptr, parts);
    if (parts) {
        auto* property = static_cast<RescueProperty*>(section.Properties->GetItem(0));
        EXPECT_EQ(property->id, 400);
        EXPECT_EQ(property->TriangulatedSurface, 1);
        // From version 21 on, the property record gives SurfaceInt 6 instead of 3 and
        // ElementSelector 2 instead of 0.
        EXPECT_EQ(property->SurfaceInt, v >= 21 ? 6 : 3);
        EXPECT_EQ(property->ElementSelector, v >= 21 ? 2 : 0);
        ASSERT_NE(property->array, nullptr);
        EXPECT_TRUE(property->array->PropertyName->Equals("Depth"));
        EXPECT_EQ(section.PropertyGroups->GetItem(0)->id, 200);
        EXPECT_EQ(section.TriangulatedSurface->id, 300);
        // Relinking gives them the section as their owner.
        section.Relink(&model);
        EXPECT_EQ(property->OwnerSurface, &section);
        EXPECT_EQ(section.FindProperty(400), property);
    }
    // The same section answers all five codes; it does not answer 34, the code the reference
    // surface answers.
    for (int code : {6, 21, 74, 50, 1}) EXPECT_TRUE(section.IsA(code)) << code;
    EXPECT_FALSE(section.IsA(34));
}

// Six cases without content cover versions 5 to 37, and four with content cover 15, 20, 26 and 37;
// crossed with the two forms, they give twenty instances.
const SectionCase kSectionCases[] = {
    {5, 1, 1},  {5, 3, 3},        {9, 4, 4},        {12, 2, 2},       {23, 8, 8},
    {37, 5, 5}, {15, 1, 1, true}, {20, 1, 1, true}, {26, 2, 2, true}, {37, 4, 4, true},
};

INSTANTIATE_TEST_SUITE_P(Versions, SectionRecords,
                         ::testing::Combine(::testing::ValuesIn(kSectionCases), ::testing::Bool()),
                         [](const auto& info) {
                             const SectionCase& c = std::get<0>(info.param);
                             // Names an instance such as "V37Type4ContentBinary".
                             return "V" + std::to_string(c.version) + "Type" +
                                    std::to_string(c.laidType) + (c.content ? "Content" : "") +
                                    (std::get<1>(info.param) ? "Binary" : "Text");
                         });

TEST(SectionRecord, WithoutAModelBeingReadTheInlineEdgeSetIsDeletedNotLeaked) {
    for (bool binary : {false, true}) {
        RecordBytes r(binary, 12);
        // Version 12 holds an inline edge set, but no model is current here.
        surftest::SectionRecord(r, 16, "Lonely", 1, 0);
        RecordReader in(r);
        RescueSection section(in.context, in.file.get());
        EXPECT_FALSE(in.context.StreamFailed());
        ASSERT_NE(section.EdgeSetStub, nullptr);
        // The stub stays on the section, but its object pointer is null.
        EXPECT_EQ(section.EdgeSetStub->object, nullptr);
    }
}

TEST(ReferenceSurfaceRecord, BelowVersionTenTheTypeIsAuxilliary) {
    for (bool binary : {false, true}) {
        for (int v : {9, 10, 37}) {
            RecordBytes r(binary, v);
            surftest::ReferenceSurfaceRecord(r, 40, 4);
            r.Int(-7);
            RecordReader in(r);
            RescueReferenceSurface surface(in.context, in.file.get());
            EXPECT_EQ(in.context.ReadInt(in.file.get()), -7) << v << binary;
            EXPECT_EQ(surface.id, 40) << v << binary;
            // A type of 4 in the record reads as 0 below version 10 and as 4 from version 10 on.
            EXPECT_EQ(surface.SurfaceType, v < 10 ? 0 : 4) << v;
            EXPECT_TRUE(surface.IsA(34));
            EXPECT_FALSE(surface.IsA(6));
        }
    }
}

TEST(SurfaceType, NamesAsTheBrowserShowsThem) {
    const char* names[] = {"AUXILLIARY", "FAULT",   "UNCONFORMITY", "BOUNDARY", "HORIZON",
                           "CONTACT",    "CONTACT", "CONTACT",      "DOME"};
    // Types 5, 6 and 7 all give "CONTACT"; anything outside 0 to 8, negatives included, gives
    // "unknown".
    for (int type = 0; type <= 8; ++type) EXPECT_STREQ(RescueSurfaceTypeName(type), names[type]);
    EXPECT_STREQ(RescueSurfaceTypeName(9), "unknown");
    EXPECT_STREQ(RescueSurfaceTypeName(-1), "unknown");
}

// ---------------------------------------------------------------------------
// Wireframe parts and edge sets

// The surface's edge set, then each property's trim loops: inline records
// before 28, stubs from 28 on; unloading the surface's wireframe drops the
// stubs of both.
TEST(SurfaceWireframePart, Version27HoldsAnEdgeSetAnd28AStub) {
    for (bool binary : {false, true}) {
        for (int v : {27, 28, 37}) {
            // A model of version v with its files, and surface 16 of that model.
            wftest::ModelWithFiles m(v);
            m.context.BinaryFlag = binary;
            vtest::StandInSurface surface(m.context, m.model.get(), 16);
            // Two properties of the surface: the first with one trim loop,
            // the second with none.
            for (int id : {400, 402}) {
                RecordBytes p(binary, v);
                surftest::SurfaceProperty(p, id);
                auto propertyStream = vtest::StreamOf(p.Bytes());
                // The version is set again before each property read.
                m.context.ReadFileVersion = v;
                surface.Properties->Append(new RescueProperty(m.context, propertyStream.get()));
                ASSERT_FALSE(m.context.StreamFailed());
            }
            RecordBytes r(binary, v);
            if (v < 28) {
                surftest::EmptyEdgeSet(r);
                r.Int(1).Int(12).Int(0).Int(0); // a loop: id 12, no class, no edges
                // The second property holds no loop.
                r.Int(0);
            } else {
                // From version 28 on: one stub of object 9 in wireframe 5 for the edge set.
                r.Int(1).Int(5).Int(9);
                r.Int(1).Int(5).Int(12).EodFrom37(); // a stub of loop 12 in wireframe 5
                // The second property has a stub count of zero.
                r.Int(0).EodFrom37();
            }
            r.EodFrom37();
            r.Int(-7);
            auto stream = vtest::StreamOf(r.Bytes());
            surface.ReadWireframePart(m.model.get(), stream.get());
            EXPECT_FALSE(m.context.StreamFailed()) << v;
            EXPECT_EQ(m.context.ReadInt(stream.get()), -7) << v;
            ASSERT_NE(surface.EdgeSetStub, nullptr);
            auto* first = static_cast<RescueProperty*>(surface.Properties->GetItem(0));
            auto* second = static_cast<RescueProperty*>(surface.Properties->GetItem(1));
            if (v < 28) {
                // The edge set and the loop wait for the placement pass.
                ASSERT_EQ(m.Set().EntryCount(), 2);
                EXPECT_EQ(m.Set().GetEntry(0)->owner, &surface);
                EXPECT_EQ(m.Set().GetEntry(1)->owner, first);
                ASSERT_NE(first->InlineLoopStubs, nullptr);
                EXPECT_EQ(first->InlineLoopStubs->Count(), 1);
                // Entry 1 holds the loop object with id 12.
                EXPECT_EQ(m.Set().GetEntry(1)->object->id, 12);
            } else {
                EXPECT_EQ(m.Set().EntryCount(), 0);
                EXPECT_EQ(surface.EdgeSetStub->wireframeId, 5);
                EXPECT_EQ(surface.EdgeSetStub->ObjectId(), 9);
                ASSERT_EQ(first->TrimLoopStubs->Count(), 1);
                auto* loop = static_cast<RescueTrimLoopStub*>(first->TrimLoopStubs->GetItem(0));
                EXPECT_EQ(loop->wireframeId, 5);
                EXPECT_EQ(loop->ObjectId(), 12);
            }
            ASSERT_NE(second->TrimLoopStubs, nullptr);
            EXPECT_EQ(second->TrimLoopStubs->Count(), 0);
            // Unloading clears the surface's EdgeSetStub and empties each property's TrimLoopStubs
            // list, but keeps the list.
            surface.UnloadWireframe();
            EXPECT_EQ(surface.EdgeSetStub, nullptr);
            for (auto* property : {first, second}) {
                ASSERT_NE(property->TrimLoopStubs, nullptr);
                EXPECT_EQ(property->TrimLoopStubs->Count(), 0);
            }
        }
    }
}

// The stubs of a property's trim loops read whole (before version 28) go
// with the model's wireframe that holds their loops: a damaged model
// wireframe file, which is unloaded, leaves none behind, and each load
// holds the stubs of its own read only.
TEST(SurfaceWireframePart, InlineTrimLoopStubsLastAsLongAsTheirLoops) {
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        wftest::ModelWithFiles m(27);
        m.context.BinaryFlag = binary;
        auto* surface = new vtest::StandInSurface(m.context, m.model.get(), 16);
        // The section joins the model's Sections, so loading the model's wireframe reaches it and
        // its property.
        m.model->Sections->Append(surface);
        RecordBytes p(binary, 27);
        surftest::SurfaceProperty(p, 400);
        auto propertyStream = vtest::StreamOf(p.Bytes());
        auto* property = new RescueProperty(m.context, propertyStream.get());
        ASSERT_FALSE(m.context.StreamFailed());
        surface->Properties->Append(property);

        // The model wireframe file: the section's edge set and the
        // property's one loop (id 12, no class, no edges), then no flat poly
        // lines, no trim vertices and no fault-intersection parts. The
        // damaged one ends before the poly lines.
        RecordBytes w(binary, 27);
        // The file header in binary form and in text form.
        w.Raw(binary ? std::string(1, '\x1b') + "Rescue Wireframe File"
                     : "Rescue Wireframe File Version 27\n");
        w.Int(1);
        surftest::EmptyEdgeSet(w);
        w.Int(1).Int(12).Int(0).Int(0);
        // The damaged file is a prefix of the sound one, cut before the three zero counts.
        const std::string damaged = w.Bytes();
        w.Int(0).Int(0).Int(0);
        const std::string sound = w.Bytes();
        const std::string path = m.BasePath() + ".wireframe";

        struct Step {
            const std::string* file;
            int16_t loaded;
            int stubs; // after the load
        };
        // Sound and damaged files alternate, with repeats: a sound load must leave exactly one
        // stub, not add one to an earlier load's stub, and a damaged load must leave none.
        const Step steps[] = {{&sound, 1, 1},   {&sound, 1, 1}, {&damaged, 0, 0},
                              {&damaged, 0, 0}, {&sound, 1, 1}, {&damaged, 0, 0}};
        for (const Step& step : steps) {
            vtest::WriteFile(path, *step.file);
            // LoadWireframe gives 1 for a sound file and 0 for a damaged one; the context's error
            // text is printed when this fails.
            EXPECT_EQ(m.model->LoadWireframe(), step.loaded) << m.context.GetErrorText();
            ASSERT_NE(property->InlineLoopStubs, nullptr);
            EXPECT_EQ(property->InlineLoopStubs->Count(), step.stubs);
            // A stub that names a loop names a live one.
            for (int i = 0; i < property->InlineLoopStubs->Count(); ++i) {
                auto* stub =
                    static_cast<RescueTrimLoopStub*>(property->InlineLoopStubs->GetItem(i));
                // A stub whose object is null passes; one with an object must point at loop 12.
                EXPECT_EQ(stub->object ? stub->object->id : 12, 12);
            }
        }
    }
}

TEST(SurfaceWireframePart, AStubCountOfZeroOrLessLeavesNoStub) {
    for (int count : {0, -3}) {
        wftest::ModelWithFiles m(30);
        m.context.BinaryFlag = 1;
        vtest::StandInSurface surface(m.context, m.model.get(), 16);
        RecordBytes r(true, 30);
        // A count of 0 or -3 makes the reader read nothing more, so -7 is the next int.
        r.Int(count).Int(-7);
        auto stream = vtest::StreamOf(r.Bytes());
        surface.ReadWireframePart(m.model.get(), stream.get());
        EXPECT_EQ(surface.EdgeSetStub, nullptr);
        EXPECT_EQ(m.context.ReadInt(stream.get()), -7);
    }
}

TEST(SurfaceEdgeSet, IsNullWhileTheWireframeIsUnloadedAndCreatedWhenMissing) {
    wftest::ModelWithFiles m(37);
    vtest::StandInSurface surface(m.context, m.model.get(), 16);
    m.model->WireframeLoaded = 0;
    // While the wireframe is unloaded, GetEdgeSet makes no stub and no wireframe.
    EXPECT_EQ(surface.GetEdgeSet(), nullptr);
    EXPECT_EQ(surface.EdgeSetStub, nullptr);
    EXPECT_EQ(m.Set().WireframeCount(), 0);

    m.model->WireframeLoaded = 1;
    // Once the wireframe is loaded, the first call makes a wireframe for the surface and an edge
    // set owned by section 16; the next call returns that same edge set.
    RescueEdgeSet* made = surface.GetEdgeSet();
    ASSERT_NE(made, nullptr);
    ASSERT_NE(surface.Wireframe, nullptr);
    EXPECT_EQ(made->wireframe, surface.Wireframe);
    EXPECT_EQ(made->OwnerTypeCode, RescueTypeSection);
    EXPECT_EQ(made->OwnerId, 16);
    EXPECT_EQ(surface.GetEdgeSet(), made);

    // A stub that no longer resolves is replaced by a new edge set.
    surface.EdgeSetStub->objectId = 99999;
    surface.EdgeSetStub->object = nullptr;
    surface.EdgeSetStub->changeCount = -1;
    RescueEdgeSet* again = surface.GetEdgeSet();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, made);
    // The new edge set goes into the same wireframe, next to the first one.
    EXPECT_EQ(surface.Wireframe->EdgeSets->Count(), 2);
}

// ---------------------------------------------------------------------------
// Block-unit horizon surfaces and their old edge sets

// A version-5 model with block 1 (block units 70 and, when asked, 71) and a
// horizon holding one block-unit horizon surface read at version 5.
struct OldHorizon {
    wftest::ModelWithFiles m{5};
    RescueObject* block = nullptr;
    RescueObject* horizon = nullptr;
    RescueBlockUnitHorizonSurface* surface = nullptr;

    // A block unit read at version 20 with `volumes` macro volumes.
    RescueBlockUnit* AddBlockUnit(int id, int volumes) {
        RecordBytes r(true, 20);
        // Block unit id, then 1, five zeros and the volume count; volume i gets id id*10+i, so
        // block unit 70's first volume is 700.
        r.Int(id).Int(1).Int(0).Int(0).Int(0).Int(0).Int(0).Int(volumes);
        for (int i = 0; i < volumes; ++i) surftest::MacroVolumeRecord(r, id * 10 + i, {}, {});
        r.Int(0);
        auto* blockUnit = Read<RescueBlockUnit>(r);
        surftest::HeldList(block)->Append(blockUnit);
        return blockUnit;
    }

    // first and second are the block-unit ids the surface names; 998 and 999 name no block unit.
    OldHorizon(int first, int second) {
        m.context.BinaryFlag = 1;
        block = surftest::NewHolder(m.context, RescueTypeBlock, m.model.get(), 1);
        m.model->Blocks->Append(block);
        horizon = surftest::NewHolder(m.context, RescueTypeHorizon, m.model.get(), 2);
        m.model->Horizons->Append(horizon);
        RecordBytes r(true, 5);
        surftest::BlockUnitHorizonSurfaceRecord(r, 50, first, second);
        surface = Read<RescueBlockUnitHorizonSurface>(r);
        surftest::HeldList(horizon)->Append(surface);
    }
    // Reads a record of the model's context at the record's version.
    template <class T> T* Read(const RecordBytes& r) {
        auto stream = vtest::StreamOf(r.Bytes());
        m.context.ReadFileVersion = r.Version();
        auto* object = new T(m.context, stream.get());
        EXPECT_FALSE(m.context.StreamFailed());
        // The version goes back to 5, so later reads in the fixture happen at the model's version.
        m.context.ReadFileVersion = 5;
        return object;
    }
    void Relink() {
        // The block units are relinked against their block, then the surface against its horizon.
        surftest::HeldList(block)->RelinkAll(block);
        surface->Relink(horizon);
    }
};

TEST(BlockUnitHorizonSurfaceOldEdgeSet, GoesToTheSecondBlockUnitWhenTheFirstIsMissing) {
    OldHorizon h(999, 71);
    h.AddBlockUnit(70, 1);
    RescueBlockUnit* second = h.AddBlockUnit(71, 1);
    // The version-5 read already gives the surface its old edge set, before any relink.
    ASSERT_NE(h.surface->OldEdgeSet, nullptr);
    RescueEdgeSet* old = h.surface->OldEdgeSet;
    h.Relink();
    EXPECT_EQ(h.surface->FirstBlockUnit, nullptr);
    EXPECT_EQ(h.surface->SecondBlockUnit, second);
    // After relink the surface lets go of the edge set: it is now in the second block unit's
    // wireframe, and the volume is its owner.
    EXPECT_EQ(h.surface->OldEdgeSet, nullptr);
    ASSERT_NE(second->Wireframe, nullptr);
    EXPECT_EQ(second->Wireframe->EdgeSets->GetItem(0), old);
    auto* volume = static_cast<RescueMacroVolume*>(second->MacroVolumes->GetItem(0));
    // The first block unit is missing, so the volume gets no first stub.
    EXPECT_EQ(volume->FirstEdgeSetStub, nullptr);
    EXPECT_EQ(volume->GetSecondEdgeSet(), old);
    EXPECT_EQ(old->OwnerTypeCode, RescueTypeMacroVolume);
    EXPECT_EQ(old->OwnerId, volume->id);
    EXPECT_EQ(h.m.model->FindObject(RescueTypeBlockUnitHorizonSurface, 50), h.surface);
}

TEST(BlockUnitHorizonSurfaceOldEdgeSet, BothBlockUnitsTakeItAsFirstAndSecond) {
    OldHorizon h(70, 71);
    RescueBlockUnit* first = h.AddBlockUnit(70, 1);
    RescueBlockUnit* second = h.AddBlockUnit(71, 2);
    RescueEdgeSet* old = h.surface->OldEdgeSet;
    h.Relink();
    // With both block units present, the edge set goes into the first block unit's wireframe.
    EXPECT_EQ(first->Wireframe->EdgeSets->GetItem(0), old);
    EXPECT_EQ(static_cast<RescueMacroVolume*>(first->MacroVolumes->GetItem(0))->GetFirstEdgeSet(),
              old);
    // The stub of the second block unit's volume refers into the first
    // block unit's wireframe.
    auto* volume = static_cast<RescueMacroVolume*>(second->MacroVolumes->GetItem(0));
    EXPECT_EQ(volume->GetSecondEdgeSet(), old);
}

TEST(BlockUnitHorizonSurfaceOldEdgeSet, StaysWithTheSurfaceWhenNothingTakesIt) {
    struct Case {
        const char* name;
        int first;
        int second;
        int volumes;
        int16_t wireframeLoaded;
    };
    const Case cases[] = {
        {"NoBlockUnit", 998, 999, 1, 1},
        {"BlockUnitWithoutMacroVolume", 70, 0, 0, 1},
        {"WireframeNotLoaded", 70, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OldHorizon h(c.first, c.second);
        RescueBlockUnit* blockUnit = h.AddBlockUnit(70, c.volumes);
        h.m.model->WireframeLoaded = c.wireframeLoaded;
        h.Relink();
        // Deleted with the surface (the leak checker sees it otherwise).
        EXPECT_NE(h.surface->OldEdgeSet, nullptr);
        // No wireframe is made for the block unit.
        EXPECT_EQ(blockUnit->Wireframe, nullptr);
    }
}

// ---------------------------------------------------------------------------
// The model's finders

TEST(SurfaceFinders, NestedListsAnswerAndTypedLookupsTakeOnlyTheirClass) {
    OldHorizon h(70, 0);
    RescueBlockUnit* blockUnit = h.AddBlockUnit(70, 1);
    RecordBytes r(true, 5);
    // Section 16 next to horizon surface 50, both read at version 5.
    surftest::SectionRecord(r, 16, "Fault", 1, 0);
    auto* section = h.Read<RescueSection>(r);
    h.m.model->Sections->Append(section);
    h.Relink();
    section->Relink(h.m.model.get());
    RescueModel& model = *h.m.model;

    // Walking the lists, and from the indexes a finder pass holds.
    for (bool indexed : {false, true}) {
        // When emplaced, the pass lives until the end of this iteration, and lookups go through
        // its indexes.
        std::optional<RescueModel::FinderPass> pass;
        if (indexed) pass.emplace(model);
        EXPECT_EQ(model.FindBlockUnit(70), blockUnit) << indexed;
        EXPECT_EQ(model.FindObject(RescueTypeBlockUnit, 70), blockUnit) << indexed;
        EXPECT_EQ(model.FindBlockUnit(71), nullptr) << indexed;
        EXPECT_EQ(model.FindBlockUnitHorizonSurface(50), h.surface) << indexed;
        // Id 16 belongs to a section, so the block-unit horizon-surface finder answers null.
        EXPECT_EQ(model.FindBlockUnitHorizonSurface(16), nullptr) << indexed;
        // The reference-surface finder falls back to the block-unit horizon
        // surfaces; the typed lookup never answers another class.
        EXPECT_EQ(model.FindReferenceSurface(50), h.surface) << indexed;
        EXPECT_EQ(model.FindObject(RescueTypeReferenceSurface, 50), nullptr) << indexed;
        EXPECT_EQ(model.FindSurface(50), h.surface) << indexed;
        EXPECT_EQ(model.FindSurface(16), section) << indexed;
        // Before version 23 IJ surfaces take ids from the counter.
        RescueObject* horizonIJ = h.surface->FirstIJSurface();
        RescueObject* sectionIJ = section->FirstIJSurface();
        ASSERT_NE(horizonIJ, nullptr);
        ASSERT_NE(sectionIJ, nullptr);
        EXPECT_EQ(model.FindHorizonIJSurface(horizonIJ->id), horizonIJ) << indexed;
        EXPECT_EQ(model.FindSectionIJSurface(sectionIJ->id), sectionIJ) << indexed;
        EXPECT_EQ(model.FindIJSurface(sectionIJ->id), sectionIJ) << indexed;
        // A section's IJ surface id is not found among the horizon IJ surfaces.
        EXPECT_EQ(model.FindHorizonIJSurface(sectionIJ->id), nullptr) << indexed;
    }
}

} // namespace
