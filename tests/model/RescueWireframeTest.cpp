/*
 * Tests RescueWireframe from its stored record to its lazily loaded body. Helpers lay out bytes
 * with wftest::Bytes. One kind is a record carrying the stored counts and, from version 29, ten
 * floats. The other is a per-object file behind a header, holding a revision, poly lines, trim
 * vertices, edge sets and trim loops. Each test reads a record into the model's wireframe set and
 * relinks the set, which gives the wireframe its model and, for a matching section, its owner;
 * Load then reads the file written for that id. The tests check counts before and after Load,
 * restored context state, error text, change counts and owner links on both sides.
 */
#include "model/RescueWireframe.h"
#include "TestFiles.h"
#include "WireframeRecordBytes.h"
#include "WireframeStandIns.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectSet.h"
#include "core/RescueString.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueModel.h"
#include "model/RescuePolyLine.h"
#include "model/RescueWireframeStub.h"
#include "model/cSetRescueWireframe.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using wftest::Bytes;
using wftest::ModelWithFiles;

namespace {

// A wireframe record with the stored counts (trim vertices, poly lines,
// edge sets, trim loops).
Bytes& WireframeRecord(Bytes& b, int id, int ownerCode, int ownerId, int vertices, int polyLines,
                       int edgeSets, int loops) {
    // The four counts after the owner pair are what the count accessors report while the wireframe
    // is unloaded.
    b.Int(id).Int(ownerCode).Int(ownerId).Int(vertices).Int(polyLines).Int(edgeSets).Int(loops);
    if (b.version >= 29) {
        // Element i is 0.5 * i, so Extras[9] reads back as 4.5.
        for (int i = 0; i < 10; ++i) b.Float(0.5f * static_cast<float>(i));
    }
    return b.Eod();
}

// A per-object wireframe file: poly lines 100, 101, ... from vertex 200 to
// 201, vertices 200, 201, ..., edge sets 300, ... with one loop along poly
// line 100, and trim loops 400, ... along poly line 101.
std::string WireframeFileBytes(bool binary, int version, int wireframeId, int polyLines,
                               int vertices, int edgeSets, int loops) {
    Bytes b(binary, version);
    b.Int(12); // revision
    b.Int(polyLines);
    // Every line runs from vertex 200 to 201, so its first end resolves to the first trim vertex;
    // the 2 is what InnerNodeCount reports in the load test.
    for (int i = 0; i < polyLines; ++i) wftest::PolyLine(b, 100 + i, 200, 201, 2, wireframeId);
    b.Int(vertices);
    for (int i = 0; i < vertices; ++i) wftest::TrimVertex(b, 200 + i, i, {100}, wireframeId);
    b.Int(edgeSets);
    for (int i = 0; i < edgeSets; ++i) wftest::EdgeSet(b, 300 + i, {{100}}, 350 + 10 * i);
    b.Int(loops);
    for (int i = 0; i < loops; ++i) wftest::TrimLoop(b, 400 + i, "outer", {101}, 450 + 10 * i);
    b.Eod();
    // The header is built for the same form and version as the body, so Load reads the body by the
    // file's own version.
    return wftest::WireframeHeader(binary, version) + b.out;
}

// Reads one wireframe record (version 28) into the model's set and relinks
// the set.
RescueWireframe* AddReadWireframe(ModelWithFiles& m, int id, int ownerCode, int ownerId,
                                  int polyLines = 5) {
    // Version 28 in binary form, so the record carries no extra floats.
    Bytes b(true, 28);
    b.Int(1);
    // The default of five poly lines differs from the three or fewer the files hold, so a test can
    // tell record counts from loaded ones.
    WireframeRecord(b, id, ownerCode, ownerId, 2, polyLines, 1, 1);
    wftest::Prepare(m.context, b);
    vtest::File in = vtest::StreamOf(b.out);
    m.Set().ReadWireframes(m.context, in.get());
    // Relink is what sets the model and owner; a wireframe only read from a record has neither.
    m.Set().Relink(m.model.get());
    return m.Set().FindWireframe(id);
}

TEST(RescueWireframe, RecordsOfEveryLayout) {
    for (int version : {28, 29, 37}) {
        for (bool binary : {true, false}) {
            SCOPED_TRACE(testing::Message() << version << (binary ? " binary" : " text"));
            Bytes b(binary, version);
            // Id 81, owner code 6 and owner id 14, then vertices, poly lines, edge sets and loops
            // as 1, 5, 2 and 3.
            b.Int(81).Int(6).Int(14).Ints({1, 5, 2, 3});
            if (version >= 29) {
                for (int i = 0; i < 10; ++i) b.Float(0.5f * static_cast<float>(i));
            }
            // From version 37 the record ends in a keyed block, and the reader has to skip an
            // unknown key up to the block's end mark.
            if (version >= 37) b.UnknownKeyThenEod();
            // Reading back -9 afterwards shows the constructor stopped exactly at the record's end
            // in every layout.
            b.Int(-9);
            RescueIOContext context;
            wftest::Prepare(context, b);
            vtest::File in = vtest::StreamOf(b.out);
            RescueWireframe wireframe(context, in.get());
            EXPECT_EQ(context.ReadInt(in.get()), -9);
            EXPECT_FALSE(context.StreamFailed());
            EXPECT_EQ(wireframe.Id(), 81);
            EXPECT_EQ(wireframe.TypeCode(), RescueTypeWireframe);
            EXPECT_TRUE(wireframe.IsA(73));
            EXPECT_TRUE(wireframe.IsA(50));
            EXPECT_FALSE(wireframe.IsA(74));
            EXPECT_EQ(wireframe.OwnerTypeCode, 6);
            EXPECT_EQ(wireframe.OwnerId, 14);
            EXPECT_EQ(wireframe.TrimVertexCount(), 1);
            EXPECT_EQ(wireframe.PolyLineCount(), 5);
            EXPECT_EQ(wireframe.EdgeSetCount(), 2);
            EXPECT_EQ(wireframe.TrimLoopCount(), 3);
            // At version 28 there are no floats and Extras stays zero.
            EXPECT_FLOAT_EQ(wireframe.Extras[9], version >= 29 ? 4.5f : 0.0f);
            // A record alone leaves the wireframe unloaded, unlinked and with empty lists.
            EXPECT_FALSE(wireframe.loaded);
            EXPECT_EQ(wireframe.changeCount, 0);
            EXPECT_EQ(wireframe.model, nullptr);
            EXPECT_EQ(wireframe.owner, nullptr);
            EXPECT_EQ(wireframe.PolyLines->Count(), 0);
        }
    }
}

TEST(RescueWireframe, CountsComeFromTheRecordWhileUnloaded) {
    ModelWithFiles m;
    RescueWireframe* wireframe = AddReadWireframe(m, 50, 6, 1);
    // The file holds 3 poly lines, 2 vertices, 1 edge set and 1 loop, against the record's 5, 2, 1
    // and 1.
    vtest::WriteFile(m.WireframeFile(50), WireframeFileBytes(true, 37, 50, 3, 2, 1, 1));
    EXPECT_EQ(wireframe->PolyLineCount(), 5);
    EXPECT_EQ(wireframe->PolyLines->Count(), 0);

    // Load returns 1 on success; afterwards the counts come from the lists.
    ASSERT_EQ(wireframe->Load(), 1);
    EXPECT_EQ(wireframe->PolyLineCount(), 3);
    EXPECT_EQ(wireframe->TrimVertexCount(), 2);
    EXPECT_EQ(wireframe->EdgeSetCount(), 1);
    EXPECT_EQ(wireframe->TrimLoopCount(), 1);
    EXPECT_EQ(wireframe->Revision, 12);
    // Every object was relinked with the wireframe.
    auto* line = static_cast<RescuePolyLine*>(wireframe->PolyLines->GetItem(2));
    EXPECT_EQ(line->wireframe, wireframe);
    EXPECT_EQ(line->InnerNodeCount(), 2);
    auto* vertex = static_cast<RescueTrimVertex*>(wireframe->TrimVertices->GetItem(1));
    EXPECT_EQ(vertex->GetWireframe(), wireframe);
    auto* edgeSet = static_cast<RescueEdgeSet*>(wireframe->EdgeSets->GetItem(0));
    EXPECT_EQ(edgeSet->TypeCode(), RescueTypeEdgeSet);
    EXPECT_EQ(edgeSet->wireframe, wireframe);
    // The line's first end names vertex 200, which Load resolves to the first loaded trim vertex.
    EXPECT_EQ(line->FirstEndVertex(), wireframe->TrimVertices->GetItem(0));

    wireframe->Unload();
    // Unload empties the lists, so the count falls back to the record's 5.
    EXPECT_EQ(wireframe->PolyLineCount(), 5);
    EXPECT_EQ(wireframe->PolyLines->Count(), 0);
    EXPECT_STREQ(m.context.GetErrorText(), "");
}

TEST(RescueWireframe, TheFileVersionGovernsTheBodyAndTheContextIsRestored) {
    for (bool binary : {false, true}) {
        ModelWithFiles m(37);
        RescueWireframe* wireframe = AddReadWireframe(m, 50, 6, 1);
        // Version-30 records: a reader at 37 would look for keyed blocks.
        vtest::WriteFile(m.WireframeFile(50), WireframeFileBytes(binary, 30, 50, 2, 2, 1, 1));
        // The context gets a version and a form that both differ from the file's; Load reads the
        // body by the file's own header and puts these values back afterwards.
        m.context.ReadFileVersion = 13;
        m.context.BinaryFlag = binary ? 0 : 1;
        ASSERT_EQ(wireframe->Load(), 1) << m.context.GetErrorText();
        EXPECT_EQ(wireframe->PolyLineCount(), 2);
        EXPECT_EQ(wireframe->TrimLoopCount(), 1);
        auto* loop = static_cast<RescueTrimLoop*>(wireframe->TrimLoops->GetItem(0));
        EXPECT_EQ(loop->Id(), 400);
        // The loop class string is read back as written.
        EXPECT_STREQ(loop->LoopClass->GetText(), "outer");
        EXPECT_EQ(m.context.ReadFileVersion, 13);
        EXPECT_EQ(m.context.BinaryFlag, binary ? 0 : 1);
        EXPECT_FALSE(m.context.StreamFailed());
    }
}

TEST(RescueWireframe, HeadersThatAreNotWireframeFiles) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        // A binary version byte of 82 is the letter R: taken for text.
        {"version 82", vtest::Byte(82) + "Rescue Wireframe File" + std::string(40, '\0')},
        {"other text", "Rescue Triplet File Version 3\n0\n0\n0\n0\n0\n"},
        {"other binary", vtest::Byte(30) + "Rescue Geometry File!" + std::string(40, '\0')},
        {"too short", "Resc"},
    };
    for (const Case& c : cases) {
        ModelWithFiles m;
        RescueWireframe* wireframe = AddReadWireframe(m, 50, 6, 1);
        vtest::WriteFile(m.WireframeFile(50), c.bytes);
        // Every case is refused the same way: Load returns 0, the wireframe stays unloaded and the
        // error names the file.
        EXPECT_EQ(wireframe->Load(), 0) << c.name;
        EXPECT_FALSE(wireframe->loaded);
        EXPECT_EQ(std::string(m.context.GetErrorText()),
                  "Not a Rescue Wireframe File:" + m.WireframeFile(50))
            << c.name;
    }
}

