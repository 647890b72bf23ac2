/*
 * Tests for the pillar objects (Z stack, coordinate line, coordinate polyline, split line and
 * curved pillar). They check that each reads its record in text or binary, plain or run-length
 * coded, at versions 36 and 37, and writes the same bytes back. Counts that the record or the
 * stream cannot back fail the stream with a message. A second group builds whole binary geometry
 * bodies and reads them through RescueGeometry::ReadData, both through stdio buffers of many sizes
 * and without a buffer, and requires identical results, so the path that reads a whole record from
 * the buffer must match the value-by-value readers. The last groups check the node, corner, Z and
 * Reverse accessors of each kind.
 */
#include "geometry/RescueGeometryObject.h"
#include "GeometryTestSupport.h"
#include "RecordBytes.h"
#include "TestFiles.h"
#include "core/RescueIOContext.h"
#include "core/RescueString.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescuePillar.h"
#include "model/RescueModel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using vtest::Contents;
using vtest::EmptyStream;
using vtest::RecordBytes;
using vtest::StreamOf;

namespace {

// One record layout: text or binary, file version, and whether float arrays are run-length coded.
struct Form {
    bool binary;
    int version;
    int runLength;
};

// Gives a readable name for a Form, used in SCOPED_TRACE output.
std::string FormName(const Form& f) {
    return std::string(f.binary ? "binary" : "text") + " v" + std::to_string(f.version) +
           (f.runLength ? " run-length" : " plain");
}

// All eight combinations of text or binary, version 36 or 37, and plain or run-length coding.
const std::vector<Form> kForms = {
    {false, 36, 0}, {false, 36, 1}, {false, 37, 0}, {false, 37, 1},
    {true, 36, 0},  {true, 36, 1},  {true, 37, 0},  {true, 37, 1},
};

// A float array as RescueIOContext writes it: one value after the other, or
// with run-length coding, where these tests' arrays of distinct values form
// one literal group (marker 253 and the size, or marker 1 for one value).
void FloatArray(RecordBytes& r, const std::vector<float>& values, int runLength) {
    // Under run-length coding an empty array lays no group at all, not an empty group.
    if (runLength && !values.empty()) {
        r.LiteralGroup(values);
        return;
    }
    for (float v : values) r.Float(v);
}

using Reader = vtest::RecordReader;

std::string Written(RescueIOContext& context, RescueGeometryObject& pillar, int layers,
                    int runLength) {
    // Writes the pillar with the given layer count and coding to a fresh stream and returns every
    // byte written, for byte-exact comparison.
    vtest::File out = EmptyStream();
    pillar.Write(context, layers, out.get(), runLength);
    return Contents(out.get());
}

std::vector<float> Iota(int n, float start) {
    // Returns n consecutive floats from start, distinct values that keep run-length coding in one
    // literal group.
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = start + static_cast<float>(i);
    return v;
}

// --- records ------------------------------------------------------------------

TEST(RescueGeometryObjectRecords, EveryKindReadsItsRecordAndWritesTheSameBytes) {
    for (const Form& form : kForms) {
        SCOPED_TRACE(FormName(form));
        // Three layers for every kind. A Z stack holds n floats; a polyline holds 3 × n, a run of
        // x values, then y, then z; a split line holds 24 × n, that is 8 points of three
        // coordinates for each layer.
        const int n = 3;

        RecordBytes zstack(form.binary, form.version);
        FloatArray(zstack, {10, 20, 30}, form.runLength);
        zstack.EodFrom37();

        RecordBytes line(form.binary, form.version);
        // A coordinate line record: top x, y, z, bottom x, y, z, the inner count, then the inner
        // heights.
        line.Float(1).Float(2).Float(3).Float(4).Float(5).Float(6).Int(2);
        FloatArray(line, {3.5f, 4.5f}, form.runLength);
        line.EodFrom37();

        RecordBytes poly(form.binary, form.version);
        FloatArray(poly, Iota(3 * n, 1), form.runLength);
        poly.EodFrom37();

        RecordBytes split(form.binary, form.version);
        FloatArray(split, Iota(24 * n, 0.5f), form.runLength);
        split.EodFrom37();

        struct Case {
            const RecordBytes* record;
            std::function<std::unique_ptr<RescueGeometryObject>(Reader&)> make;
            int kind;
        };
        const std::vector<Case> cases = {
            {&zstack,
             [&](Reader& rd) {
                 return std::make_unique<RescueZStack>(rd.context, n, rd.file.get(),
                                                       form.runLength);
             },
             1},
            {&line,
             [&](Reader& rd) {
                 return std::make_unique<RescueCoordinateLine>(rd.context, rd.file.get(),
                                                               form.runLength);
             },
             2},
            {&poly,
             [&](Reader& rd) {
                 return std::make_unique<RescueCoordinatePolyLine>(rd.context, n, rd.file.get(),
                                                                   form.runLength);
             },
             3},
            {&split,
             [&](Reader& rd) {
                 return std::make_unique<RescueSplitLine>(rd.context, n, rd.file.get(),
                                                          form.runLength);
             },
             4},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.kind);
            Reader rd(*c.record);
            auto pillar = c.make(rd);
            EXPECT_FALSE(rd.context.StreamFailed());
            // The kind numbers are 1 for a Z stack, 2 for a coordinate line, 3 for a polyline and
            // 4 for a split line.
            EXPECT_EQ(pillar->Kind(), c.kind);
            // The whole record was consumed.
            EXPECT_EQ(std::fgetc(rd.file.get()), EOF);
            // Writing with the same layer count and coding must reproduce the record exactly.
            EXPECT_EQ(Written(rd.context, *pillar, n, form.runLength), c.record->Bytes());
        }
    }
}

TEST(RescueGeometryObjectRecords, Version37TextRecordEndsWithTheLineEod) {
    RecordBytes r(false, 36);
    r.Float(7).Float(8);
    Reader rd(r);
    RescueZStack zstack(rd.context, 2, rd.file.get(), 0);
    // The same Z stack, written at FileVersion 36 and then 37: only the version decides whether
    // the text line "EOD" closes the record.
    EXPECT_EQ(Written(rd.context, zstack, 2, 0), "7\n8\n");
    rd.context.FileVersion = 37;
    EXPECT_EQ(Written(rd.context, zstack, 2, 0), "7\n8\nEOD\n");
}

TEST(RescueGeometryObjectRecords, VersionThirtySevenKeysAreReadAndDropped) {
    RecordBytes r(true, 37);
    r.Float(1).Float(2).Float(3).Float(4).Float(5).Float(6).Int(0);
    // The key block holds one key, "colour", with 4 bytes of value and its own EOD. The reader has
    // to walk past it even though it keeps nothing from it.
    r.String("colour").Int(4).Raw(vtest::BE32(99)).Eod();
    r.Int(12345); // the next record
    Reader rd(r);
    RescueCoordinateLine line(rd.context, rd.file.get(), 0);
    EXPECT_FALSE(rd.context.StreamFailed());
    EXPECT_EQ(rd.context.ReadInt(rd.file.get()), 12345);
}

TEST(RescueGeometryObjectRecords, ShorterWriteLayerCountsArePaddedNotOverrun) {
    RecordBytes r(false, 36);
    r.Float(7).Float(8);
    Reader rd(r);
    RescueZStack zstack(rd.context, 2, rd.file.get(), 0);
    // Writing with more layers than the stack holds pads the missing heights with 0. Writing with
    // fewer cuts the output short rather than reading past the array's end.
    EXPECT_EQ(Written(rd.context, zstack, 3, 0), "7\n8\n0\n");
    EXPECT_EQ(Written(rd.context, zstack, 1, 0), "7\n");
}

