/*
 * Exercises RescueTriangulatedSurface together with its vertex, face and octree-node companions.
 * It covers the short keyed record the surface writes into the model stream and the TSurf side
 * file that holds its geometry in text and binary forms across file versions. It also covers
 * topology edits, property-grid rebuilding, and the failure paths of writing and saving.
 * TSurfModel from the fixtures supplies a context, a model, an owner surface and a side-file path,
 * while RecordBytes lays expected bytes in a chosen form and version so reads and writes are
 * compared byte for byte. Most suites are parameterized over the form, false for text and true for
 * binary; the usual path lays a file by hand, makes a surface through the fixture, loads it, then
 * inspects it or rewrites it and compares the bytes.
 */
#include "geometry/RescueTriangulatedSurface.h"
#include "FileCallsGuard.h"
#include "RecordBytes.h"
#include "TSurfFixtures.h"
#include "TestFiles.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "core/RescuePropertyValue.h"
#include "core/RescueString.h"
#include "geometry/RescueArray.h"
#include "geometry/RescueBitArray.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueProperty.h"
#include "geometry/RescueSOctTreeNode.h"
#include "model/RescueModel.h"
#include "model/RescueSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using tstest::Body;
using tstest::FileOf;
using tstest::Node;
using tstest::SquareFaces;
using tstest::SquareVertices;
using tstest::TSurfModel;
using vtest::BE32;
using vtest::Contents;
using vtest::EmptyStream;
using vtest::FileExists;
using vtest::ReadFile;
using vtest::RecordBytes;
using vtest::StreamOf;
using vtest::WriteFile;