TEST(RescueWireframe, AMissingFileIsNamedOnceAndAMissingBasePathLoadsNothing) {
    ModelWithFiles m;
    // The record counts five poly lines: their file is missing, which the
    // first load says and the next ones do not repeat.
    RescueWireframe* wireframe = AddReadWireframe(m, 50, 6, 1);
    // With no file, Load returns 0 and names the file in the error.
    EXPECT_EQ(wireframe->Load(), 0);
    EXPECT_EQ(std::string(m.context.GetErrorText()),
              "Unable to open Rescue Wireframe File:" + m.WireframeFile(50));
    // A second failed load leaves the error text as it was instead of adding the same line again.
    EXPECT_EQ(wireframe->Load(), 0);
    EXPECT_EQ(std::string(m.context.GetErrorText()),
              "Unable to open Rescue Wireframe File:" + m.WireframeFile(50));
    // A record of no objects may have no file.
    {
        ModelWithFiles other;
        Bytes b(true, 28);
        b.Int(1);
        // Id 51, with all four counts zero.
        WireframeRecord(b, 51, 6, 2, 0, 0, 0, 0);
        wftest::Prepare(other.context, b);
        vtest::File in = vtest::StreamOf(b.out);
        other.Set().ReadWireframes(other.context, in.get());
        other.Set().Relink(other.model.get());
        RescueWireframe* empty = other.Set().FindWireframe(51);
        ASSERT_NE(empty, nullptr);
        // Load still returns 0, but an empty record without a file sets no error.
        EXPECT_EQ(empty->Load(), 0);
        EXPECT_STREQ(other.context.GetErrorText(), "");
    }
    // The error text is cleared by hand, so the final check sees only what the next load adds.
    delete m.context.ErrorText;
    m.context.ErrorText = nullptr;
    // With no base path, Load returns 0 and sets no error even though the file now exists.
    m.model->SetBasePath(nullptr);
    vtest::WriteFile(m.WireframeFile(50), WireframeFileBytes(true, 30, 50, 1, 0, 0, 0));
    EXPECT_EQ(wireframe->Load(), 0);
    EXPECT_FALSE(wireframe->loaded);
    EXPECT_STREQ(m.context.GetErrorText(), "");
}

