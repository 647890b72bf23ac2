/*
 * Tests for typed property arrays: finding the minimum and maximum while skipping null values,
 * reversing and flipping values and writing them back to the property file, and reading and
 * writing a record's inline values, lookup id and min/max block. Values reach an array by three
 * routes: placed straight into memory with SetValues, loaded from a property file written by
 * PutFile, or streamed through fragments together with a file body. Results are checked both on
 * the array's fields and on the bytes written or read back.
 */
#include "ArrayTestSupport.h"

#include "core/RescueObjectList.h"
#include "model/RescueLookup.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace atest;
using vtest::ReadFile;

namespace {

// Puts these values into the array's memory, as a load would.
template <class A> void SetValues(A& array, const std::vector<typename A::Element>& values) {
    using T = typename A::Element;
    // Released before the new buffer is set so the array does not keep a stale pointer or length
    // from an earlier call.
    array.ReleaseValues();
    array.Value = static_cast<T*>(std::malloc(values.size() * sizeof(T)));
    std::copy(values.begin(), values.end(), array.Value);
    // The length is an int, so the element count is narrowed here.
    array.ValueLength = static_cast<int>(values.size());
}

} // namespace

// --- minimum and maximum --------------------------------------------------------

TEST(RescueTypedArrayMinMax, FloatsCountNullValuesTheOthersSkipThem) {
    ModelFixture f(1, 4, 1, 1);
    auto floats = NewArray<float>(f, 1, -1.0f);
    SetValues(*floats, {3, -1, 7, 5});
    // Worked: floats {3, -1, 7, 5} with null -1 give a minimum of -1, so the float null is counted
    // like any value, while the integer arrays below with the same kind of null skip it.
    floats->ComputeMinMax(nullptr, 2);
    EXPECT_EQ(floats->MinValue, -1.0f);
    EXPECT_EQ(floats->MaxValue, 7.0f);

    auto ints = NewArray<int32_t>(f, 2, -1);
    SetValues(*ints, {3, -1, 7, 5});
    // Same values as the floats, but -1 is skipped, so the minimum is 3.
    ints->ComputeMinMax(nullptr, 2);
    EXPECT_EQ(ints->MinValue, 3);
    EXPECT_EQ(ints->MaxValue, 7);

    auto bytes = NewArray<uint8_t>(f, 3, 255);
    SetValues(*bytes, {255, 9, 4, 255});
    // Both 255s are the null and are skipped, leaving 9 and 4.
    bytes->ComputeMinMax(nullptr, 2);
    EXPECT_EQ(bytes->MinValue, 4);
    EXPECT_EQ(bytes->MaxValue, 9);

    auto shorts = NewArray<uint16_t>(f, 4, 0);
    SetValues(*shorts, {0, 700, 0, 65535});
    // With a null of 0, the top value 65535 is still counted as data.
    shorts->ComputeMinMax(nullptr, 2);
    EXPECT_EQ(shorts->MinValue, 700);
    EXPECT_EQ(shorts->MaxValue, 65535);
}

TEST(RescueTypedArrayMinMax, VectorsSkipWholeNullVectorsAndGoPerComponent) {
    ModelFixture f(1, 4, 1, 1);
    auto flat = NewArray<RescueFloat2>(f, 5, RescueFloat2{0, 0});
    // (0, 4) is not the null vector: only a vector equal in every component is.
    SetValues(*flat, {{0, 0}, {1, 5}, {3, -2}, {0, 4}});
    // Only {0, 0} is skipped; {0, 4} still gives x = 0 and the y maximum 5 comes from {1, 5}, so
    // the two components of each result come from different vectors.
    flat->ComputeMinMax(nullptr, 2);
    EXPECT_EQ(flat->MinValue, (RescueFloat2{0, -2}));
    EXPECT_EQ(flat->MaxValue, (RescueFloat2{3, 5}));

    auto space = NewArray<RescueFloat3>(f, 6, RescueFloat3{9, 9, 9});
    SetValues(*space, {{9, 9, 9}, {1, 8, -3}, {2, -1, 4}, {9, 9, 9}});
    // Worked: the minimum {1, -1, -3} takes x from the second vector, y from the third and z from
    // the second again.
    space->ComputeMinMax(nullptr, 2);
    EXPECT_EQ(space->MinValue, (RescueFloat3{1, -1, -3}));
    EXPECT_EQ(space->MaxValue, (RescueFloat3{2, 8, 4}));
}

