/*
 * Tests how fault intersection, reservoir and geometry unit records are read, relinked and
 * written, and how the fault-intersection part of the model wireframe file is read and then turned
 * into edge sets. Each record test builds the expected bytes with a RecordBytes helper for one
 * file form, then reads them through a RescueIOContext set up by Prepare. It checks the fields,
 * relinks against a RescueModel, and writes the object back to compare the bytes. The wireframe
 * tests use the WireframeSection and Intersecting fixtures, and they follow the order the code
 * needs. First the records are read and appended to the model's lists and relinked; then
 * ReadWireframeParts fills loop ids and stubs; then RelinkWireframe or the wireframe set's
 * placement pass runs.
 */
#include "model/RescueFaultIntersection.h"
#include "RecordBytes.h"
#include "StandInSurface.h"
#include "TestFiles.h"
#include "TestForms.h"
#include "WireframeRecordBytes.h"
#include "WireframeStandIns.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "core/RescueString.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueModel.h"
#include "model/RescuePolyLine.h"
#include "model/RescueWireframe.h"
#include "model/RescueWireframeStub.h"
#include "model/cSetRescueWireframe.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

using vtest::Contents;
using vtest::EmptyStream;
using vtest::Form;
using vtest::RecordBytes;
using vtest::StreamOf;
using wftest::ModelWithFiles;
using wftest::StandInObject;
using wftest::StandInOwner;