TEST(RescueWireframe, EveryLoadAndUnloadRaisesTheChangeCount) {
    ModelWithFiles m;
    RescueWireframe* wireframe = AddReadWireframe(m, 50, 6, 1);
    vtest::WriteFile(m.WireframeFile(50), WireframeFileBytes(true, 30, 50, 1, 1, 0, 0));
    // One load raises the count by one.
    ASSERT_EQ(wireframe->Load(), 1);
    EXPECT_EQ(wireframe->changeCount, 1);
    // Load on a loaded wireframe counts the unload and the load: 1 + 2 = 3.
    ASSERT_EQ(wireframe->Load(), 1); // unloads first
    EXPECT_EQ(wireframe->changeCount, 3);
    wireframe->Unload();
    // Unload alone adds one more, giving 4.
    EXPECT_EQ(wireframe->changeCount, 4);
}

// A trim vertex record read at version 30.
RescueTrimVertex* NewTrimVertex(RescueIOContext& context, int id) {
    // Version 30 in binary form; the new vertex is not yet in any wireframe.
    Bytes b(true, 30);
    wftest::TrimVertex(b, id, 9.0);
    wftest::Prepare(context, b);
    vtest::File in = vtest::StreamOf(b.out);
    return new RescueTrimVertex(context, in.get());
}

