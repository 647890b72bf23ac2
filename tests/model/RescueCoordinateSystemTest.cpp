/*
 * Checks that a coordinate-system record reads field by field for each file version and form, and
 * writes back byte for byte. The record holds three axes and an optional origin vertex, and that
 * vertex may itself carry another system. The builders Axis, Vertex and System lay the bytes in
 * the order the reader takes them, so one builder gives both a test's input stream and its
 * expected write output. Each test reads through a RescueIOContext set up with a form and a read
 * version, then sets FileVersion before calling Write. Other tests cover axis lookup, registering
 * a nesting with a model, deleting a nesting, the 64-level nesting limit and truncated input.
 */
#include "model/RescueCoordinateSystem.h"
#include "RecordBytes.h"
#include "TestFiles.h"
#include "TestForms.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectSet.h"
#include "core/RescueString.h"
#include "model/RescueModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

using vtest::Contents;
using vtest::EmptyStream;
using vtest::Form;
using vtest::RecordBytes;
using vtest::StreamOf;

namespace {

// Axis ids are laid at every version, unlike the system id, which System lays only from version 20
// on.
RecordBytes Axis(const Form& form, int id, const std::string& name, const std::string& unit) {
    RecordBytes r(form.binary, form.version);
    r.Comment("; Coordinate system axis").Int(id).String(name).String(unit).EodFrom37();
    return r;
}

// A vertex record; nested, when given, is the coordinate-system record it
// carries.
RecordBytes Vertex(const Form& form, const std::string& name, double x, double y, double z,
                   const RecordBytes* nested = nullptr) {
    RecordBytes r(form.binary, form.version);
    // The int after z is 1 only when a nested system record follows;
    // OriginFlagsOtherThanOneMeanNoNestedRecord shows that the reader treats any other value as no
    // nested record.
    r.Comment("; Vertex").String(name).Double(x).Double(y).Double(z).Int(nested ? 1 : 0);
    if (nested) r.Append(*nested);
    r.EodFrom37();
    return r;
}

// A coordinate-system record with id (stored from version 20 on), axes
// firstAxisId and the two ids after it, and an optional origin vertex.
RecordBytes System(const Form& form, int id, const std::string& name, int firstAxisId,
                   const RecordBytes* origin = nullptr) {
    RecordBytes r(form.binary, form.version);
    r.Comment("; Coordinate System");
    // Before version 20 no system id is stored, and the reader gives the system an id from the
    // context's counter instead; the first test shows this with NextId 100.
    if (form.version >= 20) r.Int(id);
    // The int 4 after the name is the orientation that the first test expects back.
    r.String(name).Int(4);
    // The three axes take firstAxisId and the next two ids: 41 gives 41, 42 and 43, so
    // FindAxis(42) in AxisQueries finds the second axis.
    r.Append(Axis(form, firstAxisId, "East", "m"));
    r.Append(Axis(form, firstAxisId + 1, "North", "m"));
    r.Append(Axis(form, firstAxisId + 2, "Depth", "ft"));
    r.Int(origin ? 1 : 0);
    if (origin) r.Append(*origin);
    // From version 6 on, four ints and eight doubles follow, in the order the first test checks
    // them: InSys, InZone, InUnit and InSpheroid, then SemiMajorAxis through FalseNorthing. Before
    // version 6 these fields stay zero.
    if (form.version >= 6) {
        r.Int(1).Int(31).Int(2).Int(7);
        for (double d : {6378137.0, 0.0818191908426, 60.5, 61.25, -3.0, 58.0, 500000.0, 0.5}) {
            r.Double(d);
        }
    }
    r.EodFrom37();
    return r;
}

// Runs once per Form (binary flag and version) given at INSTANTIATE_TEST_SUITE_P.
class CoordinateSystemRecord : public ::testing::TestWithParam<Form> {};

TEST_P(CoordinateSystemRecord, ReadsEveryFieldOfItsVersionAndWritesTheSameBytes) {
    const Form form = GetParam();
    RecordBytes vertex = Vertex(form, "Origin", 10.5, 20.25, -3.0);
    RecordBytes record = System(form, 40, "Local grid", 41, &vertex);
    // A trailing int 777 after the record lets the test prove that the reader stops exactly at the
    // record's end.
    RecordBytes next(form.binary, form.version);
    next.Int(777);
    auto stream = StreamOf(record.Bytes() + next.Bytes());

    RescueIOContext context;
    context.BinaryFlag = form.binary;
    context.ReadFileVersion = form.version;
    // A counter of 100 keeps ids taken from it apart from the stored ids 40 and 41 to 43.
    context.NextId = 100;
    auto system = std::make_unique<RescueCoordinateSystem>(context, stream.get());
    SCOPED_TRACE(::testing::PrintToString(form));

    // Before version 20 the system keeps the id it took; axes always read theirs.
    EXPECT_EQ(system->Id(), form.version >= 20 ? 40 : 100);
    EXPECT_STREQ(system->name->RawText(), "Local grid");
    EXPECT_EQ(system->Orientation, 4);
    for (unsigned i = 0; i < 3; ++i) {
        ASSERT_NE(system->GetAxis(i), nullptr);
        EXPECT_EQ(system->GetAxis(i)->Id(), 41 + static_cast<int>(i));
        EXPECT_EQ(system->GetAxis(i)->owner, system.get());
    }
    EXPECT_STREQ(system->GetAxis(2)->name->RawText(), "Depth");
    EXPECT_STREQ(system->GetAxis(2)->UnitOfMeasure->RawText(), "ft");

    RescueVertex* origin = system->OriginVertex();
    ASSERT_NE(origin, nullptr);
    EXPECT_STREQ(origin->VertexName->RawText(), "Origin");
    EXPECT_EQ(origin->X, 10.5);
    EXPECT_EQ(origin->Y, 20.25);
    EXPECT_EQ(origin->Z, -3.0);
    // The origin was laid with nested flag 0, so no coordinate system hangs off it.
    EXPECT_EQ(origin->coordinateSystem, nullptr);
    // A vertex stores no id: it keeps one from the counter.
    EXPECT_GE(origin->Id(), 100);

    // The projection block exists only from version 6 on; otherwise these fields keep their zero
    // defaults.
    if (form.version >= 6) {
        EXPECT_EQ(system->InSys, 1);
        EXPECT_EQ(system->InZone, 31);
        EXPECT_EQ(system->InUnit, 2);
        EXPECT_EQ(system->InSpheroid, 7);
        EXPECT_EQ(system->SemiMajorAxis, 6378137.0);
        EXPECT_EQ(system->EccentricityOrSemiMinorAxis, 0.0818191908426);
        EXPECT_EQ(system->StandardLat, 60.5);
        EXPECT_EQ(system->SecondLat, 61.25);
        EXPECT_EQ(system->CentralLong, -3.0);
        EXPECT_EQ(system->LatOrigin, 58.0);
        EXPECT_EQ(system->FalseEasting, 500000.0);
        EXPECT_EQ(system->FalseNorthing, 0.5);
    } else {
        EXPECT_EQ(system->InSys, 0);
        EXPECT_EQ(system->InSpheroid, 0);
        EXPECT_EQ(system->SemiMajorAxis, 0.0);
        EXPECT_EQ(system->FalseNorthing, 0.0);
    }
    // After the read, the stream must sit right at the 777 laid after the record.
    EXPECT_EQ(context.ReadInt(stream.get()), 777) << "the next record starts right after";
    EXPECT_FALSE(context.StreamFailed());
    EXPECT_STREQ(context.GetErrorText(), "");

    // A system read with id 100 keeps it; one written back carries the
    // record of its version.
    RecordBytes expected = System(form, system->Id(), "Local grid", 41, &vertex);
    // Write takes its layout from FileVersion, not ReadFileVersion. Setting FileVersion to the
    // read version, and rebuilding the expected bytes with system->Id(), makes the output equal
    // the input: before version 20 that id is the counter's value, which is not written anyway.
    context.FileVersion = form.version;
    auto out = EmptyStream();
    system->Write(out.get());
    EXPECT_EQ(Contents(out.get()), expected.Bytes());
}

// The versions fall on both sides of the version-6 and version-20 boundaries, plus 36 and 37.
// vtest::Forms builds the Form values from them, and FormName names each case.
INSTANTIATE_TEST_SUITE_P(Versions, CoordinateSystemRecord,
                         ::testing::ValuesIn(vtest::Forms({5, 19, 20, 36, 37})), vtest::FormName());

// A system read at version 37 and written at version 19 must give exactly the version-19 record:
// the system id 40 is dropped and the axis ids 41 to 43 are kept.
TEST(RescueCoordinateSystem, WritingAtVersion19DropsTheSystemIdButKeepsTheAxisIds) {
    const Form read{false, 37};
    auto stream = StreamOf(System(read, 40, "S", 41).Bytes());
    RescueIOContext context;
    context.ReadFileVersion = 37;
    RescueCoordinateSystem system(context, stream.get());

    context.FileVersion = 19;
    auto out = EmptyStream();
    system.Write(out.get());
    EXPECT_EQ(Contents(out.get()), System(Form{false, 19}, 40, "S", 41).Bytes());
}

TEST(RescueCoordinateSystem, AxisQueries) {
    const Form form{true, 37};
    // Two systems are read one after the other from one stream, so lookups on a can be checked
    // against axes that belong to b.
    auto stream = StreamOf(System(form, 40, "A", 41).Bytes() + System(form, 50, "B", 51).Bytes());
    RescueIOContext context;
    context.BinaryFlag = 1;
    context.ReadFileVersion = 37;
    RescueCoordinateSystem a(context, stream.get());
    RescueCoordinateSystem b(context, stream.get());

    EXPECT_EQ(a.GetAxis(3), nullptr);
    // -1 cast to unsigned is the largest index, and it must give nullptr like any other index past
    // 2.
    EXPECT_EQ(a.GetAxis(static_cast<unsigned>(-1)), nullptr);
    EXPECT_EQ(a.FindAxis(42), a.GetAxis(1));
    EXPECT_EQ(a.FindAxis(51), nullptr);
    EXPECT_EQ(a.IndexOfAxis(a.GetAxis(2)), 2);
    EXPECT_EQ(a.IndexOfAxis(b.GetAxis(0)), -1);
    EXPECT_EQ(a.IndexOfAxis(nullptr), -1);
    // The system answers IsA as a coordinate system, a history object and an object; the axis
    // below answers as an axis but not as a history object.
    EXPECT_EQ(a.IsA(RescueTypeCoordinateSystem), 1);
    EXPECT_EQ(a.IsA(RescueTypeHistoryObject), 1);
    EXPECT_EQ(a.IsA(RescueTypeObject), 1);
    EXPECT_EQ(a.IsA(RescueTypeVertex), 0);
    EXPECT_EQ(a.GetAxis(0)->IsA(RescueTypeCoordinateSystemAxis), 1);
    EXPECT_EQ(a.GetAxis(0)->IsA(RescueTypeHistoryObject), 0);
}

TEST(RescueCoordinateSystem, SetModelRegistersTheWholeNestingOnce) {
    const Form form{false, 37};
    RecordBytes innerVertex = Vertex(form, "Inner origin", 1, 2, 3);
    RecordBytes inner = System(form, 60, "Inner", 61, &innerVertex);
    RecordBytes outerVertex = Vertex(form, "Origin", 4, 5, 6, &inner);
    auto stream = StreamOf(System(form, 40, "Outer", 41, &outerVertex).Bytes());

    RescueIOContext readContext;
    readContext.ReadFileVersion = 37;
    // Created with plain new because SetModel hands ownership to the model, which deletes the
    // system when it is reset.
    auto* system = new RescueCoordinateSystem(readContext, stream.get());
    RescueVertex* vertex = system->OriginVertex();
    ASSERT_NE(vertex, nullptr);
    RescueCoordinateSystem* nested = vertex->coordinateSystem;
    ASSERT_NE(nested, nullptr);
    ASSERT_NE(nested->OriginVertex(), nullptr);
    EXPECT_EQ(nested->Id(), 60);
    // Before it is attached, the nested system shares the context it was read with.
    EXPECT_EQ(nested->context, &readContext);

    RescueIOContext modelContext;
    auto model = std::make_unique<RescueModel>(modelContext);
    system->SetModel(model.get());
    system->SetModel(model.get()); // a second attach changes nothing
    // Four registered objects means both systems and both origin vertices, once each, after two
    // SetModel calls; the axes are not counted.
    EXPECT_EQ(model->RegisteredObjects->Count, 4);
    for (RescueObject* object :
         {static_cast<RescueObject*>(system), static_cast<RescueObject*>(vertex),
          static_cast<RescueObject*>(nested), static_cast<RescueObject*>(nested->OriginVertex())}) {
        EXPECT_TRUE(model->RegisteredObjects->Contains(object));
    }
    EXPECT_EQ(system->model, model.get());
    EXPECT_EQ(vertex->model, model.get());
    EXPECT_EQ(nested->model, model.get());
    // Attaching moves the nested system onto the model's context.
    EXPECT_EQ(nested->context, &modelContext);
    EXPECT_EQ(model->FindObject(RescueTypeCoordinateSystem, 60), nested);

    // Deleting one registered object takes only that one out of the set.
    delete nested->OriginVertex();
    nested->originVertex = nullptr;
    EXPECT_EQ(model->RegisteredObjects->Count, 3);
    // The model deletes the rest; the sanitizer build catches a second
    // delete or a leak.
    model.reset();
}

TEST(RescueCoordinateSystem, AnUnattachedSystemDeletesTheNestingBelowIt) {
    const Form form{true, 37};
    RecordBytes innerVertex = Vertex(form, "v2", 1, 2, 3);
    RecordBytes inner = System(form, 60, "Inner", 61, &innerVertex);
    RecordBytes outerVertex = Vertex(form, "v1", 4, 5, 6, &inner);
    auto stream = StreamOf(System(form, 40, "Outer", 41, &outerVertex).Bytes());
    RescueIOContext context;
    context.BinaryFlag = 1;
    context.ReadFileVersion = 37;
    // Never attached to a model, so the outer system alone must free both vertices and the inner
    // system.
    auto system = std::make_unique<RescueCoordinateSystem>(context, stream.get());
    ASSERT_NE(system->OriginVertex()->coordinateSystem->OriginVertex(), nullptr);
    system.reset(); // the sanitizer build reports anything left behind
}

// Bytes of `levels` coordinate systems nested through their origin
// vertices, built from the innermost out.
std::string Nesting(const Form& form, int levels) {
    // The innermost system has no origin; each further level wraps the record so far in a vertex
    // and a new system. With 3 levels the ids run 1000 (innermost), 1001, then 1002 (outermost).
    RecordBytes record = System(form, 1000, "level", 1);
    for (int level = 1; level < levels; ++level) {
        RecordBytes vertex = Vertex(form, "v", 0, 0, 0, &record);
        record = System(form, 1000 + level, "level", 1, &vertex);
    }
    return record.Bytes();
}

int Depth(const RescueCoordinateSystem* system) {
    // Counts systems by following each origin vertex's coordinateSystem, and stops at a system
    // with no origin vertex or at a vertex with no nested system.
    int depth = 0;
    while (system) {
        ++depth;
        system = system->OriginVertex() ? system->OriginVertex()->coordinateSystem : nullptr;
    }
    return depth;
}

TEST(RescueCoordinateSystem, NestingUpTo64SystemsReads) {
    const Form form{true, 20};
    // Exactly kRescueMaxCoordinateSystemNesting levels must read without error; Depth shows that
    // this is 64.
    auto stream = StreamOf(Nesting(form, kRescueMaxCoordinateSystemNesting));
    RescueIOContext context;
    context.BinaryFlag = 1;
    context.ReadFileVersion = 20;
    RescueCoordinateSystem system(context, stream.get());
    EXPECT_FALSE(context.StreamFailed());
    EXPECT_EQ(Depth(&system), 64);
    EXPECT_STREQ(context.GetErrorText(), "");
}

TEST(RescueCoordinateSystem, NestingDeeperThan64SystemsFails) {
    const Form form{true, 20};
    auto stream = StreamOf(Nesting(form, kRescueMaxCoordinateSystemNesting + 1));
    RescueIOContext context;
    context.BinaryFlag = 1;
    context.ReadFileVersion = 20;
    RescueCoordinateSystem system(context, stream.get());
    EXPECT_TRUE(context.StreamFailed());
    // The read stops at 64 levels and keeps what it read; the 65th system is not built.
    EXPECT_EQ(Depth(&system), 64);
    EXPECT_STREQ(context.GetErrorText(),
                 "Coordinate systems and vertices nest more than 64 coordinate systems deep.");
}

// The head of one nesting level: a system whose origin vertex carries the
// next system. Repeated, it is a record nested as deep as it is long.
std::string NestingHead(const Form& form) {
    // Uses the version-19 layout, so there is no system id: name, orientation 0, three axes,
    // origin flag 1, then a vertex whose nested flag is 1. Each copy therefore opens one more
    // level, and no level is ever closed.
    RecordBytes r(form.binary, form.version);
    r.String("s").Int(0);
    for (int i = 0; i < 3; ++i) r.Int(i).String("a").String("m");
    r.Int(1).String("v").Double(0).Double(0).Double(0).Int(1);
    return r.Bytes();
}

TEST(RescueCoordinateSystem, AHundredThousandLevelsAreRejectedWithoutACrash) {
    for (bool binary : {true, false}) {
        const Form form{binary, 19};
        std::string head = NestingHead(form);
        std::string bytes;
        // 100000 copies of the head lie far past the limit; the read must stop at 64 levels in
        // both forms.
        bytes.reserve(head.size() * 100000);
        for (int i = 0; i < 100000; ++i) bytes += head;
        auto stream = StreamOf(bytes);

        RescueIOContext context;
        context.BinaryFlag = binary;
        context.ReadFileVersion = 19;
        RescueIOContext modelContext;
        auto model = std::make_unique<RescueModel>(modelContext);
        auto* system = new RescueCoordinateSystem(context, stream.get());
        EXPECT_TRUE(context.StreamFailed());
        EXPECT_NE(std::string(context.GetErrorText()).find("nest more than 64"), std::string::npos);
        EXPECT_EQ(Depth(system), 64);
        // What was read is owned as usual once attached.
        system->SetModel(model.get());
        // 128 registered objects means 64 systems and 64 origin vertices: the innermost kept
        // system still has its vertex, but that vertex's nested system was refused.
        EXPECT_EQ(model->RegisteredObjects->Count, 64 * 2);
    }
}

TEST(RescueCoordinateSystem, OriginFlagsOtherThanOneMeanNoNestedRecord) {
    // Flags 0, 2 and -1 must all mean that no vertex follows: the four ints and eight doubles come
    // right after the flag.
    for (int flag : {0, 2, -1}) {
        RecordBytes r(false, 19);
        r.String("s").Int(0);
        for (int i = 0; i < 3; ++i) r.Int(i + 1).String("a").String("m");
        r.Int(flag);
        for (int i = 0; i < 4; ++i) r.Int(i);
        for (int i = 0; i < 8; ++i) r.Double(i);
        r.Int(555);
        auto stream = StreamOf(r.Bytes());
        RescueIOContext context;
        context.ReadFileVersion = 19;
        RescueCoordinateSystem system(context, stream.get());
        EXPECT_EQ(system.OriginVertex(), nullptr);
        // FalseNorthing is the eighth double, laid as 7, so reading it shows the projection block
        // was read from the right place.
        EXPECT_EQ(system.FalseNorthing, 7.0);
        EXPECT_EQ(context.ReadInt(stream.get()), 555);
    }
}

// A vertex stores no id, so each read takes the context's NextId: 9 here, which moves the counter
// to 10.
TEST(RescueVertex, ReadsAndWritesItsRecordWithoutAnId) {
    for (bool binary : {false, true}) {
        const Form form{binary, 37};
        RecordBytes record = Vertex(form, "Well top", 1.25, -2.5, 1e6);
        auto stream = StreamOf(record.Bytes());
        RescueIOContext context;
        context.BinaryFlag = binary;
        context.ReadFileVersion = 37;
        context.NextId = 9;
        RescueVertex vertex(context, stream.get());
        EXPECT_EQ(vertex.Id(), 9);
        EXPECT_EQ(context.NextId, 10);
        EXPECT_EQ(vertex.IsA(RescueTypeVertex), 1);
        EXPECT_EQ(vertex.IsA(RescueTypeHistoryObject), 0);
        EXPECT_STREQ(vertex.VertexName->RawText(), "Well top");
        EXPECT_EQ(vertex.Z, 1e6);

        context.FileVersion = 37;
        auto out = EmptyStream();
        vertex.Write(context, out.get());
        EXPECT_EQ(Contents(out.get()), record.Bytes());
    }
}

TEST(RescueCoordinateSystem, ATruncatedRecordFailsTheStreamAndKeepsWhatWasRead) {
    const Form form{true, 37};
    RecordBytes vertex = Vertex(form, "Origin", 1, 2, 3);
    std::string bytes = System(form, 40, "Cut", 41, &vertex).Bytes();
    // The record is cut after 3 bytes, at half, and one byte short of the end.
    for (size_t cut : {size_t{3}, bytes.size() / 2, bytes.size() - 1}) {
        auto stream = StreamOf(bytes.substr(0, cut));
        RescueIOContext context;
        context.BinaryFlag = 1;
        context.ReadFileVersion = 37;
        RescueCoordinateSystem system(context, stream.get());
        EXPECT_TRUE(context.StreamFailed()) << cut;
        // The three axes exist even when the cut falls before any axis byte.
        for (unsigned i = 0; i < 3; ++i) EXPECT_NE(system.GetAxis(i), nullptr);
    }
}

} // namespace
