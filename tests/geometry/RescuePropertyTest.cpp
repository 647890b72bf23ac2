/*
 * Tests how RescueProperty reads, writes and relinks its records. PropertyRecord and ArrayRecord
 * lay out a record by hand, field by field, for a given file version, binary or text form and
 * owner kind. Reader sets a context to that form and version and constructs the property from a
 * stream. Written writes the property back under a chosen write version. Most tests read a
 * version-37 record, relink the property to an owner built on a RescueModel, and then write or
 * read it again. That order matters because the owner decides which fields, and which versions,
 * get a record at all.
 */
#include "geometry/RescueProperty.h"

#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueObjectList.h"
#include "core/RescueString.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueTypedArray.h"
#include "model/RescueColorTable.h"
#include "model/RescueDataContainer.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueModel.h"
#include "model/RescueWireframe.h"
#include "model/RescueWireframeStub.h"
#include "model/cSetRescueWireframe.h"

#include "../model/PropertyGroupRecordBytes.h"
#include "../model/WireframeRecordBytes.h"
#include "../model/WireframeStandIns.h"
#include "RecordBytes.h"
#include "StandInSurface.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A geometry with this id that no model has relinked yet: the owner of a
// global-geometry property.
std::unique_ptr<RescueGeometry> UnlinkedGeometry(RescueModel& model, int id) {
    // The 2x2x2 grid only gives the geometry something to hold. Only the id and the cleared Model
    // matter to the tests.
    auto geometry = std::make_unique<RescueGeometry>(
        &model, new RescueGrid(*model.IOContext, 2, 0, 2, 0, 2, 0, 2), 0.0f);
    geometry->id = id;
    // Model is cleared after construction. Relinking to this geometry then gives a global-geometry
    // owner with no ParentBlockUnit, as the relink tests expect.
    geometry->Model = nullptr;
    return geometry;
}

// An empty data container read in the form of the model's context, left
// without a model as the geometry above.
std::unique_ptr<RescueDataContainer> UnlinkedContainer(RescueModel& model) {
    const RescueIOContext& c = *model.IOContext;
    // The bytes take the model context's form and read version, so the container constructor
    // parses them the way that context expects.
    vtest::RecordBytes r(c.BinaryFlag != 0, c.ReadFileVersion);
    pgtest::ContainerRecord(r, 82, 1, {}, {}, 0, vtest::RecordBytes(c.BinaryFlag != 0, 37));
    vtest::File in = vtest::StreamOf(r.Bytes());
    auto container = std::make_unique<RescueDataContainer>(&model, in.get());
    // An empty error text shows that the container record was read through to its end.
    EXPECT_STREQ(model.IOContext->GetErrorText(), "");
    // Cleared like the geometry's Model above, so the container is an unlinked owner.
    container->model = nullptr;
    return container;
}

using vtest::RecordBytes;
using vtest::StandInSurface;

// What a hand-laid property record holds.
struct Fields {
    // The defaults are the values that the reading and writing tests check after a round trip,
    // such as id 77, selector 5, array id 300 and geometry 29.
    int id = 77;
    int16_t v21 = 1;
    // In the tests, kind 1 is a property with no relinked owner, 2 a geometry owner, 3 a surface
    // owner and 4 a data-container owner. OwnerKind reports the same numbers.
    int kind = 1;
    int selector = 5;
    int16_t tsurf = 1;
    int surfaceInt = 8;
    // The stored array type code. 43 gives a float array, and codes the reader does not know also
    // fall back to 43.
    int arrayCode = 43;
    int representation = 61;
    int arrayId = 300;
    int geometry = 29;
    int colorTable = 0; // id of a colour table that follows, 0: none
};