namespace {

// Sets the binary flag and both the read and write versions from the form, so a record written
// back uses the layout it was read in. Clearing the stream failure makes StreamFailed report only
// what the test reads next.
void Prepare(RescueIOContext& context, const Form& form) {
    context.BinaryFlag = form.binary ? 1 : 0;
    context.ReadFileVersion = form.version;
    context.FileVersion = form.version;
    context.ClearStreamFailure();
}

// Expected bytes of a fault intersection record: a comment line, the id, the first and second
// section ids, then the closing block that EodFrom37 adds only for version 37 forms.
RecordBytes FaultIntersection(const Form& f, int id, int first, int second) {
    RecordBytes r(f.binary, f.version);
    r.Comment("; FaultIntersection").Int(id).Int(first).Int(second).EodFrom37();
    return r;
}

// A string record: the length of the stored form, then that form (escaped
// in text files).
RecordBytes& StringRecord(RecordBytes& r, const std::string& raw, const std::string& escaped) {
    // For example, "North Sea-1" is stored with length 11 in a binary file, while a text file
    // stores "North+Sea%2d1" with length 13.
    const std::string& stored = r.Binary() ? raw : escaped;
    r.Int(static_cast<int>(stored.size()));
    // An empty string is stored as the length 0 alone, with no text after it.
    if (!stored.empty()) r.String(stored);
    return r;
}

// Expected bytes of a reservoir record: the id, the name as a string record, the member count,
// each member id, then the closing block.
RecordBytes Reservoir(const Form& f, int id, std::initializer_list<int> members) {
    RecordBytes r(f.binary, f.version);
    r.Comment("; Reservoir").Int(id);
    StringRecord(r, "North Sea-1", "North+Sea%2d1");
    r.Int(static_cast<int>(members.size()));
    for (int member : members) r.Int(member);
    r.EodFrom37();
    return r;
}

// Expected bytes of a geometry unit record: the id, an int that is read into FirstInt, the top and
// bottom layer indexes, then the closing block.
RecordBytes GeometryUnit(const Form& f, int id, int first, int top, int bottom) {
    RecordBytes r(f.binary, f.version);
    r.Comment("; GeometryUnit").Int(id).Int(first).Int(top).Int(bottom).EodFrom37();
    return r;
}

// ---------------------------------------------------------------------------
// Records

class FaultIntersectionRecords : public ::testing::TestWithParam<Form> {};

// Reads one record, resolves its section ids against the model, and writes it back. The -5 placed
// after the record shows that the reader took exactly the record's bytes and no more.
TEST_P(FaultIntersectionRecords, FaultIntersectionReadsRelinksAndWritesTheSameBytes) {
    const Form form = GetParam();
    RecordBytes record = FaultIntersection(form, 40, 16, 17);
    RecordBytes next(form.binary, form.version);
    next.Int(-5);
    // The record and the sentinel int share one stream, so reading too far or too little shows up
    // in the next ReadInt.
    auto stream = StreamOf(record.Bytes() + next.Bytes());

    RescueIOContext context;
    Prepare(context, form);
    RescueModel model(context);
    // The object reads itself in its constructor. It is appended to the model's list the way the
    // list readers do it.
    auto* intersection = new RescueFaultIntersection(context, stream.get());
    model.FaultIntersections->Append(intersection);
    EXPECT_EQ(intersection->TypeCode(), RescueTypeFaultIntersection);
    EXPECT_EQ(intersection->Id(), 40);
    EXPECT_EQ(intersection->FirstSectionId, 16);
    EXPECT_EQ(intersection->SecondSectionId, 17);
    EXPECT_EQ(intersection->context, &context);
    // -5 comes back only if the reader stopped exactly at the end of the record, closing block
    // included.
    EXPECT_EQ(context.ReadInt(stream.get()), -5);
    EXPECT_FALSE(context.StreamFailed());
    EXPECT_STREQ(context.GetErrorText(), "");

    auto* first = new vtest::StandInSurface(context, &model, 16);
    auto* second = new vtest::StandInSurface(context, &model, 17);
    model.Sections->Append(first);
    model.Sections->Append(second);
    // Relink looks up the stored ids 16 and 17 among the model's sections and keeps the objects it
    // finds.
    intersection->Relink(&model);
    EXPECT_EQ(intersection->model, &model);
    EXPECT_EQ(intersection->FirstSection, first);
    EXPECT_EQ(intersection->SecondSection, second);

    auto out = EmptyStream();
    intersection->Write(out.get());
    // Writing gives back the very bytes that were read, so the read and write layouts match for
    // every form in the suite.
    EXPECT_EQ(Contents(out.get()), record.Bytes());
}

TEST_P(FaultIntersectionRecords, ReservoirReadsItsNameAndMembersAndWritesTheSameBytes) {
    const Form form = GetParam();
    // 2147483647 is the largest int; this shows that member ids are kept as full ints, and that
    // negative ids are kept too.
    RecordBytes record = Reservoir(form, 41, {7, -2, 2147483647});
    RecordBytes next(form.binary, form.version);
    next.Int(-5);
    auto stream = StreamOf(record.Bytes() + next.Bytes());

    RescueIOContext context;
    Prepare(context, form);
    RescueReservoir reservoir(context, stream.get());
    EXPECT_EQ(reservoir.TypeCode(), RescueTypeReservoir);
    EXPECT_EQ(reservoir.Id(), 41);
    EXPECT_STREQ(reservoir.ReservoirName->RawText(), "North Sea-1");
    ASSERT_EQ(reservoir.MemberCount(), 3);
    EXPECT_EQ(reservoir.MemberId(0), 7);
    EXPECT_EQ(reservoir.MemberId(1), -2);
    EXPECT_EQ(reservoir.MemberId(2), 2147483647);
    // Indexes past the end, or below zero, give 0 instead of failing.
    EXPECT_EQ(reservoir.MemberId(3), 0);
    EXPECT_EQ(reservoir.MemberId(-1), 0);
    EXPECT_EQ(context.ReadInt(stream.get()), -5);
    EXPECT_STREQ(context.GetErrorText(), "");

    // Nothing to resolve: relinking keeps the ids as they are.
    RescueModel model(context);
    reservoir.Relink(&model);
    EXPECT_EQ(reservoir.MemberId(1), -2);

    auto out = EmptyStream();
    // Unlike the fault intersection, the reservoir's Write takes the context explicitly.
    reservoir.Write(context, out.get());
    EXPECT_EQ(Contents(out.get()), record.Bytes());
}

TEST_P(FaultIntersectionRecords, ReservoirWithoutMembersWritesTheCountZeroAlone) {
    const Form form = GetParam();
    // With no members, only the count 0 is written, and no member array is allocated.
    RecordBytes record = Reservoir(form, 3, {});
    auto stream = StreamOf(record.Bytes());
    RescueIOContext context;
    Prepare(context, form);
    RescueReservoir reservoir(context, stream.get());
    EXPECT_EQ(reservoir.MemberCount(), 0);
    EXPECT_EQ(reservoir.memberIds, nullptr);
    auto out = EmptyStream();
    reservoir.Write(context, out.get());
    EXPECT_EQ(Contents(out.get()), record.Bytes());
}

TEST_P(FaultIntersectionRecords, GeometryUnitReadsItsLayersAndWritesTheSameBytes) {
    const Form form = GetParam();
    // Ids 42, 9, 3 and 11 are all different, so a swapped field would show up in the checks below.
    RecordBytes record = GeometryUnit(form, 42, 9, 3, 11);
    RecordBytes next(form.binary, form.version);
    next.Int(-5);
    auto stream = StreamOf(record.Bytes() + next.Bytes());

    RescueIOContext context;
    Prepare(context, form);
    RescueGeometryUnit unit(context, stream.get());
    EXPECT_EQ(unit.TypeCode(), RescueTypeGeometryUnit);
    EXPECT_EQ(unit.Id(), 42);
    EXPECT_EQ(unit.FirstInt, 9);
    EXPECT_EQ(unit.TopLayerNdx, 3);
    EXPECT_EQ(unit.BottomLayerNdx, 11);
    EXPECT_EQ(context.ReadInt(stream.get()), -5);

    auto out = EmptyStream();
    // Geometry units write through WriteRecord here; their plain Write is tested below and needs a
    // model.
    unit.WriteRecord(context, out.get());
    EXPECT_EQ(Contents(out.get()), record.Bytes());
}

// Fault intersections are read from version 24 on, reservoirs from 29,
// geometry units from 28; the records change only at 37.
INSTANTIATE_TEST_SUITE_P(Forms, FaultIntersectionRecords,
                         ::testing::ValuesIn(vtest::Forms({29, 36, 37})), vtest::FormName());

// A version 24 binary record ends right after its second section id. The next int, 3, must follow
// it directly, because there is no keyed block to skip.
TEST(RescueFaultIntersection, AnOldRecordHasNoKeyedBlock) {
    const Form form{true, 24};
    RecordBytes record = FaultIntersection(form, 5, 1, 2);
    RecordBytes next(form.binary, form.version);
    next.Int(3);
    auto stream = StreamOf(record.Bytes() + next.Bytes());
    RescueIOContext context;
    Prepare(context, form);
    RescueFaultIntersection intersection(context, stream.get());
    EXPECT_EQ(intersection.SecondSectionId, 2);
    EXPECT_EQ(context.ReadInt(stream.get()), 3);
}

// IsA is true for the intersection's own type code and for its base codes, history object and
// object. It is false for sections, edge sets and wireframe owners.
TEST(RescueFaultIntersection, AnswersItsCodeAndItsBases) {
    auto stream = StreamOf(FaultIntersection({true, 30}, 1, 2, 3).Bytes());
    RescueIOContext context;
    Prepare(context, {true, 30});
    RescueFaultIntersection intersection(context, stream.get());
    for (int code : {RescueTypeFaultIntersection, RescueTypeHistoryObject, RescueTypeObject}) {
        EXPECT_TRUE(intersection.IsA(code)) << code;
    }
    for (int code : {RescueTypeSection, RescueTypeEdgeSet, RescueTypeWireframeOwner}) {
        EXPECT_FALSE(intersection.IsA(code)) << code;
    }
}

TEST(RescueFaultIntersection, OnlySectionsOfTheModelAreTakenAndTheStoredIdsAreWrittenWithout) {
    const Form form{false, 30};
    auto stream = StreamOf(FaultIntersection(form, 40, 16, 17).Bytes());
    RescueIOContext context;
    Prepare(context, form);
    RescueModel model(context);
    RescueFaultIntersection intersection(context, stream.get());
    // Id 16 names an object of another class, 17 nothing.
    model.Sections->Append(new StandInObject(context, RescueTypeReferenceSurface, 16));
    // Section 18 is a real section, but its id matches neither of the stored ones.
    model.Sections->Append(new vtest::StandInSurface(context, &model, 18));
    intersection.Relink(&model);
    EXPECT_EQ(intersection.model, &model);
    EXPECT_EQ(intersection.FirstSection, nullptr);
    EXPECT_EQ(intersection.SecondSection, nullptr);

    auto out = EmptyStream();
    intersection.Write(out.get());
    // The stored ids 16 and 17 are written even though neither one was resolved.
    EXPECT_EQ(Contents(out.get()), FaultIntersection(form, 40, 16, 17).Bytes());

    // An owner that is no model resolves nothing.
    intersection.Relink(&intersection);
    // Relinking to an owner that is not a model also clears the model pointer that was set before.
    EXPECT_EQ(intersection.model, nullptr);
}

// The list reader reads a leading count, here 2, and then that many records.
TEST(RescueFaultIntersection, TheListReaderReadsEveryRecord) {
    const Form form{true, 37};
    RecordBytes list(form.binary, form.version);
    list.Int(2).Append(FaultIntersection(form, 1, 2, 3)).Append(FaultIntersection(form, 4, 5, 6));
    auto stream = StreamOf(list.Bytes());
    RescueIOContext context;
    Prepare(context, form);
    RescueObjectList intersections;
    intersections.ReadFaultIntersections(context, stream.get());
    ASSERT_EQ(intersections.Count(), 2);
    // GetItem is zero-based, so item 1 is the second record, with id 4 and sections 5 and 6.
    EXPECT_EQ(intersections.GetItem(1)->Id(), 4);
    EXPECT_EQ(static_cast<RescueFaultIntersection*>(intersections.GetItem(1))->SecondSectionId, 6);
    EXPECT_FALSE(context.StreamFailed());
    intersections.DeleteAll();
}

// ---------------------------------------------------------------------------
// Reservoirs: hostile counts

TEST(RescueReservoir, RefusesMemberCountsTheFileCannotHold) {
    // -1 is negative, and 2000000000 is far more members than the few bytes left in the stream
    // could hold.
    for (int count : {-1, 2000000000}) {
        SCOPED_TRACE(count);
        RecordBytes r(true, 37);
        // Built by hand: id 8, name length 1, name "R", the member count under test, then only two
        // member ints.
        r.Int(8).Int(1).String("R").Int(count).Int(1).Int(2);
        auto stream = StreamOf(r.Bytes());
        RescueIOContext context;
        Prepare(context, {true, 37});
        RescueReservoir reservoir(context, stream.get());
        // When the count is refused, no members and no array are kept, but the name read before it
        // stays. The stream is marked failed, and the error names the reservoir id and the count.
        EXPECT_EQ(reservoir.MemberCount(), 0);
        EXPECT_EQ(reservoir.memberIds, nullptr);
        EXPECT_STREQ(reservoir.ReservoirName->RawText(), "R");
        EXPECT_TRUE(context.StreamFailed());
        EXPECT_EQ(std::string(context.GetErrorText()),
                  "Reservoir 8: member count " + std::to_string(count) +
                      " is negative or more than the file holds.");
    }
}

// Text form: the member count 5 is checked against the bytes that remain, and two ints are too
// short for five, so the count is refused before any member is stored.
TEST(RescueReservoir, ATruncatedMemberListIsRefusedWhole) {
    // Five members announced, two present: the count does not fit in what
    // the file still holds, so none is kept.
    RecordBytes r(false, 37);
    r.Comment("; Reservoir").Int(8).Int(1).String("R").Int(5).Int(10).Int(11);
    auto stream = StreamOf(r.Bytes());
    RescueIOContext context;
    Prepare(context, {false, 37});
    RescueReservoir reservoir(context, stream.get());
    EXPECT_TRUE(context.StreamFailed());
    EXPECT_STREQ(context.GetErrorText(),
                 "Reservoir 8: member count 5 is negative or more than the file holds.");
    EXPECT_EQ(reservoir.MemberCount(), 0);
}

// The list announces a million reservoirs but holds one. The reader has to stop once the stream
// fails, instead of running through the whole count.
TEST(RescueReservoir, TheListReaderStopsWhenTheFileRunsOut) {
    RecordBytes r(true, 36);
    r.Int(1000000).Append(Reservoir({true, 36}, 1, {4}));
    auto stream = StreamOf(r.Bytes());
    RescueIOContext context;
    Prepare(context, {true, 36});
    RescueObjectList reservoirs;
    reservoirs.ReadReservoirs(context, stream.get());
    EXPECT_TRUE(context.StreamFailed());
    // The record that met the end of the file stays in the list.
    ASSERT_EQ(reservoirs.Count(), 2);
    // The complete first record kept its single member, 4.
    EXPECT_EQ(static_cast<RescueReservoir*>(reservoirs.GetItem(0))->MemberId(0), 4);
    reservoirs.DeleteAll();
}

// ---------------------------------------------------------------------------
// Geometry units

TEST(RescueGeometryUnit, StoresOnlyAGeometryAsItsOwnerAndWritesNothingWithoutAModel) {
    // A geometry unit keeps an owner only when that owner is a real RescueGeometry. Without a
    // model to write through, its Write produces nothing.
    const Form form{true, 37};
    RecordBytes list(form.binary, form.version);
    list.Int(2).Append(GeometryUnit(form, 1, 0, 0, 4)).Append(GeometryUnit(form, 2, 0, 5, 9));
    auto stream = StreamOf(list.Bytes());
    RescueIOContext context;
    Prepare(context, form);
    RescueObjectList units;
    // Two units are read from one list; the second has layers 5 to 9.
    units.ReadGeometryUnits(context, stream.get());
    ASSERT_EQ(units.Count(), 2);
    auto* unit = static_cast<RescueGeometryUnit*>(units.GetItem(1));
    EXPECT_EQ(unit->TopLayerNdx, 5);
    EXPECT_EQ(unit->BottomLayerNdx, 9);
    EXPECT_TRUE(unit->IsA(RescueTypeGeometryUnit));
    EXPECT_TRUE(unit->IsA(RescueTypeObject));
    // A unit is not itself a geometry, even though it has a geometry as its owner.
    EXPECT_FALSE(unit->IsA(RescueTypeGeometry));

    RescueModel model(context);
    RescueGeometry geometry(&model, new RescueGrid(context, 2, 0, 2, 0, 2, 0, 2), 0.0f);
    // Clearing the model leaves the geometry with nothing to write through, which the last check
    // depends on.
    geometry.Model = nullptr;
    StandInObject codeOnly(context, RescueTypeGeometry, 30); // the code, not the class
    StandInObject other(context, RescueTypeGrid, 31);
    // RelinkAll gives the geometry to each unit as its owner, and the unit keeps it.
    units.RelinkAll(&geometry);
    EXPECT_EQ(unit->geometry, &geometry);
    // An owner of another class clears the stored geometry instead of leaving the old one.
    unit->Relink(&other);
    EXPECT_EQ(unit->geometry, nullptr);
    unit->Relink(&codeOnly);
    EXPECT_EQ(unit->geometry, nullptr);

    // The geometry has no model to write through.
    unit->Relink(&geometry);
    auto out = EmptyStream();
    unit->Write(out.get());
    // Nothing at all is written, not even the unit's id.
    EXPECT_EQ(Contents(out.get()), "");
    units.DeleteAll();
}

// ---------------------------------------------------------------------------
// The fault-intersection section of the model wireframe file

// A model holding fault intersections 40 and 41, reading its wireframe
// file in the given form.
struct WireframeSection {
    // Model with the files of the given version. Its context is the one the wireframe reader uses.
    ModelWithFiles m;
    Form form;
    RescueFaultIntersection* first = nullptr;
    RescueFaultIntersection* second = nullptr;