namespace {

// Turns the form parameter into the suffix gtest appends to instantiated test names, so cases show
// as Text and Binary rather than 0 and 1.
std::string FormName(bool binary) {
    return binary ? "Binary" : "Text";
}

// The compact form of a bit array of 10 two-bit values whose one word is
// `word`, as the keyed value of "faceStatus" holds it.
std::string FaceStatusEntry(bool binary, uint32_t word) {
    // The entry is laid in version 37. In binary the payload is the value count 10, two bits per
    // value, one word, the word itself and the closing EOD after its length 3, all preceded by the
    // payload's byte length. In text the same numbers go one per line, preceded by 5, the number
    // of payload lines, and the payload's character count.
    RecordBytes r(binary, 37);
    r.String("faceStatus");
    if (binary) {
        const std::string payload = BE32(10) + BE32(2) + BE32(1) + BE32(word) + BE32(3) + "EOD";
        r.Int(static_cast<int>(payload.size())).Raw(payload);
    } else {
        const std::string payload = "10\n2\n1\n" + std::to_string(word) + "\nEOD\n";
        r.Int(5).Int(static_cast<int>(payload.size())).Raw(payload);
    }
    return r.Bytes();
}

// ---------------------------------------------------------------------------
// The record in the model stream

class TriangulatedSurfaceRecord : public ::testing::TestWithParam<bool> {};

// Runs the record through each form and versions 20, 36 and 37, with and without a faceStatus
// entry. A trailing -9 is read afterwards to prove the constructor consumed exactly the record and
// nothing of the next one.
TEST_P(TriangulatedSurfaceRecord, ReadsAndWritesEachVersion) {
    const bool binary = GetParam();
    for (int version : {20, 36, 37}) {
        SCOPED_TRACE(version);
        for (bool withStatuses : {false, true}) {
            // Face statuses are only carried from version 37, so the older versions run just the
            // plain record.
            if (withStatuses && version < 37) continue;
            RecordBytes record(binary, version);
            // The comment line is part of the record, then id 77; EodFrom37 closes the record with
            // EOD only in version 37 and later, as the plain version-36 record elsewhere shows.
            record.Comment("; RescueTriangulatedSurface").Int(77);
            // Worked example: 0x000e4 is binary 11100100, so reading two bits at a time from the
            // low end gives values 0, 1, 2 and 3 at positions 0 to 3 and 0 from position 4 on,
            // which the checks below expect.
            if (withStatuses) record.Raw(FaceStatusEntry(binary, 0x000e4u));
            record.EodFrom37();
            RecordBytes next(binary, version);
            next.Int(-9);

            TSurfModel m(binary, version);
            // The next record's bytes follow in the same stream, so overreading would be caught by
            // the -9 check.
            auto stream = StreamOf(record.Bytes() + next.Bytes());
            RescueTriangulatedSurface surface(m.context, stream.get());
            EXPECT_EQ(surface.Id(), 77);
            EXPECT_EQ(surface.TypeCode(), RescueTypeObject);
            // Reading id 77 moves the context's next id past it, so objects made later cannot take
            // 77.
            EXPECT_GT(m.context.NextId, 77);
            // Constructing from the record reads no geometry; the surface stays unloaded.
            EXPECT_EQ(surface.IsLoaded(), 0);
            EXPECT_EQ(m.context.ReadInt(stream.get()), -9);
            if (withStatuses) {
                ASSERT_NE(surface.FaceStatuses, nullptr);
                EXPECT_EQ(surface.FaceStatuses->Count, 10);
                EXPECT_EQ(surface.FaceStatuses->ValueAt(1), 1u);
                EXPECT_EQ(surface.FaceStatuses->ValueAt(2), 2u);
                EXPECT_EQ(surface.FaceStatuses->ValueAt(3), 3u);
                EXPECT_EQ(surface.FaceStatuses->ValueAt(4), 0u);
            } else {
                EXPECT_EQ(surface.FaceStatuses, nullptr);
            }
            // An empty error text shows the read raised no message, the keyed entry included.
            EXPECT_STREQ(m.context.GetErrorText(), "");

            // Written back through the owner's model; with geometry data
            // deferred and nothing modified the side file is not touched.
            surface.Relink(m.owner.get());
            auto out = EmptyStream();
            surface.Write(out.get());
            EXPECT_EQ(Contents(out.get()), record.Bytes());
            EXPECT_FALSE(FileExists(m.Side(77)));
        }
    }
}

// A record with an unknown key before two faceStatus entries: the unknown value is skipped by its
// declared length and the second faceStatus replaces the first.
TEST_P(TriangulatedSurfaceRecord, OtherKeysAreSkippedAndALaterFaceStatusWins) {
    const bool binary = GetParam();
    RecordBytes record(binary, 37);
    record.Int(8).String("colour");
    if (binary) {
        // The unknown key's value: in binary a byte length 4 and one four-byte int; in text a line
        // count 1, a character count 3 and the line itself.
        record.Int(4).Raw(BE32(99));
    } else {
        record.Int(1).Int(3).Raw("99\n");
    }
    // Worked example: the first entry, word 0x3, would give value 3 at position 0; the second,
    // word 0x8 (binary 1000), gives 0 at position 0 and 2 at position 1, which the checks find.
    // The 64 after EOD shows reading stops at the record's end.
    record.Raw(FaceStatusEntry(binary, 0x3u)).Raw(FaceStatusEntry(binary, 0x8u)).Eod().Int(64);
    TSurfModel m(binary, 37);
    auto stream = StreamOf(record.Bytes());
    RescueTriangulatedSurface surface(m.context, stream.get());
    ASSERT_NE(surface.FaceStatuses, nullptr);
    EXPECT_EQ(surface.FaceStatuses->ValueAt(0), 0u);
    EXPECT_EQ(surface.FaceStatuses->ValueAt(1), 2u);
    EXPECT_EQ(m.context.ReadInt(stream.get()), 64);
}

INSTANTIATE_TEST_SUITE_P(Forms, TriangulatedSurfaceRecord, ::testing::Values(false, true),
                         [](const auto& info) { return FormName(info.param); });

// Neither the surface nor a vertex claims any type beyond the root object type, so IsA refuses
// even the surface type.
TEST(TriangulatedSurface, SurfaceAndVertexAnswerOnlyTheRootCode) {
    RescueIOContext context;
    RescueTriangulatedSurface surface(context);
    RescueTriangleVertex vertex(context, 1, 2, 3);
    for (RescueObject* object :
         {static_cast<RescueObject*>(&surface), static_cast<RescueObject*>(&vertex)}) {
        EXPECT_EQ(object->TypeCode(), RescueTypeObject);
        EXPECT_EQ(object->IsA(RescueTypeObject), 1);
        EXPECT_EQ(object->IsA(RescueTypeSurface), 0);
        EXPECT_EQ(object->IsA(RescueTypeBitArray), 0);
    }
}

// m.Surface() makes surface 5 linked to the fixture's owner, through which it finds its model.
TEST(TriangulatedSurface, RelinkTakesOnlyASurface) {
    TSurfModel m(true, 37);
    auto surface = m.Surface();
    EXPECT_EQ(surface->Owner(), m.owner.get());
    EXPECT_EQ(surface->GetModel(), m.model.get());
    // The model is no surface: the owner is dropped, and with it every way
    // to the context.
    surface->Relink(m.model.get());
    EXPECT_EQ(surface->Owner(), nullptr);
    EXPECT_EQ(surface->IOContext(), nullptr);
    // With the owner gone, neither a property grid nor a load can reach a model, so both come back
    // empty.
    EXPECT_EQ(surface->PropertyGrid(1), nullptr);
    EXPECT_EQ(surface->Load(), 0);
    // Relinking to null is accepted and leaves the owner empty.
    surface->Relink(nullptr);
    EXPECT_EQ(surface->Owner(), nullptr);
}

// ---------------------------------------------------------------------------
// TSurf files laid by hand

class TSurfFile : public ::testing::TestWithParam<bool> {};

// The square with a root over all four vertices whose child 3 holds
// vertex 1, in the given version; the first vertex's old-format value is 5.
std::string SquareFile(bool binary, int version, int counter, int firstOldValue) {
    // Laid body: a vertex count and four vertices, the first carrying the old-format value and two
    // extra values, then a face count and two faces in the version's reference style, then one
    // octree root. FileOf wraps the body with the header, the write counter and the end record.
    RecordBytes body(binary, version);
    const auto vertices = SquareVertices();
    body.Int(4);
    tstest::AppendVertex(body, vertices[0], firstOldValue, {70, 71});
    for (size_t i = 1; i < vertices.size(); ++i) tstest::AppendVertex(body, vertices[i]);
    body.Int(2);
    for (const auto& face : SquareFaces(version)) {
        body.Int(face[0]).Int(face[1]).Int(face[2]).EodFrom37();
    }
    // The leaf's box starts at 0.5 in x so its Box[0] can be told apart from the root's; it holds
    // only position 1.
    Node leaf{{0.5f, 1, 0, 0.5f, 0, 1}, 1, {1}, {}, {}};
    // The eight flags mark which child slots are present, here slot 3 only, and the children list
    // supplies them in slot order. The root's top z of 1e10 checks that a large float survives the
    // form.
    Node root{{0, 1, 0, 1, -2, 1e10f}, 1, {0, 1, 2, 3}, {0, 0, 0, 1, 0, 0, 0, 0}, {leaf}};
    body.Int(1);
    tstest::AppendNode(body, root);
    body.EodFrom37();
    return FileOf(body, counter);
}

// Versions from 5 to 37 are read, spanning the changes the other tests single out: face references
// switching from ids to positions at 23 and two ints following the old-format value from 28.
TEST_P(TSurfFile, ReadsHandLaidFilesOfEachVersion) {
    const bool binary = GetParam();
    for (int version : {5, 12, 22, 23, 27, 28, 31, 32, 36, 37}) {
        SCOPED_TRACE(version);
        TSurfModel m(binary, version);
        WriteFile(m.Side(), SquareFile(binary, version, 6, 5));
        auto surface = m.Surface();
        ASSERT_EQ(surface->Load(), 1) << m.context.GetErrorText();
        EXPECT_STREQ(m.context.GetErrorText(), "");
        EXPECT_EQ(surface->IsLoaded(), 1);
        EXPECT_EQ(surface->IsModified(), 0);
        // WriteCounter(0) answers from memory: the 6 the header carried at load time.
        EXPECT_EQ(surface->WriteCounter(0), 6);

        ASSERT_EQ(surface->VertexCount(), 4);
        const auto expected = SquareVertices();
        for (int i = 0; i < 4; ++i) {
            RescueTriangleVertex* vertex = surface->GetVertex(i);
            EXPECT_EQ(vertex->Id(), expected[i].id);
            EXPECT_EQ(vertex->x, expected[i].x);
            EXPECT_EQ(vertex->y, expected[i].y);
            EXPECT_EQ(vertex->z, expected[i].z);
        }
        // Positions 4 and -1 lie outside the four vertices and give null.
        EXPECT_EQ(surface->GetVertex(4), nullptr);
        EXPECT_EQ(surface->GetVertex(-1), nullptr);

        ASSERT_EQ(surface->FaceCount(), 2);
        RescueTriangleFace* first = surface->GetFace(0);
        RescueTriangleFace* second = surface->GetFace(1);
        EXPECT_EQ(first->GetVertex(0), surface->GetVertex(0));
        EXPECT_EQ(first->GetVertex(1), surface->GetVertex(1));
        EXPECT_EQ(first->GetVertex(2), surface->GetVertex(2));
        EXPECT_EQ(second->GetVertex(2), surface->GetVertex(3));
        // Vertex 0 lies in both faces and vertex 1 only in the first, so each vertex's face list
        // is filled from the faces read.
        EXPECT_EQ(surface->GetVertex(0)->FaceCount(), 2);
        EXPECT_EQ(surface->GetVertex(1)->FaceCount(), 1);
        EXPECT_EQ(surface->GetFace(2), nullptr);

        ASSERT_EQ(surface->OctreeRootCount(), 1);
        RescueSOctTreeNode* root = surface->GetOctreeRoot(0);
        EXPECT_EQ(root->Box[5], 1e10f);
        EXPECT_EQ(root->VertexCount(), 4);
        // Root positions resolve to the surface's own vertex objects, so pointers compare equal.
        EXPECT_EQ(root->GetVertex(2), surface->GetVertex(2));
        EXPECT_EQ(root->IsLeaf(), 0);
        ASSERT_NE(root->GetChild(3), nullptr);
        // The child's one position, 1, resolves to the second vertex of the surface.
        EXPECT_EQ(root->GetChild(3)->GetVertex(0), surface->GetVertex(1));
        EXPECT_EQ(root->GetChild(3)->Box[0], 0.5f);
        EXPECT_EQ(root->GetChild(3)->IsLeaf(), 1);
        EXPECT_EQ(surface->GetOctreeRoot(1), nullptr);
    }
}

// Each file is read, rewritten and compared with the same file laid with counter 7. The first
// vertex's old-format value is 0 here because the writer puts 0 in that slot, as the old-format
// test below shows, so a 5 would not survive.
TEST_P(TSurfFile, WritesWhatItReadsInEachVersion) {
    const bool binary = GetParam();
    // Binary files older than 6 store floats as doubles, which the writer
    // does not: record writers and readers agree from version 12 on.
    for (int version : {12, 22, 23, 27, 28, 31, 32, 36, 37}) {
        SCOPED_TRACE(version);
        TSurfModel m(binary, version);
        WriteFile(m.Side(), SquareFile(binary, version, 6, 0));
        auto surface = m.Surface();
        ASSERT_EQ(surface->Load(), 1);
        ASSERT_EQ(surface->WriteTSurfFile(), 1);
        EXPECT_EQ(ReadFile(m.Side()), SquareFile(binary, version, 7, 0));
        // The file as it stood before the write is kept beside it with a .bak suffix.
        EXPECT_EQ(ReadFile(m.Side() + ".bak"), SquareFile(binary, version, 6, 0));
        EXPECT_EQ(surface->WriteCounter(0), 7);
        // A whole file on disk reports as complete.
        EXPECT_EQ(surface->IsFileIncomplete(), 0);
    }
}

// A lone vertex record is read straight from a stream in versions either side of 28; from 28 two
// ints follow the old-format value and must be consumed, which the trailing -77 proves.
TEST_P(TSurfFile, TheOldFormatValueCarriesTwoIntsFromVersion28) {
    const bool binary = GetParam();
    for (int version : {27, 28, 30, 31}) {
        SCOPED_TRACE(version);
        RecordBytes r(binary, version);
        // Vertex record: id 3, three coordinates and old-format value 5, then in 28 and later the
        // two further ints.
        r.Int(3).Float(1).Float(2).Float(3).Int(5);
        if (version >= 28) r.Int(123).Int(456);
        r.Int(-77);
        auto stream = StreamOf(r.Bytes());
        RescueIOContext context;
        context.BinaryFlag = binary;
        context.ReadFileVersion = version;
        // The vertex constructor reads in the context's form and read version, so those fields are
        // set by hand without a model.
        RescueTriangleVertex vertex(context, stream.get());
        EXPECT_EQ(vertex.Id(), 3);
        EXPECT_EQ(vertex.z, 3.0f);
        EXPECT_EQ(context.ReadInt(stream.get()), -77);

        // Written in the same version, the vertex carries 0 in the old-format slot and no further
        // ints, as the expected bytes lay out.
        context.FileVersion = version;
        auto out = EmptyStream();
        vertex.Write(context, out.get());
        RecordBytes written(binary, version);
        written.Int(3).Float(1).Float(2).Float(3).Int(0);
        EXPECT_EQ(Contents(out.get()), written.Bytes());
    }
}

// Four vertices with ids 40 to 43 are built in memory and two faces written; the body must hold
// faces as vertex ids below 23 and as list positions from 23.
TEST_P(TSurfFile, FacesStoreVertexIdsBefore23AndPositionsFrom23) {
    const bool binary = GetParam();
    for (int version : {22, 23}) {
        SCOPED_TRACE(version);
        TSurfModel m(binary, version);
        auto surface = m.Surface();
        RescueTriangleVertex* v[4];
        for (int i = 0; i < 4; ++i) {
            // Vertices made in memory get their ids set by hand so the id-based form below 23 has
            // known values.
            v[i] = new RescueTriangleVertex(m.context, static_cast<float>(i), 0, 0);
            v[i]->id = 40 + i;
            surface->AddVertex(v[i]);
        }
        surface->AddFace(new RescueTriangleFace(v[0], v[1], v[2]));
        surface->AddFace(new RescueTriangleFace(v[3], v[2], v[1]));
        auto out = EmptyStream();
        m.context.BinaryFlag = binary;
        surface->WriteData(out.get());

        std::vector<tstest::Vertex> vertices;
        for (int i = 0; i < 4; ++i) vertices.push_back({40 + i, static_cast<float>(i), 0, 0});
        // Worked example: the second face joins v[3], v[2] and v[1], so it is written as ids 43,
        // 42, 41 in version 22 and as positions 3, 2, 1 in version 23.
        const auto faces = version < 23
                               ? std::vector<std::array<int, 3>>{{40, 41, 42}, {43, 42, 41}}
                               : std::vector<std::array<int, 3>>{{0, 1, 2}, {3, 2, 1}};
        EXPECT_EQ(Contents(out.get()), Body(binary, version, vertices, faces).Bytes());

        // Read back, the references resolve to the same vertices.
        auto in = StreamOf(Contents(out.get()));
        // A second surface from the fixture reads the body back.
        auto copy = m.Surface(6);
        ASSERT_EQ(copy->ReadData(in.get(), 1), 1);
        ASSERT_EQ(copy->FaceCount(), 2);
        // The second face's first and third references resolve to the fourth and second vertices
        // read.
        EXPECT_EQ(copy->GetFace(1)->GetVertex(0), copy->GetVertex(3));
        EXPECT_EQ(copy->GetFace(1)->GetVertex(2), copy->GetVertex(1));
        // The registry lives only while the body is read.
        EXPECT_EQ(copy->vertexRegistry, nullptr);
        EXPECT_EQ(copy->FindVertexById(40), nullptr);
    }
}

// Three writes of a fresh one-vertex surface leave 3 in the file header; each WriteTSurfFile
// advances the counter by one.
TEST_P(TSurfFile, AFileWrittenThreeTimesHoldsCounterThree) {
    TSurfModel m(GetParam(), 37);
    auto surface = m.Surface();
    surface->AddVertex(new RescueTriangleVertex(m.context, 1, 2, 3));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(surface->WriteTSurfFile(), 1);
    // Setting the field apart from the file shows which source each call reads: WriteCounter(1)
    // reads the header on disk and gets 3, while WriteCounter(0) answers the stored 42.
    surface->writeCounter = 42;
    EXPECT_EQ(surface->WriteCounter(1), 3);
    EXPECT_EQ(surface->WriteCounter(0), 42);
    EXPECT_EQ(surface->VertexCount(), 1); // the header read leaves the data alone
    // Without a readable file the stored counter answers.
    std::remove(m.Side().c_str());
    EXPECT_EQ(surface->WriteCounter(1), 42);
}

// A surface whose side file does not exist fails Load, names the path after "Unable to open Rescue
// TSurf File:", and reports the file as incomplete.
TEST_P(TSurfFile, AMissingFileAndAWrongHeaderAreNamed) {
    const bool binary = GetParam();
    TSurfModel m(binary, 37);
    auto surface = m.Surface();
    EXPECT_EQ(surface->Load(), 0);
    EXPECT_EQ(m.context.GetErrorText(), "Unable to open Rescue TSurf File:" + m.Side());
    EXPECT_EQ(surface->IsFileIncomplete(), 1);

    // A header off by its last character, another file kind's header, a header cut short and an
    // empty file are each refused as not a TSurf file and leave nothing loaded.
    for (const std::string& bytes :
         {std::string(binary ? "\x01Rescue TSurf Filf" : "Rescue Triplet File Version 3\n"),
          std::string(binary ? "\x01Rescue" : "R"), std::string()}) {
        TSurfModel w(binary, 37);
        WriteFile(w.Side(), bytes);
        auto other = w.Surface();
        EXPECT_EQ(other->Load(), 0);
        EXPECT_EQ(w.context.GetErrorText(), "Not a Rescue TSurf File:" + w.Side());
        EXPECT_EQ(other->IsLoaded(), 0);
    }
}

// The side file's own header fixes its form, so a model of the opposite form still loads it; the
// context's form flag follows the file after Load.
TEST(TSurfFileForms, TheFileDecidesItsFormWhateverTheModels) {
    // A binary file beside a text model and the other way round.
    for (bool fileBinary : {false, true}) {
        TSurfModel m(!fileBinary, 37);
        RecordBytes body = Body(fileBinary, 37, SquareVertices(), SquareFaces(37));
        WriteFile(m.Side(), FileOf(body, 2));
        auto surface = m.Surface();
        ASSERT_EQ(surface->Load(), 1);
        EXPECT_EQ(surface->FaceCount(), 2);
        EXPECT_EQ(m.context.BinaryFlag, fileBinary);
    }
}

// Loads every prefix of a whole file. bodyEnd is where the end record starts: prefixes that reach
// it contain the whole body and load, yet the file still reports as incomplete; shorter prefixes
// must fail, leave nothing loaded and explain why.
TEST_P(TSurfFile, EveryCutOfAFileFailsAndLeavesNothingLoaded) {
    const bool binary = GetParam();
    TSurfModel m(binary, 37);
    const std::string whole = SquareFile(binary, 37, 1, 0);
    const std::string end = RecordBytes(binary, 37).String("abracadabra jump jump").Bytes();
    const size_t bodyEnd = whole.size() - end.size();
    auto surface = m.Surface();
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        WriteFile(m.Side(), whole.substr(0, cut));
        // The previous cut's message is dropped so each Load's text is checked on its own.
        delete m.context.ErrorText;
        m.context.ErrorText = nullptr;
        const int16_t result = surface->Load();
        // No prefix is the whole file, so it reports as incomplete whatever Load returns.
        EXPECT_EQ(surface->IsFileIncomplete(), 1);
        // The end record follows the body: a text line cut before its line
        // end is cut too.
        const bool bodyRead = cut >= bodyEnd;
        if (bodyRead) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(surface->VertexCount(), 4);
            continue;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(surface->IsLoaded(), 0);
        EXPECT_EQ(surface->VertexCount(), 0);
        EXPECT_EQ(surface->FaceCount(), 0);
        EXPECT_EQ(surface->OctreeRootCount(), 0);
        const std::string text = m.context.GetErrorText();
        // A cut inside the header may leave no message at all, or else names the file as not a
        // TSurf file.
        if (cut < tstest::Header(binary).size()) {
            EXPECT_TRUE(text.empty() || text == "Not a Rescue TSurf File:" + m.Side()) << text;
        } else {
            // A cut inside a list is found from its count already; a cut
            // elsewhere where the stream ends.
            const std::string file = "Truncated or damaged Rescue TSurf File:" + m.Side();
            const size_t line = text.find('\n');
            if (line == std::string::npos) {
                EXPECT_EQ(text, file);
            } else {
                EXPECT_EQ(text.substr(line + 1), file);
                // The count message opens with the 24 characters of "Triangulated surface 5: " and
                // its first line ends with the 29 characters of " is more than the file holds.",
                // so both are checked by length around the line break.
                EXPECT_EQ(text.compare(0, 24, "Triangulated surface 5: "), 0) << text;
                EXPECT_EQ(text.substr(line - 29, 29), " is more than the file holds.") << text;
            }
        }
    }
    // With the whole file back on disk the check reads it again and reports complete, though
    // nothing was reloaded.
    WriteFile(m.Side(), whole);
    EXPECT_EQ(surface->IsFileIncomplete(), 0);
}