// The array record of a float, int, byte, short or vector kind, laid out
// by hand: names, CellCentered (v >= 5), id (v >= 12), keyed block
// (v >= 37), null value, lookup id (bytes and shorts), inline values
// (v < 12, not vectors).
void ArrayRecord(RecordBytes& b, int code, int id) {
    // Each field is guarded by the same version threshold the reader uses. A field laid out for
    // the wrong version would shift every byte after it.
    const int v = b.Version();
    b.String("Porosity").String("porosity").String("fraction");
    if (v >= 5) b.Flag(0);
    if (v >= 12) b.Int(id);
    // Opens the array's keyed block, which exists only from version 37.
    b.EodFrom37();
    switch (code) {
    // The byte kind stores a null value and then a lookup id of 0.
    case 40:
        // A byte null value is one byte in binary files.
        if (b.Binary()) {
            b.Raw(vtest::Byte(7));
        } else {
            b.Int(7);
        }
        b.Int(0);
        break;
    case 41:
        // The short kind stores its null value as a flag and then a lookup id of 0.
        b.Flag(9);
        b.Int(0);
        break;
    case 75:
        // Kind 75 stores a single int null value of -1.
        b.Int(-1);
        break;
    case 51:
        // Vector kinds store one float per component (two here, three for 52) and return early:
        // they never carry the inline value count below.
        b.Float(-1).Float(-2);
        return;
    case 52:
        b.Float(-1).Float(-2).Float(-3);
        return;
    default:
        b.Float(-999.0f);
        break;
    }
    // Below version 12, a zero count of inline values ends the array.
    if (v < 12) b.Int(0); // no inline values
}

// The property record of the given version in its owner kind's form.
RecordBytes PropertyRecord(bool binary, int v, const Fields& f) {
    // The field order mirrors the reader. For example, at version 20 with kind 1 the record is the
    // id, kind, type code, array, geometry id and colour-table flag.
    RecordBytes b(binary, v);
    b.Comment("; Property");
    if (v >= 11) b.Int(f.id);
    if (v >= 21) b.Flag(f.v21);
    if (v >= 20) b.Int(f.kind);
    if (v >= 27) b.Int(f.selector);
    // Surface-owned properties (kind 3) carry the triangulated-surface flag. Versions 21 to 26
    // store the selector here instead of after the kind.
    if (f.kind == 3) {
        b.Flag(f.tsurf);
        if (v >= 21 && v < 27) b.Int(f.selector);
        if (v >= 21) b.Int(f.surfaceInt);
    }
    if (v >= 5) b.Int(f.arrayCode);
    if (f.kind == 3 && v >= 23) b.Int(f.representation);
    // Below version 5 no type code is stored, and the array is always laid out as a float array.
    ArrayRecord(b, v >= 5 ? f.arrayCode : 43, f.arrayId);
    // Only block-unit and geometry properties store a geometry id, and only from version 18.
    if ((f.kind == 1 || f.kind == 2) && v >= 18) b.Int(f.geometry);
    if (v >= 20) {
        // From version 20, a flag says whether a colour table follows. The table's record holds
        // its id and a value of 4, which the colour-table test reads back as recordValue.
        b.Int(f.colorTable ? 1 : 0);
        if (f.colorTable) b.Comment("; Color Table").Int(f.colorTable).Int(4).EodFrom37();
    }
    // Closes the property's own keyed block, present from version 37.
    return b.EodFrom37();
}

// Reader sets the context's form and read version before the property is constructed, because the
// constructor picks its layout from them.
struct Reader {
    RescueIOContext context;
    std::unique_ptr<RescueProperty> property;
    bool atEnd = false;

    void Read(const RecordBytes& b) {
        context.BinaryFlag = b.Binary() ? 1 : 0;
        context.ReadFileVersion = b.Version();
        vtest::File in = vtest::StreamOf(b.Bytes());
        property = std::make_unique<RescueProperty>(context, in.get());
        // atEnd is true only if the constructor took every byte of the record and no more.
        atEnd = std::fgetc(in.get()) == EOF;
    }
};

// FileVersion is the write version, kept apart from the ReadFileVersion the property was read
// with. Flushing before reading the contents makes sure every byte reaches the stream.
std::string Written(RescueProperty& property, RescueIOContext& context, int version,
                    bool binary = true) {
    context.FileVersion = version;
    context.BinaryFlag = binary ? 1 : 0;
    vtest::File out = vtest::EmptyStream();
    property.Write(out.get());
    std::fflush(out.get());
    return vtest::Contents(out.get());
}

// ---------------------------------------------------------------------------
// Reading

struct VersionCase {
    int version;
    int kind;
};

class PropertyRecordVersions : public testing::TestWithParam<std::tuple<VersionCase, bool>> {};