TEST(RescueGeometryObjectRecords, HostileCountsAreRefusedBeforeAnythingIsSized) {
    // Each case pairs a record with a read that must be refused with "Bad count in pillar record."
    // and a failed stream. A negative count; 2 × 10^9 heights with one float behind them, plain or
    // as one run; a stack of 100000 layers over two floats; a split line whose 24 × 10^8 floats
    // pass 2^31; and a negative layer count.
    struct Case {
        std::string name;
        RecordBytes record;
        std::function<void(Reader&)> read;
    };
    RecordBytes negative(true, 36);
    negative.Float(0).Float(0).Float(0).Float(0).Float(0).Float(0).Int(-4);
    RecordBytes huge(true, 36);
    huge.Float(0).Float(0).Float(0).Float(0).Float(0).Float(0).Int(2000000000).Float(1);
    RecordBytes hugeRuns(true, 36);
    hugeRuns.Float(0).Float(0).Float(0).Float(0).Float(0).Float(0).Int(2000000000);
    hugeRuns.Raw(vtest::Byte(255)).Unsigned(2000000000).Float(1);
    RecordBytes shortStack(true, 36);
    shortStack.Float(1).Float(2);
    const std::vector<Case> cases = {
        {"negative inner count", negative,
         [](Reader& rd) { RescueCoordinateLine line(rd.context, rd.file.get(), 0); }},
        {"plain inner count beyond the file", huge,
         [](Reader& rd) { RescueCoordinateLine line(rd.context, rd.file.get(), 0); }},
        {"run-length inner count beyond the file", hugeRuns,
         [](Reader& rd) { RescueCoordinateLine line(rd.context, rd.file.get(), 1); }},
        {"plain Z stack beyond the file", shortStack,
         [](Reader& rd) { RescueZStack stack(rd.context, 100000, rd.file.get(), 0); }},
        {"split line whose float count passes 2^31", shortStack,
         [](Reader& rd) { RescueSplitLine split(rd.context, 100000000, rd.file.get(), 1); }},
        {"negative layer count", shortStack,
         [](Reader& rd) { RescueCoordinatePolyLine poly(rd.context, -1, rd.file.get(), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader rd(c.record);
        c.read(rd);
        EXPECT_STREQ(rd.context.GetErrorText(), "Bad count in pillar record.");
        EXPECT_TRUE(rd.context.StreamFailed());
    }
}

// A coordinate line's inner Z values coded as one long run read back, in
// both forms, and are written as a run again.
TEST(RescueGeometryObjectRecords, ALongRunOfInnerZValuesReadsBackAsWritten) {
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        RecordBytes record(binary, 36);
        record.Float(0).Float(0).Float(0).Float(0).Float(0).Float(100).Int(20000);
        // One group with marker 255: an unsigned run length of 20000, then the single float
        // repeated.
        record.Byte(255).Unsigned(20000).Float(50);
        Reader rd(record);
        RescueCoordinateLine line(rd.context, rd.file.get(), 1);
        ASSERT_FALSE(rd.context.StreamFailed()) << rd.context.GetErrorText();
        ASSERT_EQ(line.M, 20000);
        float z = 0;
        // Layer 0 is the top, so layer 20000 is the last of the 20000 inner heights.
        line.GetZ(20000, &z);
        EXPECT_EQ(z, 50);

        RescueIOContext out;
        out.BinaryFlag = binary ? 1 : 0;
        out.FileVersion = 36;
        vtest::File stream = vtest::EmptyStream();
        // 20002 layers are the top, the 20000 inner heights and the bottom. The output staying
        // under 200 bytes shows the heights were coded as a run again and not written out one by
        // one.
        line.Write(out, 20002, stream.get(), 1);
        const std::string written = vtest::Contents(stream.get());
        EXPECT_LT(written.size(), 200u);
        Reader again(binary, 36, written);
        RescueCoordinateLine copy(again.context, again.file.get(), 1);
        EXPECT_FALSE(again.context.StreamFailed()) << again.context.GetErrorText();
        EXPECT_EQ(copy.M, 20000);
    }
}

// A coordinate line or a curved pillar read through its public constructor
// without the geometry's layer count has only its record to size its
// values: one run of a few bytes claims 5 x 10^8 floats (2 GB, within the
// limit for one array). Such arrays have a limit of their own; with a
// layer count the layers bound them, and the limit for one array alone
// holds.
TEST(RescueGeometryObjectRecords, ValuesThatOnlyTheirRecordSizesAreHeldToTheirOwnLimit) {
    // Each case decides whether a run claiming `count` heights is kept or refused under
    // MaxUnshapedArrayBytes. The limit counts the bytes the run adds beyond what the file holds: a
    // run of 4 adds 3 × 4 = 12 bytes, so a limit of 11 refuses it and 12 keeps it. With six layers
    // the layer count bounds the array instead, so 11 no longer refuses.
    struct Case {
        const char* name;
        bool curved; // a curved pillar, else a coordinate line
        int layers;  // -1: no layer count
        int count;
        int64_t limit; // MaxUnshapedArrayBytes
        int held;      // values held; -1: refused
    };
    const int64_t defaults = kRescueDefaultMaxUnshapedArrayBytes;
    const Case cases[] = {
        {"a line without layers, default limits", false, -1, 500000000, defaults, -1},
        {"a curved pillar without layers, default limits", true, -1, 500000000, defaults, -1},
        // The run of four adds three values to the file's one.
        {"a line without layers, a small limit", false, -1, 4, 11, -1},
        {"a curved pillar without layers, a small limit", true, -1, 4, 11, -1},
        {"a line without layers, the run adding the limit", false, -1, 4, 12, 4},
        {"a curved pillar without layers, the run adding the limit", true, -1, 4, 12, 4},
        {"a line of six layers, a small limit", false, 6, 4, 11, 4},
        {"a curved pillar of six layers, a small limit", true, 6, 4, 11, 4},
    };
    for (bool binary : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(binary ? "binary: " : "text: ") + c.name);
            RecordBytes record(binary, 37);
            if (c.curved) {
                // No points, coefficients or links; not vertical; one array.
                record.Int(0).Int(0).Int(0).Int(0).Flag(0).Int(c.count).Int(1);
            } else {
                record.Float(0).Float(0).Float(0).Float(0).Float(0).Float(100).Int(c.count);
            }
            // The run is marked 255, followed by the unsigned count and one float, 50. Its last
            // held value must be 50.
            record.Byte(255).Unsigned(static_cast<uint32_t>(c.count)).Float(50);
            record.EodFrom37();
            ASSERT_LT(record.Bytes().size(), 100u);
            Reader rd(record);
            rd.context.MaxUnshapedArrayBytes = c.limit;
            int held = 0;
            bool values = false;
            if (c.curved) {
                // Run-length coding is on (1). A layers value of −1 reads with no layer count.
                RescuePillar pillar(rd.context, rd.file.get(), 1, c.layers);
                held = pillar.ZArrays ? pillar.ZCount : 0;
                values = pillar.ZArrays && pillar.ZArrays[0] && pillar.ZArrays[0][held - 1] == 50;
            } else {
                RescueCoordinateLine line(rd.context, rd.file.get(), 1, c.layers);
                held = line.InnerZ ? line.M : 0;
                values = line.InnerZ && line.InnerZ[held - 1] == 50;
            }
            if (c.held >= 0) {
                EXPECT_FALSE(rd.context.StreamFailed()) << rd.context.GetErrorText();
                EXPECT_STREQ(rd.context.GetErrorText(), "");
                EXPECT_EQ(held, c.held);
                EXPECT_TRUE(values);
                continue;
            }
            // The expected refusal fills the library's message format with the claimed count, 4
            // bytes per value, the pillar record's name and the limit in force.
            char limit[300];
            std::snprintf(limit, sizeof limit, kRescueUnshapedArrayLimitMessage,
                          static_cast<long long>(c.count), 4, kRescuePillarRecord,
                          static_cast<long long>(c.limit));
            EXPECT_TRUE(rd.context.StreamFailed());
            EXPECT_EQ(std::string(rd.context.GetErrorText()), limit);
            EXPECT_EQ(held, 0);
            // A refused run must not have counted anything as read.
            EXPECT_EQ(rd.context.ReadBytes(), 0);
        }
    }
}