TEST(RescueWireframe, ObjectsAddedWhileUnloadedStayAfterTheFileObjects) {
    ModelWithFiles m;
    RescueWireframe* wireframe = AddReadWireframe(m, 50, 6, 1);
    // The file is missing: the vertex is appended to the empty list.
    RescueTrimVertex* added = NewTrimVertex(m.context, 777);
    // Adding to an unloaded wireframe tries a load first; the file is missing, so the vertex goes
    // to the empty list and loaded stays false.
    wireframe->AddTrimVertex(added);
    EXPECT_FALSE(wireframe->loaded);
    EXPECT_EQ(wireframe->TrimVertices->Count(), 1);

    vtest::WriteFile(m.WireframeFile(50), WireframeFileBytes(true, 30, 50, 1, 2, 0, 0));
    RescueTrimVertex* second = NewTrimVertex(m.context, 778);
    wireframe->AddTrimVertex(second); // this one loads first
    EXPECT_TRUE(wireframe->loaded);
    // The two file vertices, 200 and 201, come first, then the two added ones in the order they
    // were added: 2 + 2 = 4.
    ASSERT_EQ(wireframe->TrimVertexCount(), 4);
    EXPECT_EQ(wireframe->TrimVertices->GetItem(0)->Id(), 200);
    EXPECT_EQ(wireframe->TrimVertices->GetItem(1)->Id(), 201);
    EXPECT_EQ(wireframe->TrimVertices->GetItem(2), added);
    EXPECT_EQ(wireframe->TrimVertices->GetItem(3), second);
    // The vertex added while unloaded is still linked to the wireframe after the load.
    EXPECT_EQ(added->GetWireframe(), wireframe);
}