TEST_P(PropertyRecordVersions, ReadsEveryFieldOfItsVersion) {
    const auto [c, binary] = GetParam();
    Fields f;
    f.kind = c.kind;
    Reader r;
    r.Read(PropertyRecord(binary, c.version, f));
    ASSERT_FALSE(r.context.StreamFailed());
    EXPECT_TRUE(r.atEnd);
    const int v = c.version;
    // Before version 20 the kind is not stored, so the reader takes 1 whatever the record was
    // built with.
    const int kind = v >= 20 ? c.kind : 1;
    RescueProperty& p = *r.property;
    EXPECT_EQ(p.TypeCode(), RescueTypeProperty);
    if (v >= 11) {
        EXPECT_EQ(p.Id(), 77);
    }
    EXPECT_EQ(p.Version21Flag, v >= 21 ? 1 : 0);
    // The selector is read from version 27 in its common place, or in the surface-only place from
    // 21 to 26.
    const bool selectorRead = v >= 27 || (kind == 3 && v >= 21);
    EXPECT_EQ(p.ElementSelector, selectorRead ? 5 : 0);
    EXPECT_EQ(p.TriangulatedSurface, kind == 3 ? 1 : 0);
    // When SurfaceInt is not read it stays 3.
    EXPECT_EQ(p.SurfaceInt, kind == 3 && v >= 21 ? 8 : 3);
    EXPECT_EQ(p.RepresentationId, kind == 3 && v >= 23 ? 61 : 0);
    EXPECT_EQ(p.GeometryId, (kind == 1 || kind == 2) && v >= 18 ? 29 : 0);
    ASSERT_NE(p.array, nullptr);
    EXPECT_EQ(p.array->typeCode, RescueTypeArrayFloat);
    EXPECT_TRUE(p.NameEquals("Porosity"));
    EXPECT_FALSE(p.NameEquals("Permeability"));
    EXPECT_EQ(p.ColorTable, nullptr);
    EXPECT_EQ(p.OwnerGeometry, nullptr);
    EXPECT_EQ(p.TrimLoopStubs, nullptr);
}

// The versions sit on both sides of each threshold in the layout (5, 11, 12, 18, 20, 21, 23, 27,
// 37). Each is run in binary and text form.
INSTANTIATE_TEST_SUITE_P(
    AllLayouts, PropertyRecordVersions,
    testing::Combine(testing::Values(VersionCase{4, 1}, VersionCase{10, 1}, VersionCase{11, 1},
                                     VersionCase{17, 1}, VersionCase{18, 1}, VersionCase{19, 1},
                                     VersionCase{20, 1}, VersionCase{20, 2}, VersionCase{20, 3},
                                     VersionCase{20, 4}, VersionCase{21, 3}, VersionCase{22, 3},
                                     VersionCase{23, 3}, VersionCase{26, 3}, VersionCase{27, 1},
                                     VersionCase{27, 3}, VersionCase{27, 4}, VersionCase{36, 2},
                                     VersionCase{37, 1}, VersionCase{37, 3}, VersionCase{37, 4}),
                     testing::Bool()));

TEST(RescueProperty, TheArrayTypeCodeChoosesTheArrayKind) {
    const std::vector<std::pair<int, int>> cases = {
        {40, 40}, {41, 41}, {51, 51}, {52, 52}, {75, 75}, {43, 43}, {39, 43}, {0, 43}, {99, 43}};
    for (const auto& [stored, kind] : cases) {
        Fields f;
        f.arrayCode = stored;
        Reader r;
        r.Read(PropertyRecord(true, 37, f));
        ASSERT_FALSE(r.context.StreamFailed()) << stored;
        EXPECT_TRUE(r.atEnd) << stored;
        EXPECT_EQ(r.property->array->typeCode, kind) << stored;
    }
}

TEST(RescueProperty, FilesOlderThanFiveHoldAFloatArray) {
    // No type code is stored: the record goes straight on with the array.
    Reader r;
    r.Read(PropertyRecord(true, 4, Fields{}));
    ASSERT_FALSE(r.context.StreamFailed());
    EXPECT_TRUE(r.atEnd);
    auto* array = dynamic_cast<RescueArrayFloat*>(r.property->array);
    ASSERT_NE(array, nullptr);
    // The null value -999 read back shows the float array was parsed in its place.
    EXPECT_EQ(array->NullValue, -999.0f);
}

TEST(RescueProperty, ReadsTheColourTableThatFollows) {
    Fields f;
    f.colorTable = 90;
    for (int version : {20, 37}) {
        Reader r;
        r.Read(PropertyRecord(true, version, f));
        ASSERT_FALSE(r.context.StreamFailed());
        EXPECT_TRUE(r.atEnd);
        ASSERT_NE(r.property->ColorTable, nullptr);
        EXPECT_EQ(r.property->ColorTable->Id(), 90);
        EXPECT_EQ(r.property->ColorTable->recordValue, 4);
    }
}

