/*
 * Checks the IJ-surface reader and the types that refer to an IJ surface: surface cells,
 * surface-to-grid maps and wellbore surfaces. Builder functions append records in the chosen
 * encoding and version, and Reader parses them. Tests then check the fields, that a trailing
 * sentinel is still readable, and that writing reproduces the built bytes. Link tests cover the
 * two-way bookkeeping. Attaching an item adds it to one of the surface's typed sets, and
 * destroying either side clears the other's pointer. Tests check this for both orders of
 * destruction, and check that an item without a surface writes back the reference it read.
 */
#include "geometry/RescueIJSurface.h"
#include "RecordBytes.h"
#include "StandInSurface.h"
#include "TestFiles.h"
#include "TestForms.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "geometry/RescueBitArray.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueTripletArray.h"
#include "model/RescueModel.h"
#include "model/RescueWellbore.h"
#include "model/RescueWireframe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using vtest::Contents;
using vtest::EmptyStream;
using vtest::RecordBytes;
using vtest::StandInSurface;
using vtest::StreamOf;

namespace {

// --- record builders ------------------------------------------------------------------

struct Axis {
    // First index of the axis range.
    int lowBound;
    // Number of nodes along the axis.
    int count;
};

void GridRecord(RecordBytes& r, int id, const std::vector<Axis>& axes) {
    std::vector<vtest::GridAxisFields> fields;
    // Only the bounds matter to these tests: system axis id, origin and step stay
    // value-initialized.
    for (const Axis& a : axes) fields.push_back({.lowBound = a.lowBound, .count = a.count});
    vtest::GridRecord(r, id, 0, fields);
}

// Before version 14 the values are inline: no X, no Y, then the Z values.
void TripletRecord(RecordBytes& r, int id, const std::vector<float>& z) {
    // The first value, -999, is the missing value that ZAt returns for indexes outside the grid.
    r.Comment("; Triplet Array").Float(-999);
    if (r.Version() >= 14) {
        // From version 14 the record holds only an id in place of the values.
        r.Int(id);
    } else {
        r.Int(0).Int(0).Int(static_cast<int>(z.size()));
        for (float value : z) r.Float(value);
    }
    r.EodFrom37();
}

// A keyed value holding ints, then the string "EOD" (the compact form of a
// bit array ends so).
void IntsValue(RecordBytes& r, const std::vector<uint32_t>& ints) {
    // Binary form: a byte length followed by big-endian words, then a length-prefixed "EOD"
    // string.
    if (r.Binary()) {
        std::string payload;
        for (uint32_t value : ints) payload += vtest::BE32(value);
        payload += vtest::BE32(3) + "EOD";
        r.Int(static_cast<int>(payload.size())).Raw(payload);
    } else {
        std::string lines;
        for (uint32_t value : ints) lines += std::to_string(value) + "\n";
        lines += "EOD\n";
        // Text form: the value count, including the EOD line, then the byte length of the lines,
        // then the lines themselves.
        r.Int(static_cast<int>(ints.size() + 1)).Int(static_cast<int>(lines.size())).Raw(lines);
    }
}

// A keyed value holding one int.
void IntValue(RecordBytes& r, int32_t value) {
    if (r.Binary()) {
        // Binary: a 4-byte length and one big-endian word. Text: the value count 1, the byte
        // length, then the value printed as unsigned 32-bit.
        r.Int(4).Raw(vtest::BE32(static_cast<uint32_t>(value)));
    } else {
        const std::string line = std::to_string(static_cast<uint32_t>(value)) + "\n";
        r.Int(1).Int(static_cast<int>(line.size())).Raw(line);
    }
}

void IJSurfaceRecord(RecordBytes& r, int id, std::vector<Axis> axes, const std::vector<float>& z,
                     bool faceStatus = false) {
    // Only versions above 22 store the surface's own id. The grid takes id + 1 and the triplet
    // array id + 2.
    if (r.Version() > 22) r.Int(id);
    GridRecord(r, id + 1, axes);
    TripletRecord(r, id + 2, z);
    if (r.Version() >= 37) {
        if (faceStatus) {
            // An unrelated "comment" entry comes before faceStatus. The tests that read this
            // expect the read to still end at the sentinel, with the face status set.
            r.String("comment");
            IntValue(r, 5);
            // Ten 2-bit values, one stored word.
            r.String("faceStatus");
            // The three leading ints are count 10, 2 bits per value and one word, as the
            // face-status test checks.
            IntsValue(r, {10, 2, 1, 0x000e4u});
        }
        r.Eod();
    }
}

void SurfaceCellRecord(RecordBytes& r, int surfaceId, const std::vector<float>& points) {
    // After the surface id come the values read back as A, B and C: 7, -8 and 9.
    r.Comment("; Surface cell").Int(surfaceId).Int(7).Int(-8).Int(9);
    r.Int(static_cast<int>(points.size()));
    for (float p : points) r.Float(p);
    r.EodFrom37();
}

void SurfaceToGridRecord(RecordBytes& r, int id, int surfaceId, const std::vector<int>& p,
                         const std::vector<int>& q, int propertiesId) {
    // Surface-to-grid layout: id, surface id, count, count P values, then count Q values.
    r.Comment("; Surface to grid").Int(id).Int(surfaceId).Int(static_cast<int>(p.size()));
    for (int v : p) r.Int(v);
    for (int v : q) r.Int(v);
    // The keyed block with its optional properties id exists only from version 37.
    if (r.Version() >= 37) {
        if (propertiesId) {
            r.String("properties");
            IntValue(r, propertiesId);
        }
        r.Eod();
    }
}

using Reader = vtest::RecordReader;

// Runs a writer against an empty stream and returns what it wrote.
std::string Written(const std::function<void(FILE*)>& write) {
    auto out = EmptyStream();
    write(out.get());
    return Contents(out.get());
}

using vtest::Form;

// --- IJ-surface records ---------------------------------------------------------------

class IJSurfaceForms : public ::testing::TestWithParam<Form> {};

TEST_P(IJSurfaceForms, ReadsGridTripletArrayAndIdAsTheVersionHasThem) {
    const auto [binary, version] = GetParam();
    RecordBytes r(binary, version);
    // A 4 x 3 grid with 12 Z values. The values go inline only below version 14.
    IJSurfaceRecord(r, 500, {{1, 4}, {1, 3}}, std::vector<float>(12, 2.5f));
    r.Int(424242); // the next record's first value
    Reader in(r);
    in.context.NextId = 40;
    auto surface = in.Read<RescueIJSurface>();
    EXPECT_STREQ(in.context.GetErrorText(), "");
    EXPECT_FALSE(in.context.StreamFailed());
    EXPECT_EQ(in.context.ReadInt(in.file.get()), 424242);
    EXPECT_EQ(surface->typeCode, 61);
    // At versions up to 22 the record holds no id, so the surface keeps the one the counter gave
    // it.
    if (version > 22) {
        EXPECT_EQ(surface->id, 500);
    } else {
        EXPECT_EQ(surface->id, 40); // the id taken at construction
    }
    ASSERT_NE(surface->Grid, nullptr);
    ASSERT_EQ(surface->Grid->Axes.Count(), 2);
    EXPECT_EQ(surface->Grid->GetAxis(0)->Count, 4);
    EXPECT_EQ(surface->Grid->GetAxis(1)->Count, 3);
    ASSERT_NE(surface->TripletArray, nullptr);
    // The triplet array is tied to the grid read in the same record.
    EXPECT_EQ(surface->TripletArray->Grid, surface->Grid);
    EXPECT_EQ(surface->FaceStatus, nullptr);
    for (RescueTypedSet* set : {surface->SurfaceCells, surface->SurfaceToGrids,
                                surface->StairSteppedFaults, surface->WellboreSurfaces}) {
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->Count(), 0);
    }
    // IsA answers for the codes checked here, not only for the surface's own type code 61.
    EXPECT_TRUE(surface->IsA(61));
    EXPECT_TRUE(surface->IsA(50));
    EXPECT_TRUE(surface->IsA(1));
    EXPECT_FALSE(surface->IsA(17));
}

