/*
 * Tests for stair-stepped fault records. A record is read in versions 32, 33 and 37 and written
 * back byte for byte. Cell pairs gain faces at 33 and local grid ids at 37, and a version without
 * them reads 0 and -1 in their place. Further tests cover the key-value tail of a text record,
 * refused counts and a list read that stops at a truncated record. Others check that a fault and
 * its IJ surface let go of each other in either order of destruction, and that relinking to an
 * owner that is no geometry leaves the fault unattached.
 */
#include "model/RescueStairSteppedFault.h"
#include "IJSurfaceRecordBytes.h"
#include "PropertyGroupRecordBytes.h"
#include "RecordBytes.h"
#include "TestFiles.h"
#include "TestForms.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "geometry/RescueIJSurface.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using vtest::Contents;
using vtest::EmptyStream;
using vtest::RecordBytes;
using vtest::RecordReader;

namespace {

using Pair = RescueIJKCellPair;

using ijtest::FaultRecord;
using pgtest::IntsValue;

// Flattens a pair so whole pairs compare as vectors. Indices 3 and 8 are the faces, and indices 4
// and 9 are the local grid ids.
std::vector<int> Fields(const Pair& p) {
    return {p.i1, p.j1, p.k1, p.face1, p.lgrid1, p.i2, p.j2, p.k2, p.face2, p.lgrid2};
}

std::string Written(RescueStairSteppedFault& fault) {
    auto out = EmptyStream();
    fault.Write(out.get());
    return Contents(out.get());
}

using Form = vtest::Form;

class StairSteppedFaultForms : public ::testing::TestWithParam<Form> {};

// The fault is id 700 on IJ surface 61 with container set 812. The second pair has negative and
// zero values, so the defaults are not confused with data. The trailing 99 proves the record was
// consumed exactly.
TEST_P(StairSteppedFaultForms, ReadsEveryFieldTheVersionHoldsAndWritesItBack) {
    const auto [binary, version] = GetParam();
    const std::vector<Pair> pairs = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                                     {-1, 0, 11, 2, 0, 12, 13, -14, 3, 1}};
    RecordBytes r(binary, version);
    FaultRecord(r, 700, 61, pairs, 812);
    r.Int(99);
    RecordReader in(r);
    RescueStairSteppedFault fault(in.context, in.file.get());
    EXPECT_STREQ(in.context.GetErrorText(), "");
    EXPECT_EQ(in.context.ReadInt(in.file.get()), 99);
    EXPECT_EQ(fault.typeCode, 80);
    EXPECT_EQ(fault.id, 700);
    EXPECT_EQ(fault.IJSurfaceId, 61);
    ASSERT_EQ(fault.CellPairCount, 2);
    for (int n = 0; n < 2; ++n) {
        std::vector<int> expected = Fields(pairs[n]);
        // Below 33 the faces read as 0, and below 37 the local grid ids read as -1. For example,
        // at version 32 the first pair becomes {1,2,3,0,-1,6,7,8,0,-1}.
        if (version < 33) expected[3] = expected[8] = 0;
        if (version < 37) expected[4] = expected[9] = -1;
        EXPECT_EQ(Fields(*fault.GetCellPair(n)), expected) << n;
    }
    // Indices past either end return null rather than a pair.
    EXPECT_EQ(fault.GetCellPair(2), nullptr);
    EXPECT_EQ(fault.GetCellPair(-1), nullptr);
    EXPECT_EQ(fault.DataContainerSetId, version >= 37 ? 812 : 0);

    // The expected record is built by the same FaultRecord call for the same version, so the write
    // must hold exactly the fields that version has.
    RecordBytes expected(binary, version);
    FaultRecord(expected, 700, 61, pairs, 812);
    EXPECT_EQ(Written(fault), expected.Bytes());
}

INSTANTIATE_TEST_SUITE_P(Forms, StairSteppedFaultForms,
                         ::testing::ValuesIn(vtest::Forms({32, 33, 37})), vtest::FormName());