TEST(RescueProperty, SkipsUnknownKeysOfTheKeyedBlock) {
    RecordBytes b = PropertyRecord(true, 37, Fields{});
    std::string bytes = b.Bytes();
    // Drops the trailing EOD key so that an unknown key and its data can be put in before a new
    // EOD.
    bytes.resize(bytes.size() - vtest::BEString("EOD").size());
    RecordBytes extended(true, 37);
    extended.Raw(bytes).String("futureKey").Int(2).Raw("ab").Eod();
    Reader r;
    r.Read(extended);
    // The reader must skip the unknown key without failing, and still end exactly at the stream's
    // end.
    EXPECT_FALSE(r.context.StreamFailed());
    EXPECT_TRUE(r.atEnd);
}

TEST(RescueProperty, RegistersItselfForTheOpen) {
    Reader r;
    r.context.PropertyRegistry = new RescueIdRegistry();
    r.Read(PropertyRecord(true, 37, Fields{}));
    // The constructor adds the property to the context's registry under its id 77.
    EXPECT_EQ(r.context.PropertyRegistry->Find(77), r.property.get());
    // The registry is deleted and cleared before the context goes out of scope.
    delete r.context.PropertyRegistry;
    r.context.PropertyRegistry = nullptr;
}

TEST(RescueProperty, ATruncatedRecordStopsAtTheStreamFailure) {
    const std::string whole = PropertyRecord(true, 37, Fields{}).Bytes();
    // Every prefix shorter than the whole record, including the empty one, must set StreamFailed.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        RecordBytes b(true, 37);
        b.Raw(whole.substr(0, cut));
        Reader r;
        r.Read(b);
        EXPECT_TRUE(r.context.StreamFailed()) << cut;
        // A property always holds an array, also a cut one.
        EXPECT_NE(r.property->array, nullptr) << cut;
    }
}

TEST(RescueProperty, AListWithAHostileCountReadsWhatTheFileHolds) {
    RecordBytes b(true, 37);
    // The count says two billion records, but only one follows.
    b.Int(2000000000).Append(PropertyRecord(true, 37, Fields{}));
    RescueIOContext context;
    context.BinaryFlag = 1;
    context.ReadFileVersion = 37;
    vtest::File in = vtest::StreamOf(b.Bytes());
    RescueObjectList list;
    list.ReadProperties(context, in.get());
    // The list stops at the stream failure and keeps the property it did read.
    EXPECT_TRUE(context.StreamFailed());
    ASSERT_GE(list.Count(), 1);
    EXPECT_EQ(list.GetItem(0)->Id(), 77);
    // DeleteAll releases the properties the list read.
    list.DeleteAll();
}

// ---------------------------------------------------------------------------
// Writing

TEST(RescueProperty, WritesTheBlockUnitFormOfEachVersion) {
    // Version 37 adds the array's minimum and maximum, checked by reading
    // the record back below.
    for (int version : {10, 11, 12, 18, 20, 21, 27, 36}) {
        for (bool binary : {true, false}) {
            Reader r;
            r.Read(PropertyRecord(binary, 37, Fields{}));
            // Each version is written in binary and in text form.
            if (version < 11) {
                // Below 11 the reader gives every property to the first
                // geometry of its block unit: one of no block unit's first
                // geometry is not written.
                EXPECT_EQ(Written(*r.property, r.context, version, binary), "") << version;
                continue;
            }
            // The ids come where the reader takes them: the property's from
            // version 11, the array's from 12; below 12 the array's values
            // follow it inline (here none).
            RecordBytes expected(binary, version);
            expected.Comment("; Property");
            if (version >= 11) expected.Int(77);
            if (version >= 21) expected.Flag(1);
            if (version >= 20) expected.Int(1);
            if (version >= 27) expected.Int(5);
            expected.Int(43);
            // From version 5 the array holds the CellCentered flag, written as 0 here.
            expected.String("Porosity").String("porosity").String("fraction").Flag(0);
            if (version >= 12) expected.Int(300);
            // The float null value.
            expected.Float(-999.0f);
            if (version < 12) expected.Int(0);
            if (version >= 18) expected.Int(29);
            if (version >= 20) expected.Int(0);
            EXPECT_EQ(Written(*r.property, r.context, version, binary), expected.Bytes())
                << version << (binary ? " binary" : " text");
        }
    }
}