TEST(RescueTypedArrayMinMax, AllNullValues) {
    ModelFixture f(1, 4, 1, 1);
    // In memory: nothing is taken and the previous values stay.
    auto ints = NewArray<int32_t>(f, 7, -1);
    SetValues(*ints, {-1, -1, -1, -1});
    ints->MinValue = 11;
    ints->MaxValue = 12;
    // Every value equals the null -1, so 11 and 12 are kept as they were.
    ints->ComputeMinMax(nullptr, 2);
    EXPECT_EQ(ints->MinValue, 11);
    EXPECT_EQ(ints->MaxValue, 12);
    // Streamed: the minimum and maximum start from zero.
    auto streamed = NewArray<int32_t>(f, 8, -1);
    streamed->MinValue = 11;
    streamed->MaxValue = 12;
    // The fragment holds only null values and no file is given, so both results are reset to zero
    // instead of being kept.
    streamed->NewNullFragment3D(1, 4, 1, 1, 1, 1);
    streamed->ComputeMinMax(nullptr, 2);
    EXPECT_EQ(streamed->MinValue, 0);
    EXPECT_EQ(streamed->MaxValue, 0);
    // Without fragments there is nothing to stream.
    auto bare = NewArray<int32_t>(f, 9, -1);
    bare->MinValue = 3;
    bare->ComputeMinMax(nullptr, 2);
    // The 3 set above is overwritten with zero although nothing was read.
    EXPECT_EQ(bare->MinValue, 0);
}

TEST(RescueTypedArrayMinMax, StreamsTheFileThroughTheFragments) {
    ModelFixture f(1, 4, 1, 1);
    auto array = NewArray<float>(f, 10, -1.0f);
    auto* box = static_cast<RescueArrayFragmentFloat*>(array->NewNullFragment3D(2, 1, 1, 1, 1, 1));
    // The fragment's 50 replaces the file's second value, so the maximum comes from the fragment
    // and not from the file.
    box->values[0] = 50.0f;
    // Body: 4 values 1, 2, 3, 4 in one literal group; the box replaces 2.
    vtest::File body = vtest::StreamOf(BE32(4) + Byte(253) + Byte(4) + BEFloat(1) + BEFloat(2) +
                                       BEFloat(3) + BEFloat(-4));
    // Worked: the streamed values are 1, 50, 3, -4; none equals the null -1, so the minimum -4
    // comes from the file and the maximum 50 from the fragment.
    array->ComputeMinMax(body.get(), 2);
    EXPECT_EQ(array->MinValue, -4.0f);
    EXPECT_EQ(array->MaxValue, 50.0f);
}

// --- reversal and flips ---------------------------------------------------------