    // Prepare runs before the records are added, so they are read in this form. Both intersections
    // are built from records naming sections 16 and 17.
    explicit WireframeSection(const Form& form_) : m(form_.version), form(form_) {
        Prepare(m.context, form);
        first = Add(40);
        second = Add(41);
    }
    // Each record is read from its own stream and appended to the model, so ReadWireframeParts can
    // find it by id.
    RescueFaultIntersection* Add(int id) {
        auto stream = StreamOf(FaultIntersection(form, id, 16, 17).Bytes());
        auto* intersection = new RescueFaultIntersection(m.context, stream.get());
        m.model->FaultIntersections->Append(intersection);
        return intersection;
    }
    // Reads a whole fault-intersection section from the given bytes into the model.
    void Read(const wftest::Bytes& b) {
        auto stream = StreamOf(b.out);
        RescueFaultIntersection::ReadWireframeParts(m.model.get(), stream.get());
    }
};

struct EntryCase {
    const char* name;
    int version;
    std::vector<int> entry; // the ints after the id
    // Loop id expected after reading; 0 where the version has none.
    int loopId;
    int sourceIds[2]; // wireframe id, object id; 0, 0 for no stub
    // Wireframe id and object id of the edge-set stub, or 0, 0 where there is none.
    int edgeSetIds[2];
};

class FaultIntersectionWireframeEntries
    : public ::testing::TestWithParam<std::tuple<EntryCase, bool>> {};

// Writes two entries with the same ints: one for unknown id 99, then one for intersection 41. The
// reader has to consume the unknown entry in full, and at version 37 skip its unknown key, so that
// the entry for 41 lines up.
TEST_P(FaultIntersectionWireframeEntries, ReadTheEntryOfEachVersion) {
    const auto& [c, binary] = GetParam();
    WireframeSection s({binary, c.version});
    wftest::Bytes b(binary, c.version);
    // Entry count 2.
    b.Int(2);
    // The first entry names no fault intersection and is dropped whole.
    b.Int(99);
    for (int value : c.entry) b.Int(value);
    if (c.version >= 37) b.UnknownKeyThenEod();
    b.Int(41);
    for (int value : c.entry) b.Int(value);
    b.Eod();
    // A sentinel after the section, so the test can check that the reader stopped at the section's
    // end.
    b.Int(-7);
    auto stream = StreamOf(b.out);
    RescueFaultIntersection::ReadWireframeParts(s.m.model.get(), stream.get());
    EXPECT_FALSE(s.m.context.StreamFailed());
    EXPECT_EQ(s.m.context.ReadInt(stream.get()), -7);
    EXPECT_STREQ(s.m.context.GetErrorText(), "");

    // The entries name only 41, so only the second intersection changes; the first is checked as
    // untouched below.
    RescueFaultIntersection* read = s.second;
    EXPECT_EQ(read->LoopId, c.loopId);
    if (c.sourceIds[1]) {
        ASSERT_NE(read->SourceStub, nullptr);
        EXPECT_EQ(read->SourceStub->TypeCode(), RescueTypeEdgeSetStub);
        EXPECT_EQ(read->SourceStub->wireframeId, c.sourceIds[0]);
        EXPECT_EQ(read->SourceStub->ObjectId(), c.sourceIds[1]);
    } else {
        EXPECT_EQ(read->SourceStub, nullptr);
    }
    if (c.edgeSetIds[1]) {
        ASSERT_NE(read->EdgeSetStub, nullptr);
        EXPECT_EQ(read->EdgeSetStub->wireframeId, c.edgeSetIds[0]);
        EXPECT_EQ(read->EdgeSetStub->ObjectId(), c.edgeSetIds[1]);
    } else {
        EXPECT_EQ(read->EdgeSetStub, nullptr);
    }
    EXPECT_EQ(s.first->LoopId, 0);
    EXPECT_EQ(s.first->SourceStub, nullptr);
    EXPECT_EQ(s.first->EdgeSetStub, nullptr);
}

// At 28 and 29, a leading 1 means a source stub follows: wireframe id, object id, then the loop
// id. For example, {1, 5, 9, 12} gives stub 5/9 and loop 12, while another leading int is the loop
// id itself. From 30 on there is no loop id: 1 means an edge-set stub follows, as {1, 6, 8} gives
// 6/8, and any other flag, such as 0 or 2, means no stub.
const EntryCase kEntryCases[] = {
    {"LoopIdV24", 24, {12}, 12, {0, 0}, {0, 0}},
    // Before 28 the int 1 is a loop id like any other.
    {"OneIsALoopIdV27", 27, {1}, 1, {0, 0}, {0, 0}},
    {"LoopIdV28", 28, {12}, 12, {0, 0}, {0, 0}},
    {"StubThenLoopIdV28", 28, {1, 5, 9, 3}, 3, {5, 9}, {0, 0}},
    {"StubThenLoopIdV29", 29, {1, 5, 9, 12}, 12, {5, 9}, {0, 0}},
    {"NoEdgeSetV30", 30, {0}, 0, {0, 0}, {0, 0}},
    {"EdgeSetStubV30", 30, {1, 6, 8}, 0, {0, 0}, {6, 8}},
    {"OtherFlagMeansNoStubV36", 36, {2}, 0, {0, 0}, {0, 0}},
    {"EdgeSetStubV37", 37, {1, 6, 8}, 0, {0, 0}, {6, 8}},
};

// Each case runs in binary and text form; the test name joins the case name with "Binary" or
// "Text".
INSTANTIATE_TEST_SUITE_P(Cases, FaultIntersectionWireframeEntries,
                         ::testing::Combine(::testing::ValuesIn(kEntryCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Binary" : "Text");
                         });

// Two entries for intersection 40: the second, with object 9, replaces the stub from the first,
// with object 8.
TEST(RescueFaultIntersectionWireframe, AStubReadAgainReplacesTheOldOne) {
    WireframeSection s({true, 30});
    wftest::Bytes b(true, 30);
    b.Int(2).Ints({40, 1, 6, 8}).Ints({40, 1, 6, 9});
    s.Read(b);
    ASSERT_NE(s.first->EdgeSetStub, nullptr);
    EXPECT_EQ(s.first->EdgeSetStub->ObjectId(), 9);
}

// "1\n9\n7" is count 1, unknown id 9 and loop 7, which are dropped. "1\n40\n7" gives intersection
// 40 loop 7. In both strings the 7 ends the stream with no line end. One WireframeSection serves
// both reads, so the error text must stay empty across both.
TEST(RescueFaultIntersectionWireframe, ATextSectionEndingWithoutALineEndIsWhole) {
    // One entry (an id, then the loop id) in the fewest bytes it can take:
    // the last line has no line end.
    WireframeSection s({false, 26});
    for (const char* bytes : {"1\n9\n7", "1\n40\n7"}) {
        auto stream = StreamOf(bytes);
        RescueFaultIntersection::ReadWireframeParts(s.m.model.get(), stream.get());
        EXPECT_STREQ(s.m.context.GetErrorText(), "") << bytes;
        EXPECT_FALSE(s.m.context.StreamFailed()) << bytes;
    }
    EXPECT_EQ(s.first->LoopId, 7);
}

// -3 is negative, and 100000000 entries cannot fit in the four ints that follow. The count is
// refused before any entry is read, so intersection 40 gets no stub.
TEST(RescueFaultIntersectionWireframe, RefusesEntryCountsTheFileCannotHold) {
    for (int count : {-3, 100000000}) {
        SCOPED_TRACE(count);
        WireframeSection s({true, 30});
        wftest::Bytes b(true, 30);
        b.Int(count).Ints({40, 1, 6, 8});
        s.Read(b);
        EXPECT_TRUE(s.m.context.StreamFailed());
        EXPECT_EQ(std::string(s.m.context.GetErrorText()),
                  "Fault intersections wireframe: entry count " + std::to_string(count) +
                      " is negative or more than the file holds.");
        EXPECT_EQ(s.first->EdgeSetStub, nullptr);
    }
}

// At version 29, the first entry {40, 7} has the loop id 7. The second, {41, 1, 5}, announces a
// stub but ends after its wireframe id.
TEST(RescueFaultIntersectionWireframe, AnEntryCutShortChangesNothing) {
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary);
        WireframeSection s({binary, 29});
        wftest::Bytes b(binary, 29);
        // Entry count 2; the second entry ends inside its stub.
        b.Int(2).Ints({40, 7}).Ints({41, 1, 5});
        s.Read(b);
        EXPECT_TRUE(s.m.context.StreamFailed());
        // The complete first entry is still applied; only the cut entry is left out, and none of
        // its fields change.
        EXPECT_EQ(s.first->LoopId, 7);
        EXPECT_EQ(s.second->LoopId, 0);
        EXPECT_EQ(s.second->SourceStub, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Relinking the wireframe

constexpr int kLayout = 26; // a model wireframe file of the older layout

// A version-26 model with sections 16 and 17 and fault intersection 40
// between them. Section 17 holds an edge set whose boundary loop 400
// ("contact") runs along poly lines 1 and 2 with edge values 5 and 6, all
// distributed into section 17's wireframe by the placement pass.
struct Intersecting {
    // A model of the older layout, version 26, that the fixture builds on.
    ModelWithFiles m{kLayout};
    vtest::StandInSurface* s16 = nullptr;
    vtest::StandInSurface* s17 = nullptr;
    RescueEdgeSet* sectionEdgeSet = nullptr;
    RescueFaultIntersection* intersection = nullptr;

    Intersecting() {
        s16 = new vtest::StandInSurface(m.context, m.model.get(), 16);
        s17 = new vtest::StandInSurface(m.context, m.model.get(), 17);
        m.model->Sections->Append(s16);
        m.model->Sections->Append(s17);

        wftest::Bytes flat(true, kLayout);
        flat.Int(2);
        wftest::PolyLine(flat, 1, 21, 22, 1);
        wftest::PolyLine(flat, 2, 22, 21, 2);
        flat.Int(2);
        wftest::TrimVertex(flat, 21, 1.0);
        wftest::TrimVertex(flat, 22, 2.0);
        wftest::Bytes edgeSet(true, kLayout);
        edgeSet.Int(1); // one boundary loop
        // Loop id 400, then the class name as a string record; 7 is the length of "contact".
        edgeSet.Int(400).Int(7).String("contact");
        edgeSet.Int(2);
        wftest::TrimEdge(edgeSet, 0, 1, 5);
        wftest::TrimEdge(edgeSet, 0, 2, 6);
        edgeSet.Int(0); // no interior loop

        // The context takes its form from the flat bytes, version 26 binary, before anything is
        // read.
        wftest::Prepare(m.context, flat);
        auto in = StreamOf(flat.out + edgeSet.out);
        // Poly lines, trim vertices and the edge set are read from one stream, in the order their
        // bytes were joined.
        m.Set().ReadPolyLines(m.context, in.get());
        m.Set().ReadTrimVertices(m.context, in.get());
        sectionEdgeSet = new RescueEdgeSet(m.context, in.get());
        EXPECT_FALSE(m.context.StreamFailed());
        // The section holds the stub of its edge set, as its record gives it.
        s17->EdgeSetStub = new RescueEdgeSetStub(m.context, sectionEdgeSet);
        // Registers the edge set with owner s17 and its stub, so the placement pass puts it into
        // section 17's wireframe.
        m.Set().AddEntry(sectionEdgeSet, s17, s17->EdgeSetStub);

        auto record = StreamOf(FaultIntersection({true, kLayout}, 40, 16, 17).Bytes());
        intersection = new RescueFaultIntersection(m.context, record.get());
        m.model->FaultIntersections->Append(intersection);
        // Resolves ids 16 and 17 into s16 and s17 before the wireframe set is relinked.
        m.model->FaultIntersections->RelinkAll(m.model.get());
        // Runs the placement pass. Afterwards s17 has a wireframe holding the edge set, and s16
        // still has none.
        m.Set().Relink(m.model.get());
    }

    // Boundary loop 400 of section 17's edge set: the loop that relinking copies.
    RescueTrimLoop* SectionLoop() {
        return static_cast<RescueTrimLoop*>(sectionEdgeSet->BoundaryLoops.GetItem(0));
    }

    // The entry of intersection 40 at `version`.
    void ReadEntry(int version, std::initializer_list<int> entry) {
        // Writes count 1, then intersection 40, then the entry's ints, with the closing block only
        // at 37. The read version is changed so the entry follows that version's layout, while the
        // binary flag stays from the fixture.
        wftest::Bytes b(true, version);
        b.Int(1).Int(40).Ints(entry);
        if (version >= 37) b.Eod();
        m.context.ReadFileVersion = version;
        auto stream = StreamOf(b.out);
        RescueFaultIntersection::ReadWireframeParts(m.model.get(), stream.get());
        // ASSERT in a void helper ends only the helper; the calling test goes on.
        ASSERT_FALSE(m.context.StreamFailed());
    }

    // Sums the edge sets over every wireframe of the set, so a test can tell whether a relink
    // added any.
    int EdgeSetsInAllWireframes() {
        int count = 0;
        for (int i = 0; i < m.Set().WireframeCount(); ++i) {
            count += m.Set().GetWireframe(i)->EdgeSets->Count();
        }
        return count;
    }
};

// The source stub names section 17's wireframe, its edge set and loop 400. Relinking builds an
// edge set in section 16, which has no wireframe yet, copies loop 400 into it, and points the
// intersection's edge-set stub at that new set.
TEST(RescueFaultIntersectionRelink, CopiesTheLoopOfTheSourceStubIntoAnEdgeSetOfTheFirstSection) {
    Intersecting x;
    ASSERT_EQ(x.intersection->FirstSection, x.s16);
    ASSERT_EQ(x.intersection->SecondSection, x.s17);
    ASSERT_NE(x.s17->Wireframe, nullptr);
    ASSERT_EQ(x.s16->Wireframe, nullptr);
    x.ReadEntry(29, {1, x.s17->Wireframe->Id(), x.sectionEdgeSet->Id(), 400});
    ASSERT_EQ(x.intersection->LoopId, 400);

    x.intersection->RelinkWireframe(x.m.model.get());

    RescueWireframe* wireframe = x.s16->Wireframe;
    ASSERT_NE(wireframe, nullptr);
    ASSERT_EQ(wireframe->EdgeSets->Count(), 1);
    auto* own = static_cast<RescueEdgeSet*>(wireframe->EdgeSets->GetItem(0));
    ASSERT_NE(x.intersection->EdgeSetStub, nullptr);
    // The stub records the wireframe created for section 16, and it resolves to the new edge set.
    EXPECT_EQ(x.intersection->EdgeSetStub->wireframeId, wireframe->Id());
    EXPECT_EQ(x.intersection->EdgeSetStub->Resolve(x.m.model.get(), 0), own);
    // The new set is owned by a section, with id 16, the first section.
    EXPECT_EQ(own->OwnerTypeCode, RescueTypeSection);
    EXPECT_EQ(own->OwnerId, 16);
    EXPECT_EQ(own->CountOfInteriorLoop(), 0);
    ASSERT_EQ(own->CountOfBoundaryLoop(), 1);
    auto* copy = static_cast<RescueTrimLoop*>(own->BoundaryLoops.GetItem(0));
    EXPECT_STREQ(copy->LoopClass->RawText(), "contact");
    EXPECT_EQ(copy->edgeSet, own);
    // The copy is a boundary loop, not a loop of the wireframe itself.
    EXPECT_EQ(wireframe->TrimLoops->Count(), 0);

    RescueTrimLoop* original = x.SectionLoop();
    EXPECT_NE(copy, original);
    // Each copied edge keeps the value of its original edge, belongs to the copied loop, and
    // resolves to the same poly line.
    ASSERT_EQ(copy->CountOfLoopEdge(), original->CountOfLoopEdge());
    for (int i = 0; i < original->CountOfLoopEdge(); ++i) {
        auto* from = static_cast<RescueTrimEdge*>(original->LoopEdges->GetItem(i));
        auto* to = static_cast<RescueTrimEdge*>(copy->LoopEdges->GetItem(i));
        EXPECT_EQ(to->Value, from->Value);
        EXPECT_EQ(to->loop, copy);
        EXPECT_NE(to->GetPolyLine(x.m.model.get()), nullptr);
        EXPECT_EQ(to->GetPolyLine(x.m.model.get()), from->GetPolyLine(x.m.model.get()));
    }
    // The copy keeps the order of the edges: the second edge has value 6, as in the original.
    EXPECT_EQ(static_cast<RescueTrimEdge*>(copy->LoopEdges->GetItem(1))->Value, 6);
    // The section's own edge set is untouched.
    EXPECT_EQ(original->CountOfLoopEdge(), 2);
    EXPECT_EQ(x.s17->Wireframe->EdgeSets->Count(), 1);
}

// After the first relink, a second one finds the stub already set and adds no edge set.
TEST(RescueFaultIntersectionRelink, RelinkingTwiceMakesNoSecondEdgeSet) {
    Intersecting x;
    x.ReadEntry(29, {1, x.s17->Wireframe->Id(), x.sectionEdgeSet->Id(), 400});
    x.intersection->RelinkWireframe(x.m.model.get());
    const int edgeSets = x.EdgeSetsInAllWireframes();
    RescueEdgeSetStub* stub = x.intersection->EdgeSetStub;
    ASSERT_NE(stub, nullptr);
    x.intersection->RelinkWireframe(x.m.model.get());
    EXPECT_EQ(x.EdgeSetsInAllWireframes(), edgeSets);
    EXPECT_EQ(x.intersection->EdgeSetStub, stub);
    EXPECT_EQ(x.s16->Wireframe->EdgeSets->Count(), 1);
}

// In each case, relinking ends with no edge-set stub and no error text, and it adds only the edge
// sets that madeInFirstSection counts.
TEST(RescueFaultIntersectionRelink, StopsQuietlyAtTheFirstMissingPiece) {
    struct Case {
        const char* name;
        int version;
        bool stubToSectionEdgeSet;
        int loopId;
        bool dropFirstSection;
        // Asking the first section for its edge set gives it a new empty
        // one in a new wireframe, since it has none.
        int madeInFirstSection;
    };
    // Only the version 26 case has no source stub, and there the first section is asked for its
    // edge set before loop 401 turns out to be missing, so one set and one wireframe are made.
    const Case cases[] = {
        {"NoLoopIdInVersion30", 30, false, 0, false, 0},
        {"LoopIdThatNoSectionEdgeSetHolds", 26, false, 401, false, 1},
        {"SourceStubWithLoopIdZero", 29, true, 0, false, 0},
        {"LoopMissingFromTheSourceEdgeSet", 29, true, 401, false, 0},
        {"SourceStubThatResolvesToNothing", 29, false, 400, false, 0},
        {"NoFirstSection", 29, true, 400, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Intersecting x;
        const int before = x.EdgeSetsInAllWireframes();
        const int wireframes = x.m.Set().WireframeCount();
        // At 30 the entry is the no-stub flag 0; before 28 it is the loop id alone; at 28 and 29
        // it is a leading 1, a source stub, then the loop id.
        if (c.version == 30) {
            x.ReadEntry(30, {0});
        } else if (c.version < 28) {
            x.ReadEntry(c.version, {c.loopId});
        } else {
            // Object id 999 matches no edge set, so the stub resolves to nothing.
            const int objectId = c.stubToSectionEdgeSet ? x.sectionEdgeSet->Id() : 999;
            x.ReadEntry(c.version, {1, x.s17->Wireframe->Id(), objectId, c.loopId});
        }
        // The first section is dropped after the entry is read, so only the relink step sees it
        // missing.
        if (c.dropFirstSection) x.intersection->FirstSection = nullptr;
        x.intersection->RelinkWireframe(x.m.model.get());
        EXPECT_EQ(x.intersection->EdgeSetStub, nullptr);
        EXPECT_EQ(x.EdgeSetsInAllWireframes(), before + c.madeInFirstSection);
        EXPECT_EQ(x.m.Set().WireframeCount(), wireframes + c.madeInFirstSection);
        EXPECT_STREQ(x.m.context.GetErrorText(), "");
    }
}

// When an edge's poly line cannot be resolved, the copy stops at that edge. Here only the first of
// the two edges is copied.
TEST(RescueFaultIntersectionRelink, AnEdgeWhosePolyLineIsGoneEndsTheCopy) {
    Intersecting x;
    x.ReadEntry(29, {1, x.s17->Wireframe->Id(), x.sectionEdgeSet->Id(), 400});
    // The second edge refers to a poly line that its wireframe does not hold.
    auto* edge = static_cast<RescueTrimEdge*>(x.SectionLoop()->LoopEdges->GetItem(1));
    // Both the id and the cached object are changed, so the stub cannot resolve through the old
    // pointer.
    edge->PolyLineStub->objectId = 999;
    edge->PolyLineStub->object = nullptr;

    x.intersection->RelinkWireframe(x.m.model.get());
    RescueEdgeSet* own = x.intersection->EdgeSetStub->Resolve(x.m.model.get(), 0);
    ASSERT_NE(own, nullptr);
    auto* copy = static_cast<RescueTrimLoop*>(own->BoundaryLoops.GetItem(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->CountOfLoopEdge(), 1);
}

// CreateEdgeSet does nothing while the model's wireframe is not loaded. Once it is loaded, the
// edge set is made in the first section's wireframe, with owner id 16.
TEST(RescueFaultIntersectionRelink, CreateEdgeSetNeedsALoadedWireframe) {
    Intersecting x;
    x.m.model->WireframeLoaded = 0;
    EXPECT_EQ(x.intersection->CreateEdgeSet(), nullptr);
    EXPECT_EQ(x.intersection->EdgeSetStub, nullptr);
    x.m.model->WireframeLoaded = 1;
    RescueEdgeSet* made = x.intersection->CreateEdgeSet();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->wireframe, x.s16->Wireframe);
    EXPECT_EQ(made->OwnerId, 16);
    // A second one replaces the stub; both edge sets stay in the wireframe.
    RescueEdgeSet* again = x.intersection->CreateEdgeSet();
    EXPECT_EQ(x.intersection->EdgeSetStub->Resolve(x.m.model.get(), 0), again);
    // Replacing the stub does not remove the first set, so the wireframe now holds two.
    EXPECT_EQ(x.s16->Wireframe->EdgeSets->Count(), 2);
}

// A trim loop registered with the intersection as its owner is placed, by the placement pass, into
// the wireframe of the intersection's first section.
TEST(RescueFaultIntersectionRelink, AnInlineTrimLoopOfAFaultIntersectionGoesToItsFirstSection) {
    Intersecting x;
    wftest::Bytes b(true, kLayout);
    // Trim loop 450, with an empty class name and no edges.
    wftest::TrimLoop(b, 450, "", {});
    wftest::Prepare(x.m.context, b);
    auto in = StreamOf(b.out);
    auto* loop = new RescueTrimLoop(x.m.context, in.get());
    // Two empty flat sections start a fresh placement pass.
    wftest::Bytes flat(true, kLayout);
    // Zero poly lines and zero trim vertices.
    flat.Int(0).Int(0);
    auto pending = StreamOf(flat.out);
    x.m.Set().ReadPolyLines(x.m.context, pending.get());
    x.m.Set().ReadTrimVertices(x.m.context, pending.get());
    // The test keeps the stub in a unique_ptr, so it lives until the test ends.
    auto stub = std::make_unique<RescueTrimLoopStub>(x.m.context, loop);
    x.m.Set().AddEntry(loop, x.intersection, stub.get());
    x.m.Set().Relink(x.m.model.get());
    ASSERT_NE(x.s16->Wireframe, nullptr);
    EXPECT_EQ(x.s16->Wireframe->TrimLoops->FindById(450), loop);
    EXPECT_EQ(loop->wireframe, x.s16->Wireframe);
    EXPECT_EQ(stub->wireframeId, x.s16->Wireframe->Id());
    // For placement, the intersection stands for its first section, s16.
    EXPECT_EQ(RescuePlacementOwner(x.intersection), x.s16);
}

TEST(RescueFaultIntersectionRelink, AModelWithIntersectionsAndTheirEdgeSetsEndsCleanly) {
    // Held in a unique_ptr, so the model and the fixture can be destroyed in a set order.
    auto x = std::make_unique<Intersecting>();
    x->ReadEntry(29, {1, x->s17->Wireframe->Id(), x->sectionEdgeSet->Id(), 400});
    x->intersection->RelinkWireframe(x->m.model.get());
    ASSERT_NE(x->intersection->EdgeSetStub, nullptr);
    // The model ends its sections before its fault intersections, and the
    // wireframe set last; the stubs never touch what is gone.
    x->m.model.reset();
    // The fixture goes after the model it held, and this runs after the edge sets made by
    // relinking were already torn down with the model.
    x.reset();
}

} // namespace