TEST(RescueProperty, AVersion37RecordReadsBackUnchanged) {
    for (int kind : {1, 2, 3, 4}) {
        Fields f;
        f.kind = kind;
        Reader r;
        r.Read(PropertyRecord(true, 37, f));
        // Give the property the owner its kind names.
        RescueModel model(r.context);
        auto geometry = UnlinkedGeometry(model, 29);
        auto container = UnlinkedContainer(model);
        StandInSurface surface(r.context, &model, 21);
        // Relinking sets the owner, so OwnerKind matches the kind the record named.
        if (kind == 2) r.property->Relink(geometry.get());
        if (kind == 3) r.property->Relink(&surface);
        if (kind == 4) r.property->Relink(container.get());
        EXPECT_EQ(r.property->OwnerKind(), kind);
        // Writes at version 37, so the record must read back with every field it was read with.
        const std::string bytes = Written(*r.property, r.context, 37);
        Reader again;
        RecordBytes b(true, 37);
        b.Raw(bytes);
        again.Read(b);
        ASSERT_FALSE(again.context.StreamFailed()) << kind;
        EXPECT_TRUE(again.atEnd) << kind;
        const RescueProperty& p = *again.property;
        EXPECT_EQ(p.Id(), 77);
        EXPECT_EQ(p.Version21Flag, 1);
        EXPECT_EQ(p.ElementSelector, 5);
        EXPECT_EQ(p.TriangulatedSurface, kind == 3 ? 1 : 0);
        EXPECT_EQ(p.SurfaceInt, kind == 3 ? 8 : 3);
        // No IJ surface was found: the id the record gave stays.
        EXPECT_EQ(p.RepresentationId, kind == 3 ? 61 : 0);
        EXPECT_EQ(p.GeometryId, kind == 1 || kind == 2 ? 29 : 0);
        // The array id survives the round trip.
        EXPECT_EQ(p.array->Id(), 300);
    }
}

TEST(RescueProperty, OlderVersionsWriteOnlyBlockUnitPropertiesWithoutVectors) {
    struct Case {
        int kind;
        int arrayCode;
        int version;
        bool written;
    };
    // Each case is kind, array code, write version, and whether a record is written. Vector kinds
    // are written only from version 20, and kinds 2 to 4 only from 20. Nothing is written below
    // 11.
    const std::vector<Case> cases = {
        {1, 43, 19, true},  {1, 51, 19, false}, {1, 52, 15, false}, {1, 52, 20, true},
        {2, 43, 19, false}, {3, 43, 19, false}, {4, 43, 12, false}, {2, 43, 20, true},
        {3, 43, 20, true},  {4, 43, 20, true},  {1, 43, 9, false},
    };
    for (const Case& c : cases) {
        Fields f;
        f.arrayCode = c.arrayCode;
        f.kind = c.kind;
        Reader r;
        r.Read(PropertyRecord(true, 37, f));
        RescueModel model(r.context);
        auto geometry = UnlinkedGeometry(model, 29);
        auto container = UnlinkedContainer(model);
        StandInSurface surface(r.context, &model, 21);
        if (c.kind == 2) r.property->Relink(geometry.get());
        if (c.kind == 3) r.property->Relink(&surface);
        if (c.kind == 4) r.property->Relink(container.get());
        r.context.FileVersion = c.version;
        // WritesRecord must agree with what Write actually emits, because the list count is built
        // from it.
        EXPECT_EQ(r.property->WritesRecord(r.context), c.written)
            << c.kind << " " << c.arrayCode << " " << c.version;
        EXPECT_EQ(Written(*r.property, r.context, c.version).empty(), !c.written)
            << c.kind << " " << c.arrayCode << " " << c.version;
    }
}

TEST(RescueProperty, TheListCountMatchesTheRecordsWritten) {
    RescueIOContext context;
    context.BinaryFlag = 1;
    context.ReadFileVersion = 37;
    RescueObjectList list;
    for (int code : {43, 51, 75, 52}) {
        Fields f;
        f.arrayCode = code;
        vtest::File in = vtest::StreamOf(PropertyRecord(true, 37, f).Bytes());
        // The properties are read at version 37, and the context's FileVersion is set to 19 only
        // after all four are read.
        list.Append(new RescueProperty(context, in.get()));
    }
    context.FileVersion = 19;
    vtest::File out = vtest::EmptyStream();
    // At version 19 the vector properties (51, 52) write nothing. The count written must therefore
    // be 2, or the reader would look for records that are not there.
    list.WriteProperties<RescueProperty>(context, out.get());
    std::fflush(out.get());
    const std::string bytes = vtest::Contents(out.get());
    // Read back as a version-19 list: two float and int properties.
    RescueIOContext reader;
    reader.BinaryFlag = 1;
    reader.ReadFileVersion = 19;
    vtest::File in = vtest::StreamOf(bytes);
    RescueObjectList back;
    back.ReadProperties(reader, in.get());
    EXPECT_FALSE(reader.StreamFailed());
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(static_cast<RescueProperty*>(back.GetItem(0))->array->typeCode, 43);
    EXPECT_EQ(static_cast<RescueProperty*>(back.GetItem(1))->array->typeCode, 75);
    // Reaching EOF shows the count and the records agree exactly.
    EXPECT_EQ(std::fgetc(in.get()), EOF);
    back.DeleteAll();
    list.DeleteAll();
}

