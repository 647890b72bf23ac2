/*
 * Tests for RescuePillar: the test builds pillar records field by field with Record(), reads them
 * through the stream constructor and checks the results. The checks cover curve evaluation by
 * depth, corner and node lookup in the Z arrays, link records, byte-exact rewrites across text and
 * binary forms and file versions, and refusal of counts the file cannot hold. Read() builds a
 * pillar and expects a clean stream. Written() writes a pillar with a fresh context set only by
 * form and version, so a round trip compares Written() with the RecordBytes that produced the
 * input.
 */
#include "geometry/RescuePillar.h"
#include "RecordBytes.h"
#include "TestFiles.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <memory>
#include <string>
#include <vector>

using vtest::Contents;
using vtest::EmptyStream;
using vtest::RecordBytes;
using vtest::StreamOf;

namespace {

// One coefficient triple in write order. ExampleCurve lists the X triples first and then the Y
// triples.
struct Triple {
    float c1, c2, c3;
};

// A link record in write order: three ints and then the depth float.
struct Link {
    int i, j, extra;
    float depth;
};

// The fields of one pillar record, laid out by Record().
struct PillarFields {
    std::vector<RescuePoint> points;
    int n = 0;
    std::vector<Triple> triples; // 2n
    // A null link is written as a 0 flag with no fields. A non-null one is written as a 1 followed
    // by its fields.
    const Link* lower = nullptr;
    const Link* upper = nullptr;
    int16_t vertical = 0;
    int zCount = 0;
    int zArrayCount = 0;                // written from version 35 on
    std::vector<std::vector<float>> zs; // the arrays in the record
};

// Writes the fields in pillar-record order: point count and points, n, every listed triple, each
// link's flag and fields, the vertical flag, the Z count, the array count from version 35, the
// arrays and a closing EodFrom37. The triple count is not tied to n, so tests can write mismatched
// records on purpose.
RecordBytes Record(bool binary, int version, const PillarFields& f, int runLength = 1) {
    RecordBytes r(binary, version);
    r.Int(static_cast<int>(f.points.size()));
    for (const RescuePoint& p : f.points) r.Float(p.x).Float(p.y).Float(p.z);
    r.Int(f.n);
    for (const Triple& t : f.triples) r.Float(t.c1).Float(t.c2).Float(t.c3);
    for (const Link* link : {f.lower, f.upper}) {
        r.Int(link ? 1 : 0);
        if (link) r.Int(link->i).Int(link->j).Int(link->extra).Float(link->depth).EodFrom37();
    }
    r.Flag(f.vertical).Int(f.zCount);
    // Below version 35 no array count is written, and the reader infers it from the Z count (see
    // VersionThirtyFourHasNoArrayCount).
    if (version >= 35) r.Int(f.zArrayCount);
    // Every array in zs is written whatever zArrayCount says, so the data and the stated counts
    // can disagree.
    for (const auto& z : f.zs) {
        // A nonzero runLength writes each array as one literal group, and zero writes plain
        // floats. The reader must be built with the same runLength.
        if (runLength) {
            // Z arrays of distinct values: one literal group each.
            r.LiteralGroup(z);
        } else {
            for (float v : z) r.Float(v);
        }
    }
    r.EodFrom37();
    return r;
}

using Reader = vtest::RecordReader;

// Reads with runLength 1 and expects no stream failure or error text, so it suits only well-formed
// records.
std::unique_ptr<RescuePillar> Read(const RecordBytes& r) {
    Reader rd(r);
    auto pillar = std::make_unique<RescuePillar>(rd.context, rd.file.get(), 1);
    EXPECT_FALSE(rd.context.StreamFailed());
    EXPECT_STREQ(rd.context.GetErrorText(), "");
    return pillar;
}

// The context carries only the form and version, so the output depends on nothing left over from
// reading.
std::string Written(RescuePillar& pillar, bool binary, int version, int runLength = 1) {
    RescueIOContext context;
    context.BinaryFlag = binary ? 1 : 0;
    context.FileVersion = version;
    vtest::File out = EmptyStream();
    pillar.Write(context, 0, out.get(), runLength);
    return Contents(out.get());
}

// The example curve: control points (0,0,0), (1,0,10), (3,0,20), n = 3,
// X triples (1,0,0), (2,0,0) and an unused third, Y triples zero.
PillarFields ExampleCurve() {
    PillarFields f;
    f.points = {{0, 0, 0}, {1, 0, 10}, {3, 0, 20}};
    f.n = 3;
    // Three points give two segments, each using one X triple, so the third X triple is never
    // evaluated. All Y triples are zero, so y stays 0 along the curve.
    f.triples = {{1, 0, 0}, {2, 0, 0}, {9, 9, 9}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    return f;
}

// Components are compared within 1e-5 because curve values come from float arithmetic.
void ExpectPoint(const RescuePoint& p, float x, float y, float z) {
    EXPECT_NEAR(p.x, x, 1e-5);
    EXPECT_NEAR(p.y, y, 1e-5);
    EXPECT_NEAR(p.z, z, 1e-5);
}

// --- evaluation -------------------------------------------------------------------

TEST(RescueCubic, ValueAndSlope) {
    const RescueCubicTriple triple{1, 2, 3};
    // The value is base + t(c1 + t(c2 + t·c3)). With triple (1,2,3), base 10 and t 2 that is 10 +
    // 2·(1 + 2·8) = 44.
    EXPECT_FLOAT_EQ(RescueCubicValue(triple, 10, 2), 10 + 2 * (1 + 2 * (2 + 2 * 3)));
    // The slope is c1 + t(2c2 + 3c3·t), the derivative of the cubic: 1 + 2·(4 + 18) = 45.
    EXPECT_FLOAT_EQ(RescueCubicSlope(triple, 2), 1 + 2 * (2 * 2 + 3 * 3 * 2));
}

TEST(RescuePoint, ArithmeticIsComponentwise) {
    const RescuePoint a{1, 2, 3}, b{4, 6, 8};
    ExpectPoint(a + b, 5, 8, 11);
    ExpectPoint(b - a, 3, 4, 5);
    ExpectPoint(a * 2, 2, 4, 6);
    ExpectPoint(b / 2, 2, 3, 4);
    RescuePoint u = a;
    u.SetUndefined();
    EXPECT_TRUE(u.IsUndefined());
    // Undefined is marked by x set to FLT_MAX.
    EXPECT_EQ(u.x, FLT_MAX);
}

TEST(RescuePillarCurve, ExampleInsideAndBeyondBothEnds) {
    auto pillar = Read(Record(false, 37, ExampleCurve()));
    // Depth 15 lies halfway down the second segment, from (1,0,10) to (3,0,20), and x comes out as
    // 2.
    ExpectPoint(pillar->PointAtDepth(15), 2, 0, 15);
    // Beyond the ends x keeps changing linearly: from 3 at depth 20 to 5 at 30, and from 0 at
    // depth 0 to -0.5 at -5.
    ExpectPoint(pillar->PointAtDepth(30), 5, 0, 30);
    ExpectPoint(pillar->PointAtDepth(-5), -0.5f, 0, -5);
    ExpectPoint(pillar->PointAtDepth(0), 0, 0, 0);
    ExpectPoint(pillar->PointAtDepth(10), 1, 0, 10);
    // A depth of FLT_MAX is itself the undefined mark, so no point is computed.
    EXPECT_TRUE(pillar->PointAtDepth(FLT_MAX).IsUndefined());
}

TEST(RescuePillarCurve, EndSegmentsWithoutHeightExtendVertically) {
    PillarFields f;
    // Both end pairs share a depth, so neither end segment has height. Extension then stays at the
    // outermost point's x and y.
    f.points = {{1, 2, 0}, {1, 2, 0}, {3, 4, 10}, {5, 6, 10}};
    f.n = 4;
    f.triples.assign(8, {7, 7, 7});
    auto pillar = Read(Record(true, 36, f));
    ExpectPoint(pillar->PointAtDepth(-50), 1, 2, -50);
    ExpectPoint(pillar->PointAtDepth(60), 5, 6, 60);
}

TEST(RescuePillarCurve, ThreeOrMorePointsNeedOneCoefficientPerPoint) {
    // With three points, any n other than 3 (here 0, 2 or 4) leaves every depth undefined, even
    // inside the curve's range.
    for (int n : {0, 2, 4}) {
        SCOPED_TRACE(n);
        PillarFields f = ExampleCurve();
        f.n = n;
        f.triples.assign(static_cast<size_t>(2 * n), {1, 0, 0});
        auto pillar = Read(Record(false, 36, f));
        for (float z : {-5.0f, 0.0f, 15.0f, 20.0f, 30.0f}) {
            EXPECT_TRUE(pillar->PointAtDepth(z).IsUndefined()) << z;
        }
    }
}

TEST(RescuePillarCurve, TwoPointPillarsKeepTheirRuleWhateverN) {
    for (int n : {0, 1, 5}) {
        SCOPED_TRACE(n);
        PillarFields f;
        f.points = {{0, 0, 0}, {10, 20, 100}};
        f.n = n;
        f.triples.assign(static_cast<size_t>(2 * n), {3, 3, 3});
        auto pillar = Read(Record(true, 36, f));
        // Two points use straight interpolation whatever n and the triples say: depth 25 is a
        // quarter of the way down, giving (2.5, 5). Depth 200 extrapolates to (20, 40).
        ExpectPoint(pillar->PointAtDepth(25), 2.5f, 5, 25);
        ExpectPoint(pillar->PointAtDepth(200), 20, 40, 200);

        f.vertical = 1;
        auto vertical = Read(Record(true, 36, f));
        // With the vertical flag set, every depth keeps the first point's x and y.
        for (float z : {-100.0f, 0.0f, 50.0f, 1000.0f})
            ExpectPoint(vertical->PointAtDepth(z), 0, 0, z);
    }
}

TEST(RescuePillarCurve, DegeneratePillarsAnswerWithoutReadingBeyondTheirPoints) {
    RescuePillar empty;
    // No points gives undefined, one point answers that point at any depth, and two points at one
    // depth give undefined.
    EXPECT_TRUE(empty.PointAtDepth(3).IsUndefined());

    RescuePillar one;
    one.AddPoint({4, 5, 6});
    ExpectPoint(one.PointAtDepth(6), 4, 5, 6);
    ExpectPoint(one.PointAtDepth(100), 4, 5, 6);

    RescuePillar flat;
    flat.AddPoint({0, 0, 5});
    flat.AddPoint({1, 1, 5});
    EXPECT_TRUE(flat.PointAtDepth(7).IsUndefined());
}

// --- Z arrays and corners -----------------------------------------------------------

PillarFields TwoArrays() {
    PillarFields f;
    f.points = {{0, 0, 0}, {0, 0, 100}};
    f.vertical = 1;
    f.zCount = 3;
    f.zArrayCount = 2;
    f.zs = {{10, 20, 30}, {12, 22, 32}};
    return f;
}

TEST(RescuePillarCorners, CornerNumbersSelectTheirZArrayAndLayer) {
    auto pillar = Read(Record(false, 37, TwoArrays()));
    float x = -1, y = -1, z = -1;
    // Corner 1 reads array 1 at layer 0, giving 12.
    pillar->CornerValues(nullptr, 0, 0, 0, 1, &x, &y, &z);
    EXPECT_EQ(z, 12);
    // Corner 5 is not below the array count: array 0, at the upper layer.
    pillar->CornerValues(nullptr, 0, 0, 0, 5, &x, &y, &z);
    EXPECT_EQ(z, 20);
    EXPECT_EQ(x, 0);
    // A node reads array 0 at the given layer: layer 2 gives 30.
    pillar->NodeValues(nullptr, 0, 0, 2, &x, &y, &z);
    EXPECT_EQ(z, 30);
    // GetZ averages the arrays at one index: (20 + 22) / 2 = 21.
    pillar->GetZ(1, &z);
    EXPECT_FLOAT_EQ(z, 21);
}

TEST(RescuePillarCorners, ALayerOutsideTheZArraysThrows) {
    auto pillar = Read(Record(true, 37, TwoArrays()));
    float x = 0, y = 0, z = 0;
    try {
        // Layer 2 with an upper corner reaches past the three Z values, so it throws with this
        // text. Layers -1 and INT_MAX also throw.
        pillar->CornerValues(nullptr, 0, 0, 2, 4, &x, &y, &z);
        FAIL() << "no exception";
    } catch (const RescueException& e) {
        EXPECT_STREQ(e.what(), "Request for corner values is out of range.");
    }
    EXPECT_THROW(pillar->CornerValues(nullptr, 0, 0, -1, 0, &x, &y, &z), RescueException);
    EXPECT_THROW(pillar->CornerValues(nullptr, 0, 0, INT_MAX, 4, &x, &y, &z), RescueException);
}

TEST(RescuePillarCorners, APillarWithoutZArraysAnswersNothing) {
    RescuePillar pillar;
    float x = -1, y = -1, z = -1;
    // With no Z arrays the outputs are left as they were, so the -1 sentinels survive.
    pillar.CornerValues(nullptr, 0, 0, 0, 0, &x, &y, &z);
    pillar.GetZ(0, &z);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(z, -1);
}

TEST(RescuePillarCorners, UnsetLinksArePassedOverAndTheColumnAnswersItself) {
    // Both links name no column; the corner comes from this pillar's curve.
    const Link unset{INT_MAX, INT_MAX, 65535, FLT_MAX};
    const Link marked{INT_MAX, INT_MAX, 7, 50};
    PillarFields f = ExampleCurve();
    f.lower = &unset;
    f.upper = &marked;
    f.zCount = 1;
    f.zArrayCount = 1;
    f.zs = {{15}};
    auto pillar = Read(Record(true, 37, f));
    ASSERT_NE(pillar->LowerLink, nullptr);
    ASSERT_NE(pillar->UpperLink, nullptr);
    EXPECT_TRUE(pillar->LowerLink->IsUnset());
    EXPECT_TRUE(pillar->UpperLink->IsUnset());
    float x = 0, y = 0, z = 0;
    pillar->CornerValues(nullptr, 0, 0, 0, 0, &x, &y, &z);
    EXPECT_NEAR(x, 2, 1e-5);
    EXPECT_EQ(z, 15);
}

TEST(RescuePillarLink, ARecordAndItsUnsetMark) {
    struct Row {
        Link link;
        bool unset;
    };
    const Row rows[] = {
        {{INT_MAX, INT_MAX, 65535, FLT_MAX}, true},
        {{INT_MAX, INT_MAX, 3, 12.5f}, true},
        {{INT_MAX, 4, 65535, FLT_MAX}, false},
        {{2, INT_MAX, 65535, FLT_MAX}, false},
        {{2, 4, 1, 12.5f}, false},
    };
    for (const Row& row : rows) {
        for (bool binary : {false, true}) {
            RecordBytes r(binary, 37);
            r.Int(row.link.i).Int(row.link.j).Int(row.link.extra).Float(row.link.depth).Eod();
            Reader rd(r);
            RescuePillarLink link(rd.context, rd.file.get());
            EXPECT_EQ(link.I, row.link.i);
            EXPECT_EQ(link.J, row.link.j);
            EXPECT_EQ(link.Extra, row.link.extra);
            EXPECT_EQ(link.Depth, row.link.depth);
            EXPECT_EQ(link.IsUnset(), row.unset);
            vtest::File out = EmptyStream();
            link.Write(rd.context, out.get());
            EXPECT_EQ(Contents(out.get()), r.Bytes());
        }
    }
}

TEST(RescuePillarZ, SetZAndReverseTouchEveryArray) {
    auto pillar = Read(Record(false, 37, TwoArrays()));
    // SetZ writes index 0 of every array. The calls at 3 and -1 are out of range for three values
    // and must leave nothing the later checks see.
    pillar->SetZ(0, 5);
    pillar->SetZ(3, 99);
    pillar->SetZ(-1, 99);
    EXPECT_EQ(pillar->ZArrays[0][0], 5);
    EXPECT_EQ(pillar->ZArrays[1][0], 5);
    // Reverse flips each array's order: array 0 becomes (30, 20, 5) and array 1 becomes (32, 22,
    // 5). The point count stays 2.
    pillar->Reverse(17);
    EXPECT_EQ(pillar->ZArrays[0][0], 30);
    EXPECT_EQ(pillar->ZArrays[0][2], 5);
    EXPECT_EQ(pillar->ZArrays[1][0], 32);
    EXPECT_EQ(pillar->ZArrays[1][2], 5);
    EXPECT_EQ(pillar->PointCount(), 2);
}

// --- records --------------------------------------------------------------------------

TEST(RescuePillarRecord, RoundTripsInBothFormsAtThirtySixAndThirtySeven) {
    const Link lower{3, 4, 65535, 1500};
    const Link upper{5, 6, 1, 900};
    for (bool binary : {false, true}) {
        for (int version : {35, 36, 37}) {
            // Each form, version and run-length mode is read and written with the same runLength.
            // Reading and writing must agree for each combination.
            for (int runLength : {0, 1}) {
                SCOPED_TRACE(std::to_string(binary) + " " + std::to_string(version) + " " +
                             std::to_string(runLength));
                PillarFields f = ExampleCurve();
                f.lower = &lower;
                f.upper = &upper;
                f.zCount = 3;
                f.zArrayCount = 2;
                f.zs = {{1, 2, 3}, {4, 5, 6}};
                const RecordBytes record = Record(binary, version, f, runLength);
                Reader rd(record);
                RescuePillar pillar(rd.context, rd.file.get(), runLength);
                EXPECT_FALSE(rd.context.StreamFailed());
                // EOF right after the constructor shows it consumed the whole record, trailing
                // marks included.
                EXPECT_EQ(std::fgetc(rd.file.get()), EOF);
                EXPECT_EQ(pillar.PointCount(), 3);
                EXPECT_EQ(pillar.N, 3);
                EXPECT_EQ(pillar.ZArrayCount, 2);
                EXPECT_EQ(pillar.ZArrays[1][2], 6);
                ASSERT_NE(pillar.LowerLink, nullptr);
                EXPECT_EQ(pillar.LowerLink->Depth, 1500);
                EXPECT_EQ(Written(pillar, binary, version, runLength), record.Bytes());
            }
        }
    }
}

TEST(RescuePillarRecord, VersionThirtyFourHasNoArrayCount) {
    PillarFields none;
    none.points = {{0, 0, 0}, {0, 0, 1}};
    // Version 34 has no array count. A Z count of 0 gives no arrays and a null ZArrays.
    auto empty = Read(Record(false, 34, none));
    EXPECT_EQ(empty->ZCount, 0);
    EXPECT_EQ(empty->ZArrayCount, 0);
    EXPECT_EQ(empty->ZArrays, nullptr);

    PillarFields some = none;
    some.zCount = 2;
    some.zs = {{7, 8}};
    // A nonzero Z count at version 34 implies exactly one array.
    auto one = Read(Record(true, 34, some));
    EXPECT_EQ(one->ZArrayCount, 1);
    EXPECT_EQ(one->ZArrays[0][1], 8);
}

TEST(RescuePillarRecord, BelowThirtyFiveOnlyTheFirstArrayIsWritten) {
    auto pillar = Read(Record(false, 37, TwoArrays()));
    PillarFields expected = TwoArrays();
    expected.zs.resize(1);
    // At version 34 only the first of the two arrays is written.
    EXPECT_EQ(Written(*pillar, false, 34), Record(false, 34, expected).Bytes());
}

TEST(RescuePillarRecord, WithoutZArraysAnOldRecordStatesNoZValues) {
    PillarFields f;
    f.points = {{0, 0, 0}, {0, 0, 1}};
    // A huge Z count with no arrays sizes nothing and is written back as it stands at version 36.
    f.zCount = 2000000000;
    f.zArrayCount = 0;
    auto pillar = Read(Record(true, 36, f));
    EXPECT_EQ(pillar->ZCount, 2000000000);
    EXPECT_EQ(Written(*pillar, true, 36), Record(true, 36, f).Bytes());
    PillarFields old = f;
    old.zCount = 0;
    // At version 34 the same pillar writes a Z count of 0, because it has no array to follow it.
    EXPECT_EQ(Written(*pillar, true, 34), Record(true, 34, old).Bytes());
}

TEST(RescuePillarRecord, CoefficientsAreWrittenOnlyWithTheirCount) {
    PillarFields f;
    f.points = {{0, 0, 0}, {0, 0, 1}};
    auto pillar = Read(Record(true, 36, f));
    // With n 0 no coefficient storage exists, and the rewrite writes no triples.
    EXPECT_EQ(pillar->Coefficients, nullptr);
    EXPECT_EQ(Written(*pillar, true, 36), Record(true, 36, f).Bytes());
}

TEST(RescuePillarRecord, HostileCountsAreRefusedBeforeAnythingIsSized) {
    struct Case {
        const char* name;
        RecordBytes record;
    };
    RecordBytes points(true, 36);
    // The count asks for 10^9 points, 12·10^9 bytes, but only one float follows.
    points.Int(1000000000).Float(0);
    RecordBytes negativePoints(true, 36);
    negativePoints.Int(-3);
    RecordBytes coefficients(true, 36);
    // 400000000 triples times two times 12 bytes exceeds the file, which holds a single float.
    coefficients.Int(0).Int(400000000).Float(0);
    RecordBytes wrapping(true, 36);
    // 2·INT_MAX triples overflow an int size, so the count must be refused before any
    // multiplication is used.
    wrapping.Int(0).Int(INT_MAX);
    RecordBytes zArrays(true, 37);
    // One million arrays of one million values each, coded by one short run. The compact bytes
    // must not let that many values be allocated.
    zArrays.Int(0).Int(0).Int(0).Int(0).Flag(0).Int(1000000).Int(1000000);
    zArrays.Raw(vtest::Byte(255)).Unsigned(1000000).Float(1);
    RecordBytes negativeArrays(false, 37);
    negativeArrays.Int(0).Int(0).Int(0).Int(0).Flag(0).Int(3).Int(-2);
    const Case cases[] = {
        {"point count beyond the file", points},
        {"negative point count", negativePoints},
        {"coefficient count beyond the file", coefficients},
        {"coefficient count whose size wraps", wrapping},
        {"run-length Z arrays beyond the file", zArrays},
        {"negative Z-array count", negativeArrays},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader rd(c.record);
        RescuePillar pillar(rd.context, rd.file.get(), 1);
        // Each case fails the stream with the same message, keeps no Z arrays and leaves GetZ's
        // output untouched.
        EXPECT_STREQ(rd.context.GetErrorText(), "Bad count in pillar record.");
        EXPECT_TRUE(rd.context.StreamFailed());
        EXPECT_EQ(pillar.ZArrays, nullptr);
        float z = -1;
        pillar.GetZ(0, &z);
        EXPECT_EQ(z, -1);
    }
}

TEST(RescuePillarRecord, ATruncatedRecordIsRefusedBeforeItsPointsAreRead) {
    // Cut inside the third point: the point count no longer fits in what the
    // file holds, so nothing is sized from it.
    PillarFields f = ExampleCurve();
    const std::string bytes = Record(true, 36, f).Bytes();
    // The cut keeps 4 bytes of count, two 12-byte points and 6 bytes of the third point.
    Reader rd(true, 36, bytes.substr(0, 4 + 12 * 2 + 6));
    RescuePillar pillar(rd.context, rd.file.get(), 1);
    EXPECT_TRUE(rd.context.StreamFailed());
    EXPECT_STREQ(rd.context.GetErrorText(), "Bad count in pillar record.");
    EXPECT_EQ(pillar.PointCount(), 0);
    EXPECT_EQ(pillar.GetPoint(0), nullptr);
}

// A run of equal values takes a few bytes for any number of them: the
// readers take the runs their writer codes, in both forms, and a run cut
// short leaves no partial Z array behind.
TEST(RescuePillarRecord, LongRunsOfEqualZValuesReadBackAsWritten) {
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        RecordBytes record(binary, 37);
        // Five thousand values in each of two arrays, each array written as one run of a single
        // value.
        record.Int(0).Int(0).Int(0).Int(0).Flag(0).Int(5000).Int(2);
        for (float z : {7.0f, 9.0f}) record.Byte(255).Unsigned(5000).Float(z);
        record.EodFrom37();
        const std::unique_ptr<RescuePillar> pillar = Read(record);
        ASSERT_EQ(pillar->ZCount, 5000);
        ASSERT_EQ(pillar->ZArrayCount, 2);
        EXPECT_EQ(pillar->ZArrays[0][4999], 7);
        EXPECT_EQ(pillar->ZArrays[1][0], 9);

        const std::string written = Written(*pillar, binary, 37);
        // Written output under 200 bytes shows the writer coded runs again instead of 10000
        // separate floats.
        EXPECT_LT(written.size(), 200u); // still runs, not 10 000 values
        Reader again(binary, 37, written);
        RescuePillar copy(again.context, again.file.get(), 1);
        EXPECT_FALSE(again.context.StreamFailed()) << again.context.GetErrorText();
        ASSERT_EQ(copy.ZCount, 5000);
        EXPECT_EQ(copy.ZArrays[1][4999], 9);
        EXPECT_EQ(Written(copy, binary, 37), written);

        // The second run cut off: the stream fails and no array is kept.
        const std::string bytes = record.Bytes();
        // Half the record plus 6 bytes ends inside the second run. The constructor then keeps
        // neither array and resets ZCount to 0.
        Reader cut(binary, 37, bytes.substr(0, bytes.size() / 2 + 6));
        RescuePillar partial(cut.context, cut.file.get(), 1);
        EXPECT_TRUE(cut.context.StreamFailed());
        EXPECT_EQ(partial.ZArrays, nullptr);
        EXPECT_EQ(partial.ZCount, 0);
        float z = -1;
        partial.GetZ(4999, &z);
        EXPECT_EQ(z, -1);
    }
}

} // namespace