TEST(RescueWireframe, ATruncatedFileIsRefusedAndChangesNothing) {
    for (bool binary : {true, false}) {
        ModelWithFiles m;
        RescueWireframe* wireframe = AddReadWireframe(m, 50, 6, 1);
        RescueTrimVertex* added = NewTrimVertex(m.context, 777);
        wireframe->AddTrimVertex(added);
        std::string whole = WireframeFileBytes(binary, 30, 50, 3, 2, 1, 1);
        // Two thirds of the bytes keep the header but cut off the body.
        vtest::WriteFile(m.WireframeFile(50), whole.substr(0, whole.size() * 2 / 3));
        // These values are unlike the file's, so the test can check that they are restored after
        // the failure.
        m.context.ReadFileVersion = 37;
        m.context.BinaryFlag = 0;
        EXPECT_EQ(wireframe->Load(), 0);
        EXPECT_FALSE(wireframe->loaded);
        // Neither the failed add nor the refused load raised the change count.
        EXPECT_EQ(wireframe->changeCount, 0);
        EXPECT_EQ(wireframe->PolyLines->Count(), 0);
        // The refused load keeps the vertex added earlier and adds nothing from the file.
        ASSERT_EQ(wireframe->TrimVertices->Count(), 1);
        EXPECT_EQ(wireframe->TrimVertices->GetItem(0), added);
        // (The add found the file missing, then it came back truncated.)
        EXPECT_EQ(std::string(m.context.GetErrorText()),
                  "Unable to open Rescue Wireframe File:" + m.WireframeFile(50) +
                      "\nTruncated Rescue Wireframe File:" + m.WireframeFile(50));
        EXPECT_EQ(m.context.ReadFileVersion, 37);
        EXPECT_EQ(m.context.BinaryFlag, 0);
        EXPECT_FALSE(m.context.StreamFailed());
    }
}

TEST(RescueWireframe, OnlyAWireframeOwnerBecomesTheOwner) {
    ModelWithFiles m;
    // The model owns these: a block that is no wireframe owner, a
    // registered vertex and a section that is one.
    auto* block = new wftest::StandInObject(m.context, RescueTypeBlock, 14);
    m.model->Blocks->Append(block);
    auto* vertex = new wftest::StandInObject(m.context, RescueTypeVertex, 15);
    m.model->RegisterObject(vertex);
    auto* section = new wftest::StandInOwner(m.context, RescueTypeSection, m.model.get(), 16);
    m.model->Sections->Append(section);

    // Only section 16 qualifies: block 14 and vertex 15 exist but are no wireframe owners, no
    // coordinate system 15 exists, section 99 is missing, and wireframe 60 is no owner either.
    struct Case {
        int ownerCode;
        int ownerId;
        RescueWireframeOwner* expected;
    } cases[] = {{RescueTypeBlock, 14, nullptr},
                 {RescueTypeVertex, 15, nullptr},
                 {RescueTypeCoordinateSystem, 15, nullptr},
                 {RescueTypeWireframe, 60, nullptr},
                 {RescueTypeSection, 99, nullptr},
                 {RescueTypeSection, 16, section}};
    // Ids start at 60, so the wireframe case names the first wireframe this loop creates.
    int id = 60;
    for (const Case& c : cases) {
        RescueWireframe* wireframe = AddReadWireframe(m, id++, c.ownerCode, c.ownerId);
        ASSERT_NE(wireframe, nullptr);
        EXPECT_EQ(wireframe->owner, c.expected) << c.ownerCode;
        // Relink sets the model even when no owner is found.
        EXPECT_EQ(wireframe->model, m.model.get());
        if (c.expected) {
            // A found owner gets the back pointer as well.
            EXPECT_EQ(c.expected->Wireframe, wireframe);
        }
    }
    EXPECT_EQ(block->Id(), 14);
    EXPECT_EQ(block->TypeCode(), RescueTypeBlock);
    EXPECT_EQ(vertex->TypeCode(), RescueTypeVertex);
}