// 22 and 23 straddle the version where the surface id appears, and 37 adds the keyed block.
INSTANTIATE_TEST_SUITE_P(Forms, IJSurfaceForms, ::testing::ValuesIn(vtest::Forms({12, 22, 23, 37})),
                         vtest::FormName());

class IJSurfaceBinaryOrText : public ::testing::TestWithParam<bool> {};

// Reading the face status needs the "comment" entry to be passed over without breaking the stream,
// as the sentinel 77 shows.
TEST_P(IJSurfaceBinaryOrText, FaceStatusComesFromTheKeyedBlock) {
    RecordBytes r(GetParam(), 37);
    IJSurfaceRecord(r, 9, {{0, 2}, {0, 2}}, {}, true);
    r.Int(77);
    Reader in(r);
    auto surface = in.Read<RescueIJSurface>();
    EXPECT_STREQ(in.context.GetErrorText(), "");
    EXPECT_EQ(in.context.ReadInt(in.file.get()), 77);
    ASSERT_NE(surface->FaceStatus, nullptr);
    EXPECT_EQ(surface->FaceStatus->Count, 10);
    EXPECT_EQ(surface->FaceStatus->Bits, 2);
    EXPECT_EQ(surface->FaceStatus->ValueAt(0), 0u);
    EXPECT_EQ(surface->FaceStatus->ValueAt(1), 1u);
    EXPECT_EQ(surface->FaceStatus->ValueAt(2), 2u);
    EXPECT_EQ(surface->FaceStatus->ValueAt(3), 3u);
}