// Loads a good file, then re-reads a copy missing its last 40 bytes; the failure must leave the
// earlier vertices, faces, octree and counter in place, down to the same vertex pointers.
TEST_P(TSurfFile, AFailedReadLeavesLoadedDataAsItWas) {
    const bool binary = GetParam();
    TSurfModel m(binary, 37);
    WriteFile(m.Side(), SquareFile(binary, 37, 1, 0));
    auto surface = m.Surface();
    ASSERT_EQ(surface->Load(), 1);
    RescueTriangleVertex* kept = surface->GetVertex(2);
    const std::string whole = SquareFile(binary, 37, 1, 0);
    WriteFile(m.Side(), whole.substr(0, whole.size() - 40));
    EXPECT_EQ(surface->ReadTSurfFile(m.model->BasePath, 0), 0);
    EXPECT_EQ(surface->IsLoaded(), 1);
    EXPECT_EQ(surface->GetVertex(2), kept);
    EXPECT_EQ(surface->FaceCount(), 2);
    EXPECT_EQ(surface->GetOctreeRoot(0)->GetVertex(2), kept);
    EXPECT_EQ(surface->WriteCounter(0), 1);
}

// Each case makes one count 2000000000 while only 64 padding bytes follow; the read is refused
// with a message naming which count the file cannot hold. The leading 1 in each laid file is the
// write counter.
TEST_P(TSurfFile, CountsTheFileCannotHoldAreRefused) {
    const bool binary = GetParam();
    struct Case {
        const char* what;
        std::string body;
    };
    RecordBytes vertexCount(binary, 37);
    vertexCount.Int(2000000000);
    RecordBytes faceCount(binary, 37);
    faceCount.Int(0).Int(2000000000);
    RecordBytes rootCount(binary, 37);
    rootCount.Int(0).Int(0).Int(2000000000);
    RecordBytes nodeCount(binary, 37);
    // For the node case the root count is 1, then the six box floats and the same 1 the Node
    // fixture lays after a box precede the oversized vertex count.
    nodeCount.Int(0).Int(0).Int(1);
    for (int i = 0; i < 6; ++i) nodeCount.Float(0);
    nodeCount.Int(1).Int(2000000000);
    const Case cases[] = {{"vertex", vertexCount.Bytes()},
                          {"face", faceCount.Bytes()},
                          {"octree root", rootCount.Bytes()},
                          {"octree node vertex", nodeCount.Bytes()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSurfModel m(binary, 37);
        RecordBytes file(binary, 37);
        file.Int(1).Raw(c.body).Raw(std::string(64, '\0'));
        WriteFile(m.Side(), tstest::Header(binary) + file.Bytes());
        auto surface = m.Surface();
        EXPECT_EQ(surface->Load(), 0);
        EXPECT_EQ(m.context.GetErrorText(), std::string("Triangulated surface 5: ") + c.what +
                                                " count 2000000000 is more than the file "
                                                "holds.\nTruncated or damaged Rescue TSurf File:" +
                                                m.Side());
        EXPECT_EQ(surface->VertexCount(), 0);
    }
}

// Counts below zero, down to the lowest int, read as empty lists rather than errors, and the file
// still loads.
TEST_P(TSurfFile, NegativeCountsHoldNothing) {
    const bool binary = GetParam();
    TSurfModel m(binary, 37);
    RecordBytes body(binary, 37);
    // -2147483647 - 1 spells the lowest int without an out-of-range literal.
    body.Int(-4).Int(-1).Int(-2147483647 - 1).Eod();
    WriteFile(m.Side(), FileOf(body, 1));
    auto surface = m.Surface();
    EXPECT_EQ(surface->Load(), 1);
    EXPECT_EQ(surface->VertexCount(), 0);
    EXPECT_EQ(surface->FaceCount(), 0);
    EXPECT_EQ(surface->OctreeRootCount(), 0);
}

// Three faces of which the first and last each name one vertex that is not there: the load still
// succeeds, keeps all three faces, leaves the missing references null and reports how many faces
// were hit and which came first.
TEST_P(TSurfFile, FacesNamingNoVertexKeepTheirPlaceWithAnEmptyReference) {
    const bool binary = GetParam();
    for (int version : {22, 37}) {
        SCOPED_TRACE(version);
        TSurfModel m(binary, version);
        // Before 23 an id that no vertex has, from 23 positions outside the
        // list, below and above; the middle face is whole.
        const std::vector<std::array<int, 3>> faces =
            version < 23 ? std::vector<std::array<int, 3>>{{11, 12, 99}, {11, 13, 14}, {98, 12, 13}}
                         : std::vector<std::array<int, 3>>{{0, 1, 4}, {0, 2, 3}, {-1, 1, 2}};
        WriteFile(m.Side(), FileOf(Body(binary, version, SquareVertices(), faces), 1));
        auto surface = m.Surface();
        ASSERT_EQ(surface->Load(), 1);
        EXPECT_STREQ(m.context.GetErrorText(),
                     "Triangulated surface 5: 2 faces refer to vertices that are not in the file "
                     "(the first is face 0); those references are left empty.");
        ASSERT_EQ(surface->FaceCount(), 3);
        RescueTriangleFace* first = surface->GetFace(0);
        RescueTriangleFace* last = surface->GetFace(2);
        EXPECT_EQ(first->GetVertex(0), surface->GetVertex(0));
        EXPECT_EQ(first->GetVertex(1), surface->GetVertex(1));
        EXPECT_EQ(first->GetVertex(2), nullptr);
        EXPECT_EQ(surface->GetFace(1)->GetVertex(2), surface->GetVertex(3));
        EXPECT_EQ(last->GetVertex(0), nullptr);
        EXPECT_EQ(last->GetVertex(2), surface->GetVertex(2));
        // Each face is listed by the vertices it names, and by no other.
        EXPECT_EQ(surface->GetVertex(0)->FaceCount(), 2);
        EXPECT_EQ(surface->GetVertex(1)->FaceCount(), 2);
        EXPECT_EQ(surface->GetVertex(2)->FaceCount(), 2);
        EXPECT_EQ(surface->GetVertex(3)->FaceCount(), 1);
        // Edge 1 of the first face runs from its second vertex to the missing third, so there is
        // no neighbour across it.
        EXPECT_EQ(first->NeighbourAcross(1), nullptr);

        // The rewrite keeps every face in its place, the empty references as
        // -1.
        ASSERT_EQ(surface->WriteTSurfFile(), 1);
        const std::vector<std::array<int, 3>> written =
            version < 23 ? std::vector<std::array<int, 3>>{{11, 12, -1}, {11, 13, 14}, {-1, 12, 13}}
                         : std::vector<std::array<int, 3>>{{0, 1, -1}, {0, 2, 3}, {-1, 1, 2}};
        // This write takes the counter from 1 to 2.
        EXPECT_EQ(ReadFile(m.Side()), FileOf(Body(binary, version, SquareVertices(), written), 2));

        // Deleting a vertex a partial face names deletes that face too.
        EXPECT_EQ(surface->DeleteVertex(surface->GetVertex(1)), 1);
        ASSERT_EQ(surface->FaceCount(), 1);
        // Worked example: with the second vertex and faces 0 and 2 gone, the old fourth vertex now
        // sits at position 2, and the one face left names it third.
        EXPECT_EQ(surface->GetFace(0)->GetVertex(2), surface->GetVertex(2));
    }
}

TEST(TSurfFileBlocks, BlockReadsLeaveTheIdsAndCountsOfTheStreamReader) {
    // The ids that vertex records store move the context's next id as the
    // stream reader moves it, whether the records are decoded in blocks
    // (and built when relinking), read one by one, or both; so do the
    // faces the vertices list. Ids above, below and between the next id.
    const std::vector<tstest::Vertex> vertices = {
        {50, 0, 0, 1}, {3, 1, 0, 2}, {60, 1, 1, 3}, {7, 0, 1, 4}, {61, 2, 2, 5}};
    // Before 23 the faces name ids, so 99 is the missing reference; from 23 position 9 is. Ids 3
    // and 7 fall below the starting next id of 10, the rest above it.
    for (int version : {22, 23, 37}) {
        std::vector<std::array<int, 3>> faces = {{0, 1, 2}, {0, 2, 3}, {2, 4, 9}};
        if (version < 23) faces = {{50, 3, 60}, {50, 60, 7}, {60, 61, 99}};
        // The text run comes first in each version and sets the values the binary run must repeat.
        int textNextId = 0;
        std::vector<int> textCounts;
        for (bool binary : {false, true}) {
            SCOPED_TRACE(std::to_string(version) + (binary ? " binary" : " text"));
            TSurfModel m(binary, version);
            WriteFile(m.Side(), FileOf(Body(binary, version, vertices, faces), 1));
            auto surface = m.Surface();
            m.context.NextId = 10;
            ASSERT_EQ(surface->Load(), 1);
            ASSERT_EQ(surface->VertexCount(), 5);
            std::vector<int> counts;
            for (int i = 0; i < 5; ++i) {
                EXPECT_EQ(surface->GetVertex(i)->Id(), vertices[static_cast<size_t>(i)].id);
                EXPECT_EQ(surface->GetVertex(i)->z, vertices[static_cast<size_t>(i)].z);
                counts.push_back(surface->GetVertex(i)->FaceCount());
            }
            ASSERT_EQ(surface->FaceCount(), 3);
            EXPECT_EQ(surface->GetFace(2)->GetVertex(1), surface->GetVertex(4));
            EXPECT_EQ(surface->GetFace(2)->GetVertex(2), nullptr);
            // Vertex 2's third face is face 2, its list following file order.
            EXPECT_EQ(surface->GetVertex(2)->GetFace(2), surface->GetFace(2));
            if (!binary) {
                textNextId = m.context.NextId;
                textCounts = counts;
                // Worked example: faces (0,1,2), (0,2,3) and (2,4,9) put vertex 0 in two faces,
                // vertex 1 in one, vertex 2 in three, and vertices 3 and 4 in one each; position 9
                // adds nothing.
                EXPECT_EQ(counts, (std::vector<int>{2, 1, 3, 1, 1}));
                EXPECT_EQ(textNextId, 63); // 10, then 51, 52, 61, 62 and 63
            } else {
                // Binary records go through the block decoder, so equal counts and an equal next
                // id show both paths keep the same bookkeeping.
                EXPECT_EQ(m.context.NextId, textNextId);
                EXPECT_EQ(counts, textCounts);
            }
        }
    }
}

TEST(TSurfFileBlocks, RecordsTheBlockDecoderDoesNotTakeAreReadFromTheStream) {
    // Binary records are decoded in blocks; a vertex record with a keyed
    // block of its own, a face record likewise, and 8-byte ints (one of
    // them too large) go through the stream reader, with the same result.
    struct Case {
        const char* what;
        int intWidth;
        bool extraKey;
        int64_t lastId;
    };
    const Case cases[] = {{"extra keys", 4, true, 14},
                          {"8-byte ints", 8, false, 14},
                          {"8-byte id too large", 8, false, 1LL << 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSurfModel m(true, 37);
        RecordBytes body(true, 37);
        // Writes an int in the case's width: eight bytes go as the high 32 bits and then the low
        // 32 bits.
        auto integer = [&](int64_t value) {
            if (c.intWidth == 8) {
                body.Raw(BE32(static_cast<uint32_t>(value >> 32)) +
                         BE32(static_cast<uint32_t>(value)));
            } else {
                body.Int(static_cast<int>(value));
            }
        };
        const auto vertices = SquareVertices();
        integer(4);
        for (size_t i = 0; i < vertices.size(); ++i) {
            // The last vertex takes the case's id, 14 in the first two cases and 2 to the 40th in
            // the third.
            integer(i == 3 ? c.lastId : vertices[i].id);
            body.Float(vertices[i].x).Float(vertices[i].y).Float(vertices[i].z);
            if (c.extraKey && i == 1) body.Raw(FaceStatusEntry(true, 8));
            body.Eod();
        }
        // Face count 2, then the first face (0,1,2) with its optional keyed block, the second face
        // (0,2,3), a root count of 0 and the body's closing EOD.
        integer(2);
        integer(0);
        integer(1);
        integer(2);
        if (c.extraKey) body.Raw(FaceStatusEntry(true, 8));
        body.Eod();
        integer(0);
        integer(2);
        integer(3);
        body.Eod();
        integer(0);
        body.Eod();
        // The write counter is laid in the same width as the other ints.
        const std::string counter = c.intWidth == 8 ? BE32(0) + BE32(1) : BE32(1);
        WriteFile(m.Side(), tstest::Header(true) + counter + body.Bytes() +
                                RecordBytes(true, 37).String("abracadabra jump jump").Bytes());
        // The model's int width is set before the surface is made, so the side-file read takes
        // eight-byte ints where the case asks.
        m.model->IntWidth = c.intWidth;
        auto surface = m.Surface();
        if (c.lastId > 2147483647) {
            // The thrown message fails the file alone, which then reads as
            // a damaged one.
            EXPECT_EQ(surface->Load(), 0);
            EXPECT_EQ(std::string(m.context.GetErrorText()),
                      std::string(kRescue64BitMessage) +
                          "\nTruncated or damaged Rescue TSurf File:" + m.Side());
            EXPECT_EQ(surface->VertexCount(), 0);
            continue;
        }
        ASSERT_EQ(surface->Load(), 1) << m.context.GetErrorText();
        ASSERT_EQ(surface->VertexCount(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(surface->GetVertex(i)->Id(), vertices[i].id);
            EXPECT_EQ(surface->GetVertex(i)->z, vertices[i].z);
        }
        ASSERT_EQ(surface->FaceCount(), 2);
        EXPECT_EQ(surface->GetFace(1)->GetVertex(2), surface->GetVertex(3));
        EXPECT_EQ(surface->GetVertex(0)->FaceCount(), 2);
        // The next id has moved past 14, the largest id read.
        EXPECT_GT(m.context.NextId, 14);
    }
}

TEST_P(TSurfFile, FacesAfterOneTheBlockDecoderDoesNotTakeAreListedInFileOrder) {
    // The faces before a face record with a keyed block of its own are
    // decoded in blocks, it and those after it read from the stream; each
    // vertex lists its faces in file order all the same, and the faces that
    // miss a vertex are counted over both.
    const bool binary = GetParam();
    TSurfModel m(binary, 37);
    RecordBytes body(binary, 37);
    const auto vertices = SquareVertices();
    body.Int(4);
    for (const tstest::Vertex& v : vertices) tstest::AppendVertex(body, v);
    // Face 0 misses position 9 and face 2 position -1; face 1 carries a keyed block, so face 0 is
    // block-decoded while faces 1 to 3 come from the stream.
    const std::vector<std::array<int, 3>> faces = {{0, 1, 9}, {0, 2, 3}, {1, 2, -1}, {0, 1, 2}};
    body.Int(4);
    for (size_t i = 0; i < faces.size(); ++i) {
        body.Int(faces[i][0]).Int(faces[i][1]).Int(faces[i][2]);
        if (i == 1) body.Raw(FaceStatusEntry(binary, 8));
        body.Eod();
    }
    body.Int(0).Eod();
    WriteFile(m.Side(), FileOf(body, 1));
    auto surface = m.Surface();
    ASSERT_EQ(surface->Load(), 1) << m.context.GetErrorText();
    EXPECT_STREQ(m.context.GetErrorText(),
                 "Triangulated surface 5: 2 faces refer to vertices that are not in the file "
                 "(the first is face 0); those references are left empty.");
    ASSERT_EQ(surface->FaceCount(), 4);
    // Worked example: vertex 0 is in faces 0, 1 and 3; vertex 1 in 0, 2 and 3; vertex 2 in 1, 2
    // and 3; vertex 3 only in 1, each list in the order the faces appear in the file.
    const std::vector<std::vector<int>> listed = {{0, 1, 3}, {0, 2, 3}, {1, 2, 3}, {1}};
    for (int v = 0; v < 4; ++v) {
        RescueTriangleVertex* vertex = surface->GetVertex(v);
        std::vector<int> got;
        for (int k = 0; k < vertex->FaceCount(); ++k) {
            for (int f = 0; f < 4; ++f) {
                if (vertex->GetFace(k) == surface->GetFace(f)) got.push_back(f);
            }
        }
        EXPECT_EQ(got, listed[static_cast<size_t>(v)]) << v;
    }
    EXPECT_EQ(surface->GetFace(0)->GetVertex(2), nullptr);
    EXPECT_EQ(surface->GetFace(2)->GetVertex(1), surface->GetVertex(2));
    EXPECT_EQ(surface->GetFace(2)->GetVertex(2), nullptr);
    // Face 3 (0,1,2) and face 1 (0,2,3) share the edge from vertex 2 to vertex 0, which is edge 2
    // of face 3.
    EXPECT_EQ(surface->GetFace(3)->NeighbourAcross(2), surface->GetFace(1));
}

TEST(TSurfFileBlocks, ALittleEndianBinaryFileReadsAndWritesInItsOwnOrder) {
    // A model whose binary values lie least significant byte first: every
    // int, float and block length of its TSurf file, laid here by hand.
    auto file = [](int counter) {
        // Binary header: the byte 1, then the file name.
        std::string bytes = vtest::Byte(1) + "Rescue TSurf File";
        // Emits the low width bytes of bits, least significant first.
        auto raw = [&](uint32_t bits, int width) {
            for (int k = 0; k < width; ++k) bytes += static_cast<char>((bits >> (8 * k)) & 0xff);
        };
        auto integer = [&](int value) { raw(static_cast<uint32_t>(value), 4); };
        auto real = [&](float value) {
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            raw(bits, 4);
        };
        // Strings carry a two-byte length that counts the terminating zero, then the characters
        // and the zero.
        auto text = [&](const std::string& value) {
            raw(static_cast<uint32_t>(value.size() + 1), 2);
            bytes += value;
            bytes += '\0';
        };
        integer(counter);
        integer(4);
        for (const tstest::Vertex& v : SquareVertices()) {
            integer(v.id);
            real(v.x);
            real(v.y);
            real(v.z);
            text("EOD");
        }
        integer(2);
        for (const auto& face : SquareFaces(37)) {
            for (int reference : face) integer(reference);
            text("EOD");
        }
        // One root: its box, the node's 1, a vertex count of 4 and positions 0 to 3, eight zero
        // child flags, then the node's EOD and the body's EOD before the end record.
        integer(1);
        for (float value : {0.0f, 1.0f, 0.0f, 1.0f, -2.0f, 1e10f}) real(value);
        integer(1);
        integer(4);
        for (int position = 0; position < 4; ++position) integer(position);
        for (int child = 0; child < 8; ++child) integer(0);
        text("EOD");
        text("EOD");
        text("abracadabra jump jump");
        return bytes;
    };
    TSurfModel m(true, 37);
    // With all three swap switches off, the context and model read and write values least
    // significant byte first.
    m.context.SwapOnWrite = 0;
    m.model->IntSwap = 0;
    m.model->UnsignedSwap = 0;
    WriteFile(m.Side(), file(1));
    auto surface = m.Surface();
    ASSERT_EQ(surface->Load(), 1) << m.context.GetErrorText();
    ASSERT_EQ(surface->VertexCount(), 4);
    const auto vertices = SquareVertices();
    for (int i = 0; i < 4; ++i) {
        const tstest::Vertex& v = vertices[static_cast<size_t>(i)];
        RescueTriangleVertex* vertex = surface->GetVertex(i);
        EXPECT_EQ(vertex->Id(), v.id);
        EXPECT_EQ(vertex->x, v.x);
        EXPECT_EQ(vertex->y, v.y);
        EXPECT_EQ(vertex->z, v.z);
    }
    ASSERT_EQ(surface->FaceCount(), 2);
    EXPECT_EQ(surface->GetFace(1)->GetVertex(2), surface->GetVertex(3));
    EXPECT_EQ(surface->GetVertex(0)->FaceCount(), 2);
    ASSERT_EQ(surface->OctreeRootCount(), 1);
    EXPECT_EQ(surface->GetOctreeRoot(0)->VertexCount(), 4);
    EXPECT_EQ(surface->GetOctreeRoot(0)->GetVertex(3), surface->GetVertex(3));
    EXPECT_EQ(surface->GetOctreeRoot(0)->Box[5], 1e10f);
    ASSERT_EQ(surface->WriteTSurfFile(), 1);
    // The rewrite must reproduce the hand-laid bytes with only the counter advanced to 2.
    EXPECT_EQ(ReadFile(m.Side()), file(2));
}

// One node lists 1500 positions, 500 of them repeats of position 0; repeats are dropped, so the
// node holds each of the 1000 vertices once.
TEST_P(TSurfFile, ManyIdenticalVerticesInOneNode) {
    const bool binary = GetParam();
    TSurfModel m(binary, 37);
    std::vector<tstest::Vertex> vertices;
    for (int i = 0; i < 1000; ++i) vertices.push_back({i + 1, 3, 3, 3});
    Node node{{3, 3, 3, 3, 3, 3}, 1, {}, {}, {}};
    for (int i = 0; i < 500; ++i) node.positions.push_back(0); // the same position again
    for (int i = 0; i < 1000; ++i) node.positions.push_back(i);
    // Faces (0,0,0) and (0,1,1) name vertex 0 four times in all.
    WriteFile(m.Side(), FileOf(Body(binary, 37, vertices, {{0, 0, 0}, {0, 1, 1}}, {node}), 1));
    auto surface = m.Surface();
    ASSERT_EQ(surface->Load(), 1);
    EXPECT_EQ(surface->GetOctreeRoot(0)->VertexCount(), 1000);
    EXPECT_EQ(surface->GetVertex(0)->FaceCount(), 4); // once per reference
    // Deleting the shared vertex deletes both faces and leaves the octree
    // without it.
    EXPECT_EQ(surface->DeleteVertex(surface->GetVertex(0)), 1);
    EXPECT_EQ(surface->FaceCount(), 0);
    // Position 0 now holds the former second vertex, whose only face was the second one, so it
    // lists none.
    EXPECT_EQ(surface->GetVertex(0)->FaceCount(), 0);
    EXPECT_EQ(surface->GetOctreeRoot(0)->VertexCount(), 999);
}

TEST_P(TSurfFile, DeletingAVertexTakesItOutOfEverySetItWasReadInto) {
    // Vertex 1 lies in the root's set, in two children's sets and twice in
    // one of them; vertex 2 only in one child's set. Deleting either after
    // the read leaves no set holding it, and what is written reads back.
    const bool binary = GetParam();
    TSurfModel m(binary, 37);
    std::vector<tstest::Vertex> vertices;
    for (int i = 0; i < 4; ++i) vertices.push_back({i + 1, 1.0f * i, 0, 0});
    // Child 0 lists positions 1, 0, 1 and child 7 lists 2, 1, 3; the root lists 1 and 3, and its
    // flags mark slots 0 and 7.
    Node first{{0, 1, 0, 1, 0, 1}, 1, {1, 0, 1}, {}, {}};
    Node second{{1, 2, 0, 1, 0, 1}, 1, {2, 1, 3}, {}, {}};
    Node root{{0, 2, 0, 1, 0, 1}, 1, {1, 3}, {1, 0, 0, 0, 0, 0, 0, 1}, {first, second}};
    WriteFile(m.Side(), FileOf(Body(binary, 37, vertices, {{0, 1, 2}, {1, 2, 3}}, {root}), 1));
    auto surface = m.Surface();
    ASSERT_EQ(surface->Load(), 1);
    RescueSOctTreeNode* read = surface->GetOctreeRoot(0);
    ASSERT_EQ(read->VertexCount(), 2);
    ASSERT_EQ(read->GetChild(0)->VertexCount(), 2); // 1 and 0, the repeat dropped
    ASSERT_EQ(read->GetChild(7)->VertexCount(), 3);
    RescueTriangleVertex* shared = surface->GetVertex(1);
    RescueTriangleVertex* single = surface->GetVertex(2);
    RescueTriangleVertex* last = surface->GetVertex(3);
    // Both faces name vertex 1, so both are gone after the first deletion.
    EXPECT_EQ(surface->DeleteVertex(shared), 1);
    EXPECT_EQ(surface->DeleteVertex(single), 1);
    ASSERT_EQ(read->VertexCount(), 1);
    EXPECT_EQ(read->GetVertex(0), last);
    ASSERT_EQ(read->GetChild(0)->VertexCount(), 1);
    EXPECT_EQ(read->GetChild(0)->GetVertex(0), surface->GetVertex(0));
    ASSERT_EQ(read->GetChild(7)->VertexCount(), 1);
    EXPECT_EQ(read->GetChild(7)->GetVertex(0), last);
    EXPECT_EQ(surface->FaceCount(), 0);
    ASSERT_EQ(surface->WriteTSurfFile(), 1);
    auto copy = m.Surface();
    ASSERT_EQ(copy->Load(), 1);
    // The rewrite holds the first and last vertices, so the copy's position 1 is the old fourth
    // vertex, the one the root and child 7 still list.
    ASSERT_EQ(copy->VertexCount(), 2);
    ASSERT_EQ(copy->GetOctreeRoot(0)->VertexCount(), 1);
    EXPECT_EQ(copy->GetOctreeRoot(0)->GetVertex(0), copy->GetVertex(1));
    EXPECT_EQ(copy->GetOctreeRoot(0)->GetChild(7)->GetVertex(0), copy->GetVertex(1));
    // Deleting the last vertex of the copy leaves every set without it too.
    EXPECT_EQ(copy->DeleteVertex(copy->GetVertex(1)), 1);
    EXPECT_EQ(copy->GetOctreeRoot(0)->VertexCount(), 0);
    EXPECT_EQ(copy->GetOctreeRoot(0)->GetChild(7)->VertexCount(), 0);
    EXPECT_EQ(copy->GetOctreeRoot(0)->GetChild(0)->VertexCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Forms, TSurfFile, ::testing::Values(false, true),
                         [](const auto& info) { return FormName(info.param); });

// ---------------------------------------------------------------------------
// Topology

// Three faces around vertex 0, one face beside them, a root holding every
// vertex.
struct Fan {
    // Binary form, version 37; the vertices lie on the x axis at x equal to their index, which
    // later checks use to tell them apart.
    TSurfModel m{true, 37};
    std::unique_ptr<RescueTriangulatedSurface> surface = m.NewSurface();
    RescueTriangleVertex* v[6] = {};
    RescueTriangleFace* f[4] = {};
    Fan() {
        for (int i = 0; i < 6; ++i) {
            v[i] = new RescueTriangleVertex(m.context, static_cast<float>(i), 0, 0);
            surface->AddVertex(v[i]);
        }
        // Faces 0 to 2 fan around v[0]; face 3 shares the edge v[2]-v[3] with face 1.
        f[0] = new RescueTriangleFace(v[0], v[1], v[2]);
        f[1] = new RescueTriangleFace(v[0], v[2], v[3]);
        f[2] = new RescueTriangleFace(v[0], v[3], v[4]);
        f[3] = new RescueTriangleFace(v[3], v[2], v[5]);
        for (RescueTriangleFace* face : f) surface->AddFace(face);
        // Child 6 of the root holds v[0] only, so deleting v[0] must empty a child as well as thin
        // the root.
        const float box[6] = {0, 5, 0, 0, 0, 0};
        auto* root = new RescueSOctTreeNode(box);
        for (RescueTriangleVertex* vertex : v) root->AddVertex(vertex);
        root->AddChild(6, box)->AddVertex(v[0]);
        surface->AddOctreeRoot(root);
    }
};

// Edge k of a face joins its vertex k to vertex k+1, wrapping from 2 to 0: edge 2 of f0 is v2-v0,
// which f1 has as its edge 0.
TEST(TriangulatedSurfaceTopology, NeighboursAcrossEdges) {
    Fan fan;
    EXPECT_EQ(fan.f[0]->NeighbourAcross(2), fan.f[1]); // edge 2-0
    EXPECT_EQ(fan.f[1]->NeighbourAcross(0), fan.f[0]); // edge 0-2
    EXPECT_EQ(fan.f[1]->NeighbourAcross(1), fan.f[3]); // edge 2-3
    EXPECT_EQ(fan.f[1]->NeighbourAcross(2), fan.f[2]); // edge 3-0
    EXPECT_EQ(fan.f[3]->NeighbourAcross(0), fan.f[1]); // edge 3-2
    // Border edges.
    EXPECT_EQ(fan.f[0]->NeighbourAcross(0), nullptr); // 0-1
    EXPECT_EQ(fan.f[0]->NeighbourAcross(1), nullptr); // 1-2
    EXPECT_EQ(fan.f[3]->NeighbourAcross(1), nullptr); // 2-5
    EXPECT_EQ(fan.f[3]->NeighbourAcross(2), nullptr); // 5-3
    // Edge and vertex indices outside 0 to 2 give null.
    EXPECT_EQ(fan.f[0]->NeighbourAcross(-1), nullptr);
    EXPECT_EQ(fan.f[0]->NeighbourAcross(3), nullptr);
    EXPECT_EQ(fan.f[0]->GetVertex(3), nullptr);
    EXPECT_EQ(fan.f[0]->GetVertex(-1), nullptr);
}

TEST(TriangulatedSurfaceTopology, DeletingAVertexDeletesItsFaces) {
    Fan fan;
    ASSERT_EQ(fan.v[0]->FaceCount(), 3);
    RescueTriangleVertex* v2 = fan.v[2];
    // Worked example: v[0] is in f0, f1 and f2, so those three go and only f3 remains; v[2] was in
    // f0, f1 and f3 and now lists f3 alone.
    EXPECT_EQ(fan.surface->DeleteVertex(fan.v[0]), 1);
    EXPECT_EQ(fan.surface->VertexCount(), 5);
    ASSERT_EQ(fan.surface->FaceCount(), 1);
    EXPECT_EQ(fan.surface->GetFace(0), fan.f[3]);
    // No face left refers to the vertex, and the others list only f3.
    EXPECT_EQ(v2->FaceCount(), 1);
    EXPECT_EQ(v2->GetFace(0), fan.f[3]);
    EXPECT_EQ(fan.v[1]->FaceCount(), 0);
    EXPECT_EQ(fan.v[4]->FaceCount(), 0);
    // Nor does any octree node.
    RescueSOctTreeNode* root = fan.surface->GetOctreeRoot(0);
    EXPECT_EQ(root->VertexCount(), 5);
    // Only v[0] has x 0, so no root member with x 0 means it has left the root.
    for (int i = 0; i < root->VertexCount(); ++i) EXPECT_NE(root->GetVertex(i)->x, 0.0f);
    EXPECT_EQ(root->GetChild(6)->VertexCount(), 0);
    // The body written now is consistent.
    auto out = EmptyStream();
    // Written with WriteData and read into another surface, the body holds five vertices, one face
    // and the thinned root.
    fan.surface->WriteData(out.get());
    auto in = StreamOf(Contents(out.get()));
    auto copy = fan.m.Surface(9);
    ASSERT_EQ(copy->ReadData(in.get(), 1), 1);
    EXPECT_EQ(copy->VertexCount(), 5);
    EXPECT_EQ(copy->FaceCount(), 1);
    EXPECT_EQ(copy->GetOctreeRoot(0)->VertexCount(), 5);
}

// A grid of side x side vertices and two faces per cell, with an octree
// whose root holds every vertex and whose children hold every eighth; the
// x coordinate of a vertex is its first position.
struct Grid {
    // Nine by nine gives 81 vertices and eight by eight cells of two faces each, 128 faces in all.
    static constexpr int kSide = 9;
    TSurfModel m{true, 37};
    std::unique_ptr<RescueTriangulatedSurface> surface = m.NewSurface();
    Grid() {
        for (int n = 0; n < kSide * kSide; ++n) {
            surface->AddVertex(new RescueTriangleVertex(m.context, static_cast<float>(n), 0, 0));
        }
        // For each cell, a, b, c and d go round it from its lowest position, and it is split along
        // a-c.
        for (int j = 0; j + 1 < kSide; ++j) {
            for (int i = 0; i + 1 < kSide; ++i) {
                RescueTriangleVertex* a = surface->GetVertex(j * kSide + i);
                RescueTriangleVertex* b = surface->GetVertex(j * kSide + i + 1);
                RescueTriangleVertex* c = surface->GetVertex((j + 1) * kSide + i + 1);
                RescueTriangleVertex* d = surface->GetVertex((j + 1) * kSide + i);
                surface->AddFace(new RescueTriangleFace(a, b, c));
                surface->AddFace(new RescueTriangleFace(a, c, d));
            }
        }
        const float box[6] = {};
        auto* root = new RescueSOctTreeNode(box);
        for (int n = 0; n < kSide * kSide; ++n) root->AddVertex(surface->GetVertex(n));
        // Child k holds the vertices n with n mod 8 equal to k that are also multiples of 3, so
        // each such vertex sits in exactly one child.
        for (int k = 0; k < 8; ++k) {
            RescueSOctTreeNode* child = root->AddChild(k, box);
            for (int n = k; n < kSide * kSide; n += 8) {
                if (n % 3 == 0) child->AddVertex(surface->GetVertex(n));
            }
        }
        surface->AddOctreeRoot(root);
    }
    // The first positions of the vertices of each face, in list order.
    std::vector<std::array<int, 3>> Faces() const {
        // The x coordinate is a vertex's original position, so these triples stay comparable after
        // deletions shift positions.
        std::vector<std::array<int, 3>> faces;
        for (int i = 0; i < surface->FaceCount(); ++i) {
            RescueTriangleFace* face = surface->GetFace(i);
            faces.push_back({static_cast<int>(face->GetVertex(0)->x),
                             static_cast<int>(face->GetVertex(1)->x),
                             static_cast<int>(face->GetVertex(2)->x)});
        }
        return faces;
    }
};

TEST(TriangulatedSurfaceTopology, AReadBodyIsEditedAndReplacedLikeABuiltOne) {
    // A binary body is read into blocks of the surface's own; every edit
    // of a built surface works on it all the same, and reading another
    // body or unloading releases it whole.
    Grid grid;
    auto out = EmptyStream();
    grid.surface->WriteData(out.get());
    const std::string body = Contents(out.get());
    auto read = grid.m.Surface(9);
    auto in = StreamOf(body);
    ASSERT_EQ(read->ReadData(in.get(), 1), 1);
    ASSERT_EQ(read->VertexCount(), Grid::kSide * Grid::kSide);
    // An inner vertex lists six faces in a face array of ten; five more
    // faces grow it past its capacity, keeping what it listed.
    RescueTriangleVertex* inner = read->GetVertex(Grid::kSide + 1);
    ASSERT_EQ(inner->FaceCount(), 6);
    ASSERT_EQ(inner->faceCapacity, 10);
    std::vector<RescueTriangleFace*> listed;
    for (int i = 0; i < 6; ++i) listed.push_back(inner->GetFace(i));
    // The arrays of the vertices around it stay as they were.
    std::vector<std::vector<RescueTriangleFace*>> around;
    // Vertices 9, 11 and 19 sit beside vertex 10; their lists are copied so that the checks
    // afterwards show growing vertex 10's array did not disturb the arrays read next to it.
    for (int v : {Grid::kSide, Grid::kSide + 2, 2 * Grid::kSide + 1}) {
        around.emplace_back();
        for (int i = 0; i < read->GetVertex(v)->FaceCount(); ++i) {
            around.back().push_back(read->GetVertex(v)->GetFace(i));
        }
    }
    RescueTriangleVertex* added = new RescueTriangleVertex(grid.m.context, -1, 0, 0);
    read->AddVertex(added);
    read->AddFace(new RescueTriangleFace(inner, added, read->GetVertex(0)));
    ASSERT_EQ(inner->FaceCount(), 7);
    EXPECT_EQ(inner->faceCapacity, 10);
    for (int i = 1; i < 5; ++i) {
        // Four more faces around the inner vertex, each naming a different one of the first
        // vertices.
        read->AddFace(new RescueTriangleFace(inner, added, read->GetVertex(i)));
    }
    ASSERT_EQ(inner->FaceCount(), 11);
    // Seven faces fit the capacity of 10; the eleventh grows it by five to 15, and the first six
    // entries survive the move.
    EXPECT_EQ(inner->faceCapacity, 15);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(inner->GetFace(i), listed[static_cast<size_t>(i)]);
    size_t k = 0;
    for (int v : {Grid::kSide, Grid::kSide + 2, 2 * Grid::kSide + 1}) {
        const std::vector<RescueTriangleFace*>& before = around[k++];
        ASSERT_EQ(read->GetVertex(v)->FaceCount(), static_cast<int>(before.size()));
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(read->GetVertex(v)->GetFace(static_cast<int>(i)), before[i]);
        }
    }
    // Read vertices and faces are deleted one by one, with their faces.
    const int faces = read->FaceCount();
    EXPECT_EQ(read->DeleteFace(read->GetFace(0)), 1);
    EXPECT_EQ(read->DeleteVertex(inner), 1);
    // Worked example: face 0 is (0, 1, 10), so deleting it leaves vertex 10 in ten faces, which
    // its deletion removes: eleven fewer faces. The vertex count stays 81, the added vertex making
    // up for vertex 10.
    EXPECT_EQ(read->FaceCount(), faces - 1 - 10);
    EXPECT_EQ(read->VertexCount(), Grid::kSide * Grid::kSide);
    // The edited body writes and reads back.
    auto edited = EmptyStream();
    read->WriteData(edited.get());
    auto again = StreamOf(Contents(edited.get()));
    // The same surface reads over its own edited data, replacing what it held.
    ASSERT_EQ(read->ReadData(again.get(), 1), 1);
    EXPECT_EQ(read->VertexCount(), Grid::kSide * Grid::kSide);
    EXPECT_EQ(read->FaceCount(), faces - 11);
    // The added vertex was appended last and keeps its x of -1 through the round trip.
    EXPECT_EQ(read->GetVertex(read->VertexCount() - 1)->x, -1.0f);
    read->Unload();
    EXPECT_EQ(read->VertexCount(), 0);
    auto third = StreamOf(body);
    ASSERT_EQ(read->ReadData(third.get(), 1), 1);
    // After Unload and a fresh read of the unedited body, the face count matches the original grid
    // again.
    EXPECT_EQ(grid.Faces().size(), static_cast<size_t>(read->FaceCount()));
}

TEST(TriangulatedSurfaceTopology, DeletingManyVerticesKeepsTheOrderOfWhatStays) {
    // Deletions in every order, with reads by position between them, leave
    // the lists and the octree as deleting one by one from a plain list
    // does.
    enum class Order { Forward, Backward, Interleaved };
    for (Order order : {Order::Forward, Order::Backward, Order::Interleaved}) {
        SCOPED_TRACE(static_cast<int>(order));
        Grid grid;
        std::vector<int> doomed;
        for (int n = 0; n < Grid::kSide * Grid::kSide; ++n) {
            // Doomed positions are those with remainder 1 mod 4 or multiples of 7, for example 0,
            // 1, 5, 7, 9, 13 and 14.
            if (n % 4 == 1 || n % 7 == 0) doomed.push_back(n);
        }
        // Backward deletes from the highest position down; Interleaved keeps the forward order but
        // reads by position between deletions.
        if (order == Order::Backward) std::reverse(doomed.begin(), doomed.end());
        std::vector<int> expectedVertices;
        for (int n = 0; n < Grid::kSide * Grid::kSide; ++n) {
            if (std::find(doomed.begin(), doomed.end(), n) == doomed.end()) {
                expectedVertices.push_back(n);
            }
        }
        // A face survives only if none of its three vertices is doomed, and survivors keep their
        // original order.
        std::vector<std::array<int, 3>> expectedFaces;
        for (const auto& face : grid.Faces()) {
            bool kept = true;
            for (int n : face)
                kept = kept && std::find(doomed.begin(), doomed.end(), n) == doomed.end();
            if (kept) expectedFaces.push_back(face);
        }
        std::vector<RescueTriangleVertex*> pointers;
        // Pointers are taken before any deletion, since positions shift as vertices go.
        for (int n : doomed) pointers.push_back(grid.surface->GetVertex(n));
        for (size_t k = 0; k < pointers.size(); ++k) {
            ASSERT_EQ(grid.surface->DeleteVertex(pointers[k]), 1);
            if (order == Order::Interleaved) {
                // A read by position between deletions.
                ASSERT_NE(grid.surface->GetFace(static_cast<int>(k) % 5), nullptr);
                ASSERT_NE(grid.surface->GetVertex(static_cast<int>(k) % 7), nullptr);
            }
        }
        // Position -1 gives null, and deleting null reports 0.
        EXPECT_EQ(grid.surface->DeleteVertex(grid.surface->GetVertex(-1)), 0);
        ASSERT_EQ(grid.surface->VertexCount(), static_cast<int>(expectedVertices.size()));
        for (size_t i = 0; i < expectedVertices.size(); ++i) {
            EXPECT_EQ(grid.surface->GetVertex(static_cast<int>(i))->x,
                      static_cast<float>(expectedVertices[i]));
        }
        EXPECT_EQ(grid.surface->GetVertex(grid.surface->VertexCount()), nullptr);
        // Faces are compared as triples of original positions, which deletions do not change.
        EXPECT_EQ(grid.Faces(), expectedFaces);
        EXPECT_EQ(grid.surface->GetFace(grid.surface->FaceCount()), nullptr);
        // The octree holds only vertices that stay.
        RescueSOctTreeNode* root = grid.surface->GetOctreeRoot(0);
        EXPECT_EQ(root->VertexCount(), static_cast<int>(expectedVertices.size()));
        int members = 0;
        for (int k = 0; k < 8; ++k) {
            RescueSOctTreeNode* child = root->GetChild(k);
            for (int i = 0; i < child->VertexCount(); ++i) {
                const int n = static_cast<int>(child->GetVertex(i)->x);
                EXPECT_EQ(std::find(doomed.begin(), doomed.end(), n), doomed.end());
                ++members;
            }
        }
        // Each surviving multiple of 3 lives in exactly one child, the one for its remainder mod
        // 8, so the children's total must equal their number.
        int expectedMembers = 0;
        for (int n : expectedVertices) expectedMembers += n % 3 == 0 ? 1 : 0;
        EXPECT_EQ(members, expectedMembers);
        // What is written reads back the same.
        ASSERT_EQ(grid.surface->WriteTSurfFile(), 1);
        auto copy = grid.m.Surface();
        // The copy loads from the file just rewritten.
        ASSERT_EQ(copy->Load(), 1);
        EXPECT_EQ(copy->VertexCount(), grid.surface->VertexCount());
        ASSERT_EQ(copy->FaceCount(), grid.surface->FaceCount());
        for (int i = 0; i < copy->FaceCount(); ++i) {
            EXPECT_EQ(copy->GetFace(i)->GetVertex(1)->x, grid.surface->GetFace(i)->GetVertex(1)->x);
        }
        EXPECT_EQ(copy->GetOctreeRoot(0)->GetChild(3)->VertexCount(),
                  root->GetChild(3)->VertexCount());
        // Deleting faces and vertices after the rewrite goes on the same way.
        RescueTriangleFace* second = grid.surface->GetFace(1);
        EXPECT_EQ(grid.surface->DeleteFace(grid.surface->GetFace(0)), 1);
        EXPECT_EQ(grid.surface->GetFace(0), second);
    }
}

// A vertex and a face that were never added to the surface are refused by the delete calls, as is
// null.
TEST(TriangulatedSurfaceTopology, OnlyItemsOfTheSurfaceAreDeleted) {
    Fan fan;
    RescueTriangleVertex stranger(fan.m.context, 0, 0, 0);
    RescueTriangleFace outsider(fan.v[0], fan.v[1], &stranger);
    EXPECT_EQ(fan.surface->DeleteVertex(&stranger), 0);
    EXPECT_EQ(fan.surface->DeleteFace(&outsider), 0);
    EXPECT_EQ(fan.surface->DeleteVertex(nullptr), 0);
    EXPECT_EQ(fan.surface->DeleteFace(nullptr), 0);
    // Building outsider already listed it on v[0] and on stranger, so v[0] shows four faces until
    // Detach removes it.
    EXPECT_EQ(fan.v[0]->FaceCount(), 4);
    EXPECT_EQ(stranger.FaceCount(), 1);
    outsider.Detach();
    EXPECT_EQ(fan.v[0]->FaceCount(), 3);

    // Deleting f1 leaves v[0] with f0 and f2 and v[3] with f2 and f3, and f0 no longer has a
    // neighbour across its edge v2-v0.
    EXPECT_EQ(fan.surface->DeleteFace(fan.f[1]), 1);
    EXPECT_EQ(fan.surface->FaceCount(), 3);
    EXPECT_EQ(fan.v[0]->FaceCount(), 2);
    EXPECT_EQ(fan.v[3]->FaceCount(), 2);
    EXPECT_EQ(fan.f[0]->NeighbourAcross(2), nullptr);
}

TEST(TriangulatedSurfaceTopology, AVertexFaceArrayGrowsByFive) {
    RescueIOContext context;
    RescueTriangleVertex vertex(context, 0, 0, 0);
    RescueTriangleVertex other(context, 1, 0, 0);
    std::vector<std::unique_ptr<RescueTriangleFace>> faces;
    // Faces without vertices are added straight to the vertex; capacity is 5 after the first and
    // grows by five each time it is full: 10 at the sixth, 15 at the eleventh.
    for (int i = 0; i < 11; ++i) {
        faces.push_back(std::make_unique<RescueTriangleFace>(nullptr, nullptr, nullptr));
        vertex.AddFace(faces.back().get());
        if (i == 0) {
            EXPECT_EQ(vertex.faceCapacity, 5);
        }
        if (i == 5) {
            EXPECT_EQ(vertex.faceCapacity, 10);
        }
    }
    EXPECT_EQ(vertex.faceCapacity, 15);
    // faces[3] now appears at 3 and at 11; RemoveFace drops the first, so faces[4] moves to 3 and
    // the second copy lands at 10.
    vertex.AddFace(faces[3].get());
    vertex.RemoveFace(faces[3].get()); // the first occurrence
    EXPECT_EQ(vertex.FaceCount(), 11);
    EXPECT_EQ(vertex.GetFace(3), faces[4].get());
    EXPECT_EQ(vertex.GetFace(10), faces[3].get());
    EXPECT_EQ(vertex.GetFace(11), nullptr);
    EXPECT_EQ(vertex.GetFace(-1), nullptr);
    other.RemoveFace(faces[0].get()); // absent: nothing
    EXPECT_EQ(other.FaceCount(), 0);
    // The faces name no vertex; emptying the array still ends, and without
    // a list nothing is deleted.
    vertex.DeleteFaces(nullptr);
    EXPECT_EQ(vertex.FaceCount(), 0);
    // SetExtras stores two floats; the int -2 becomes -2.0.
    vertex.SetExtras(1.5f, -2);
    EXPECT_EQ(vertex.extras[0], 1.5f);
    EXPECT_EQ(vertex.extras[1], -2.0f);
}

// Face grid: one axis over the four faces from 0. The grid is cached, so a deletion leaves it
// untouched until RebuildPropertyGrids, which renews only the grids that already exist.
TEST(TriangulatedSurfaceTopology, PropertyGridsFollowTheCounts) {
    Fan fan;
    RescueGrid* faces = fan.surface->PropertyGrid(1);
    ASSERT_NE(faces, nullptr);
    ASSERT_EQ(faces->Axes.Count(), 1);
    EXPECT_EQ(faces->Orientation, 1);
    auto* axis = static_cast<RescueGridAxis*>(faces->Axes.GetItem(0));
    EXPECT_EQ(axis->LowBound, 0);
    EXPECT_EQ(axis->Count, 4);
    EXPECT_EQ(fan.surface->PropertyGrid(1), faces);
    fan.surface->DeleteFace(fan.f[0]);
    EXPECT_EQ(fan.surface->PropertyGrid(1), faces);
    // No vertex grid exists until one is asked for.
    EXPECT_EQ(fan.surface->VertexGrid, nullptr);

    fan.surface->RebuildPropertyGrids();
    RescueGrid* rebuilt = fan.surface->PropertyGrid(1);
    EXPECT_EQ(static_cast<RescueGridAxis*>(rebuilt->Axes.GetItem(0))->Count, 3);
    EXPECT_EQ(fan.surface->VertexGrid, nullptr); // not created by the rebuild

    // Asking for selector 0 builds the vertex grid over six vertices; selector 7 answers with that
    // same grid.
    RescueGrid* vertices = fan.surface->PropertyGrid(0);
    EXPECT_EQ(static_cast<RescueGridAxis*>(vertices->Axes.GetItem(0))->Count, 6);
    EXPECT_EQ(fan.surface->PropertyGrid(7), vertices);
}

TEST(TriangulatedSurfaceTopology, RebuildingGridsMovesThePropertiesOntoTheNewGrids) {
    Fan fan;
    tstest::StandInSurface owner(fan.m.context, fan.m.model.get());
    fan.surface->Relink(&owner);
    // Properties read from an empty record hold an array without a grid.
    struct Case {
        int16_t onTriangulatedSurface;
        int elementSelector;
    };
    // Cases: a face property, vertex properties under selectors 0 and 2, and a face-selector
    // property not on the triangulated surface.
    const Case cases[] = {{1, 1}, {1, 0}, {1, 2}, {0, 1}};
    for (const Case& c : cases) {
        auto stream = EmptyStream();
        auto* property = new RescueProperty(fan.m.context, stream.get());
        property->TriangulatedSurface = c.onTriangulatedSurface;
        property->ElementSelector = c.elementSelector;
        owner.Properties->Append(property);
    }
    auto array = [&](int i) {
        return static_cast<RescueProperty*>(owner.Properties->GetItem(i))->array;
    };
    RescueGrid* faces = fan.surface->PropertyGrid(1);
    // All three properties on the surface are pointed at the face grid first, whatever their
    // selector.
    for (int i = 0; i < 3; ++i) array(i)->grid = faces;
    RescueGrid elsewhere(fan.m.context, 1, 0, 7);
    array(3)->grid = &elsewhere;

    // Only the face grid exists: the face property moves onto the new one,
    // the vertex properties lose their grid, the other property keeps its.
    fan.surface->DeleteFace(fan.f[0]);
    fan.surface->RebuildPropertyGrids();
    RescueGrid* rebuilt = fan.surface->PropertyGrid(1);
    EXPECT_EQ(static_cast<RescueGridAxis*>(rebuilt->Axes.GetItem(0))->Count, 3);
    EXPECT_EQ(array(0)->grid, rebuilt);
    // Vertex-selector properties that held the face grid lose it, since no vertex grid existed to
    // move them to.
    EXPECT_EQ(array(1)->grid, nullptr);
    EXPECT_EQ(array(2)->grid, nullptr);
    EXPECT_EQ(array(3)->grid, &elsewhere); // not on the triangulated surface: untouched

    // Both grids: every property on the triangulated surface takes its new
    // grid; the old ones are gone and none of the arrays points at them.
    RescueGrid* vertices = fan.surface->PropertyGrid(0);
    array(1)->grid = vertices;
    fan.surface->DeleteVertex(fan.v[5]);
    fan.surface->RebuildPropertyGrids();
    // After v[5] goes, taking f3 with it, the new grids count five vertices and two faces.
    EXPECT_EQ(array(0)->grid, fan.surface->FaceGrid);
    EXPECT_EQ(array(1)->grid, fan.surface->VertexGrid);
    EXPECT_EQ(array(2)->grid, fan.surface->VertexGrid);
    EXPECT_EQ(static_cast<RescueGridAxis*>(array(1)->grid->Axes.GetItem(0))->Count, 5);
    EXPECT_EQ(static_cast<RescueGridAxis*>(array(0)->grid->Axes.GetItem(0))->Count, 2);
    EXPECT_EQ(array(3)->grid, &elsewhere);
    // The owner is a local destroyed before the fan, so the surface's link to it is dropped first.
    fan.surface->Relink(nullptr);
}

// The second root has a two-level chain under it; DeleteOctreeRoot refuses its child, which is no
// root, and removing the second root leaves the first and third in order.
TEST(TriangulatedSurfaceTopology, DeletingARootKeepsTheOthersInOrder) {
    Fan fan;
    const float box[6] = {};
    auto* second = new RescueSOctTreeNode(box);
    auto* third = new RescueSOctTreeNode(box);
    second->AddChild(0, box)->AddChild(1, box)->AddVertex(fan.v[1]);
    fan.surface->AddOctreeRoot(second);
    fan.surface->AddOctreeRoot(third);
    RescueSOctTreeNode* first = fan.surface->GetOctreeRoot(0);
    EXPECT_EQ(fan.surface->DeleteOctreeRoot(second->GetChild(0)), 0); // not a root
    EXPECT_EQ(fan.surface->DeleteOctreeRoot(second), 1);
    ASSERT_EQ(fan.surface->OctreeRootCount(), 2);
    EXPECT_EQ(fan.surface->GetOctreeRoot(0), first);
    EXPECT_EQ(fan.surface->GetOctreeRoot(1), third);
    EXPECT_EQ(fan.surface->DeleteOctreeRoot(nullptr), 0);
}

// ---------------------------------------------------------------------------
// Writing, saving and the record writer's side-file decision

TEST(TSurfWrite, AFullDeviceFailsTheWriteAndKeepsTheData) {
    // Under vtest::FullDevice the write fails; the message is "Error writing to TSurf file:", the
    // path and a nonzero decimal number in parentheses, and the counter stays 4.
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary);
        Fan fan;
        fan.m.model->BinaryFlag = binary;
        fan.m.context.MakeBackups = 0;
        vtest::FullDevice full;
        fan.surface->writeCounter = 4;
        EXPECT_EQ(fan.surface->WriteTSurfFile(), 0);
        const std::string text = fan.m.context.GetErrorText();
        const std::string head = "Error writing to TSurf file:" + fan.m.Side() + " (";
        ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
        ASSERT_GT(text.size(), head.size() + 1);
        EXPECT_EQ(text.back(), ')');
        const std::string number = text.substr(head.size(), text.size() - head.size() - 1);
        EXPECT_NE(number.find_first_of("123456789"), std::string::npos) << number;
        EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;
        EXPECT_EQ(fan.surface->WriteCounter(0), 4);

        // Saving fails the same way and keeps everything in memory.
        EXPECT_EQ(fan.surface->SaveIfModifiedAndRelease(), 0);
        EXPECT_EQ(fan.surface->IsLoaded(), 1);
        EXPECT_EQ(fan.surface->IsModified(), 1);
        EXPECT_EQ(fan.surface->VertexCount(), 6);
        EXPECT_EQ(fan.surface->FaceCount(), 4);
        EXPECT_EQ(fan.surface->OctreeRootCount(), 1);
    }
}

// Restores a resource limit when the test ends.
struct FileSizeLimit {
    // Lowers the soft file-size limit and ignores SIGXFSZ, so a write past the limit fails with an
    // error instead of ending the process; active records whether setrlimit succeeded.
    explicit FileSizeLimit(rlim_t soft) {
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        limit.rlim_cur = soft;
        active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
        previous = std::signal(SIGXFSZ, SIG_IGN);
    }
    // Restores the saved limit and the earlier signal handler.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    rlimit saved{};
    bool active = false;
    void (*previous)(int) = nullptr;
};

// A first write leaves a small file; 2000 more vertices push the rewrite past 4096 bytes, which
// must fail, keep the old file under its name with no .bak left, and leave the counter at 1.
TEST(TSurfWrite, AFailedRewriteLeavesTheOldFileUnderItsName) {
    Fan fan;
    ASSERT_EQ(fan.surface->WriteTSurfFile(), 1);
    const std::string before = ReadFile(fan.m.Side());
    for (int i = 0; i < 2000; ++i) {
        fan.surface->AddVertex(
            new RescueTriangleVertex(fan.m.context, static_cast<float>(i), 0, 0));
    }
    int16_t result;
    {
        // The limit holds only inside this block.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.active);
        result = fan.surface->WriteTSurfFile();
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(fan.m.Side()), before);
    EXPECT_FALSE(FileExists(fan.m.Side() + ".bak"));
    EXPECT_EQ(fan.surface->WriteCounter(0), 1);
    // Outside the limit's scope the same data saves, unloads and brings the counter to 2.
    EXPECT_EQ(fan.surface->SaveIfModifiedAndRelease(), 1); // no limit now
    EXPECT_EQ(fan.surface->IsLoaded(), 0);
    EXPECT_EQ(fan.surface->WriteCounter(1), 2);
}

// A surface built in memory starts modified; saving writes it and unloads, after which the file on
// disk is whole.
TEST(TSurfWrite, SavingUnloadsWhatIsSavedOrUnmodified) {
    Fan fan;
    EXPECT_EQ(fan.surface->IsModified(), 1);
    EXPECT_EQ(fan.surface->SaveIfModifiedAndRelease(), 1);
    EXPECT_EQ(fan.surface->IsLoaded(), 0);
    EXPECT_EQ(fan.surface->IsModified(), 0);
    EXPECT_EQ(fan.surface->VertexCount(), 0);
    EXPECT_EQ(fan.surface->OctreeRootCount(), 0);
    EXPECT_EQ(fan.surface->IsFileIncomplete(), 0);

    // Loaded again and not modified: released without a write.
    ASSERT_EQ(fan.surface->Load(), 1);
    EXPECT_EQ(fan.surface->VertexCount(), 6);
    // Unmodified after Load, it is released without a write, so the header still holds 1.
    EXPECT_EQ(fan.surface->SaveIfModifiedAndRelease(), 1);
    EXPECT_EQ(fan.surface->WriteCounter(1), 1);

    // Modified without a base path: nothing happens.
    ASSERT_EQ(fan.surface->Load(), 1);
    fan.surface->SetModified();
    // Clearing the base path leaves nowhere to write: saving fails and keeps the data, and
    // WriteTSurfFile fails too.
    fan.m.model->SetBasePath(nullptr);
    EXPECT_EQ(fan.surface->SaveIfModifiedAndRelease(), 0);
    EXPECT_EQ(fan.surface->IsLoaded(), 1);
    EXPECT_EQ(fan.surface->WriteTSurfFile(), 0);
    EXPECT_EQ(fan.surface->Load(), 0); // unloads first, then finds no base path
    EXPECT_EQ(fan.surface->IsLoaded(), 0);
    // Nor is a file named from no path looked for.
    EXPECT_EQ(fan.surface->IsFileIncomplete(), 1);
    // With no file to read, WriteCounter(1) falls back to the stored 17.
    fan.surface->writeCounter = 17;
    EXPECT_EQ(fan.surface->WriteCounter(1), 17);
    EXPECT_EQ(fan.surface->ReadTSurfFile(nullptr, 0), 0);
    // Without a base path the read fails and raises no message.
    EXPECT_STREQ(fan.m.context.GetErrorText(), "");
}

// Each case sets whether the surface is loaded, whether geometry is deferred, whether it is
// modified and whether the model loads geometry at relink. A loaded surface's file is rewritten,
// counter 3 becoming 4, unless it is deferred, unmodified and not loading at relink; an unloaded
// one's only in the case that loads at relink.
TEST(TSurfWrite, TheRecordWriterRewritesTheFileWhenItShould) {
    struct Case {
        int16_t loaded;
        int16_t deferred;
        int16_t modified;
        int16_t atRelink;
        bool rewritten;
    } cases[] = {
        {1, 1, 0, 0, false}, {1, 0, 0, 0, true},  {1, 1, 1, 0, true}, {1, 1, 0, 1, true},
        {0, 1, 0, 0, false}, {0, 0, 0, 0, false}, {0, 1, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.loaded) + std::to_string(c.deferred) +
                     std::to_string(c.modified) + std::to_string(c.atRelink));
        // A binary side file beside a text model stream.
        TSurfModel m(true, 37);
        const std::string old = SquareFile(true, 37, 3, 0);
        WriteFile(m.Side(), old);
        auto surface = m.Surface();
        if (c.loaded) {
            ASSERT_EQ(surface->Load(), 1);
        }
        surface->modified = c.modified;
        m.context.DeferGeometryData = c.deferred;
        m.model->LoadGeometryAtRelink = c.atRelink;
        // The record goes to a text stream while the side file is binary; the form flag is back to
        // text afterwards.
        m.context.BinaryFlag = 0;
        auto out = EmptyStream();
        surface->Write(out.get());
        // Only the comment, id 5 and EOD reach the record; the geometry lives in the side file.
        EXPECT_EQ(Contents(out.get()), "; RescueTriangulatedSurface\n5\nEOD\n");
        EXPECT_EQ(m.context.BinaryFlag, 0);
        EXPECT_EQ(ReadFile(m.Side()), c.rewritten ? SquareFile(true, 37, 4, 0) : old);
        // Write leaves the loaded state as it found it.
        EXPECT_EQ(surface->IsLoaded(), c.loaded);
    }
}