TEST(RescueProperty, TheListCountsWithTheContextEachPropertyWritesWith) {
    // The properties write through their own version-37 context; the list
    // is written through a version-19 one, which would leave out vectors.
    RescueIOContext propertyContext;
    propertyContext.BinaryFlag = 1;
    propertyContext.ReadFileVersion = 37;
    propertyContext.FileVersion = 37;
    RescueObjectList list;
    for (int code : {43, 51, 75, 52}) {
        Fields f;
        f.arrayCode = code;
        vtest::File in = vtest::StreamOf(PropertyRecord(true, 37, f).Bytes());
        list.Append(new RescueProperty(propertyContext, in.get()));
    }
    RescueIOContext listContext;
    listContext.BinaryFlag = 1;
    listContext.FileVersion = 19;
    vtest::File out = vtest::EmptyStream();
    list.WriteProperties<RescueProperty>(listContext, out.get());
    std::fflush(out.get());
    RescueIOContext reader;
    reader.BinaryFlag = 1;
    reader.ReadFileVersion = 37;
    vtest::File in = vtest::StreamOf(vtest::Contents(out.get()));
    RescueObjectList back;
    back.ReadProperties(reader, in.get());
    EXPECT_FALSE(reader.StreamFailed());
    // All four are written, vectors included, because each property writes through its own
    // version-37 context.
    ASSERT_EQ(back.Count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<RescueProperty*>(back.GetItem(i))->array->typeCode,
                  static_cast<RescueProperty*>(list.GetItem(i))->array->typeCode);
    EXPECT_EQ(std::fgetc(in.get()), EOF);
    back.DeleteAll();
    list.DeleteAll();
}

TEST(RescueProperty, AColourTableWithoutModelIsNotAnnounced) {
    // A table that was never relinked writes no record, so the flag says 0.
    Fields f;
    f.colorTable = 90;
    Reader r;
    r.Read(PropertyRecord(true, 37, f));
    ASSERT_NE(r.property->ColorTable, nullptr);
    // Writing at version 20 puts the colour-table flag in the record.
    const std::string bytes = Written(*r.property, r.context, 20);
    RecordBytes b(true, 20);
    b.Raw(bytes);
    Reader again;
    again.Read(b);
    EXPECT_FALSE(again.context.StreamFailed());
    EXPECT_TRUE(again.atEnd);
    EXPECT_EQ(again.property->ColorTable, nullptr);
}

TEST(RescueProperty, ARelinkedColourTableIsWrittenAfterTheFlag) {
    Fields f;
    f.colorTable = 90;
    Reader r;
    r.Read(PropertyRecord(true, 37, f));
    RescueModel model(r.context);
    // The model's IOContext is set to the reader's context so that relinked objects can reach it.
    model.IOContext = &r.context;
    StandInSurface surface(r.context, &model, 21);
    r.property->Relink(&surface);
    // Relinking the property relinks its colour table to the owner's model. A table that has a
    // model is written after the flag.
    EXPECT_EQ(r.property->ColorTable->model, &model);
    const std::string bytes = Written(*r.property, r.context, 37);
    RecordBytes b(true, 37);
    b.Raw(bytes);
    Reader again;
    again.Read(b);
    EXPECT_TRUE(again.atEnd);
    ASSERT_NE(again.property->ColorTable, nullptr);
    EXPECT_EQ(again.property->ColorTable->Id(), 90);
}

// ---------------------------------------------------------------------------
// Relinking