// After two leading ints and a count of 1 come one pair's six cell ints. The pair comes back with
// faces 0 and local grids -1.
TEST(StairSteppedFault, AVersion32FaultHasNoFacesAndNoLocalGrids) {
    RecordBytes r(true, 32);
    r.Int(5).Int(6).Int(1).Int(1).Int(2).Int(3).Int(4).Int(5).Int(6);
    RecordReader in(r);
    RescueStairSteppedFault fault(in.context, in.file.get());
    ASSERT_NE(fault.GetCellPair(0), nullptr);
    EXPECT_EQ(Fields(*fault.GetCellPair(0)), (std::vector<int>{1, 2, 3, 0, -1, 4, 5, 6, 0, -1}));
}

// A version-33 record of two pairs laid out byte by byte: each pair's six
// cell ints are followed by that pair's two faces before the next pair.
TEST(StairSteppedFault, AVersion33RecordHoldsEachPairsFacesAfterItsCells) {
    const std::vector<int> values = {5, 6,  2,  1,  2,  3,  4,  5,  6, 7,
                                     8, 11, 12, 13, 14, 15, 16, 17, 18};
    for (bool binary : {false, true}) {
        // Only the text form starts with a comment line. Each value is then written as BE32 bytes
        // in the binary form, or as a line of text.
        std::string bytes = binary ? "" : "; Stair Stepped Fault\n";
        for (int v : values)
            bytes += binary ? vtest::BE32(static_cast<uint32_t>(v)) : std::to_string(v) + "\n";
        RecordReader in(binary, 33, bytes);
        RescueStairSteppedFault fault(in.context, in.file.get());
        EXPECT_STREQ(in.context.GetErrorText(), "");
        ASSERT_EQ(fault.CellPairCount, 2);
        EXPECT_EQ(Fields(*fault.GetCellPair(0)),
                  (std::vector<int>{1, 2, 3, 7, -1, 4, 5, 6, 8, -1}));
        EXPECT_EQ(Fields(*fault.GetCellPair(1)),
                  (std::vector<int>{11, 12, 13, 17, -1, 14, 15, 16, 18, -1}));
        // The write reproduces the input exactly in both forms, including the comment line of the
        // text form.
        EXPECT_EQ(Written(fault), bytes) << binary;
    }
}

// Unknown keys such as "lgrIDsX" are skipped with their value. The three lgrIDs values fill lgrid1
// and lgrid2 of pair 0 and then lgrid1 of pair 1, so pair 1's lgrid2 keeps -1. No key sets the
// container set id, so it stays 0.
TEST(StairSteppedFault, OtherKeysAreSkippedAndAShortLgrIdsValueKeepsTheRest) {
    RecordBytes r(false, 37);
    r.Int(5).Int(6).Int(2);
    for (int pair = 0; pair < 2; ++pair) {
        for (int n = 0; n < 6; ++n) r.Int(6 * pair + n);
        r.Int(0).Int(0);
    }
    r.String("lgrIDsX");
    IntsValue(r, {7, 7, 7, 7});
    r.String("lgrIDs");
    IntsValue(r, {3, 4, 5});
    r.Eod().Int(42);
    RecordReader in(r);
    RescueStairSteppedFault fault(in.context, in.file.get());
    EXPECT_EQ(in.context.ReadInt(in.file.get()), 42);
    EXPECT_EQ(fault.GetCellPair(0)->lgrid1, 3);
    EXPECT_EQ(fault.GetCellPair(0)->lgrid2, 4);
    EXPECT_EQ(fault.GetCellPair(1)->lgrid1, 5);
    EXPECT_EQ(fault.GetCellPair(1)->lgrid2, -1);
    EXPECT_EQ(fault.DataContainerSetId, 0);
}