TEST_P(IJSurfaceBinaryOrText, ZAtReadsTheNodeOfTheFirstTwoAxes) {
    // Version 13 carries the Z values inline: element n holds 100 + n.
    RecordBytes r(GetParam(), 13);
    std::vector<float> z;
    for (int n = 0; n < 12; ++n) z.push_back(100.0f + n);
    IJSurfaceRecord(r, 3, {{1, 4}, {1, 3}}, z);
    Reader in(r);
    auto surface = in.Read<RescueIJSurface>();
    // ZAt takes element count0 * (j - low1) + (i - low0). For (4, 3) that is 4 * 2 + 3 = 11, so
    // the value is 111.
    EXPECT_EQ(surface->ZAt(2, 3), 109.0f); // 4 * (3 - 1) + (2 - 1)
    EXPECT_EQ(surface->ZAt(1, 1), 100.0f);
    EXPECT_EQ(surface->ZAt(4, 3), 111.0f);
    // Indexes outside an axis range answer the missing value, also where
    // the element they would give lies inside the Z values (5, 1 would be
    // element 4).
    for (auto [i, j] : {std::pair{0, 1},
                        {1, 0},
                        {1, 4},
                        {5, 3},
                        {5, 1},
                        {0, 2},
                        {-2147483647 - 1, 1},
                        {2147483647, 2147483647}}) {
        // The extreme indexes also check that the range test comes before any index arithmetic
        // that could overflow.
        EXPECT_EQ(surface->ZAt(i, j), -999.0f) << i << ", " << j;
    }
}

TEST_P(IJSurfaceBinaryOrText, ZAtIsTheMissingValueWithoutZValuesOrWithoutTwoAxes) {
    RecordBytes noZ(GetParam(), 13);
    IJSurfaceRecord(noZ, 3, {{1, 4}, {1, 3}}, {});
    Reader first(noZ);
    // An empty Z list gives no values to index.
    EXPECT_EQ(first.Read<RescueIJSurface>()->ZAt(1, 1), -999.0f);

    RecordBytes oneAxis(GetParam(), 13);
    IJSurfaceRecord(oneAxis, 3, {{1, 4}}, {5, 6, 7, 8});
    Reader second(oneAxis);
    // A grid with one axis has no J axis, so ZAt answers the missing value even where Z values
    // exist.
    EXPECT_EQ(second.Read<RescueIJSurface>()->ZAt(1, 1), -999.0f);
}

TEST_P(IJSurfaceBinaryOrText, TruncatedRecordsStopCleanly) {
    RecordBytes r(GetParam(), 37);
    IJSurfaceRecord(r, 9, {{0, 2}, {0, 2}}, {}, true);
    const std::string& whole = r.Bytes();
    // A text file may end without the last line end.
    const size_t wholeValues = GetParam() ? whole.size() : whole.size() - 1;
    // Every byte prefix shorter than the whole record is read, starting at the empty one.
    for (size_t cut = 0; cut < wholeValues; ++cut) {
        RescueIOContext context;
        context.BinaryFlag = GetParam();
        context.ReadFileVersion = 37;
        RescueObjectList list;
        // A count of one surface, then the cut record.
        auto prefixed =
            StreamOf((GetParam() ? vtest::BE32(1) : std::string("1\n")) + whole.substr(0, cut));
        // The surfaces are read through the list reader, so a partial surface ends up in the list
        // rather than leaking.
        list.ReadIJSurfaces(context, prefixed.get());
        EXPECT_TRUE(context.StreamFailed()) << cut;
        for (int i = 0; i < list.Count(); ++i) {
            auto* surface = static_cast<RescueIJSurface*>(list.GetItem(i));
            // A surface cut before its triplet array has none, and ZAt then gives 0.
            const float missing = surface->TripletArray ? surface->TripletArray->MissingValue : 0;
            EXPECT_EQ(surface->ZAt(0, 0), missing);
        }
        // The list owns what it read, so DeleteAll frees any partial surface.
        list.DeleteAll();
    }
}