// With a source path set, an unloaded surface takes its geometry from the source path plus "." and
// its id and writes it to the side file with counter 9, leaving the source file and its own
// unloaded state as they were.
TEST(TSurfWrite, AnUnloadedSurfaceIsRewrittenFromTheSourcePath) {
    TSurfModel m(false, 37);
    const std::string source = m.dir.File("source.bin");
    m.model->SetSourcePath(source.c_str());
    WriteFile(source + ".5", SquareFile(false, 37, 8, 0));
    m.model->LoadGeometryAtRelink = 1;
    auto surface = m.Surface();
    auto out = EmptyStream();
    surface->Write(out.get());
    EXPECT_EQ(ReadFile(m.Side()), SquareFile(false, 37, 9, 0));
    EXPECT_EQ(ReadFile(source + ".5"), SquareFile(false, 37, 8, 0));
    EXPECT_EQ(surface->IsLoaded(), 0);
}

TEST(TSurfWrite, TheRecordWriterReadsTheFileInTheModelsReadVersion) {
    // A version-22 file (vertex ids in the faces, an old-format int per
    // vertex) written while the context reads in 37.
    for (bool source : {false, true}) {
        SCOPED_TRACE(source);
        TSurfModel m(false, 22);
        std::string from = m.BasePath();
        if (source) {
            from = m.dir.File("source.bin");
            m.model->SetSourcePath(from.c_str());
        }
        WriteFile(from + ".5", SquareFile(false, 22, 8, 0));
        m.model->LoadGeometryAtRelink = 1;
        // The context's read version is put at 37 before the write and must be 37 again
        // afterwards, with the file rewritten in version 22 and counter 9.
        m.context.ReadFileVersion = 37;
        auto surface = m.Surface();
        auto out = EmptyStream();
        surface->Write(out.get());
        EXPECT_EQ(m.context.ReadFileVersion, 37);
        EXPECT_STREQ(m.context.GetErrorText(), "");
        EXPECT_EQ(ReadFile(m.Side()), SquareFile(false, 22, 9, 0));
    }
}