// Each count is refused: a negative count, 3 when only eight ints follow (enough for one pair),
// and two huge counts. Each case sets the error text, fails the stream and leaves no pairs.
TEST(StairSteppedFault, CountsTheFileCannotHoldAreRefused) {
    for (bool binary : {false, true}) {
        for (int count : {-1, 3, 1000000, 2147483647}) {
            RecordBytes r(binary, 37);
            r.Int(5).Int(6).Int(count);
            for (int n = 0; n < 8; ++n) r.Int(n);
            RecordReader in(r);
            RescueStairSteppedFault fault(in.context, in.file.get());
            EXPECT_STREQ(in.context.GetErrorText(), "Bad count in stair-stepped-fault record.")
                << binary << " " << count;
            EXPECT_TRUE(in.context.StreamFailed());
            EXPECT_EQ(fault.CellPairCount, 0);
            EXPECT_EQ(fault.GetCellPair(0), nullptr);
        }
    }
}

// The list claims three faults. The first record is complete and the second is cut off, so the
// stream fails and the first fault with its one pair is kept.
TEST(StairSteppedFault, ListReaderStopsAtATruncatedRecord) {
    RecordBytes r(true, 37);
    r.Int(3);
    FaultRecord(r, 1, 61, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}});
    r.Int(2).Int(61).Int(1).Int(1);
    RecordReader in(r);
    RescueObjectList list;
    list.ReadStairSteppedFaults(in.context, in.file.get());
    EXPECT_TRUE(in.context.StreamFailed());
    ASSERT_GE(list.Count(), 1);
    EXPECT_EQ(static_cast<RescueStairSteppedFault*>(list.GetItem(0))->CellPairCount, 1);
    list.DeleteAll();
}

// An IJ surface of one axis pair, read from its record.
std::unique_ptr<RescueIJSurface> ReadIJSurface(int id) {
    RecordBytes r(false, 37);
    r.Int(id);
    vtest::GridRecord(r, id + 1, 0, {{.count = 2}, {.count = 2}});
    r.Comment("; Triplet Array").Float(-999).Int(id + 2).Eod();
    r.Eod();
    RecordReader in(r);
    auto surface = std::make_unique<RescueIJSurface>(in.context, in.file.get());
    EXPECT_STREQ(in.context.GetErrorText(), "");
    return surface;
}

// Deleting one fault removes it from the surface's list. Destroying the surface then clears the
// remaining fault's IJSurface pointer.
TEST(StairSteppedFault, FaultsAndTheirIJSurfaceLetGoOfEachOtherWhicheverGoesFirst) {
    auto surface = ReadIJSurface(61);
    RecordBytes r(false, 37);
    r.Int(2);
    FaultRecord(r, 1, 61, {});
    FaultRecord(r, 2, 61, {});
    RecordReader in(r);
    RescueObjectList list;
    list.ReadStairSteppedFaults(in.context, in.file.get());
    ASSERT_EQ(list.Count(), 2);
    for (int n = 0; n < 2; ++n)
        static_cast<RescueStairSteppedFault*>(list.GetItem(n))->AttachTo(surface.get());
    EXPECT_EQ(surface->StairSteppedFaults->Count(), 2);
    RescueObject* first = list.GetItem(0);
    list.Remove(first);
    delete first;
    EXPECT_EQ(surface->StairSteppedFaults->Count(), 1);
    auto* second = static_cast<RescueStairSteppedFault*>(list.GetItem(0));
    EXPECT_EQ(second->IJSurface, surface.get());
    surface.reset();
    EXPECT_EQ(second->IJSurface, nullptr);
    list.DeleteAll();
}

TEST(StairSteppedFault, RelinkWithoutAGeometryModelKeepsTheFaultUnattached) {
    RecordBytes r(false, 37);
    FaultRecord(r, 1, 61, {});
    RecordReader in(r);
    RescueStairSteppedFault fault(in.context, in.file.get());
    // A second fault serves as the owner because it is no geometry, so Relink finds nothing to
    // attach the fault to.
    RescueStairSteppedFault owner(in.context, in.file.get()); // an owner that is no geometry
    fault.Relink(&owner);
    EXPECT_EQ(fault.Geometry, nullptr);
    EXPECT_EQ(fault.IJSurface, nullptr);
}

} // namespace