// --- coordinate lines read whole from the stream's buffer ----------------------

// What a geometry body of two columns read: the first column's line (its
// six end values and inner heights), whether the second column's line
// (1 to 6, no heights) came after it in step, the failure and the error
// text. Nothing of the lines when the body failed.
struct LineState {
    // kind and ends describe only the first column. inner holds its heights, trimmed by the layer
    // count.
    int kind = 0; // of the first column
    std::vector<float> ends;
    std::vector<float> inner;
    bool inStep = false;
    bool failed = false;
    std::string errors;
    // Defaulted equality lets whole states be compared with EXPECT_EQ.
    bool operator==(const LineState&) const = default;
};

// Prints a LineState, so that a failed EXPECT_EQ shows both states.
std::ostream& operator<<(std::ostream& out, const LineState& s) {
    out << "kind " << s.kind << ", ends";
    for (float v : s.ends) out << ' ' << v;
    out << ", " << s.inner.size() << " inner, in step " << s.inStep << ", failed " << s.failed
        << ", \"" << s.errors << '"';
    return out;
}

struct LineRead {
    // version and runLength choose the body's format. maxReadBytes and maxArrayBytes are copied
    // into the context's limits before the read.
    int version = 37;
    int runLength = 1;
    int layers = 8;
    bool nativeOrder = false; // the file's values in this machine's order
    int64_t maxReadBytes = kRescueDefaultMaxReadBytes;
    int64_t maxArrayBytes = kRescueDefaultMaxArrayBytes;
};

std::string Native(const void* value, size_t size) {
    // Returns a value's bytes in this machine's order, for files that need no swapping.
    return std::string(static_cast<const char*>(value), size);
}

// A binary body of 1 x 2 columns and how.layers node layers: `column` (its
// kind and record), then a coordinate line from (1, 2, 3) to (4, 5, 6)
// without heights, and the rest of a body without cells; a body of the
// geometry file's format 3 (run-length coded) or an inline one (plain).
std::string Body(const LineRead& how, const std::string& column) {
    std::string b;
    const auto i32 = [&](int32_t v) {
        // Every int and float goes in big-endian unless nativeOrder is set.
        b += how.nativeOrder ? Native(&v, 4) : vtest::BE32(static_cast<uint32_t>(v));
    };
    const auto f32 = [&](float v) { i32(std::bit_cast<int32_t>(v)); };
    const auto eod = [&] {
        // The block-end marker is a 2-byte length, 4, then "EOD" with its terminating NUL, four
        // bytes in all. It is laid only from version 37.
        const uint16_t length = 4;
        if (how.version >= 37)
            b += (how.nativeOrder ? Native(&length, 2) : vtest::BE16(length)) +
                 std::string("EOD", 4);
    };
    // The body's header is a float of −999, the 1 × 2 column shape and the layer count: four
    // values, 16 bytes.
    f32(-999), i32(1), i32(2), i32(how.layers);
    b += column;
    i32(RescueKindCoordinateLine);
    for (float v : {1.f, 2.f, 3.f, 4.f, 5.f, 6.f}) f32(v);
    // The second column's inner count is 0, so it carries no heights.
    i32(0), eod();
    i32(0), i32(0); // surface cells, wellbore cells
    for (int k = 0; k < how.layers; ++k) i32(0);
    i32(0), i32(0), f32(0), f32(0), f32(0), i32(0); // surfaces, offsets, lap type
    // A status of 2 bits for each of the grid's 2 x layers nodes, all 0:
    // sixteen to a word and one word more, as the array stores them.
    i32(2 * how.layers), i32(2);
    // The status array uses the bit array's word count, 2 × layers / 16 + 1. For 8 layers that is
    // 16 statuses in 2 words.
    for (int w = 0; w < 2 * how.layers / 16 + 1; ++w) i32(0);
    eod();
    if (!how.runLength) i32(0);     // an inline body's write counter
    i32(0), i32(0);                 // surface-to-grid maps, stair-stepped faults
    i32(0), i32(0), i32(0), i32(0); // refinement map, interface surfaces, unstructured, radial
    eod();
    return b;
}