TEST(RescueTypedArrayReorder, ReverseAndFlipsOfScalarsAndVectors) {
    struct Case {
        const char* what;
        int op; // 0 reverse, 2 two-dimensional flip, 3 three-dimensional flip
        int flipI, ni, flipJ, nj, flipK, nk;
        std::vector<int> order; // the old position of each new element
    };
    // Worked: with ni 3 and nj 2, "flip I" reverses each row of three to {2, 1, 0, 5, 4, 3}; "flip
    // K" with two layers of three swaps the layers; the leading-block flip covers only 2 × 2
    // values, so positions 4 and 5 stay.
    const Case cases[] = {
        {"reverse", 0, 0, 0, 0, 0, 0, 0, {5, 4, 3, 2, 1, 0}},
        {"flip I", 2, 1, 3, 0, 2, 0, 0, {2, 1, 0, 5, 4, 3}},
        {"flip J", 2, 0, 3, 1, 2, 0, 0, {3, 4, 5, 0, 1, 2}},
        {"flip K", 3, 0, 3, 0, 1, 1, 2, {3, 4, 5, 0, 1, 2}},
        {"flip I and K", 3, 1, 3, 0, 1, 1, 2, {5, 4, 3, 2, 1, 0}},
        {"flip of a leading block", 2, 1, 2, 0, 2, 0, 0, {1, 0, 3, 2, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fixture per case, so each case reorders the original file and not the previous
        // case's result.
        ModelFixture f(1, 3, 2, 1);
        std::vector<float> scalars = {10, 11, 12, 13, 14, 15};
        std::vector<RescueFloat3> vectors;
        for (float v : scalars) vectors.push_back({v, -v, v * 2});
        PutFile(f.FileName(11), 1, 0, scalars);
        PutFile(f.FileName(12), 1, 0, vectors);
        auto floats = NewArray<float>(f, 11, -1.0f);
        auto vecs = NewArray<RescueFloat3>(f, 12, RescueFloat3{});
        // Dispatches to the operation under test; its int16_t result is used as a success flag.
        auto run = [&](RescueArray& a) -> int16_t {
            if (c.op == 0) return a.ReverseValues();
            if (c.op == 2) return a.FlipValues2D(c.flipI, c.ni, c.flipJ, c.nj);
            return a.FlipValues3D(c.flipI, c.ni, c.flipJ, c.nj, c.flipK, c.nk);
        };
        // Both load their values, reorder them, save and release them.
        ASSERT_TRUE(run(*floats));
        ASSERT_TRUE(run(*vecs));
        // After a successful reorder the values are no longer held and the min/max is marked
        // dirty.
        EXPECT_FALSE(floats->HasValues());
        EXPECT_EQ(floats->dirtyMinMax, 1);
        std::vector<float> expectedScalars;
        std::vector<RescueFloat3> expectedVectors;
        // New element i is old element order[i].
        for (int from : c.order) {
            expectedScalars.push_back(scalars[static_cast<size_t>(from)]);
            expectedVectors.push_back(vectors[static_cast<size_t>(from)]);
        }
        // Reading the files back shows that the reordered values were saved, not only changed in
        // memory.
        EXPECT_EQ(ReadBack(f, 11, -1.0f), expectedScalars);
        EXPECT_EQ(ReadBack(f, 12, RescueFloat3{}), expectedVectors);
    }
}

TEST(RescueTypedArrayReorder, FlipsLargerThanTheValuesChangeNothing) {
    ModelFixture f(1, 3, 2, 1);
    PutFile(f.FileName(13), 1, 0, std::vector<int32_t>{1, 2, 3, 4, 5, 6});
    const std::string before = ReadFile(f.FileName(13));
    auto array = NewArray<int32_t>(f, 13, -1);
    // The extents multiply to 3 × 2 × 2 = 12 and 4 × 2 = 8, more than the six values, and negative
    // extents are refused too; each call returns false.
    EXPECT_FALSE(array->FlipValues3D(1, 3, 1, 2, 1, 2));
    EXPECT_FALSE(array->FlipValues2D(1, 4, 1, 2));
    EXPECT_FALSE(array->FlipValues2D(1, -3, 1, -2));
    EXPECT_EQ(ValuesOf(*array), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    // The file bytes match those read before the calls, so a refused flip writes nothing.
    EXPECT_EQ(ReadFile(f.FileName(13)), before);
    // Without a property file there are no values to reorder.
    auto missing = NewArray<int32_t>(f, 14, -1);
    EXPECT_FALSE(missing->ReverseValues());
}

TEST(RescueTypedArrayReorder, KeptInMemoryWhenNoFileCanBeWritten) {
    ModelFixture f(1, 3, 2, 1);
    PutFile(f.FileName(15), 1, 0, std::vector<uint8_t>{1, 2, 3, 4, 5, 6});
    auto array = NewArray<uint8_t>(f, 15, 0);
    ASSERT_TRUE(array->LoadValues());
    f.model.SetBasePath(nullptr);
    // With no base path the file cannot be written, so the call reports failure.
    EXPECT_FALSE(array->ReverseValues());
    EXPECT_EQ(ValuesOf(*array), (std::vector<uint8_t>{6, 5, 4, 3, 2, 1}));
    // The reversal still took effect in memory, and Modified records the unsaved change.
    EXPECT_EQ(array->Modified, 1);
}

// --- typed record parts ---------------------------------------------------------

TEST(RescueTypedArrayRecord, InlineValuesOfOldRecords) {
    RescueIOContext context;
    const std::string floats =
        RecordHead(11, 0) + BEFloat(-1) + BE32(3) + BEFloat(1.5f) + BEFloat(2.5f) + BEFloat(3.5f);
    auto a = ReadRecord<RescueArrayFloat>(context, floats, 11);
    EXPECT_EQ(ValuesOf(*a), (std::vector<float>{1.5f, 2.5f, 3.5f}));
    // For shorts a lookup id of 4 sits between the null 9 and the count 2.
    const std::string shorts = RecordHead(11, 0) + BE16(9) + BE32(4) + BE32(2) + BE16(7) + BE16(8);
    auto s = ReadRecord<RescueArrayShort>(context, shorts, 11);
    EXPECT_EQ(s->lookupId, 4);
    EXPECT_EQ(ValuesOf(*s), (std::vector<uint16_t>{7, 8}));
    // Vectors have no inline values: the next bytes belong to what follows.
    const std::string vectors = RecordHead(11, 0) + BEFloat(1) + BEFloat(2) + BE32(3);
    // Set by hand because the constructor is called directly rather than through ReadRecord.
    context.ReadFileVersion = 11;
    vtest::File stream = vtest::StreamOf(vectors);
    RescueArray2dVector v(context, stream.get());
    EXPECT_EQ(v.NullValue, (RescueFloat2{1, 2}));
    EXPECT_FALSE(v.HasValues());
    // Reading 3 next shows that the constructor consumed only the two components of the null
    // vector.
    EXPECT_EQ(context.ReadInt(stream.get()), 3);
    // A count the record cannot hold allocates nothing.
    auto hostile =
        ReadRecord<RescueArrayInt>(context, RecordHead(11, 0) + BE32(0) + BE32(0x7fffffff), 11);
    EXPECT_FALSE(hostile->HasValues());
    EXPECT_TRUE(context.StreamFailed());
}

TEST(RescueTypedArrayRecord, WriteVersion9CarriesTheGridsValuesInline) {
    ModelFixture f(1, 2, 2, 1);
    // The file holds three values while the fixture's grid has four cells, so the write appends
    // one null -1.
    PutFile(f.FileName(16), 1, 0, std::vector<int32_t>{5, 6, 7});
    auto array = NewArray<int32_t>(f, 16, -1);
    f.context.FileVersion = 9;
    const std::string bytes = Written(1, [&](RescueIOContext&, FILE* s) {
        f.context.BinaryFlag = 1;
        array->Write(s);
    });
    // Read from the property file for the write, padded to the grid's four
    // values, plain, and released again.
    const std::string expected = BEString("Porosity") + BEString("porosity") +
                                 BEString("fraction") + BE16(0) + BE32(static_cast<uint32_t>(-1)) +
                                 BE32(4) + BE32(5) + BE32(6) + BE32(7) +
                                 BE32(static_cast<uint32_t>(-1));
    EXPECT_EQ(bytes, expected);
    // The values loaded for the write are not kept afterwards.
    EXPECT_FALSE(array->HasValues());
}

TEST(RescueTypedArrayRecord, LookupIdWithAndWithoutLookup) {
    ModelFixture f(1);
    f.context.ReadFileVersion = 37;
    f.context.BinaryFlag = 1;
    vtest::File lookupRecord =
        vtest::StreamOf(BE32(44) + BEString("Facies") + BE32(0) + BEString("EOD"));
    f.model.Lookups->Append(new RescueLookup(f.context, lookupRecord.get()));

    auto byWrite = [&](RescueArray& array) {
        f.context.FileVersion = 37;
        std::string bytes = Written(1, [&](RescueIOContext&, FILE* s) {
            f.context.BinaryFlag = 1;
            array.Write(s);
        });
        // At version 37 the lookup id is the last four bytes written, so only that tail is
        // compared.
        return bytes.substr(bytes.size() - 4);
    };
    auto resolved = ReadRecord<RescueArrayByte>(f.context, Record37<uint8_t>(30, 0, 44), 37);
    resolved->Relink(&f.model);
    ASSERT_NE(resolved->lookup, nullptr);
    EXPECT_EQ(resolved->lookup->id, 44);
    resolved->lookupId = 99;
    // The stored id was changed to 99, yet 44 is written: a linked lookup's own id takes
    // precedence.
    EXPECT_EQ(byWrite(*resolved), BE32(44));

    // No lookup with the stored id: the lookup stays null and the stored id
    // is written back.
    auto unresolved = ReadRecord<RescueArrayShort>(f.context, Record37<uint16_t>(31, 0, 45), 37);
    unresolved->Relink(&f.model);
    EXPECT_EQ(unresolved->lookup, nullptr);
    // Id 45 matches no lookup, so the stored 45 is written unchanged.
    EXPECT_EQ(byWrite(*unresolved), BE32(45));
    // Nor relinked at all.
    auto never = ReadRecord<RescueArrayShort>(f.context, Record37<uint16_t>(32, 0, 46), 37);
    never->model = &f.model;
    // Only the model is set and Relink is never called, so no lookup is searched and the stored 46
    // is written.
    EXPECT_EQ(byWrite(*never), BE32(46));
}

TEST(RescueTypedArrayRecord, MinMaxLayouts) {
    auto write = [](ModelFixture& f, RescueArray& array) {
        f.context.FileVersion = 37;
        return Written(1, [&](RescueIOContext&, FILE* s) {
            f.context.BinaryFlag = 1;
            array.WriteMinMax(s);
        });
    };
    ModelFixture f(1);
    auto space = NewArray<RescueFloat3>(f, 33, RescueFloat3{});
    space->MinValue = {1, 2, 3};
    space->MaxValue = {4, 5, 6};
    // The length prefix counts the bytes of the minimum and the maximum together: 3 floats × 2 × 4
    // = 24 here, then 16 for two components, 2 for bytes, 4 for shorts and 8 for ints.
    EXPECT_EQ(write(f, *space), BE32(24) + BEFloat(1) + BEFloat(2) + BEFloat(3) + BEFloat(4) +
                                    BEFloat(5) + BEFloat(6));
    auto flat = NewArray<RescueFloat2>(f, 34, RescueFloat2{});
    flat->MinValue = {1, 2};
    flat->MaxValue = {3, 4};
    EXPECT_EQ(write(f, *flat), BE32(16) + BEFloat(1) + BEFloat(2) + BEFloat(3) + BEFloat(4));
    auto bytes = NewArray<uint8_t>(f, 35, 0);
    bytes->MinValue = 7;
    bytes->MaxValue = 200;
    EXPECT_EQ(write(f, *bytes), BE32(2) + Byte(7) + Byte(200));
    auto shorts = NewArray<uint16_t>(f, 36, 0);
    shorts->MinValue = 7;
    shorts->MaxValue = 700;
    EXPECT_EQ(write(f, *shorts), BE32(4) + BE16(7) + BE16(700));
    auto ints = NewArray<int32_t>(f, 37, 0);
    ints->MinValue = -7;
    ints->MaxValue = 700;
    EXPECT_EQ(write(f, *ints), BE32(8) + BE32(static_cast<uint32_t>(-7)) + BE32(700));

    // Read back from a record; a record without "minMax" keeps zeros.
    const std::string record = RecordHead(37, 38) + BEString("minMax") + BE32(24) + BEFloat(1) +
                               BEFloat(2) + BEFloat(3) + BEFloat(4) + BEFloat(5) + BEFloat(6) +
                               BEString("EOD") + Binary(RescueFloat3{});
    // The "minMax" tag, its length and six floats are followed by "EOD" and then the null vector.
    auto read = ReadRecord<RescueArray3dVector>(f.context, record, 37);
    EXPECT_EQ(read->MinValue, (RescueFloat3{1, 2, 3}));
    EXPECT_EQ(read->MaxValue, (RescueFloat3{4, 5, 6}));
    auto bare = ReadRecord<RescueArray3dVector>(f.context, Record37(39, RescueFloat3{}), 37);
    // Record37 writes no "minMax" entry, so both results stay at zero.
    EXPECT_EQ(bare->MinValue, (RescueFloat3{0, 0, 0}));
    EXPECT_EQ(bare->MaxValue, (RescueFloat3{0, 0, 0}));
}