TEST(RescueProperty, ASurfaceOwnerGivesItsModelAndAnEmptyStubList) {
    Fields f;
    f.kind = 3;
    // With representation 0 there is no representation to find, so Representation stays null.
    f.representation = 0;
    Reader r;
    r.Read(PropertyRecord(true, 37, f));
    RescueModel model(r.context);
    StandInSurface surface(r.context, &model, 21);
    r.property->Relink(&surface);
    EXPECT_EQ(r.property->OwnerSurface, &surface);
    EXPECT_EQ(r.property->array->model, &model);
    // Relinking to a surface owner creates the trim-loop stub list, even when it is empty.
    ASSERT_NE(r.property->TrimLoopStubs, nullptr);
    EXPECT_EQ(r.property->TrimLoopStubs->Count(), 0);
    EXPECT_EQ(r.property->Representation, nullptr);
    EXPECT_EQ(r.property->OwnerKind(), 3);
}

TEST(RescueProperty, AGeometryOwnerWithoutBlockUnitIsAGlobalGeometry) {
    Reader r;
    r.Read(PropertyRecord(true, 37, Fields{}));
    RescueModel model(r.context);
    auto geometry = UnlinkedGeometry(model, 55);
    r.property->Relink(geometry.get());
    // The geometry id written afterwards is the owner's id, 55, not the 29 the record gave.
    EXPECT_EQ(r.property->OwnerGeometry, geometry.get());
    EXPECT_EQ(r.property->ParentBlockUnit, nullptr);
    EXPECT_EQ(r.property->OwnerKind(), 2);
    // The geometry id written is the owner's.
    Reader again;
    RecordBytes b(true, 37);
    b.Raw(Written(*r.property, r.context, 37));
    again.Read(b);
    EXPECT_EQ(again.property->GeometryId, 55);
}

TEST(RescueProperty, AnOwnerOfAnotherClassLeavesThePropertyWithoutOwner) {
    Reader r;
    r.Read(PropertyRecord(true, 37, Fields{}));
    RescueModel model(r.context);
    // The array is relinked to a model first, so the test can show that relinking to a non-owner
    // leaves the array's model null.
    r.property->array->Relink(&model);
    // A block (3) and an object answering 29 by a code of its own are no
    // geometry owners.
    wftest::StandInObject block(r.context, RescueTypeBlock, 3);
    wftest::StandInObject codeOnly(r.context, RescueTypeGeometry, 4);
    r.property->Relink(&codeOnly);
    EXPECT_EQ(r.property->OwnerGeometry, nullptr);
    // Nor is an object of another class with the data container's code.
    wftest::StandInObject containerCode(r.context, RescueTypeDataContainer, 5);
    r.property->Relink(&containerCode);
    EXPECT_EQ(r.property->OwnerDataContainer, nullptr);
    r.property->Relink(&block);
    EXPECT_EQ(r.property->OwnerGeometry, nullptr);
    EXPECT_EQ(r.property->OwnerSurface, nullptr);
    EXPECT_EQ(r.property->OwnerDataContainer, nullptr);
    EXPECT_EQ(r.property->array->model, nullptr);
    // With no owner found, the property counts as kind 1.
    EXPECT_EQ(r.property->OwnerKind(), 1);
}

TEST(RescueProperty, IsAnswersItsOwnCodeAndItsBases) {
    Reader r;
    r.Read(PropertyRecord(true, 37, Fields{}));
    EXPECT_TRUE(r.property->IsA(RescueTypeProperty));
    // IsA answers true for the property's own code and for its base classes' codes, and false for
    // unrelated codes.
    EXPECT_TRUE(r.property->IsA(RescueTypeHistoryObject));
    EXPECT_TRUE(r.property->IsA(RescueTypeObject));
    EXPECT_FALSE(r.property->IsA(RescueTypeArray));
    EXPECT_FALSE(r.property->IsA(RescueTypePropertyGroup));
}

// ---------------------------------------------------------------------------
// Trim loops