// Reads the body from a file, as a geometry file's body is read (its size
// known to the context): through the C library's buffer, which holds each
// of these bodies whole, or without a buffer, where no record ever is.
LineState ReadBody(const std::string& bytes, const LineRead& how, bool buffered) {
    // Builds a binary geometry of 1 × 2 columns at the body's version to read into. With
    // nativeOrder the three swap flags are cleared, because the file was laid in this machine's
    // order.
    vtest::geometrytest::Fixture f(true, how.version);
    auto g = f.Make(1, 2, how.layers);
    RescueIOContext& context = f.context;
    context.ReadFileVersion = how.version;
    context.MaxReadBytes = how.maxReadBytes;
    context.MaxArrayBytes = how.maxArrayBytes;
    if (how.nativeOrder) {
        context.SwapOnWrite = 0;
        context.IntSwap = 0;
        context.UnsignedSwap = 0;
    }
    const std::string name = f.dir.File("body");
    vtest::WriteFile(name, bytes);
    FILE* file = std::fopen(name.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    if (!file) return {};
    // setvbuf must come before any other use of the stream: fully buffered with the library's own
    // buffer, or unbuffered.
    std::setvbuf(file, nullptr, buffered ? _IOFBF : _IONBF, 0);
    // Tells the context the file's size, so that counts reaching past the end can be refused.
    // ForgetStreamSize must undo this before the file is closed.
    context.KnowStreamSize(file);
    // Format 3 is the run-length coded geometry body; 1 is the inline, plain one.
    g->ReadData(context, file, how.runLength ? 3 : 1);
    LineState state;
    // A failure is either the stream's or the geometry's load, and in either case the pillars are
    // not inspected.
    state.failed = context.StreamFailed() || g->LoadFailed();
    state.errors = context.GetErrorText();
    if (!state.failed) {
        state.kind = g->PillarKind(0, 0);
        auto* line = dynamic_cast<RescueCoordinateLine*>(*g->PillarSlot(0, 0));
        auto* next = dynamic_cast<RescueCoordinateLine*>(*g->PillarSlot(0, 1));
        if (line) {
            state.ends = {line->TopX,    line->TopY,    line->TopZ,
                          line->BottomX, line->BottomY, line->BottomZ};
            state.inner.assign(line->InnerZ, line->InnerZ + line->M);
        }
        // The second column must come out as the line from 1 to 6 with no heights, which shows
        // that the first record was read to its exact end.
        state.inStep = next && next->TopX == 1 && next->BottomZ == 6 && next->M == 0;
    }
    context.ForgetStreamSize(file);
    std::fclose(file);
    return state;
}

// The body read from a buffer that holds every record and from a stream
// without a buffer: both give the same lines and state. A cut body ends
// `cut` bytes into the column.
LineState ReadLineEveryWay(const std::string& column, const LineRead& how,
                           size_t cut = std::string::npos) {
    std::string body = Body(how, column);
    // The cut is counted from the start of the column, just after the 16-byte header.
    if (cut != std::string::npos) body.resize(16 + cut);
    const LineState whole = ReadBody(body, how, true);
    // Reading through a buffer and reading without one must agree on every field, including the
    // error text.
    EXPECT_EQ(whole, ReadBody(body, how, false));
    return whole;
}

// A coordinate line's kind and record in big-endian binary: the six end
// values 1 to 6, the count and the groups (whatever `groups` lays), then
// the block from 37 (or whatever `block` lays).
std::string LineRecord(int version, int count, const std::function<void(RecordBytes&)>& groups,
                       const std::function<void(RecordBytes&)>& block = nullptr) {
    // A version 37 record is closed by EodFrom37 unless `block` lays its own ending, such as a key
    // block.
    RecordBytes r(true, version);
    r.Int(RescueKindCoordinateLine);
    r.Float(1).Float(2).Float(3).Float(4).Float(5).Float(6).Int(count);
    groups(r);
    if (block) {
        block(r);
    } else {
        r.EodFrom37();
    }
    return r.Bytes();
}

TEST(RescueCoordinateLineInBlock, RecordsWholeInTheBufferReadAsEveryOtherRead) {
    const std::vector<float> four = {10, 20, 30, 40};
    const std::vector<float> ends = {1, 2, 3, 4, 5, 6};
    for (int version : {36, 37}) {
        for (int runLength : {0, 1}) {
            SCOPED_TRACE("version " + std::to_string(version) + (runLength ? " run-length" : ""));
            LineRead how;
            how.version = version;
            how.runLength = runLength;
            const std::string record =
                LineRecord(version, 4, [&](RecordBytes& r) { FloatArray(r, four, runLength); });
            // Eight layers leave room for all four heights.
            LineState s = ReadLineEveryWay(record, how);
            EXPECT_EQ(s, (LineState{2, ends, four, true, false, ""}));

            how.layers = 3; // two inner layers can use a height
            s = ReadLineEveryWay(record, how);
            // The line keeps at most layers − 1 heights: 3 layers keep 10 and 20, and 1 layer
            // keeps none. The unused heights must still be consumed, or the second column would be
            // out of step.
            EXPECT_EQ(s, (LineState{2, ends, {10, 20}, true, false, ""}));

            how.layers = 1;
            s = ReadLineEveryWay(record, how);
            EXPECT_EQ(s, (LineState{2, ends, {}, true, false, ""}));

            how.layers = 8;
            s = ReadLineEveryWay(LineRecord(version, 0, [](RecordBytes&) {}), how);
            EXPECT_EQ(s, (LineState{2, ends, {}, true, false, ""}));
        }
    }
}

TEST(RescueCoordinateLineInBlock, EveryGroupFormReadsAsTheGroupReader) {
    std::vector<float> many(300);
    for (size_t n = 0; n < many.size(); ++n) many[n] = 0.5f * static_cast<float>(n);
    struct Case {
        std::string name;
        int count;
        std::function<void(RecordBytes&)> groups;
        std::vector<float> inner; // what the line holds, with 400 layers
    };
    const std::vector<Case> cases = {
        {"one run", 4, [](RecordBytes& r) { r.Byte(4).Float(7.5f); }, {7.5f, 7.5f, 7.5f, 7.5f}},
        {"a single height", 1, [](RecordBytes& r) { r.Byte(1).Float(9); }, {9}},
        {"a long literal group", 300,
         [&](RecordBytes& r) {
             r.Byte(254).Unsigned(300);
             for (float v : many) r.Float(v);
         },
         many},
        {"a long run", 300, [](RecordBytes& r) { r.Byte(255).Unsigned(300).Float(-2); },
         std::vector<float>(300, -2.0f)},
        {"two groups",
         4,
         [](RecordBytes& r) { r.Byte(253).Byte(2).Float(1).Float(2).Byte(2).Float(3); },
         {1, 2, 3, 3}},
        {"a literal group longer than the count",
         3,
         [](RecordBytes& r) { r.Byte(253).Byte(4).Float(1).Float(2).Float(3).Float(4); },
         {1, 2, 3}},
        {"a run longer than the count", 3, [](RecordBytes& r) { r.Byte(6).Float(8); }, {8, 8, 8}},
        {"a run of nothing first",
         2,
         [](RecordBytes& r) { r.Byte(0).Float(5).Byte(2).Float(6); },
         {6, 6}},
    };
    for (int version : {36, 37}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + " at version " + std::to_string(version));
            LineRead how;
            how.version = version;
            // 400 layers are more than any case's count, so no heights are trimmed.
            how.layers = 400;
            const LineState s = ReadLineEveryWay(LineRecord(version, c.count, c.groups), how);
            EXPECT_EQ(s.inner, c.inner);
            EXPECT_FALSE(s.failed) << s.errors;
            // A literal group longer than the count is read whole.
            EXPECT_TRUE(s.inStep);
        }
    }
}

TEST(RescueCoordinateLineInBlock, KeysRefusalsAndCutRecordsReadAsTheGeneralReader) {
    const auto literal = [](RecordBytes& r) { r.Byte(253).Byte(2).Float(10).Float(20); };
    {
        SCOPED_TRACE("keys in the block");
        // Keys after the heights are read and dropped, as in the general reader, and the next
        // column still comes in step.
        const LineState s = ReadLineEveryWay(LineRecord(37, 2, literal,
                                                        [](RecordBytes& r) {
                                                            r.String("colour").Int(4);
                                                            r.Raw(vtest::BE32(99)).Eod();
                                                        }),
                                             LineRead{});
        EXPECT_EQ(s.inner, (std::vector<float>{10, 20}));
        EXPECT_TRUE(s.inStep);
    }
    {
        SCOPED_TRACE("a negative count");
        // A negative count fails the whole body with the pillar's message.
        const LineState s = ReadLineEveryWay(LineRecord(37, -3, [](RecordBytes&) {}), LineRead{});
        EXPECT_TRUE(s.failed);
        EXPECT_EQ(s.errors, "Bad count in pillar record.");
    }
    struct Refusal {
        std::string name;
        int64_t maxReadBytes;
        int64_t maxArrayBytes;
        std::string message;
    };
    // Two heights of 4 bytes decode to 8 bytes, which is beyond a read budget of 4 in the first
    // case and beyond an array limit of 4 in the second. Each limit gives its own message.
    const std::vector<Refusal> refusals = {
        {"heights beyond the read's budget", 4, kRescueDefaultMaxArrayBytes,
         "The values of the pillar record pass the limit of 4 bytes decoded for one read."},
        {"heights beyond the limit for one array", kRescueDefaultMaxReadBytes, 4,
         "An array of 2 values of 4 bytes is larger than the limit of 4 bytes for one array."},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        LineRead how;
        how.maxReadBytes = refusal.maxReadBytes;
        how.maxArrayBytes = refusal.maxArrayBytes;
        const LineState s = ReadLineEveryWay(LineRecord(37, 2, literal), how);
        EXPECT_TRUE(s.failed);
        EXPECT_EQ(s.errors, refusal.message);
    }
    {
        SCOPED_TRACE("another kind first");
        RecordBytes zstack(true, 37);
        zstack.Int(RescueKindZStack);
        // A Z stack in the first column holds 8 floats, one per layer, coded as one literal group.
        // The line reader must not be used for another kind.
        FloatArray(zstack, Iota(8, 0.5f), 1);
        zstack.Eod();
        const LineState s = ReadLineEveryWay(zstack.Bytes(), LineRead{});
        EXPECT_EQ(s.kind, RescueKindZStack);
        EXPECT_TRUE(s.inStep);
    }
    for (int version : {36, 37}) {
        for (int runLength : {0, 1}) {
            // A body cut anywhere in the record fails.
            const std::string record = LineRecord(version, 2, [&](RecordBytes& r) {
                FloatArray(r, {10, 20}, runLength);
            });
            // Every proper prefix of the record, including the empty one, must fail the body both
            // through the buffer and without it.
            for (size_t size = 0; size < record.size(); ++size) {
                SCOPED_TRACE("version " + std::to_string(version) +
                             (runLength ? " run-length, cut to " : " plain, cut to ") +
                             std::to_string(size));
                LineRead how;
                how.version = version;
                how.runLength = runLength;
                EXPECT_TRUE(ReadLineEveryWay(record, how, size).failed);
            }
        }
    }
}