TEST(TSurfWrite, AnOctreeDeeperThanTheReaderTakesIsNotWritten) {
    // Depths at the reader's limit and at 200. The Fan root with child 6 already has two levels,
    // counting the root as one, and the loop adds one level per pass up to the target.
    for (int levels : {RescueSOctTreeNode::kMaxReadDepth, 200}) {
        SCOPED_TRACE(levels);
        Fan fan;
        const std::string old = "an older TSurf file";
        WriteFile(fan.m.Side(), old);
        const float box[6] = {};
        RescueSOctTreeNode* node = fan.surface->GetOctreeRoot(0)->GetChild(6);
        for (int level = 2; level < levels; ++level) node = node->AddChild(level % 8, box);
        EXPECT_EQ(fan.surface->GetOctreeRoot(0)->Depth(), levels);
        const int16_t written = fan.surface->WriteTSurfFile();
        if (levels <= RescueSOctTreeNode::kMaxReadDepth) {
            EXPECT_EQ(written, 1);
            auto copy = fan.m.Surface();
            EXPECT_EQ(copy->Load(), 1) << fan.m.context.GetErrorText();
            EXPECT_EQ(copy->GetOctreeRoot(0)->Depth(), levels);
            continue;
        }
        // A too-deep octree fails before anything is written: the old file stays, no .bak appears,
        // the counter stays 0, and the data stays loaded.
        EXPECT_EQ(written, 0);
        EXPECT_STREQ(fan.m.context.GetErrorText(),
                     "Triangulated surface 5: octree root 0 nests 200 levels, more than the 128 a "
                     "TSurf file may hold; the file is not written.");
        EXPECT_EQ(ReadFile(fan.m.Side()), old);
        EXPECT_FALSE(FileExists(fan.m.Side() + ".bak"));
        EXPECT_EQ(fan.surface->WriteCounter(0), 0);
        EXPECT_EQ(fan.surface->FaceCount(), 4);
        // Saving keeps the data too.
        EXPECT_EQ(fan.surface->SaveIfModifiedAndRelease(), 0);
        EXPECT_EQ(fan.surface->IsLoaded(), 1);
    }
}