TEST(RescueProperty, ReadsTrimLoopStubsFromVersion28) {
    for (int version : {28, 37}) {
        wftest::ModelWithFiles m(version);
        m.model->IOContext = &m.context;
        Reader r;
        r.Read(PropertyRecord(true, 37, Fields{}));
        wftest::Bytes b(true, version);
        // A count of 2, then each stub as a wireframe id and an object id.
        b.Int(2).Ints({4, 40}).Ints({4, 41});
        // From version 37 the trim-loop list ends in a keyed block, here with a key the reader
        // does not know.
        if (version >= 37) b.UnknownKeyThenEod();
        // This value must be the next one read, which shows the reader stopped exactly at the
        // list's end.
        b.Int(12345);
        wftest::Prepare(m.context, b);
        vtest::File in = vtest::StreamOf(b.out);
        r.property->ReadTrimLoops(m.model.get(), in.get());
        EXPECT_FALSE(m.context.StreamFailed());
        ASSERT_NE(r.property->TrimLoopStubs, nullptr);
        ASSERT_EQ(r.property->TrimLoopStubs->Count(), 2);
        auto* second = static_cast<RescueTrimLoopStub*>(r.property->TrimLoopStubs->GetItem(1));
        EXPECT_EQ(second->wireframeId, 4);
        EXPECT_EQ(second->objectId, 41);
        EXPECT_EQ(m.context.ReadInt(in.get()), 12345);
        // A second read replaces the stubs.
        wftest::Bytes again(true, version);
        again.Int(1).Ints({5, 50}).Eod();
        vtest::File in2 = vtest::StreamOf(again.out);
        r.property->ReadTrimLoops(m.model.get(), in2.get());
        ASSERT_EQ(r.property->TrimLoopStubs->Count(), 1);
        // ResetTrimLoopStubs leaves an empty list rather than none.
        r.property->ResetTrimLoopStubs();
        EXPECT_EQ(r.property->TrimLoopStubs->Count(), 0);
    }
}

TEST(RescueProperty, OlderLayoutsHandTheirTrimLoopsToTheSurfaceWireframe) {
    constexpr int kVersion = 22;
    wftest::ModelWithFiles m(kVersion);
    m.model->IOContext = &m.context;
    auto* section = new StandInSurface(m.context, m.model.get(), 11);
    // The section must be in the model's Sections before relinking, so the wireframe set can give
    // it its wireframe.
    m.model->Sections->Append(section);
    // The flat sections: poly line 1 between trim vertices 21 and 22.
    wftest::Bytes flat(true, kVersion);
    flat.Int(1);
    wftest::PolyLine(flat, 1, 21, 22, 1);
    flat.Int(2);
    wftest::TrimVertex(flat, 21, 21);
    wftest::TrimVertex(flat, 22, 22);
    wftest::Prepare(m.context, flat);
    vtest::File flatIn = vtest::StreamOf(flat.out);
    m.Set().ReadPolyLines(m.context, flatIn.get());
    m.Set().ReadTrimVertices(m.context, flatIn.get());

    Reader r;
    r.Read(PropertyRecord(true, 37, Fields{}));
    r.property->Relink(section);
    wftest::Bytes b(true, kVersion);
    b.Int(1);
    wftest::TrimLoop(b, 0, "", {1});
    wftest::Prepare(m.context, b);
    vtest::File in = vtest::StreamOf(b.out);
    // At version 22 the loops are read inline and handed to the model's wireframe set.
    r.property->ReadTrimLoops(m.model.get(), in.get());
    EXPECT_FALSE(m.context.StreamFailed());
    EXPECT_EQ(std::fgetc(in.get()), EOF);
    // The stubs of inline loops are not the property's trim loops.
    EXPECT_EQ(r.property->TrimLoopStubs->Count(), 0);
    // The set holds one entry for the loop until it is relinked.
    ASSERT_EQ(m.Set().EntryCount(), 1);

    // Relinking the set gives the section's wireframe the loop, tagged with the property's id 77.
    m.Set().Relink(m.model.get());
    RescueWireframe* w = section->Wireframe;
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->TrimLoops->Count(), 1);
    auto* loop = static_cast<RescueTrimLoop*>(w->TrimLoops->GetItem(0));
    EXPECT_EQ(loop->PropertyId, 77);
    EXPECT_EQ(loop->wireframe, w);
}

TEST(RescueProperty, AHostileTrimLoopCountStopsAtTheEndOfTheFile) {
    for (int version : {22, 37}) {
        wftest::ModelWithFiles m(version);
        m.model->IOContext = &m.context;
        Reader r;
        r.Read(PropertyRecord(true, 37, Fields{}));
        wftest::Bytes b(true, version);
        // The count is two billion, but only two ints follow. The read must stop at the end of the
        // file with StreamFailed set.
        b.Int(2000000000).Ints({1, 2});
        wftest::Prepare(m.context, b);
        vtest::File in = vtest::StreamOf(b.out);
        r.property->ReadTrimLoops(m.model.get(), in.get());
        EXPECT_TRUE(m.context.StreamFailed()) << version;
    }
}

} // namespace