// An 8-byte-integer record (binary, version 37) of an IJ surface on a 2 x 2
// grid with id 14; its triplet array's id is tripletId.
std::string WideIJSurfaceRecord(uint64_t tripletId) {
    // The end-of-data marker in this width, appended after each axis, after the grid, after the
    // triplet array and after the surface.
    const std::string eod("\0\4EOD\0", 6);
    auto f = [](float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return vtest::BE32(bits);
    };
    std::string bytes = vtest::BE64(9);                         // IJ surface id
    bytes += vtest::BE64(14) + vtest::BE64(0) + vtest::BE64(2); // grid id, orientation, axes
    for (int a = 0; a < 2; ++a)
        bytes += vtest::BE64(0) + vtest::BE64(0) + vtest::BE64(2) + f(0) + f(1) + eod;
    bytes += eod;
    // The triplet array: missing value, then the id under test.
    bytes += f(-999) + vtest::BE64(tripletId) + eod; // triplet array
    return bytes + eod;
}

TEST(IJSurfaceGridRegistry, TheGridIsRegisteredOnlyOnceTheWholeRecordIsRead) {
    for (uint64_t tripletId : {uint64_t{15}, uint64_t{1} << 40}) {
        RescueIOContext context;
        context.BinaryFlag = 1;
        context.ReadFileVersion = 37;
        // IntWidth 8 makes every integer read take 8 bytes, as the record above is built.
        context.IntWidth = 8;
        RescueIdRegistry registry;
        context.GridRegistry = &registry;
        auto stream = StreamOf(WideIJSurfaceRecord(tripletId));
        if (tripletId == 15) {
            RescueIJSurface surface(context, stream.get());
            EXPECT_STREQ(context.GetErrorText(), "");
            // After a whole record the grid is registered under id 14, and only once.
            EXPECT_EQ(registry.Find(14), surface.Grid);
            EXPECT_EQ(registry.count, 1);
        } else {
            // The triplet array's id does not fit in 32 bits: the record
            // throws, and the grid it had read is gone from the registry too.
            EXPECT_THROW({ RescueIJSurface surface(context, stream.get()); }, RescueException);
            // Reading the grid registered it, but the failure later in the same record undid that.
            // No registry entry points at a grid that the exception destroyed.
            EXPECT_EQ(registry.Find(14), nullptr);
            EXPECT_EQ(registry.count, 0);
        }
        // The context's registry pointer is left in place after both the normal read and the
        // exception.
        EXPECT_EQ(context.GridRegistry, &registry);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, IJSurfaceBinaryOrText, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Binary" : "Text"; });

TEST(IJSurfaceRelink, StoresTheSurfaceAndRelinksGridAndArrayWithItsModel) {
    RescueIOContext context;
    context.ReadFileVersion = 37;
    RescueModel model(context);
    RecordBytes r(false, 37);
    IJSurfaceRecord(r, 61, {{0, 2}, {0, 2}}, {});
    Reader in(r);
    auto ij = in.Read<RescueIJSurface>();
    StandInSurface surface(context, &model, 6);
    // Relinking with a surface stores it and passes the surface's model to the triplet array. The
    // array stays on the same grid.
    ij->Relink(&surface);
    EXPECT_EQ(ij->Surface, &surface);
    EXPECT_EQ(ij->TripletArray->Model, &model);
    EXPECT_EQ(ij->TripletArray->Grid, ij->Grid);
    // An owner that is no surface leaves it without one.
    ij->Relink(&model);
    EXPECT_EQ(ij->Surface, nullptr);
    EXPECT_EQ(ij->TripletArray->Model, nullptr);
}

// --- surface cells ----------------------------------------------------------------------

class SurfaceCellForms : public ::testing::TestWithParam<Form> {};

TEST_P(SurfaceCellForms, ReadsAndWritesBackWithAndWithoutPoints) {
    const auto [binary, version] = GetParam();
    for (const std::vector<float>& points :
         {std::vector<float>{}, std::vector<float>{1, 2, 3, 4, 5.5f, -6, 7, 8e10f}}) {
        RecordBytes r(binary, version);
        SurfaceCellRecord(r, 1234, points);
        r.Int(99);
        // Reader sets up the context and stream, and the value 99 is appended after the record.
        Reader in(r);
        in.context.NextId = 70;
        auto cell = in.Read<RescueSurfaceCell>();
        EXPECT_EQ(in.context.ReadInt(in.file.get()), 99);
        // Cell records hold no id, so the cell takes the counter's 70.
        EXPECT_EQ(cell->id, 70);
        EXPECT_EQ(cell->typeCode, 30);
        EXPECT_EQ(cell->SurfaceId, 1234);
        EXPECT_EQ(cell->A, 7);
        EXPECT_EQ(cell->B, -8);
        EXPECT_EQ(cell->C, 9);
        if (points.empty()) {
            // An empty point list leaves Points null, and writing it back gives a count of 0.
            EXPECT_EQ(cell->Points, nullptr);
        } else {
            ASSERT_NE(cell->Points, nullptr);
            for (int n = 0; n < 8; ++n) EXPECT_EQ(cell->Points[n], points[n]);
        }
        RecordBytes expected(binary, version);
        SurfaceCellRecord(expected, 1234, points);
        EXPECT_EQ(Written([&](FILE* f) { cell->Write(f); }), expected.Bytes());
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, SurfaceCellForms, ::testing::ValuesIn(vtest::Forms({12, 23, 37})),
                         vtest::FormName());

TEST(SurfaceCell, APointCountOtherThanEightReadsNoPoints) {
    RecordBytes r(true, 37);
    // The values are surface id 5, then A, B and C as 1, 2 and 3, then a point count of 3 and the
    // EOD.
    r.Int(5).Int(1).Int(2).Int(3).Int(3).Eod().Int(99);
    Reader in(r);
    auto cell = in.Read<RescueSurfaceCell>();
    EXPECT_EQ(cell->Points, nullptr);
    // The three values after the count are not points: the block follows.
    EXPECT_FALSE(in.context.StreamFailed());
}

// Writing stores the owning surface's id below version 23 and the IJ
// surface's own id from 23 on.
TEST(SurfaceCell, TheWrittenReferenceFollowsTheWriteVersion) {
    RescueIOContext context;
    context.ReadFileVersion = 22;
    RescueModel model(context);
    RecordBytes ij(true, 37);
    IJSurfaceRecord(ij, 61, {{0, 2}, {0, 2}}, {});
    Reader ijIn(ij);
    auto surface = ijIn.Read<RescueIJSurface>();
    StandInSurface owner(context, &model, 6);
    surface->Relink(&owner);

    RecordBytes r(true, 22);
    SurfaceCellRecord(r, 6, {});
    Reader in(r);
    auto cell = in.Read<RescueSurfaceCell>();
    // Attaching adds the cell to the surface's cell set.
    cell->AttachTo(surface.get());
    EXPECT_EQ(surface->SurfaceCells->Count(), 1);
    // The cell read surface id 6. Below 23 it writes the owner's id 6, and from 23 the IJ
    // surface's id 61.
    for (auto [version, reference] : {std::pair{22, 6}, {23, 61}, {37, 61}}) {
        in.context.FileVersion = version;
        RecordBytes expected(true, version);
        SurfaceCellRecord(expected, reference, {});
        EXPECT_EQ(Written([&](FILE* f) { cell->Write(f); }), expected.Bytes()) << version;
    }
}

TEST(SurfaceCell, ResettingTheCellSetsDetachesBothSides) {
    RecordBytes ij(false, 37);
    IJSurfaceRecord(ij, 61, {{0, 2}, {0, 2}}, {});
    RecordBytes cells(false, 37);
    cells.Int(2);
    // A count of 2, then two cell records that both refer to surface 61.
    for (int n = 0; n < 2; ++n) SurfaceCellRecord(cells, 61, {});
    Reader ijIn(ij);
    Reader cellIn(cells);
    auto surface = ijIn.Read<RescueIJSurface>();
    RescueObjectList ofBlockUnit;
    RescueObjectList ofGlobal;
    ofBlockUnit.ReadSurfaceCells(cellIn.context, cellIn.file.get());
    // The same two cells are read again into a second list, so four cells attach to one surface.
    std::rewind(cellIn.file.get());
    ofGlobal.ReadSurfaceCells(cellIn.context, cellIn.file.get());
    for (RescueObjectList* list : {&ofBlockUnit, &ofGlobal}) {
        for (int n = 0; n < list->Count(); ++n)
            static_cast<RescueSurfaceCell*>(list->GetItem(n))->AttachTo(surface.get());
    }
    ASSERT_EQ(surface->SurfaceCells->Count(), 4);
    // Resetting one list's sets also detaches the cells held by the other list, because the
    // surface's cell set holds all four.
    ofBlockUnit.ResetSurfaceCellSets();
    EXPECT_EQ(surface->SurfaceCells->Count(), 0);
    // Every cell of the emptied set forgot the surface, those of other
    // lists too, so the surface may go before any of them.
    for (RescueObjectList* list : {&ofBlockUnit, &ofGlobal}) {
        for (int n = 0; n < list->Count(); ++n)
            EXPECT_EQ(static_cast<RescueSurfaceCell*>(list->GetItem(n))->IJSurface, nullptr);
    }
    // The surface goes first, and deleting the cells afterwards touches no freed set.
    surface.reset();
    ofBlockUnit.DeleteAll();
    ofGlobal.DeleteAll();
}

TEST(SurfaceCell, RelinkWithoutAGeometryModelKeepsTheCellUnattached) {
    RecordBytes r(false, 37);
    SurfaceCellRecord(r, 61, {});
    Reader in(r);
    auto cell = in.Read<RescueSurfaceCell>();
    RescueModel model(in.context);
    // A model without geometry leaves both links empty.
    cell->Relink(&model); // no geometry
    EXPECT_EQ(cell->Geometry, nullptr);
    EXPECT_EQ(cell->IJSurface, nullptr);
}

// --- surface-to-grid maps -------------------------------------------------------------

class SurfaceToGridForms : public ::testing::TestWithParam<Form> {};

TEST_P(SurfaceToGridForms, ReadsAndWritesBack) {
    const auto [binary, version] = GetParam();
    for (int propertiesId : {0, 812}) {
        RecordBytes r(binary, version);
        SurfaceToGridRecord(r, 900, 61, {1, -2, 3}, {40, 50, -60}, propertiesId);
        r.Int(99);
        Reader in(r);
        auto map = in.Read<RescueSurfaceToGrid>();
        EXPECT_STREQ(in.context.GetErrorText(), "");
        EXPECT_EQ(in.context.ReadInt(in.file.get()), 99);
        EXPECT_EQ(map->typeCode, 59);
        EXPECT_EQ(map->id, 900);
        EXPECT_EQ(map->SurfaceId, 61);
        ASSERT_EQ(map->Count, 3);
        // Each array holds Count values in record order, negative values included.
        EXPECT_EQ(std::vector<int>(map->P, map->P + 3), (std::vector<int>{1, -2, 3}));
        EXPECT_EQ(std::vector<int>(map->Q, map->Q + 3), (std::vector<int>{40, 50, -60}));
        // Only version 37 reads a properties id. The builder omits it below 37, so the write-back
        // still matches.
        EXPECT_EQ(map->PropertiesId, version >= 37 ? propertiesId : 0);
        RecordBytes expected(binary, version);
        SurfaceToGridRecord(expected, 900, 61, {1, -2, 3}, {40, 50, -60}, propertiesId);
        EXPECT_EQ(Written([&](FILE* f) { map->Write(f); }), expected.Bytes());
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, SurfaceToGridForms, ::testing::ValuesIn(vtest::Forms({20, 23, 37})),
                         vtest::FormName());

// A count of 0 allocates neither array, and writing still produces the full record.
TEST(SurfaceToGrid, AnEmptyMapHasNoArrays) {
    RecordBytes r(false, 37);
    SurfaceToGridRecord(r, 5, 6, {}, {}, 0);
    Reader in(r);
    auto map = in.Read<RescueSurfaceToGrid>();
    EXPECT_EQ(map->Count, 0);
    EXPECT_EQ(map->P, nullptr);
    EXPECT_EQ(map->Q, nullptr);
    RecordBytes expected(false, 37);
    SurfaceToGridRecord(expected, 5, 6, {}, {}, 0);
    EXPECT_EQ(Written([&](FILE* f) { map->Write(f); }), expected.Bytes());
}

TEST(SurfaceToGrid, CountsTheFileCannotHoldAreRefused) {
    for (bool binary : {false, true}) {
        for (int count : {-1, 5, 1000000, 2147483647}) {
            RecordBytes r(binary, 37);
            // Two values each, where the count asks for more than the rest holds.
            r.Int(5).Int(6).Int(count).Int(1).Int(2).Int(3).Int(4);
            Reader in(r);
            auto map = in.Read<RescueSurfaceToGrid>();
            EXPECT_STREQ(in.context.GetErrorText(), "Bad count in surface-to-grid record.")
                << binary << " " << count;
            EXPECT_TRUE(in.context.StreamFailed());
            // A refused count leaves the map empty and marks the stream failed.
            EXPECT_EQ(map->Count, 0);
            EXPECT_EQ(map->P, nullptr);
        }
    }
}

// --- links of cells and maps to their IJ surface ---------------------------------------

// Surface cells and surface-to-grid maps link to their IJ surface the same
// way: each enters the surface's set when attached and leaves it when it
// goes; a surface that goes first is forgotten by the items still there,
// which then write the reference they read.
struct SurfaceLinkCase {
    const char* name;
    // Record n of a list whose items all refer to surface 61.
    std::function<void(RecordBytes&, int)> record;
    // Reads a whole list from a count-prefixed stream.
    std::function<void(RescueObjectList&, RescueIOContext&, FILE*)> readList;
    // Adds the item to the surface's set and points the item at the surface.
    std::function<void(RescueObject*, RescueIJSurface*)> attach;
    // Selects the surface's set for this item kind.
    std::function<RescueTypedSet*(RescueIJSurface&)> set;
    // Reads the item's pointer back to its IJ surface.
    std::function<RescueIJSurface*(RescueObject*)> link;
    std::function<void(RescueObject*, FILE*)> write;
};

const SurfaceLinkCase kSurfaceLinkCases[] = {
    {"SurfaceCells", [](RecordBytes& r, int) { SurfaceCellRecord(r, 61, {}); },
     [](RescueObjectList& list, RescueIOContext& c, FILE* f) { list.ReadSurfaceCells(c, f); },
     [](RescueObject* o, RescueIJSurface* s) { static_cast<RescueSurfaceCell*>(o)->AttachTo(s); },
     [](RescueIJSurface& s) { return s.SurfaceCells; },
     [](RescueObject* o) { return static_cast<RescueSurfaceCell*>(o)->IJSurface; },
     [](RescueObject* o, FILE* f) { static_cast<RescueSurfaceCell*>(o)->Write(f); }},
    {"SurfaceToGrids",
     [](RecordBytes& r, int n) { SurfaceToGridRecord(r, n + 1, 61, {1}, {2}, 0); },
     [](RescueObjectList& list, RescueIOContext& c, FILE* f) { list.ReadSurfaceToGrids(c, f); },
     [](RescueObject* o, RescueIJSurface* s) { static_cast<RescueSurfaceToGrid*>(o)->AttachTo(s); },
     [](RescueIJSurface& s) { return s.SurfaceToGrids; },
     [](RescueObject* o) { return static_cast<RescueSurfaceToGrid*>(o)->IJSurface; },
     [](RescueObject* o, FILE* f) { static_cast<RescueSurfaceToGrid*>(o)->Write(f); }},
};

class SurfaceLinks : public ::testing::TestWithParam<SurfaceLinkCase> {};

TEST_P(SurfaceLinks, ItemsAndTheirIJSurfaceLetGoOfEachOtherWhicheverGoesFirst) {
    const SurfaceLinkCase& c = GetParam();
    constexpr int kItems = 3;
    RecordBytes ij(false, 37);
    IJSurfaceRecord(ij, 61, {{0, 2}, {0, 2}}, {});
    RecordBytes items(false, 37);
    items.Int(kItems);
    for (int n = 0; n < kItems; ++n) c.record(items, n);
    Reader ijIn(ij);
    Reader itemIn(items);
    auto surface = ijIn.Read<RescueIJSurface>();
    RescueObjectList list;
    c.readList(list, itemIn.context, itemIn.file.get());
    // All three records are read, and each refers to surface 61.
    ASSERT_EQ(list.Count(), kItems);
    for (int n = 0; n < kItems; ++n) c.attach(list.GetItem(n), surface.get());
    // The set counts the items that refer to the surface ("SurfaceCellCount"
    // for cells).
    EXPECT_EQ(c.set(*surface)->Count(), kItems);

    // An item that goes leaves the set.
    RescueObject* first = list.GetItem(0);
    list.Remove(first);
    // The list no longer owns the item after Remove, so the test deletes it.
    delete first;
    EXPECT_EQ(c.set(*surface)->Count(), kItems - 1);

    // An IJ surface that goes first is forgotten by the remaining items,
    // which then write the reference they read.
    surface.reset();
    for (int n = 0; n < kItems - 1; ++n) {
        auto* item = list.GetItem(n);
        EXPECT_EQ(c.link(item), nullptr);
        RecordBytes expected(false, 37);
        c.record(expected, n + 1);
        // With no surface left, the item writes the surface id it read, 61, so the output matches
        // a freshly built record.
        EXPECT_EQ(Written([&](FILE* f) { c.write(item, f); }), expected.Bytes());
    }
    // The list frees the remaining items, none of which still points at the deleted surface.
    list.DeleteAll();
}

INSTANTIATE_TEST_SUITE_P(Links, SurfaceLinks, ::testing::ValuesIn(kSurfaceLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- wellbore surfaces through IJ surfaces ----------------------------------------------

std::unique_ptr<RescueWellboreSurface> WellboreSurface(Reader& in) {
    auto surface = in.Read<RescueWellboreSurface>();
    return surface;
}

TEST(WellboreSurfaceOnIJSurface, EntersTheSetAndWritesTheIdTheVersionAsksFor) {
    RescueIOContext context;
    RescueModel model(context);
    RecordBytes ij(true, 37);
    IJSurfaceRecord(ij, 61, {{0, 2}, {0, 2}}, {});
    Reader ijIn(ij);
    auto surface = ijIn.Read<RescueIJSurface>();
    StandInSurface owner(context, &model, 6);
    surface->Relink(&owner);

    RecordBytes r(true, 22);
    // Version 22 layout: the surface id 6 and three floats, with no EOD.
    r.Int(6).Float(1).Float(2).Float(3);
    Reader in(r);
    auto wellboreSurface = WellboreSurface(in);
    // The pointer is set by hand, and AddWellboreSurface adds the item to the surface's set.
    wellboreSurface->IJSurface = surface.get();
    surface->AddWellboreSurface(wellboreSurface.get());
    EXPECT_EQ(surface->WellboreSurfaces->Count(), 1);
    // At version 22 the id of the IJ surface's owner, 6, is written. At 23 it is the IJ surface's
    // own 61.
    for (auto [version, id] : {std::pair{22, 6}, {23, 61}}) {
        in.context.FileVersion = version;
        RecordBytes expected(true, version);
        expected.Int(id).Float(1).Float(2).Float(3);
        EXPECT_EQ(Written([&](FILE* f) { wellboreSurface->Write(f); }), expected.Bytes());
    }
    // Below 23 the id written is that of the IJ surface's own surface.
    EXPECT_EQ(surface->Surface, &owner);

    // Destroying the wellbore surface removes it from the set.
    wellboreSurface.reset();
    EXPECT_EQ(surface->WellboreSurfaces->Count(), 0);
}

TEST(WellboreSurfaceOnIJSurface, AnIJSurfaceThatGoesFirstIsForgotten) {
    RecordBytes ij(true, 37);
    IJSurfaceRecord(ij, 61, {{0, 2}, {0, 2}}, {});
    Reader ijIn(ij);
    auto surface = ijIn.Read<RescueIJSurface>();
    RecordBytes r(true, 37);
    // At version 37 the record ends with an EOD.
    r.Int(61).Float(1).Float(2).Float(3).Eod();
    Reader in(r);
    auto wellboreSurface = WellboreSurface(in);
    wellboreSurface->IJSurface = surface.get();
    surface->AddWellboreSurface(wellboreSurface.get());
    surface.reset();
    // With the surface gone, the wellbore surface writes back exactly the bytes it read, id 61
    // included.
    EXPECT_EQ(wellboreSurface->IJSurface, nullptr);
    EXPECT_EQ(Written([&](FILE* f) { wellboreSurface->Write(f); }), r.Bytes());
    wellboreSurface.reset(); // touches no freed set
}

} // namespace