TEST(RescueWireframe, OwnerAndWireframeClearEachOthersPointers) {
    ModelWithFiles m;
    auto owner = std::make_unique<wftest::StandInOwner>(m.context, 6, m.model.get());
    // The first call creates a wireframe, links it both ways and adds it to the model's set.
    RescueWireframe* wireframe = owner->GetOrCreateWireframe();
    ASSERT_NE(wireframe, nullptr);
    EXPECT_EQ(wireframe->owner, owner.get());
    EXPECT_EQ(m.Set().WireframeCount(), 1);
    // Later calls return the same wireframe.
    EXPECT_EQ(owner->GetOrCreateWireframe(), wireframe);
    // Destroying the owner clears the wireframe's pointer back to it.
    owner.reset();
    EXPECT_EQ(wireframe->owner, nullptr);

    auto survivor = std::make_unique<wftest::StandInOwner>(m.context, 6, m.model.get());
    ASSERT_NE(survivor->GetOrCreateWireframe(), nullptr);
    // Unloading the model's wireframe replaces the whole set.
    delete m.model->WireframeSet;
    m.model->WireframeSet = new cSetRescueWireframe();
    // Deleting the set clears the surviving owner's pointer, so it does not dangle.
    EXPECT_EQ(survivor->Wireframe, nullptr);
}

TEST(RescueWireframe, NoWireframeWhileTheModelsWireframeIsNotLoaded) {
    ModelWithFiles m;
    wftest::StandInOwner owner(m.context, 6, m.model.get());
    RescueWireframe* wireframe = owner.GetOrCreateWireframe();
    ASSERT_NE(wireframe, nullptr);
    // With the model's wireframe marked unloaded, the call returns null and also breaks the
    // existing link on both sides.
    m.model->WireframeLoaded = 0;
    EXPECT_EQ(owner.GetOrCreateWireframe(), nullptr);
    EXPECT_EQ(owner.Wireframe, nullptr);
    EXPECT_EQ(wireframe->owner, nullptr);
}

TEST(RescueWireframe, TheModelEndsItsOwnersBeforeItsWireframes) {
    auto m = std::make_unique<ModelWithFiles>();
    auto* section = new wftest::StandInOwner(m->context, 6, m->model.get(), 16);
    m->model->Sections->Append(section);
    RescueWireframe* wireframe = section->GetOrCreateWireframe();
    ASSERT_NE(wireframe, nullptr);
    EXPECT_EQ(m->model->FindObject(RescueTypeWireframe, wireframe->Id()), wireframe);
    // Destroying an owner writes to its wireframe, as the earlier test shows, so the sections must
    // go while their wireframes still exist.
    m.reset(); // sanitizer builds catch a use after free here
}

TEST(RescueWireframe, CreatedWireframesAreLoadedAndEmpty) {
    ModelWithFiles m;
    // A new wireframe takes the id after NextId: 500 gives 501.
    m.context.NextId = 500;
    wftest::StandInOwner owner(m.context, 34, m.model.get());
    RescueWireframe wireframe(m.model.get(), &owner);
    EXPECT_EQ(wireframe.Id(), 501);
    // A created wireframe starts loaded, with revision 0, no changes and empty lists.
    EXPECT_TRUE(wireframe.loaded);
    EXPECT_EQ(wireframe.Revision, 0);
    EXPECT_EQ(wireframe.changeCount, 0);
    EXPECT_EQ(wireframe.PolyLineCount(), 0);
    // The constructor links the owner back and places the wireframe in the model's set.
    EXPECT_EQ(owner.Wireframe, &wireframe);
    EXPECT_EQ(m.Set().GetWireframe(0), &wireframe);
    m.Set().Wireframes.Forget(); // owned by this test
}

} // namespace