// A two-bit array of ten values with word 0x8 is written as the keyed faceStatus entry and EOD in
// 37; in 36 neither the entry nor the EOD is written.
TEST(TSurfWrite, FaceStatusesAreWrittenFrom37) {
    for (bool binary : {false, true}) {
        TSurfModel m(binary, 37);
        auto surface = m.Surface();
        surface->FaceStatuses = new RescueBitArray(m.context, 10, 2);
        surface->FaceStatuses->Words[0] = 0x8u;
        auto out = EmptyStream();
        surface->Write(out.get());
        RecordBytes expected(binary, 37);
        expected.Comment("; RescueTriangulatedSurface")
            .Int(5)
            .Raw(FaceStatusEntry(binary, 0x8u))
            .Eod();
        EXPECT_EQ(Contents(out.get()), expected.Bytes());

        // The same surface is written again with the context's file version lowered to 36.
        m.context.FileVersion = 36;
        auto older = EmptyStream();
        surface->Write(older.get());
        RecordBytes plain(binary, 36);
        plain.Comment("; RescueTriangulatedSurface").Int(5);
        EXPECT_EQ(Contents(older.get()), plain.Bytes());
    }
}

// Every version from 12 to 37 in both forms: a 12 by 12 grid with ids from 1000 and z values (i
// times j, mod 7) over 3, whose root children each hold every eighth vertex, is written, loaded
// into a copy, compared on samples, then rewritten by the copy.
TEST(TSurfWrite, RoundTripsAGeneratedSurfaceInEveryVersion) {
    for (bool binary : {false, true}) {
        for (int version = 12; version <= 37; ++version) {
            SCOPED_TRACE(std::to_string(binary) + " v" + std::to_string(version));
            TSurfModel m(binary, version);
            auto surface = m.Surface();
            constexpr int kSide = 12;
            for (int j = 0; j < kSide; ++j) {
                for (int i = 0; i < kSide; ++i) {
                    auto* vertex = new RescueTriangleVertex(m.context, i * 0.1f, j * 0.3f,
                                                            static_cast<float>((i * j) % 7) / 3);
                    vertex->id = 1000 + j * kSide + i;
                    surface->AddVertex(vertex);
                }
            }
            for (int j = 0; j + 1 < kSide; ++j) {
                for (int i = 0; i + 1 < kSide; ++i) {
                    RescueTriangleVertex* a = surface->GetVertex(j * kSide + i);
                    RescueTriangleVertex* b = surface->GetVertex(j * kSide + i + 1);
                    RescueTriangleVertex* c = surface->GetVertex((j + 1) * kSide + i + 1);
                    RescueTriangleVertex* d = surface->GetVertex((j + 1) * kSide + i);
                    surface->AddFace(new RescueTriangleFace(a, b, c));
                    surface->AddFace(new RescueTriangleFace(a, c, d));
                }
            }
            const float box[6] = {0, 1.1f, 0, 3.3f, 0, 2};
            auto* root = new RescueSOctTreeNode(box);
            for (int k = 0; k < 8; ++k) {
                RescueSOctTreeNode* child = root->AddChild(k, box);
                for (int n = k; n < surface->VertexCount(); n += 8) {
                    child->AddVertex(surface->GetVertex(n));
                }
            }
            surface->AddOctreeRoot(root);
            ASSERT_EQ(surface->WriteTSurfFile(), 1);
            const std::string first = ReadFile(m.Side());

            auto copy = m.Surface();
            ASSERT_EQ(copy->Load(), 1) << m.context.GetErrorText();
            ASSERT_EQ(copy->VertexCount(), kSide * kSide);
            ASSERT_EQ(copy->FaceCount(), 2 * (kSide - 1) * (kSide - 1));
            // Every thirteenth vertex is sampled.
            for (int n = 0; n < copy->VertexCount(); n += 13) {
                EXPECT_EQ(copy->GetVertex(n)->Id(), surface->GetVertex(n)->Id());
                EXPECT_EQ(copy->GetVertex(n)->z, surface->GetVertex(n)->z);
            }
            // Face 7's third vertex must carry the same id in the copy.
            EXPECT_EQ(copy->GetFace(7)->GetVertex(2)->Id(),
                      surface->GetFace(7)->GetVertex(2)->Id());
            EXPECT_EQ(copy->GetOctreeRoot(0)->GetChild(5)->VertexCount(),
                      root->GetChild(5)->VertexCount());
            // Resetting the copy's counter to 0 makes its write carry 1, as the first write did,
            // so the two files must match byte for byte.
            copy->writeCounter = 0;
            ASSERT_EQ(copy->WriteTSurfFile(), 1);
            EXPECT_EQ(ReadFile(m.Side()), first);
            EXPECT_STREQ(m.context.GetErrorText(), "");
        }
    }
}

} // namespace