TEST(RescueCoordinateLineInBlock, FilesInThisMachinesOrderReadTheSame) {
    std::string bytes;
    const auto put = [&](const auto& value) {
        // Appends a value's bytes in this machine's order.
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    put(int32_t{RescueKindCoordinateLine});
    for (float v : {1.f, 2.f, 3.f, 4.f, 5.f, 6.f}) put(v);
    put(int32_t{3});
    bytes += vtest::Byte(254);
    put(uint32_t{3});
    for (float v : {0.25f, 0.5f, 0.75f}) put(v);
    // The 2-byte block-end length is also in native order here.
    put(uint16_t{4});
    bytes += std::string("EOD", 4);
    LineRead how;
    how.nativeOrder = true;
    EXPECT_EQ(ReadLineEveryWay(bytes, how),
              (LineState{2, {1, 2, 3, 4, 5, 6}, {0.25f, 0.5f, 0.75f}, true, false, ""}));
}

// The byte orders and widths of a binary body: each of floats (with the
// block's string lengths), ints and unsigned counts reversed from this
// machine's order or not, and ints and unsigned values of 4 or 8 bytes.
struct ValueForm {
    // Each flag says whether one kind of value is stored byte-reversed from this machine's order.
    // Floats also govern the 2-byte block-end lengths. The widths are 4 or 8 bytes for ints and
    // for unsigned values.
    bool reverseFloats = true;
    bool reverseInts = true;
    bool reverseUnsigned = true;
    int intWidth = 4;
    int unsignedWidth = 4;
};

// Gives a readable name for a ValueForm, used in traces.
std::string FormText(const ValueForm& v) {
    return std::string("floats ") + (v.reverseFloats ? "reversed" : "native") + ", ints " +
           std::to_string(v.intWidth) + (v.reverseInts ? " reversed" : " native") + ", unsigned " +
           std::to_string(v.unsignedWidth) + (v.reverseUnsigned ? " reversed" : " native");
}

// Lays values in a ValueForm.
struct FormBytes {
    ValueForm form;
    std::string out;
    void Put(const void* value, size_t size, bool reverse) {
        std::string bytes(static_cast<const char*>(value), size);
        // Reverses the value's bytes when its kind is stored in the other order.
        if (reverse) bytes.assign(bytes.rbegin(), bytes.rend());
        out += bytes;
    }
    FormBytes& Int(int32_t v) {
        // An 8-byte int is the 32-bit value sign-extended, so negative ints keep their value.
        if (form.intWidth == 8) {
            const int64_t wide = v;
            Put(&wide, 8, form.reverseInts);
        } else {
            Put(&v, 4, form.reverseInts);
        }
        return *this;
    }
    FormBytes& Unsigned(uint32_t v) {
        if (form.unsignedWidth == 8) {
            const uint64_t wide = v;
            Put(&wide, 8, form.reverseUnsigned);
        } else {
            Put(&v, 4, form.reverseUnsigned);
        }
        return *this;
    }
    FormBytes& Float(float v) {
        Put(&v, 4, form.reverseFloats);
        return *this;
    }
    FormBytes& Byte(uint8_t v) {
        out += static_cast<char>(v);
        return *this;
    }
    FormBytes& Eod() {
        const uint16_t length = 4;
        // The block-end length follows the float order, as ValueForm describes.
        Put(&length, 2, form.reverseFloats);
        out += std::string("EOD", 4);
        return *this;
    }
};

// A column of the swept body: its kind and, for a coordinate line, its
// inner heights and how they are laid.
enum class Heights { Plain, Literal253, Run, Literal254, Run255, TwoGroups };
struct SweptColumn {
    int kind;
    int count; // heights stored
    Heights heights;
};

const std::vector<SweptColumn> kSweptColumns = {
    {RescueKindCoordinateLine, 0, Heights::Literal253},
    {RescueKindCoordinateLine, 3, Heights::Literal253},
    {RescueKindCoordinateLine, 3, Heights::Run},
    {RescueKindCoordinateLine, 3, Heights::Literal254},
    {RescueKindZStack, 5, Heights::Literal253},
    {RescueKindCoordinateLine, 3, Heights::Run255},
    {RescueNoPillar, 0, Heights::Plain},
    {RescueKindCoordinateLine, 1, Heights::Literal253},
    {RescueKindCoordinateLine, 6, Heights::Literal254}, // more heights than inner layers
    {RescueKindCoordinateLine, 2, Heights::TwoGroups},  // not one group: the general reader
    {RescueKindCoordinateLine, 3, Heights::Literal253},
};
constexpr int kSweptLayers = 5;

// Makes every column's values distinct: column 3, height 2 is 300 + 1 = 301.
float SweptValue(size_t column, int n) {
    return 100.0f * static_cast<float>(column) + 0.5f * static_cast<float>(n);
}

// A body of 1 x kSweptColumns columns of kSweptLayers node layers in the
// given form: a geometry file's body (run-length coded) or an inline one.
std::string SweptBody(const ValueForm& form, int version, bool runLength) {
    // FormBytes starts with an empty output and lays every value in the given form.
    FormBytes b{form, {}};
    const auto eod = [&] {
        if (version >= 37) b.Eod();
    };
    const auto floats = [&](size_t column, int count, Heights heights) {
        // A plain body lays the heights bare, without markers.
        if (!runLength) {
            for (int n = 0; n < count; ++n) b.Float(SweptValue(column, n));
            return;
        }
        if (count == 0) return;
        switch (heights) {
        case Heights::Plain:
        case Heights::Literal253:
            // A Literal253 group's count must fit in one byte, as every count in kSweptColumns
            // does.
            b.Byte(253).Byte(static_cast<uint8_t>(count));
            for (int n = 0; n < count; ++n) b.Float(SweptValue(column, n));
            break;
        case Heights::Run:
            b.Byte(static_cast<uint8_t>(count)).Float(SweptValue(column, 0));
            break;
        case Heights::Literal254:
            b.Byte(254).Unsigned(static_cast<uint32_t>(count));
            for (int n = 0; n < count; ++n) b.Float(SweptValue(column, n));
            break;
        case Heights::Run255:
            b.Byte(255).Unsigned(static_cast<uint32_t>(count)).Float(SweptValue(column, 0));
            break;
        case Heights::TwoGroups:
            // TwoGroups codes each height as its own one-value literal group. One group per height
            // is not a single group, so the line falls back to the general reader.
            for (int n = 0; n < count; ++n) b.Byte(253).Byte(1).Float(SweptValue(column, n));
            break;
        }
    };
    // The header uses the same form and the real column count, so the geometry's shape must match
    // it.
    b.Float(-999).Int(1).Int(static_cast<int>(kSweptColumns.size())).Int(kSweptLayers);
    for (size_t c = 0; c < kSweptColumns.size(); ++c) {
        const SweptColumn& column = kSweptColumns[c];
        b.Int(column.kind);
        if (column.kind == RescueKindCoordinateLine) {
            // A line's six end values are 10 × c + n, so the second column runs from 10 to 15.
            for (int n = 0; n < 6; ++n)
                b.Float(10.0f * static_cast<float>(c) + static_cast<float>(n));
            b.Int(column.count);
            floats(c, column.count, column.heights);
            eod();
        } else if (column.kind == RescueKindZStack) {
            floats(c, kSweptLayers, column.heights);
            eod();
        }
    }
    b.Int(0).Int(0); // surface cells, wellbore cells
    for (int k = 0; k < kSweptLayers; ++k) b.Int(k + 7);
    b.Int(0).Int(0).Float(1).Float(2).Float(3).Int(1); // surfaces, offsets, lap type
    // 11 columns × 5 layers = 55 statuses, which take 55 / 16 + 1 = 4 words. Each word holds 0x9
    // shifted by four bits more than the last, so the words differ.
    const int statuses = static_cast<int>(kSweptColumns.size()) * kSweptLayers;
    b.Int(statuses).Int(2);
    for (int w = 0; w < statuses / 16 + 1; ++w) b.Unsigned(0x9u << (4 * w));
    eod();
    // Only an inline body carries the write counter of 3, so a run-length body leaves WriteCounter
    // at 0.
    if (!runLength) b.Int(3); // an inline body's write counter
    b.Int(0).Int(0);          // surface-to-grid maps, stair-stepped faults
    b.Int(0).Int(0).Int(0).Int(0);
    eod();
    return b.out;
}

// Everything a body read leaves: the failure, the messages, and per column
// its kind with the values its pillar holds, then the fields after the
// pillars.
std::vector<std::string> SweptState(RescueGeometry& g, RescueIOContext& context) {
    // Gathers a comparable snapshot as strings, so that two reads can be compared with a single
    // EXPECT_EQ.
    std::vector<std::string> state;
    state.push_back(std::string("failed ") +
                    (context.StreamFailed() || g.LoadFailed() ? "1" : "0"));
    state.push_back(context.GetErrorText());
    // Pillar fields are skipped after a failed load, so only the failure and the message are
    // compared.
    if (g.LoadFailed()) return state;
    const auto number = [](float v) { return std::to_string(v) + " "; };
    for (int j = 0; j < static_cast<int>(kSweptColumns.size()); ++j) {
        RescueGeometryObject** slot = g.PillarSlot(0, j);
        RescueGeometryObject* pillar = slot ? *slot : nullptr;
        std::string column = "kind " + std::to_string(pillar ? pillar->Kind() : 0) + ": ";
        if (auto* line = dynamic_cast<RescueCoordinateLine*>(pillar)) {
            for (float v :
                 {line->TopX, line->TopY, line->TopZ, line->BottomX, line->BottomY, line->BottomZ})
                column += number(v);
            column += "| ";
            // A line's heights are listed only up to M, the count it kept.
            for (int n = 0; n < line->M; ++n) column += number(line->InnerZ[n]);
        } else if (pillar) {
            for (int k = 0; k < kSweptLayers; ++k) {
                float z = -1;
                pillar->GetZ(k, &z);
                column += number(z);
            }
        }
        state.push_back(column);
    }
    std::string rest;
    for (int k = 0; k < kSweptLayers; ++k) rest += std::to_string(g.LayerValues[k]) + " ";
    rest += number(g.TopOffset) + number(g.BottomOffset) + number(g.KLayerThickness);
    rest += std::to_string(g.LapType) + " " + std::to_string(g.MaxPillarKind) + " " +
            std::to_string(g.WriteCounter) + " statuses";
    for (int k = 0; k < kSweptLayers; ++k)
        rest += " " + std::to_string(g.CellStatus(0, static_cast<int>(k % 3), k));
    state.push_back(rest);
    return state;
}

// The body read through a buffer of `size` bytes (0: no buffer).
std::vector<std::string> ReadSwept(vtest::geometrytest::Fixture& f, RescueGeometry& g,
                                   const ValueForm& form, int version, bool runLength,
                                   const std::string& name, size_t size) {
    // The same context and geometry are reused for every buffer size. The swap flags, widths,
    // failure and error text are therefore reset before each read, so that nothing carries over
    // from the last one.
    RescueIOContext& context = f.context;
    context.ReadFileVersion = version;
    context.SwapOnWrite = form.reverseFloats ? 1 : 0;
    context.IntSwap = form.reverseInts ? 1 : 0;
    context.UnsignedSwap = form.reverseUnsigned ? 1 : 0;
    context.IntWidth = form.intWidth;
    context.UnsignedWidth = form.unsignedWidth;
    context.ClearStreamFailure();
    delete context.ErrorText;
    context.ErrorText = nullptr;
    FILE* file = std::fopen(name.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    if (!file) return {};
    // The vector has to outlive every read through the stream. It does, because fclose comes
    // before the return. With size 0 it is a dummy, and the stream is unbuffered.
    std::vector<char> buffer(size > 0 ? size : 1);
    std::setvbuf(file, size > 0 ? buffer.data() : nullptr, size > 0 ? _IOFBF : _IONBF, size);
    context.KnowStreamSize(file);
    g.ReadData(context, file, runLength ? 3 : 1);
    std::vector<std::string> state = SweptState(g, context);
    context.ForgetStreamSize(file);
    std::fclose(file);
    return state;
}

// Every record of the body straddles the buffer's end at some size swept
// here: a buffer of each size gives the same pillars and fields as a read
// without a buffer, which takes every value by its kind's reader. Ints,
// floats and unsigned counts each in either byte order, and ints or
// unsigned values of 8 bytes (which the whole-record take leaves to the
// general readers).
TEST(RescueCoordinateLineInBlock, RecordsAcrossTheBuffersEndAndMixedOrdersReadAsTheGeneralReader) {
    // The eight combinations of reversed or native floats, ints and unsigned values at 4 bytes,
    // then three mixes with 8-byte ints or unsigned values.
    std::vector<ValueForm> forms;
    for (int orders = 0; orders < 8; ++orders)
        forms.push_back({(orders & 1) != 0, (orders & 2) != 0, (orders & 4) != 0, 4, 4});
    forms.push_back({true, false, true, 8, 4});
    forms.push_back({false, true, false, 4, 8});
    forms.push_back({true, true, false, 8, 8});
    for (const ValueForm& form : forms) {
        for (int version : {36, 37}) {
            for (bool runLength : {false, true}) {
                SCOPED_TRACE(FormText(form) + ", version " + std::to_string(version) +
                             (runLength ? ", run-length" : ", plain"));
                vtest::geometrytest::Fixture f(true, version);
                auto g = f.Make(1, static_cast<int>(kSweptColumns.size()), kSweptLayers);
                const std::string body = SweptBody(form, version, runLength);
                const std::string name = f.dir.File("body");
                vtest::WriteFile(name, body);

                // The unbuffered read is the reference: with no buffer the whole-record path never
                // applies.
                const std::vector<std::string> general =
                    ReadSwept(f, *g, form, version, runLength, name, 0);
                // The general read is sound and holds what was laid.
                ASSERT_EQ(general.size(), kSweptColumns.size() + 3);
                EXPECT_EQ(general[0], "failed 0");
                EXPECT_EQ(general[1], "");
                // Checks a few values against what SweptBody laid, so that the reference itself is
                // known to be right.
                auto* second = dynamic_cast<RescueCoordinateLine*>(*g->PillarSlot(0, 1));
                ASSERT_NE(second, nullptr);
                EXPECT_EQ(second->TopX, 10);
                EXPECT_EQ(second->BottomZ, 15);
                ASSERT_EQ(second->M, 3);
                EXPECT_EQ(second->InnerZ[2], SweptValue(1, 2));
                auto* eighth = dynamic_cast<RescueCoordinateLine*>(*g->PillarSlot(0, 8));
                ASSERT_NE(eighth, nullptr);
                EXPECT_EQ(eighth->M, kSweptLayers - 1);
                EXPECT_EQ(g->LayerValues[4], 11);
                EXPECT_EQ(g->LapType, 1);
                EXPECT_EQ(g->WriteCounter, runLength ? 0 : 3);

                // Every size up to twice the longest record (so that each
                // record meets the buffer's end at each of its bytes), then
                // one buffer for the whole body.
                std::vector<size_t> sizes;
                // Sizes from 1 to 160 put the buffer's end at every byte of every record, and the
                // last size holds the whole body at once.
                for (size_t size = 1; size <= 160; ++size) sizes.push_back(size);
                sizes.push_back(body.size());
                for (size_t size : sizes) {
                    EXPECT_EQ(ReadSwept(f, *g, form, version, runLength, name, size), general)
                        << "buffer of " << size << " bytes";
                }
            }
        }
    }
}

// --- node and corner values ---------------------------------------------------

std::unique_ptr<RescueCoordinateLine> Line(float tx, float ty, float tz, float bx, float by,
                                           float bz, std::vector<float> inner) {
    // Reads a text version 36 coordinate line from its ends and inner heights, with plain coding.
    RecordBytes r(false, 36);
    r.Float(tx).Float(ty).Float(tz).Float(bx).Float(by).Float(bz);
    r.Int(static_cast<int>(inner.size()));
    FloatArray(r, inner, 0);
    Reader rd(r);
    return std::make_unique<RescueCoordinateLine>(rd.context, rd.file.get(), 0);
}

TEST(RescueCoordinateLine, InnerNodeLiesOnTheSegmentFromEitherEndOrder) {
    // The down line falls from z 100 to z 0, so z 75 lies a quarter of the way along and x = 0 +
    // 0.25 × 10 = 2.5. The up line's ends are swapped, and x = 10 − 0.75 × 10 = 2.5, the same
    // point.
    auto down = Line(0, 0, 100, 10, 0, 0, {75});
    auto up = Line(10, 0, 0, 0, 0, 100, {75});
    for (RescueCoordinateLine* line : {down.get(), up.get()}) {
        float x = -1, y = -1, z = -1;
        line->NodeValues(nullptr, 0, 0, 1, &x, &y, &z);
        EXPECT_FLOAT_EQ(x, 2.5f);
        EXPECT_FLOAT_EQ(y, 0);
        EXPECT_FLOAT_EQ(z, 75);
    }
}

TEST(RescueCoordinateLine, EndsAreExactAndLayersBeyondAreNotAnswered) {
    auto line = Line(1, 2, 3, 4, 5, 6, {4});
    float x = 0, y = 0, z = 0;
    line->NodeValues(nullptr, 0, 0, 0, &x, &y, &z);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(z, 3);
    // With one inner height, layer 0 is the top and layer 2 the bottom.
    line->NodeValues(nullptr, 0, 0, 2, &x, &y, &z);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 5);
    EXPECT_EQ(z, 6);
    x = y = z = -7;
    // Layers 3 and −1 lie outside the line, and neither they nor GetZ(3) may change the outputs.
    line->NodeValues(nullptr, 0, 0, 3, &x, &y, &z);
    line->NodeValues(nullptr, 0, 0, -1, &x, &y, &z);
    line->GetZ(3, &z);
    EXPECT_EQ(x, -7);
    EXPECT_EQ(y, -7);
    EXPECT_EQ(z, -7);
}

TEST(RescueCoordinateLine, EqualEndHeightsGiveEveryInnerNodeTheTopPoint) {
    auto line = Line(1, 2, 50, 9, 9, 50, {50, 50});
    float x = 0, y = 0, z = 0;
    // With both ends at 50, layer 2 is an inner node, and the line gives the top's x and y rather
    // than dividing by a zero height difference.
    line->NodeValues(nullptr, 0, 0, 2, &x, &y, &z);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(z, 50);
}

TEST(RescueCoordinateLine, CornersAnswerTheirNodeLayer) {
    auto line = Line(0, 0, 0, 0, 0, 30, {10, 20});
    float x = 0, y = 0, z = 0;
    // Corners 0 to 3 lie on the cell's own layer k and corners 4 to 7 on k + 1. So corner 2 at k =
    // 1 is node layer 1 (z 10), and corner 6 at k = 2 is layer 3, the bottom (z 30).
    line->CornerValues(nullptr, 3, 4, 1, 2, &x, &y, &z);
    EXPECT_EQ(z, 10);
    line->CornerValues(nullptr, 3, 4, 2, 6, &x, &y, &z);
    EXPECT_EQ(z, 30);
}

TEST(RescueCoordinateLine, ZAccessorsCoverTopInnerAndBottom) {
    auto line = Line(0, 0, 0, 0, 0, 30, {10, 20});
    const float values[] = {1, 2, 3, 4};
    // SetZValues sets all four node heights, top first, inner next and bottom last.
    line->SetZValues(nullptr, values);
    float z = 0;
    for (int layer = 0; layer < 4; ++layer) {
        line->GetZ(layer, &z);
        EXPECT_EQ(z, values[layer]);
    }
    line->SetZ(0, -1);
    line->SetZ(2, -3);
    line->SetZ(3, -4);
    // SetZ on layer 9 lies outside the line and changes nothing.
    line->SetZ(9, 99);
    line->GetZ(0, &z);
    EXPECT_EQ(z, -1);
    line->GetZ(2, &z);
    EXPECT_EQ(z, -3);
    line->GetZ(3, &z);
    EXPECT_EQ(z, -4);
}

TEST(RescueCornerNode, UpperCornersLieOnTheNextLayerAndCornersWalkTheCellFace) {
    struct Row {
        int corner, i, j, k;
    };
    // Corners 0 to 3 walk the face (i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1) on layer k, and
    // corners 4 to 7 repeat that walk on k + 1.
    const Row rows[] = {{0, 5, 7, 2}, {1, 6, 7, 2}, {2, 6, 8, 2}, {3, 5, 8, 2},
                        {4, 5, 7, 3}, {5, 6, 7, 3}, {6, 6, 8, 3}, {7, 5, 8, 3}};
    for (const Row& row : rows) {
        int i = 0, j = 0, k = 0;
        RescueCornerNode(5, 7, 2, row.corner, &i, &j, &k);
        EXPECT_EQ(i, row.i) << row.corner;
        EXPECT_EQ(j, row.j) << row.corner;
        EXPECT_EQ(k, row.k) << row.corner;
    }
}

// A split line of two layers whose float f holds the value f.
std::unique_ptr<RescueSplitLine> Split(int layers) {
    RecordBytes r(true, 36);
    // Float f holds the value f, so a point's x reveals its index: point p on layer k starts at 24
    // × k + 3 × p.
    FloatArray(r, Iota(24 * layers, 0), 0);
    Reader rd(r);
    return std::make_unique<RescueSplitLine>(rd.context, layers, rd.file.get(), 0);
}

TEST(RescueSplitLine, EachCellAroundTheColumnGetsItsOwnSplitPoint) {
    auto split = Split(2);
    const int I = 4, J = 9, k = 0;
    // The four cells around node column (I, J), the corner of each that lies
    // on it, and the split point expected on the cell's lower and upper
    // node layers.
    struct Row {
        int i, j, lowerCorner, lowerPoint, upperCorner, upperPoint;
    };
    // Each of the four cells meeting at node column (I, J) reads a different one of the split
    // line's points. The lower corner uses point 0 to 3 on layer k, and the upper corner uses
    // point 4 to 7 on layer k + 1.
    const Row rows[] = {
        {I, J, 0, 0, 4, 4},
        {I, J - 1, 3, 1, 7, 5},
        {I - 1, J, 1, 2, 5, 6},
        {I - 1, J - 1, 2, 3, 6, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lowerCorner);
        float x = 0, y = 0, z = 0;
        split->CornerValues(nullptr, row.i, row.j, k, row.lowerCorner, &x, &y, &z);
        EXPECT_EQ(x, static_cast<float>(24 * k + 3 * row.lowerPoint));
        EXPECT_EQ(y, x + 1);
        EXPECT_EQ(z, x + 2);
        split->CornerValues(nullptr, row.i, row.j, k, row.upperCorner, &x, &y, &z);
        EXPECT_EQ(x, static_cast<float>(24 * (k + 1) + 3 * row.upperPoint));
        EXPECT_EQ(y, x + 1);
        EXPECT_EQ(z, x + 2);
    }
}

TEST(RescueSplitLine, AnswersNeitherZNorNodesNorReverseAndSetsAllEightPoints) {
    auto split = Split(2);
    float x = -1, y = -1, z = -1;
    split->GetZ(0, &z);
    split->NodeValues(nullptr, 0, 0, 0, &x, &y, &z);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(z, -1);
    // Reverse leaves a split line's points in place.
    split->Reverse(2);
    EXPECT_EQ(split->Points[0], 0);
    EXPECT_EQ(split->Points[47], 47);
    // SetZ on layer 1 writes z for all eight points of that layer, at 24 + 3 × p + 2, and leaves
    // layer 0 as it was.
    split->SetZ(1, -5);
    for (int p = 0; p < 8; ++p) {
        EXPECT_EQ(split->Points[24 + 3 * p + 2], -5);
        EXPECT_EQ(split->Points[3 * p + 2], static_cast<float>(3 * p + 2));
    }
    // A corner on a layer the split line does not have is not answered.
    split->CornerValues(nullptr, 0, 0, 1, 4, &x, &y, &z);
    EXPECT_EQ(x, -1);
}

TEST(RescueZStack, LayersOutsideTheStackAreNotAnswered) {
    RecordBytes r(false, 36);
    r.Float(1).Float(2);
    Reader rd(r);
    RescueZStack stack(rd.context, 2, rd.file.get(), 0);
    float z = -1;
    stack.GetZ(2, &z);
    stack.GetZ(-1, &z);
    EXPECT_EQ(z, -1);
    // SetZ on a layer outside the stack changes nothing.
    stack.SetZ(5, 9);
    stack.GetZ(1, &z);
    EXPECT_EQ(z, 2);
    float x = -3, y = -3;
    // A null geometry gives the stack's z but leaves x and y untouched.
    stack.NodeValues(nullptr, 0, 0, 1, &x, &y, &z);
    EXPECT_EQ(z, 2);
    // Without a geometry there is no grid for x and y.
    EXPECT_EQ(x, -3);
    EXPECT_EQ(y, -3);
}

TEST(RescueZStack, InAGeometryItsNodesTakeXAndYFromTheGrid) {
    for (bool binary : {false, true}) {
        RecordBytes r(binary, 36);
        r.Float(1500).Float(1540);
        Reader rd(r);
        RescueModel model(rd.context);
        auto* grid = new RescueGrid(rd.context, 2, 0, 3, 0, 2, 0, 2);
        grid->GetAxis(0)->Origin = 100;
        grid->GetAxis(0)->Step = 25;
        grid->GetAxis(1)->Origin = -40;
        grid->GetAxis(1)->Step = 10;
        // The grid's axis 0 starts at 100 with step 25, and axis 1 at −40 with step 10. So node
        // column (2, 1) lies at x = 100 + 2 × 25 = 150 and y = −40 + 1 × 10 = −30.
        RescueGeometry geometry(&model, grid, -999);
        RescueGeometryObject** slot = geometry.PillarSlot(2, 1);
        ASSERT_NE(slot, nullptr);
        *slot = new RescueZStack(rd.context, 2, rd.file.get(), 0);
        ASSERT_FALSE(rd.context.StreamFailed());
        EXPECT_EQ(geometry.PillarKind(2, 1), RescueKindZStack);
        float x = 0, y = 0, z = 0;
        // The geometry's NodeValues returns 1 when it answers. z comes from the stack at layer 1,
        // 1540.
        ASSERT_EQ(geometry.NodeValues(2, 1, 1, &x, &y, &z), 1);
        EXPECT_EQ(x, 100 + 2 * 25);
        EXPECT_EQ(y, -40 + 10);
        EXPECT_EQ(z, 1540);
        // Corner 2 of cell (1, 0, 0) is node (2, 1, 0), on the stack.
        geometry.CornerValues(1, 0, 0, 2, &x, &y, &z);
        EXPECT_EQ(x, 100 + 2 * 25);
        EXPECT_EQ(y, -40 + 10);
        EXPECT_EQ(z, 1500);
    }
}

TEST(RescueCoordinatePolyLine, NodesAndCornersComeFromTheThreeRuns) {
    RecordBytes r(false, 36);
    FloatArray(r, {1, 2, 3, 4, 5, 6}, 0);
    Reader rd(r);
    // Two layers stored as runs: x values 1 and 2, y values 3 and 4, z values 5 and 6. Node layer
    // 1 is therefore (2, 4, 6), and so is corner 5 of cell layer 0.
    RescueCoordinatePolyLine poly(rd.context, 2, rd.file.get(), 0);
    float x = 0, y = 0, z = 0;
    poly.NodeValues(nullptr, 0, 0, 1, &x, &y, &z);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(z, 6);
    poly.CornerValues(nullptr, 0, 0, 0, 5, &x, &y, &z);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(z, 6);
    // SetZ writes only into the z run (Values[4]), so the x run keeps its 1.
    poly.SetZ(0, 50);
    poly.GetZ(0, &z);
    EXPECT_EQ(z, 50);
    EXPECT_EQ(poly.Values[0], 1);
}

// --- reverse ------------------------------------------------------------------

TEST(RescueGeometryObjectReverse, EachKindTurnsItsLayersAround) {
    {
        RecordBytes r(false, 36);
        r.Float(1).Float(2).Float(3);
        Reader rd(r);
        RescueZStack stack(rd.context, 3, rd.file.get(), 0);
        // Reverse(3) turns the stack's three heights around.
        stack.Reverse(3);
        EXPECT_EQ(stack.Z[0], 3);
        EXPECT_EQ(stack.Z[1], 2);
        EXPECT_EQ(stack.Z[2], 1);
        // A count beyond the stack is held to it.
        stack.Reverse(50);
        EXPECT_EQ(stack.Z[0], 1);
        EXPECT_EQ(stack.Z[2], 3);
    }
    {
        auto line = Line(1, 2, 3, 4, 5, 6, {3.5f, 4.5f, 5.5f});
        // A coordinate line swaps its two ends and reverses its inner heights even when the count
        // passed is 0.
        line->Reverse(0);
        EXPECT_EQ(line->TopX, 4);
        EXPECT_EQ(line->TopY, 5);
        EXPECT_EQ(line->TopZ, 6);
        EXPECT_EQ(line->BottomX, 1);
        EXPECT_EQ(line->BottomY, 2);
        EXPECT_EQ(line->BottomZ, 3);
        EXPECT_EQ(line->InnerZ[0], 5.5f);
        EXPECT_EQ(line->InnerZ[2], 3.5f);
    }
    {
        RecordBytes r(false, 36);
        FloatArray(r, {1, 2, 3, 4, 5, 6}, 0);
        Reader rd(r);
        RescueCoordinatePolyLine poly(rd.context, 2, rd.file.get(), 0);
        // Each run of two (x, y and z) is reversed in place.
        poly.Reverse(2);
        const std::vector<float> expected = {2, 1, 4, 3, 6, 5};
        EXPECT_EQ(std::vector<float>(poly.Values, poly.Values + 6), expected);
    }
}

} // namespace
