/*
 * Tests triplet and quadruplet arrays: reading their side files in text and binary form, rejecting
 * bad counts and cut-off files against the context's limits, lazy loading, building absent arrays
 * from a grid's axes, flips and reversal, and the record writer's choices about rewriting or
 * copying side files. The byte builders assemble expected side-file contents with RecordBytes, so
 * a test can write a file and later compare the writer's output byte for byte. Fixture reads an
 * array record holding only an id, which names the side file under the model's base path. Most
 * tests write that file, call Relink so the array knows its model, and then call Load, an accessor
 * or a writer; a grid, when one is needed, is set on the array before Relink.
 */
#include "geometry/RescueTripletArray.h"
#include "FileCallsGuard.h"
#include "ModelInForm.h"
#include "RecordBytes.h"
#include "TestFiles.h"
#include "core/RescueIOContext.h"
#include "core/RescueSideFile.h"
#include "core/RescueString.h"
#include "geometry/RescueGrid.h"
#include "model/RescueCoordinateSystem.h"
#include "model/RescueModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

using vtest::Contents;
using vtest::EmptyStream;
using vtest::FileExists;
using vtest::ReadFile;
using vtest::RecordBytes;
using vtest::StreamOf;
using vtest::TempDir;
using vtest::WriteFile;

namespace {

// End-record text that closes every side file; the quadruplet test looks for it after the last
// measured depth.
const std::string kEnd = "abracadabra jump jump";
constexpr int kId = 17;
// Missing value stored in every fixture record; the writer pads arrays with it up to a grid's node
// count, as the expected outputs below show.
constexpr float kMissing = -999;

// --- byte builders --------------------------------------------------------------------

void Marker(RecordBytes& r, int m) {
    // In binary a marker is one raw byte, so only 0 to 255 can be written; in text it is an
    // ordinary integer.
    if (r.Binary()) {
        r.Raw(vtest::Byte(static_cast<uint8_t>(m)));
    } else {
        r.Int(m);
    }
}

// One run-length literal group (marker 1 for a single value).
void Literal(RecordBytes& r, const std::vector<float>& values) {
    // A single value takes marker 1; a longer group takes marker 253 followed by its size as a
    // marker, so in binary a group must hold at most 255 values. For example, {5, 6} gives 253, 2,
    // 5, 6.
    if (values.size() == 1) {
        Marker(r, 1);
    } else {
        Marker(r, 253);
        Marker(r, static_cast<int>(values.size()));
    }
    for (float v : values) r.Float(v);
}

// One run of n equal values.
void RunOf(RecordBytes& r, uint32_t n, float value) {
    // Counts up to 250 fit in the marker itself; longer runs take marker 255 and then the count as
    // an unsigned. For example, 1000 copies of 5.5 give 255, 1000, 5.5.
    if (n <= 250) {
        Marker(r, static_cast<int>(n));
    } else {
        Marker(r, 255);
        r.Unsigned(n);
    }
    r.Float(value);
}

// A counted array of distinct values: the count, then the values plain
// (format 1) or as one literal group.
void Counted(RecordBytes& r, const std::vector<float>& values, bool runLength) {
    // An empty array writes only its count of 0, which reads back as an absent array (a null
    // pointer with count 0).
    r.Int(static_cast<int>(values.size()));
    if (values.empty()) return;
    if (runLength) {
        Literal(r, values);
    } else {
        for (float v : values) r.Float(v);
    }
}

// The binary header is the format byte, the name and the write counter as a big-endian 32-bit
// value; the text header is a name-and-version line followed by a counter line. The counter is
// what Load places in WriteCounter.
std::string FileHeader(bool binary, int format, int counter) {
    if (binary)
        return vtest::Byte(static_cast<uint8_t>(format)) + "Rescue Triplet File" +
               vtest::BE32(counter);
    return "Rescue Triplet File Version " + std::to_string(format) + "\n" +
           std::to_string(counter) + "\n";
}

std::string EndRecord(bool binary) {
    return binary ? vtest::BEString(kEnd) : kEnd + "\n";
}

// A whole side file is the header, then the body, then the end record, all in the body's form.
std::string TripletFile(const RecordBytes& body, int format, int counter) {
    return FileHeader(body.Binary(), format, counter) + body.Bytes() + EndRecord(body.Binary());
}

// A grid record of version 37 with these axes (count, origin, step,
// coordinate-system axis id).
struct AxisSpec {
    // Node count along this axis. An axis with step 0 counts as irregular and takes no part in
    // BuildFromGrid.
    int count;
    float origin = 0;
    float step = 0;
    // Id of the coordinate-system axis the grid axis runs along (41 to 43 in AttachSystem); 0
    // leaves the axis unattached.
    int systemAxis = 0;
};

// The grid constructor reads in whatever form and version the context states, so the context is
// switched to binary version 37 for this one record and then restored. The array records that
// follow are read in the fixture's own form.
std::unique_ptr<RescueGrid> MakeGrid(RescueIOContext& context, const std::vector<AxisSpec>& axes) {
    std::vector<vtest::GridAxisFields> fields;
    for (const AxisSpec& a : axes) fields.push_back({a.systemAxis, 0, a.count, a.origin, a.step});
    RecordBytes r(true, 37);
    vtest::GridRecord(r, 500, 0, fields);
    vtest::File file = StreamOf(r.Bytes());
    const int16_t binary = context.BinaryFlag;
    const int version = context.ReadFileVersion;
    context.BinaryFlag = 1;
    context.ReadFileVersion = 37;
    auto grid = std::make_unique<RescueGrid>(context, file.get());
    context.BinaryFlag = binary;
    context.ReadFileVersion = version;
    return grid;
}

// A model whose side files live in a temporary directory, and a triplet or
// quadruplet array read from a record of the model's version.
struct Fixture {
    // The record holds a comment, the missing value, the id and, from version 37, an end-of-data
    // block. From version 14 this carries no values, so the array must not be loaded yet.
    Fixture(bool binary, int version, bool quadruplet = false) : binary(binary) {
        model = vtest::ModelInForm(context, dir, binary, version);
        model->WriteVersion = version;
        RecordBytes record(binary, version);
        record.Comment("; Triplet Array").Float(kMissing).Int(kId).EodFrom37();
        vtest::File file = StreamOf(record.Bytes());
        if (quadruplet) {
            array = std::make_unique<RescueQuadrupletArray>(context, file.get());
        } else {
            array = std::make_unique<RescueTripletArray>(context, file.get());
        }
        EXPECT_EQ(array->Id(), kId);
        EXPECT_EQ(array->Loaded, 0);
    }
    ~Fixture() {
        // Releasing the array here, before any member is destroyed, keeps its Grid pointer, its
        // model and the context valid while it is destroyed. Members are destroyed in reverse
        // order, so grid would otherwise go first.
        array.reset();
        model.reset();
    }
    // Side-file name built from the model's base path and the array id; tests write the file here
    // before calling Relink.
    std::string Side() const { return RescueSideFile::Name(model->BasePath, kId); }
    // Only valid for a fixture built with quadruplet set.
    RescueQuadrupletArray* Quad() { return static_cast<RescueQuadrupletArray*>(array.get()); }
    void Relink() { array->Relink(model.get()); }
    std::string Errors() const { return context.GetErrorText(); }
    // Writing the record also runs the write decisions, so a call may rewrite, copy or load the
    // side file as a side effect.
    std::string WriteRecord() {
        vtest::File out = EmptyStream();
        array->Write(out.get());
        return Contents(out.get());
    }

    bool binary;
    TempDir dir;
    RescueIOContext context;
    std::unique_ptr<RescueModel> model;
    // Holds either a triplet or a quadruplet array, as chosen in the constructor.
    std::unique_ptr<RescueTripletArray> array;
    std::unique_ptr<RescueGrid> grid;
};

// A null pointer gives an empty vector so absent arrays compare equal to {}; count must not exceed
// what the pointer holds.
std::vector<float> Values(const float* values, int count) {
    return values ? std::vector<float>(values, values + count) : std::vector<float>{};
}

// --- reading triplet files --------------------------------------------------------------

class TripletFileForms : public ::testing::TestWithParam<bool> {};

// Format 1 stores each array as a count followed by plain floats. An empty Y reads as null, and
// the header's counter of 41 becomes WriteCounter.
TEST_P(TripletFileForms, FormatOneIsPlainWithoutNodeRecords) {
    const bool binary = GetParam();
    Fixture f(binary, 36);
    RecordBytes body(binary, 36);
    Counted(body, {1, 2, 3}, false);
    Counted(body, {}, false);
    Counted(body, {7, 8}, false);
    // Format 1 has no node-record fields; the block is the model's.
    body.Eod();
    // The counter 41 in the header is what WriteCounter must report after Load.
    WriteFile(f.Side(), TripletFile(body, 1, 41));
    f.Relink();
    EXPECT_EQ(f.array->Load(), 1);
    EXPECT_EQ(f.array->WriteCounter, 41);
    EXPECT_EQ(Values(f.array->X, f.array->XCount), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(f.array->Y, nullptr);
    EXPECT_EQ(f.array->YCount, 0);
    EXPECT_EQ(Values(f.array->Z, f.array->ZCount), (std::vector<float>{7, 8}));
    EXPECT_EQ(f.array->NodeRecordColumns, 0);
    EXPECT_EQ(f.array->Loaded, 1);
    EXPECT_EQ(f.Errors(), "");
}

// Format 3 stores arrays run-length coded and then a node-record table. X is one run of 1000
// values, which the 10 x 100 grid permits.
TEST_P(TripletFileForms, FormatThreeIsRunLengthWithNodeRecords) {
    const bool binary = GetParam();
    Fixture f(binary, 37);
    RecordBytes body(binary, 37);
    body.Int(1000);
    RunOf(body, 1000, 5.5f);
    Counted(body, {1, 2}, true);
    Counted(body, {3, 4, 6}, true);
    // A node-record table of 2 columns by 2 rows gives four entries in order. A nonzero leading
    // int (1 here, 7 below) marks a present record of 12 values; 0 marks an absent one, which
    // stays null.
    body.Int(2).Int(2);
    std::vector<float> record(12);
    for (int i = 0; i < 12; ++i) record[static_cast<size_t>(i)] = 100.0f + static_cast<float>(i);
    body.Int(1);
    Literal(body, record);
    body.Eod();
    body.Int(0).Int(0);
    body.Int(7);
    RunOf(body, 12, 1.0f);
    body.Eod();
    body.Eod();
    WriteFile(f.Side(), TripletFile(body, 3, 0));
    // The grid's 1000 nodes allow X's 1000-value run.
    f.grid = MakeGrid(f.context, {{10}, {100}});
    f.array->Grid = f.grid.get();
    f.Relink();
    ASSERT_EQ(f.array->Load(), 1) << f.Errors();
    EXPECT_EQ(f.array->XCount, 1000);
    EXPECT_EQ(f.array->X[999], 5.5f);
    EXPECT_EQ(Values(f.array->Y, f.array->YCount), (std::vector<float>{1, 2}));
    EXPECT_EQ(Values(f.array->Z, f.array->ZCount), (std::vector<float>{3, 4, 6}));
    ASSERT_EQ(f.array->NodeRecordColumns, 2);
    ASSERT_EQ(f.array->NodeRecordRows, 2);
    EXPECT_EQ(Values(f.array->NodeRecords[0], 12), record);
    EXPECT_EQ(f.array->NodeRecords[1], nullptr);
    EXPECT_EQ(f.array->NodeRecords[2], nullptr);
    EXPECT_EQ(Values(f.array->NodeRecords[3], 12), std::vector<float>(12, 1.0f));
}

// Against a 2 x 2 grid, the writer pads every present array to 4 values with the missing value and
// leaves an absent array at count 0. Each rewrite raises the counter by one.
TEST_P(TripletFileForms, TheWriterLaysOutFormatThreeAndCountsItsRewrites) {
    const bool binary = GetParam();
    Fixture f(binary, 37);
    f.grid = MakeGrid(f.context, {{2}, {2}});
    f.array->Grid = f.grid.get();
    f.Relink();
    RecordBytes in(binary, 37);
    Counted(in, {1, 2, 3, 4}, true);
    Counted(in, {5, 6}, true);
    Counted(in, {}, true);
    in.Int(1).Int(1).Int(0);
    in.Eod();
    WriteFile(f.Side(), TripletFile(in, 3, 41));
    ASSERT_EQ(f.array->Load(), 1);

    // Y holds two values of the grid's four: the missing value stands in.
    RecordBytes out(binary, 37);
    Counted(out, {1, 2, 3, 4}, true);
    // Y is padded: count 4, a literal group of its two values, then a run of two missing values.
    out.Int(4);
    Literal(out, {5, 6});
    RunOf(out, 2, kMissing);
    out.Int(0);
    // A 1 x 1 node-record table holding one absent entry.
    out.Int(1).Int(1).Int(0);
    out.Eod();
    // The counter goes from 41 to 42 and then to 43 across the two rewrites.
    for (int counter : {42, 43}) {
        ASSERT_EQ(f.array->WriteTripletFile(), 1);
        EXPECT_EQ(ReadFile(f.Side()), TripletFile(out, 3, counter));
    }
    // The first rewrite kept the original as the backup.
    EXPECT_EQ(ReadFile(f.Side() + ".bak"), TripletFile(in, 3, 41));
}

// Both forms misspell the name, one in the binary header and one in the text header, and Load
// reports the file by its path.
TEST_P(TripletFileForms, AWrongHeaderIsNamed) {
    const bool binary = GetParam();
    Fixture f(binary, 37);
    WriteFile(f.Side(),
              binary ? std::string("\003Rescue Triplet Fiel") : "Rescue Tripod File Version 3\n");
    f.Relink();
    EXPECT_EQ(f.array->Load(), 0);
    EXPECT_EQ(f.Errors(), "Not a Rescue Triplet File:" + f.Side());
}

// When the file cannot be opened, Load fails and names it, and the accessor then answers null
// rather than values.
TEST_P(TripletFileForms, AMissingFileFailsAndIsNamed) {
    Fixture f(GetParam(), 37);
    f.Relink();
    EXPECT_EQ(f.array->Load(), 0);
    EXPECT_EQ(f.Errors(), "Unable to open Rescue Triplet File:" + f.Side());
    EXPECT_EQ(f.array->GetXValue(), nullptr);
}

// Runs every TripletFileForms test once in binary and once in text, naming the instances Binary
// and Text.
INSTANTIATE_TEST_SUITE_P(Forms, TripletFileForms, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Binary" : "Text"; });

// --- hostile and damaged files -------------------------------------------------------------

TEST(TripletFileCounts, CountsAreCheckedBeforeAnythingIsSized) {
    // Each case is a body that claims an impossible or negative count. The error text must name
    // the file, and nothing may be allocated: Loaded stays 0 and X and NodeRecords stay null.
    struct Case {
        const char* name;
        int format;
        bool withGrid;
        std::function<void(RecordBytes&)> body;
    };
    const std::vector<Case> cases = {
        {"plain count beyond the file", 1, false,
         [](RecordBytes& b) { b.Int(100000000).Float(1); }},
        {"negative count", 3, true, [](RecordBytes& b) { b.Int(-1); }},
        {"run-length count beyond the grid and the file", 3, true,
         [](RecordBytes& b) {
             // Two billion values exceed both the 10 x 10 grid's 100 nodes and anything this short
             // file can hold.
             b.Int(2000000000);
             RunOf(b, 2000000000u, 1);
         }},
        {"run-length count without a grid", 3, false,
         [](RecordBytes& b) {
             b.Int(1000000000);
             RunOf(b, 1000000000u, 1);
         }},
        {"node records beyond the file", 3, true,
         [](RecordBytes& b) { b.Int(0).Int(0).Int(0).Int(50000).Int(50000).Int(0); }},
        {"negative node-record rows", 3, true,
         [](RecordBytes& b) { b.Int(0).Int(0).Int(0).Int(3).Int(-3); }},
    };
    // Each case gets a fresh fixture, so error text from one case does not carry into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(true, 37);
        if (c.withGrid) {
            f.grid = MakeGrid(f.context, {{10}, {10}});
            f.array->Grid = f.grid.get();
        }
        RecordBytes body(true, 37);
        c.body(body);
        WriteFile(f.Side(), TripletFile(body, c.format, 0));
        f.Relink();
        EXPECT_EQ(f.array->Load(), 0);
        EXPECT_EQ(f.Errors(), "Bad count in Rescue Triplet File:" + f.Side());
        EXPECT_EQ(f.array->Loaded, 0);
        EXPECT_EQ(f.array->X, nullptr);
        EXPECT_EQ(f.array->NodeRecords, nullptr);
    }
}

TEST(TripletFileCounts, LongRunsWithinTheGridAreRead) {
    // Different counts beside each other are legal, and a run-length count
    // the file cannot hold plainly is fine within the grid's node count.
    Fixture f(false, 37);
    // A 300 x 300 grid gives 90000 nodes, which is enough for Y's 90000-value run.
    f.grid = MakeGrid(f.context, {{300}, {300}});
    f.array->Grid = f.grid.get();
    RecordBytes body(false, 37);
    body.Int(0);
    body.Int(90000);
    RunOf(body, 90000, 2);
    body.Int(0).Int(0).Eod();
    WriteFile(f.Side(), TripletFile(body, 3, 0));
    f.Relink();
    ASSERT_EQ(f.array->Load(), 1) << f.Errors();
    EXPECT_EQ(f.array->X, nullptr);
    EXPECT_EQ(f.array->YCount, 90000);
    EXPECT_EQ(f.array->Y[89999], 2);
}

TEST(TripletFileCounts, AnArrayWithoutAGridWrittenAsLongRunsReadsBack) {
    // Without a grid a run-length count is bounded only by the limit for one
    // array: a million values written as two runs take a few bytes.
    constexpr int kCount = 1000000;
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        Fixture f(binary, 37);
        f.Relink();
        std::vector<float> x(kCount, 2.5f);
        std::vector<float> y(kCount, 1.0f);
        std::fill(y.begin() + kCount / 2, y.end(), 5.0f);
        y[kCount / 2] = 3.0f;
        // The arrays are filled directly to stand for values already in memory; no side file
        // exists yet.
        f.array->X = static_cast<float*>(std::malloc(kCount * sizeof(float)));
        f.array->Y = static_cast<float*>(std::malloc(kCount * sizeof(float)));
        std::copy(x.begin(), x.end(), f.array->X);
        std::copy(y.begin(), y.end(), f.array->Y);
        f.array->XCount = kCount;
        f.array->YCount = kCount;
        f.array->Loaded = 1;
        ASSERT_EQ(f.array->WriteTripletFile(), 1) << f.Errors();
        // Each array is written as long runs (one or two runs of 2.5 for X, and runs of 1, 3 and 5
        // for Y), so the file stays under 200 bytes despite a million values per array.
        ASSERT_LT(ReadFile(f.Side()).size(), 200u);

        ASSERT_EQ(f.array->Load(), 1) << f.Errors();
        EXPECT_EQ(Values(f.array->X, f.array->XCount), x);
        EXPECT_EQ(Values(f.array->Y, f.array->YCount), y);
        EXPECT_EQ(f.array->Z, nullptr);
        EXPECT_EQ(f.Errors(), "");

        // Above the limit for one array the same file is refused.
        f.context.MaxArrayBytes = int64_t{kCount} * sizeof(float) - 1;
        EXPECT_EQ(f.array->Load(), 0);
        EXPECT_EQ(f.Errors(), "Bad count in Rescue Triplet File:" + f.Side());
        EXPECT_EQ(f.array->X, nullptr);
    }
}

TEST(TripletFileCounts, AFileThatEndsEarlyIsNamedAndNothingStays) {
    for (bool binary : {false, true}) {
        Fixture f(binary, 37);
        RecordBytes body(binary, 37);
        Counted(body, {1, 2, 3}, true);
        Counted(body, {4, 5, 6}, true);
        const std::string whole = TripletFile(body, 3, 0);
        // Removes the end record and three more bytes, so the body is cut short before it is
        // complete.
        WriteFile(f.Side(), whole.substr(0, whole.size() - EndRecord(binary).size() - 3));
        f.Relink();
        EXPECT_EQ(f.array->Load(), 0);
        EXPECT_EQ(f.Errors(), "Rescue Triplet File ends early:" + f.Side());
        EXPECT_EQ(f.array->X, nullptr);
        EXPECT_EQ(f.array->Loaded, 0);
    }
}

// Writes the fixture's triplet file with an X array of count values in one
// run of 1 (a few bytes for any count) and empty Y and Z arrays, and
// relinks the array to it.
void WriteOneRunTripletFile(Fixture& f, int count) {
    // Binary version 37: X as one run of count copies of 1, then zero counts for Y and Z and for
    // the node-record table, then end of data.
    RecordBytes body(true, 37);
    body.Int(count);
    RunOf(body, static_cast<uint32_t>(count), 1);
    body.Int(0).Int(0).Int(0).Eod();
    WriteFile(f.Side(), TripletFile(body, 3, 0));
    f.Relink();
}

// The 0x7fff x 0x10000 grid gives 2147418112 nodes, so the grid alone does not refuse the run. At
// 4 bytes each that is about 8.6 GB, and MaxArrayBytes decides instead.
TEST(TripletFileCounts, AGridOfBillionsOfNodesDoesNotSizeAnArrayAheadOfItsValues) {
    // A grid of 0x7fff0000 nodes from the same file lets a run claim that
    // many floats (8.6 GB); the context's limit refuses it, and a count
    // within the limit takes memory only as its values decode.
    struct Case {
        const char* name;
        int64_t limit;
        int count;
        bool loads;
    };
    // Under a 1 MiB limit, 2^18 floats of 4 bytes fit exactly, while 2^18 + 1 floats take 4 bytes
    // too many.
    const Case cases[] = {
        {"above the default limit", kRescueDefaultMaxArrayBytes, 0x7fff0000, false},
        {"above a small limit", 1 << 20, (1 << 18) + 1, false},
        {"within a small limit", 1 << 20, 1 << 18, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(true, 37);
        f.context.MaxArrayBytes = c.limit;
        f.grid = MakeGrid(f.context, {{0x7fff}, {0x10000}});
        f.array->Grid = f.grid.get();
        WriteOneRunTripletFile(f, c.count);
        if (c.loads) {
            ASSERT_EQ(f.array->Load(), 1) << f.Errors();
            EXPECT_EQ(f.array->XCount, c.count);
            EXPECT_EQ(f.array->X[c.count - 1], 1);
            continue;
        }
        EXPECT_EQ(f.array->Load(), 0);
        char limit[200];
        // The limit message is formatted with the count, 4 bytes per value and the limit, and it
        // comes before the bad-count line.
        std::snprintf(limit, sizeof limit, kRescueArrayLimitMessage,
                      static_cast<long long>(c.count), 4, static_cast<long long>(c.limit));
        EXPECT_EQ(f.Errors(),
                  std::string(limit) + "\nBad count in Rescue Triplet File:" + f.Side());
        EXPECT_EQ(f.array->X, nullptr);
        EXPECT_EQ(f.array->Loaded, 0);
    }
}

TEST(TripletFileCounts, AnArrayThatOnlyItsRecordSizesIsHeldToItsOwnLimit) {
    // Without a valid grid nothing outside the file bounds a run's count: a
    // file of 75 bytes claims 5 x 10^8 floats (2 GB, within the limit for
    // one array). Such arrays have a limit of their own; an array of a
    // valid grid keeps the limit for one array alone.
    struct Case {
        const char* name;
        std::vector<AxisSpec> grid; // none: no grid
        int64_t limit;              // MaxUnshapedArrayBytes
        int count;
        bool loads;
    };
    // A 0x10000 x 0x10000 grid has 2^32 nodes, so it is no valid grid and the unshaped limit
    // applies. Under a 16-byte limit, 12 floats (48 bytes) are refused without a grid but load
    // against a valid 3 x 4 grid, which is held only to the limit for one array.
    const Case cases[] = {
        {"no grid, default limits", {}, kRescueDefaultMaxUnshapedArrayBytes, 500000000, false},
        {"a grid of more than 2^31 - 1 nodes, default limits",
         {{0x10000}, {0x10000}},
         kRescueDefaultMaxUnshapedArrayBytes,
         500000000,
         false},
        {"no grid, a small limit", {}, 16, 12, false},
        {"a grid of 3 x 4 nodes, a small limit", {{3}, {4}}, 16, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(true, 37);
        f.context.MaxUnshapedArrayBytes = c.limit;
        if (!c.grid.empty()) {
            f.grid = MakeGrid(f.context, c.grid);
            f.array->Grid = f.grid.get();
        }
        // An invalid grid may already have left its own message; only what comes after it is
        // compared.
        const std::string before = f.Errors();
        WriteOneRunTripletFile(f, c.count);
        if (c.loads) {
            ASSERT_EQ(f.array->Load(), 1) << f.Errors();
            EXPECT_EQ(f.array->XCount, c.count);
            EXPECT_EQ(f.array->X[c.count - 1], 1);
            EXPECT_EQ(f.Errors(), before);
            continue;
        }
        // Confirms the file is tiny even though it claims 2 GB of floats.
        EXPECT_LT(ReadFile(f.Side()).size(), 100u);
        EXPECT_EQ(f.array->Load(), 0);
        char limit[300];
        std::snprintf(limit, sizeof limit, kRescueUnshapedArrayLimitMessage,
                      static_cast<long long>(c.count), 4, "triplet array",
                      static_cast<long long>(c.limit));
        // (After the message of an invalid grid, when there is one.)
        EXPECT_EQ(f.Errors().substr(before.size()),
                  (before.empty() ? "" : "\n") + std::string(limit) +
                      "\nBad count in Rescue Triplet File:" + f.Side());
        EXPECT_EQ(f.array->X, nullptr);
        EXPECT_EQ(f.array->Loaded, 0);
    }
}

TEST(TripletFileCounts, AGridTooLargeToPadToGetsTheArraysAsTheyStand) {
    // The writer pads every array to the grid's node count. A grid that
    // claims more than one array or one read may hold would make each save
    // a write of the grid's size that no reader takes back: the arrays are
    // written with their own counts instead, which reads back as they are.
    struct Case {
        const char* name;
        int nodes;
        int64_t arrayLimit;
        int64_t readLimit;
        bool padded;
    };
    // For 100 nodes, one padded array is 400 bytes and X and Z together are 800. So 400/800 pads;
    // 101 nodes (404 bytes) passes the array limit; and a 799-byte read limit fits both arrays in
    // neither case.
    const Case cases[] = {
        {"2^31 - 1 nodes", 0x7fffffff, kRescueDefaultMaxArrayBytes, kRescueDefaultMaxReadBytes,
         false},
        {"one array within its limit", 100, 400, 800, true},
        {"one array past its limit", 101, 400, 1 << 20, false},
        {"both arrays within one read", 100, 1 << 20, 800, true},
        {"both arrays past one read", 100, 1 << 20, 799, false},
    };
    for (const Case& c : cases) {
        for (bool binary : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (binary ? ", binary" : ", text"));
            Fixture f(binary, 37);
            f.context.MaxArrayBytes = c.arrayLimit;
            f.context.MaxReadBytes = c.readLimit;
            f.grid = MakeGrid(f.context, {{c.nodes}});
            f.array->Grid = f.grid.get();
            f.Relink();
            RecordBytes in(binary, 37);
            Counted(in, {1, 2, 3}, true);
            Counted(in, {}, true);
            Counted(in, {5}, true);
            in.Int(0).Eod();
            const std::string old = TripletFile(in, 3, 0);
            WriteFile(f.Side(), old);
            ASSERT_EQ(f.array->Load(), 1) << f.Errors();

            char message[400];
            std::snprintf(message, sizeof message,
                          "Triplet array %d: its grid's %lld nodes are more values than one array "
                          "(limit %lld bytes) or one read (limit %lld bytes) may hold; its arrays "
                          "were written as they stand, without padding.",
                          kId, static_cast<long long>(c.nodes),
                          static_cast<long long>(c.arrayLimit),
                          static_cast<long long>(c.readLimit));
            // Padding is skipped with a message, not a failure, so WriteTripletFile still answers
            // 1.
            const std::string expectedErrors = c.padded ? "" : message;
            RecordBytes out(binary, 37);
            // Padded: X's literal of 1, 2, 3 and then a run of missing values; Y stays 0; Z's 5
            // and then nodes - 1 missing values.
            if (c.padded) {
                out.Int(c.nodes);
                Literal(out, {1, 2, 3});
                RunOf(out, static_cast<uint32_t>(c.nodes - 3), kMissing);
                out.Int(0);
                out.Int(c.nodes);
                Marker(out, 1);
                out.Float(5);
                RunOf(out, static_cast<uint32_t>(c.nodes - 1), kMissing);
            } else {
                Counted(out, {1, 2, 3}, true);
                Counted(out, {}, true);
                Counted(out, {5}, true);
            }
            out.Int(0).Eod();
            ASSERT_EQ(f.array->WriteTripletFile(), 1);
            EXPECT_EQ(f.Errors(), expectedErrors);
            // The counter read as 0 is written back as 1, and the old file becomes the backup.
            EXPECT_EQ(ReadFile(f.Side()), TripletFile(out, 3, 1));
            EXPECT_EQ(ReadFile(f.Side() + ".bak"), old);
            if (!c.padded) {
                // What was written reads back as the values in memory.
                ASSERT_EQ(f.array->Load(), 1) << f.Errors();
                EXPECT_EQ(Values(f.array->X, f.array->XCount), (std::vector<float>{1, 2, 3}));
                EXPECT_EQ(f.array->Y, nullptr);
                EXPECT_EQ(Values(f.array->Z, f.array->ZCount), (std::vector<float>{5}));
            }

            // The record of version 9 holds the arrays inline, decided alike.
            delete f.context.ErrorText;
            f.context.ErrorText = nullptr;
            f.context.FileVersion = 9;
            RecordBytes inline9(binary, 9);
            inline9.Comment("; Triplet Array").Float(kMissing);
            // The inline record pads exactly when the side file did; otherwise each array keeps
            // its own count.
            const int n = c.padded ? c.nodes : 0;
            std::vector<float> x = {1, 2, 3}, z = {5};
            if (n) {
                x.resize(static_cast<size_t>(n), kMissing);
                z.resize(static_cast<size_t>(n), kMissing);
            }
            Counted(inline9, x, false);
            inline9.Int(0);
            Counted(inline9, z, false);
            EXPECT_EQ(f.WriteRecord(), inline9.Bytes());
            EXPECT_EQ(f.Errors(), expectedErrors);
        }
    }
}

// --- lazy loading -------------------------------------------------------------------------

std::string SimpleFile(bool binary, int version) {
    // Three two-value arrays, no node records, and an end-of-data block only from version 37: the
    // smallest valid body for the lazy-loading and write tests.
    RecordBytes body(binary, version);
    Counted(body, {1, 2}, true);
    Counted(body, {3, 4}, true);
    Counted(body, {5, 6}, true);
    body.Int(0);
    body.EodFrom37();
    return TripletFile(body, 3, 0);
}

TEST(TripletArrayLoading, EveryAccessorLoadsFirst) {
    using Accessor = std::function<bool(RescueTripletArray&)>;
    // Each accessor is called on a fresh, unloaded array and must load it first; the expected
    // values are X {1, 2}, Y {3, 4} and Z {5, 6}.
    const std::vector<Accessor> accessors = {
        [](RescueTripletArray& a) { return a.GetXValue()[0] == 1; },
        [](RescueTripletArray& a) { return a.GetYValue()[0] == 3; },
        [](RescueTripletArray& a) { return a.GetZValue()[1] == 6; },
        [](RescueTripletArray& a) { return a.GetXValueLength() == 2; },
        [](RescueTripletArray& a) { return a.GetYValueLength() == 2; },
        [](RescueTripletArray& a) { return a.GetZValueLength() == 2; },
    };
    for (size_t i = 0; i < accessors.size(); ++i) {
        SCOPED_TRACE(i);
        Fixture f(true, 37);
        WriteFile(f.Side(), SimpleFile(true, 37));
        f.Relink();
        EXPECT_EQ(f.array->Loaded, 0);
        EXPECT_TRUE(accessors[i](*f.array));
        EXPECT_EQ(f.array->Loaded, 1);
    }
}

TEST(TripletArrayLoading, RelinkLoadsWhenTheModelLoadsGeometryAtRelink) {
    Fixture f(false, 37);
    WriteFile(f.Side(), SimpleFile(false, 37));
    // With this flag set, Relink itself loads the side file.
    f.model->LoadGeometryAtRelink = 1;
    f.Relink();
    EXPECT_EQ(f.array->Loaded, 1);
    EXPECT_EQ(f.array->XCount, 2);
}

TEST(TripletArrayLoading, UnloadingOrDeletingANeverLoadedArrayOpensNoFile) {
    // A file with a wrong header stands under the name: any attempt to read
    // it would leave its message in the error text.
    Fixture f(true, 37);
    WriteFile(f.Side(), "garbage");
    f.Relink();
    f.array->Unload();
    f.array.reset();
    EXPECT_EQ(f.Errors(), "");
}

// After one failed load, the accessors and edits all return without reading again, so three rounds
// leave a single message.
TEST(TripletArrayLoading, AFailedLoadIsNotRetriedByTheAccessors) {
    Fixture f(true, 37);
    WriteFile(f.Side(), "garbage");
    f.Relink();
    for (int round = 0; round < 3; ++round) {
        f.array->GetXValue();
        f.array->GetYValue();
        f.array->GetZValue();
        f.array->GetXValueLength();
        f.array->GetYValueLength();
        f.array->GetZValueLength();
        f.array->Reverse();
        f.array->Flip2D(1, 1);
    }
    const std::string once = "Not a Rescue Triplet File:" + f.Side();
    EXPECT_EQ(f.Errors(), once);
    // Once the file is sound, the accessors still do not go back to it; a
    // direct load does.
    WriteFile(f.Side(), SimpleFile(true, 37));
    // A sound file now stands under the name, yet the accessor still answers nothing and does not
    // load; only Load reads it.
    EXPECT_EQ(f.array->GetXValueLength(), 0);
    EXPECT_EQ(f.array->Loaded, 0);
    EXPECT_EQ(f.array->Load(), 1);
    EXPECT_EQ(f.array->GetXValueLength(), 2);
    EXPECT_EQ(f.Errors(), once);
}

// Unlike the accessors, every direct Load reads the file again, and each failure appends its
// message on a new line.
TEST(TripletArrayLoading, ASecondDirectLoadTriesTheFileAgain) {
    Fixture f(true, 37);
    WriteFile(f.Side(), "garbage");
    f.Relink();
    EXPECT_EQ(f.array->Load(), 0);
    EXPECT_EQ(f.array->Load(), 0);
    const std::string once = "Not a Rescue Triplet File:" + f.Side();
    EXPECT_EQ(f.Errors(), once + "\n" + once);
}

// --- arrays built from the grid -------------------------------------------------------------

// A coordinate system with axes 41, 42, 43 attached to the model.
RescueCoordinateSystem* AttachSystem(RescueIOContext& context, RescueModel& model) {
    // Text version 37 coordinate-system record with id 40. It holds three axes (41, 42, 43), each
    // closed by an end-of-data block, followed by zeros for the remaining fields.
    RecordBytes system(false, 37);
    system.Comment("; Coordinate System").Int(40).String("cs").Int(0);
    for (int i = 0; i < 3; ++i) system.Int(41 + i).String("a").String("m").Eod();
    system.Int(0);
    for (int i = 0; i < 4; ++i) system.Int(0);
    for (int i = 0; i < 8; ++i) system.Double(0);
    system.Eod();
    vtest::File file = StreamOf(system.Bytes());
    // Switches the context to text version 37 for this record and restores it afterwards, as
    // MakeGrid does.
    const int16_t binary = context.BinaryFlag;
    const int version = context.ReadFileVersion;
    context.BinaryFlag = 0;
    context.ReadFileVersion = 37;
    auto* cs = new RescueCoordinateSystem(context, file.get());
    context.BinaryFlag = binary;
    context.ReadFileVersion = version;
    cs->SetModel(&model);
    model.CoordinateSystem = cs;
    return cs;
}

TEST(TripletArrayFromGrid, AbsentArraysComeFromTheAttachedAxes) {
    Fixture f(true, 37);
    AttachSystem(f.context, *f.model);
    // The first axis runs along X from 100 by 10, the second along Y.
    f.grid = MakeGrid(f.context, {{3, 100, 10, 41}, {2, 50, -5, 42}});
    f.grid->Relink(f.model.get());
    f.array->Grid = f.grid.get();
    RecordBytes body(true, 37);
    body.Int(0).Int(0);
    Counted(body, {1, 2, 3, 4, 5, 6}, true);
    body.Int(0).Eod();
    WriteFile(f.Side(), TripletFile(body, 3, 0));
    f.Relink();

    EXPECT_EQ(Values(f.array->GetXValue(), 6), (std::vector<float>{100, 110, 120, 100, 110, 120}));
    // A length of 0 shows that a built array is handed out without becoming a loaded array with a
    // count.
    EXPECT_EQ(f.array->GetXValueLength(), 0);
    EXPECT_EQ(Values(f.array->GetYValue(), 6), (std::vector<float>{50, 50, 50, 45, 45, 45}));
    EXPECT_EQ(f.array->GetYValueLength(), 0);
    // Z is in the file; no axis would give it anyway.
    EXPECT_EQ(f.array->GetZValueLength(), 6);
    // No grid axis runs along axis 43, so nothing can be built for Z.
    EXPECT_EQ(f.array->BuildFromGrid(2), nullptr);
}

TEST(TripletArrayFromGrid, ThreeAxesAndOneAxis) {
    Fixture f(true, 37);
    AttachSystem(f.context, *f.model);
    // The second grid axis runs along X from 10 in steps of 1, so X changes every 2 nodes: 10, 10,
    // 11, 11, repeated over the unattached third axis. Z follows the first axis: 0, 1, 0, 1, and
    // so on.
    f.grid = MakeGrid(f.context, {{2, 0, 1, 43}, {2, 10, 1, 41}, {2}});
    f.grid->Relink(f.model.get());
    f.array->Grid = f.grid.get();
    float* x = f.array->BuildFromGrid(0);
    EXPECT_EQ(Values(x, 8), (std::vector<float>{10, 10, 11, 11, 10, 10, 11, 11}));
    // Built arrays belong to the caller, who releases them with std::free.
    std::free(x);
    float* z = f.array->BuildFromGrid(2);
    EXPECT_EQ(Values(z, 8), (std::vector<float>{0, 1, 0, 1, 0, 1, 0, 1}));
    std::free(z);

    // An irregular axis (step 0) takes no part.
    auto irregular = MakeGrid(f.context, {{2, 7, 0, 41}});
    irregular->Relink(f.model.get());
    f.array->Grid = irregular.get();
    EXPECT_EQ(f.array->BuildFromGrid(0), nullptr);
    auto single = MakeGrid(f.context, {{3, 7, 2, 41}});
    single->Relink(f.model.get());
    f.array->Grid = single.get();
    float* line = f.array->BuildFromGrid(0);
    EXPECT_EQ(Values(line, 3), (std::vector<float>{7, 9, 11}));
    std::free(line);
    // The local grids are destroyed before the fixture, so the array's pointer to them is cleared
    // first.
    f.array->Grid = nullptr;
}

TEST(TripletArrayFromGrid, ArraysBuiltFromTheGridAreHeldToTheLimitForOneArray) {
    // A grid record of a few bytes declares up to 2^31 - 1 nodes; what is
    // built for it is refused above the limit for one array, leaving the
    // stream state as it was.
    struct Case {
        int columns, rows;
        int64_t limit;
        bool built;
    };
    // 300 x 300 floats of 4 bytes are exactly 360000 bytes, so a 360000-byte limit builds and
    // 359999 refuses. 46341 x 46340 = 2147441940 nodes fit in an int but need about 8.6 GB.
    const Case cases[] = {
        {300, 300, 360000, true},
        {300, 300, 359999, false},
        // Under the default limits: 8.6 GB.
        {46341, 46340, kRescueDefaultMaxArrayBytes, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        Fixture f(true, 37);
        AttachSystem(f.context, *f.model);
        f.context.MaxArrayBytes = c.limit;
        f.grid = MakeGrid(f.context, {{c.columns, 0, 1, 41}, {c.rows, 0, 1, 42}});
        f.grid->Relink(f.model.get());
        f.array->Grid = f.grid.get();
        float* x = f.array->BuildFromGrid(0);
        ASSERT_EQ(x != nullptr, c.built);
        std::free(x);
        // A refused build only adds its message; the stream stays unfailed.
        EXPECT_FALSE(f.context.StreamFailed());
        const std::string refusal = "An array of " + std::to_string(int64_t{c.columns} * c.rows) +
                                    " values of 4 bytes is larger than the limit of " +
                                    std::to_string(c.limit) + " bytes for one array.";
        EXPECT_EQ(f.Errors(), c.built ? "" : refusal);
    }
}

// --- edits ----------------------------------------------------------------------------------

TEST(TripletArrayEdits, ReverseAndFlipMarkTheArrayModified) {
    Fixture f(true, 37);
    // 3 columns by 2 rows. Y's 4 values are fewer than 6 and are left unflipped, while the 1 x 1
    // node-record table keeps its first value.
    f.grid = MakeGrid(f.context, {{3}, {2}});
    f.array->Grid = f.grid.get();
    RecordBytes body(true, 37);
    Counted(body, {1, 2, 3, 4, 5, 6}, true);
    Counted(body, {1, 2, 3, 4}, true); // fewer than 3 x 2: not flipped
    body.Int(0);                       // absent
    body.Int(1).Int(1).Int(1);
    Literal(body, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    body.Eod().Eod();
    WriteFile(f.Side(), TripletFile(body, 3, 0));
    f.Relink();

    // The array was never loaded; Flip2D loads it first. Flipping columns reverses each row: 1 2 3
    // | 4 5 6 becomes 3 2 1 | 6 5 4.
    f.array->Flip2D(1, 0);
    EXPECT_EQ(f.array->Modified, 1);
    EXPECT_EQ(Values(f.array->X, 6), (std::vector<float>{3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(Values(f.array->Y, 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(f.array->NodeRecords[0][0], 1);

    f.array->Modified = 0;
    // Flipping rows swaps the two rows: 3 2 1 | 6 5 4 becomes 6 5 4 | 3 2 1.
    f.array->Flip2D(0, 1);
    EXPECT_EQ(Values(f.array->X, 6), (std::vector<float>{6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(f.array->Modified, 1);

    f.array->Modified = 0;
    // Reverse turns each whole array end to end, including Y, which Flip2D skipped.
    f.array->Reverse();
    EXPECT_EQ(f.array->Modified, 1);
    EXPECT_EQ(Values(f.array->X, 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Values(f.array->Y, 4), (std::vector<float>{4, 3, 2, 1}));
    EXPECT_EQ(f.array->NodeRecords[0][0], 1);

    // A flip that turns nothing leaves the array unmodified.
    f.array->Modified = 0;
    f.array->Flip2D(0, 0);
    EXPECT_EQ(f.array->Modified, 0);
}

TEST(TripletArrayEdits, FlipNeedsATwoAxisGrid) {
    Fixture f(true, 37);
    // A grid with three axes is refused by Flip2D, and so is no grid at all; neither flips nor
    // marks the array modified.
    f.grid = MakeGrid(f.context, {{3}, {2}, {1}});
    f.array->Grid = f.grid.get();
    RecordBytes body(true, 37);
    Counted(body, {1, 2, 3, 4, 5, 6}, true);
    body.Int(0).Int(0).Int(0).Eod();
    WriteFile(f.Side(), TripletFile(body, 3, 0));
    f.Relink();
    f.array->Flip2D(1, 1);
    EXPECT_EQ(Values(f.array->X, 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(f.array->Modified, 0);
    f.array->Grid = nullptr;
    f.array->Flip2D(1, 1);
    EXPECT_EQ(f.array->Modified, 0);
}

TEST(TripletArrayEdits, AFlippedArrayIsRewrittenUnderDeferral) {
    Fixture f(false, 37);
    f.grid = MakeGrid(f.context, {{2}, {1}});
    f.array->Grid = f.grid.get();
    WriteFile(f.Side(), SimpleFile(false, 37));
    f.Relink();
    // Deferral does not hold back the rewrite of a modified array: a second fixture at the same
    // base path reads the flipped 2, 1.
    f.context.DeferGeometryData = 1;
    f.array->Flip2D(1, 0);
    f.WriteRecord();
    Fixture g(false, 37);
    g.model->SetBasePath(f.model->BasePath);
    g.Relink();
    ASSERT_EQ(g.array->Load(), 1);
    EXPECT_EQ(Values(g.array->X, 2), (std::vector<float>{2, 1}));
}

// --- records and the write decisions ------------------------------------------------------------

TEST(TripletArrayRecord, ModelsBeforeFourteenCarryTheValuesInline) {
    for (bool binary : {false, true}) {
        // Version 13 records carry the values inline, so the array is loaded on construction and
        // the stream stops right after Z, where 4242 is read next.
        RecordBytes record(binary, 13);
        record.Comment("; Triplet Array").Float(kMissing);
        Counted(record, {1, 2}, false);
        Counted(record, {}, false);
        Counted(record, {5}, false);
        record.Int(4242);
        RescueIOContext context;
        context.BinaryFlag = binary ? 1 : 0;
        context.ReadFileVersion = 13;
        vtest::File file = StreamOf(record.Bytes());
        RescueTripletArray array(context, file.get());
        EXPECT_EQ(array.Loaded, 1);
        EXPECT_EQ(Values(array.X, array.XCount), (std::vector<float>{1, 2}));
        EXPECT_EQ(array.Y, nullptr);
        EXPECT_EQ(Values(array.Z, array.ZCount), (std::vector<float>{5}));
        EXPECT_EQ(context.ReadInt(file.get()), 4242);

        // Written for version 9, each present array takes the grid's count.
        auto grid = MakeGrid(context, {{3}});
        array.Grid = grid.get();
        // The version 9 write pads X and Z to the grid's 3 nodes and keeps the absent Y at count
        // 0.
        context.FileVersion = 9;
        vtest::File out = EmptyStream();
        array.Write(out.get());
        RecordBytes expected(binary, 9);
        expected.Comment("; Triplet Array").Float(kMissing);
        Counted(expected, {1, 2, kMissing}, false);
        expected.Int(0);
        Counted(expected, {5, kMissing, kMissing}, false);
        EXPECT_EQ(Contents(out.get()), expected.Bytes());
        // Cleared before grid, a local declared after array, is destroyed.
        array.Grid = nullptr;
    }
}

TEST(TripletArrayRecord, AnInlineRecordWithABadCountFailsTheStream) {
    // Binary version 12 inline record with a count of 50,000,000: the constructor fails the stream
    // and allocates nothing.
    RecordBytes record(true, 12);
    record.Float(0).Int(50000000);
    RescueIOContext context;
    context.BinaryFlag = 1;
    context.ReadFileVersion = 12;
    vtest::File file = StreamOf(record.Bytes());
    RescueTripletArray array(context, file.get());
    EXPECT_TRUE(context.StreamFailed());
    EXPECT_STREQ(context.GetErrorText(), "Bad count in triplet array record.");
    EXPECT_EQ(array.X, nullptr);
}

TEST(TripletArrayRecord, FromFourteenTheRecordHoldsTheIdAndFrom37TheBlock) {
    for (int version : {14, 36, 37}) {
        for (bool binary : {false, true}) {
            Fixture f(binary, version);
            f.Relink();
            RecordBytes expected(binary, version);
            // Version 14 and later write only the id, and version 37 adds the end-of-data block;
            // writing an unloaded array leaves the side file alone.
            expected.Comment("; Triplet Array").Float(kMissing).Int(kId).EodFrom37();
            EXPECT_EQ(f.WriteRecord(), expected.Bytes());
            // Nothing was loaded, so no side file was written.
            EXPECT_FALSE(FileExists(f.Side()));
        }
    }
}

TEST(TripletArrayRecord, TheWriteDecisionTable) {
    struct Row {
        bool loaded;
        int16_t defer;
        int16_t modified;
        int16_t loadAtRelink;
        bool rewritten;
        bool loadedAfter;
    };
    // Fields: loaded, defer, modified, loadAtRelink, rewritten, loadedAfter. Loaded without
    // deferral rewrites; under deferral, a loaded array is rewritten only when modified or
    // loadAtRelink is set. An unloaded array is rewritten only when deferred with loadAtRelink,
    // and is left unloaded afterwards.
    const Row rows[] = {
        {true, 0, 0, 0, true, true},    {true, 1, 0, 0, false, true},
        {true, 1, 1, 0, true, true},    {true, 1, 0, 1, true, true},
        {false, 0, 0, 0, false, false}, {false, 1, 1, 0, false, false},
        {false, 1, 0, 1, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.loaded) + std::to_string(row.defer) +
                     std::to_string(row.modified) + std::to_string(row.loadAtRelink));
        Fixture f(true, 37);
        WriteFile(f.Side(), SimpleFile(true, 37));
        f.Relink();
        if (row.loaded) {
            ASSERT_EQ(f.array->Load(), 1);
        }
        f.array->Modified = row.modified;
        f.context.DeferGeometryData = row.defer;
        f.model->LoadGeometryAtRelink = row.loadAtRelink;
        f.WriteRecord();
        // A backup exists only when the side file was written again.
        EXPECT_EQ(FileExists(f.Side() + ".bak"), row.rewritten);
        EXPECT_EQ(f.array->Loaded, row.loadedAfter ? 1 : 0);
        if (row.rewritten) {
            // The rewrite holds the same values with the next counter.
            Fixture g(true, 37);
            g.model->SetBasePath(f.model->BasePath);
            g.Relink();
            ASSERT_EQ(g.array->Load(), 1);
            // The original file's counter of 0 comes back as 1 after the rewrite.
            EXPECT_EQ(g.array->WriteCounter, 1);
            EXPECT_EQ(Values(g.array->Z, g.array->ZCount), (std::vector<float>{5, 6}));
        }
    }
}

TEST(TripletArrayRecord, TheCopyComesFromTheSourcePathWhenSet) {
    Fixture f(false, 37);
    const std::string source = f.dir.File("source.bin");
    WriteFile(RescueSideFile::Name(source.c_str(), kId), SimpleFile(false, 37));
    // The side file exists only under the source path. Relink does not load it; the later record
    // write with LoadGeometryAtRelink set places a copy at the model's own path.
    f.model->SetSourcePath(source.c_str());
    f.model->LoadGeometryAtRelink = 0;
    f.Relink();
    f.model->LoadGeometryAtRelink = 1;
    f.WriteRecord();
    EXPECT_TRUE(FileExists(f.Side()));
    EXPECT_EQ(f.array->Loaded, 0);
    // The main stream goes on in its own form after the side files.
    EXPECT_EQ(f.context.BinaryFlag, 0);
}

TEST(TripletArrayRecord, AWriteErrorAnswersZeroAndLosesNoData) {
    for (bool loaded : {true, false}) {
        SCOPED_TRACE(loaded);
        Fixture f(true, 37);
        const std::string source = f.dir.File("source.bin");
        WriteFile(RescueSideFile::Name(source.c_str(), kId), SimpleFile(true, 37));
        f.model->SetSourcePath(source.c_str());
        f.context.MakeBackups = 0;
        // While this object is in scope, the test expects side-file writes to fail with a write
        // error; backups are off so only the main write is attempted.
        vtest::FullDevice full;
        f.Relink();
        // The error must begin with this text and, apart from any copy message, end with ')'.
        const std::string head = "Error writing to Rescue Triplet File:" + f.Side() + " (";
        if (loaded) {
            // Loads the values from the source file directly, then writes them to the model's
            // path.
            ASSERT_EQ(f.array->ReadTripletFile(source.c_str(), 0), 1);
            EXPECT_EQ(f.array->WriteTripletFile(), 0);
        } else {
            f.model->LoadGeometryAtRelink = 1;
            f.WriteRecord();
        }
        std::string text = f.Errors();
        ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
        if (!loaded) {
            // The record writer's copy to the new place says that it failed.
            const std::string copy = "\nTriplet array " + std::to_string(kId) +
                                     ": unable to copy Rescue Triplet File " +
                                     RescueSideFile::Name(source.c_str(), kId) + " to " + f.Side();
            ASSERT_GT(text.size(), copy.size());
            EXPECT_EQ(text.substr(text.size() - copy.size()), copy) << text;
            // Removes the copy message so the write error's closing parenthesis can be checked.
            text.resize(text.size() - copy.size());
        }
        EXPECT_EQ(text.back(), ')');
        if (loaded) {
            EXPECT_EQ(f.array->Loaded, 1);
        } else {
            // The copy read only for the write is let go: the source still
            // holds it.
            EXPECT_EQ(f.array->Loaded, 0);
            // The source file is untouched, so the values can still be read from it.
            ASSERT_EQ(f.array->ReadTripletFile(source.c_str(), 0), 1);
        }
        EXPECT_EQ(Values(f.array->X, f.array->XCount), (std::vector<float>{1, 2}));
    }
}

// --- quadruplet arrays ----------------------------------------------------------------------

std::string QuadrupletFile(bool binary, int version, bool withMD) {
    // Three two-value arrays and an empty node-record table; with withMD set, a measured-depth
    // array of 0 and 12.5 follows, each part closed by an end-of-data block from version 37.
    RecordBytes body(binary, version);
    Counted(body, {1, 2}, true);
    Counted(body, {3, 4}, true);
    Counted(body, {5, 6}, true);
    body.Int(0);
    body.EodFrom37();
    if (withMD) {
        Counted(body, {0, 12.5f}, true);
        body.EodFrom37();
    }
    return TripletFile(body, 3, 0);
}

// A version-30 text file ends its body with the last measured depth; the
// end record follows it, so a last line that the end of the stream closes
// was cut off.
TEST(QuadrupletArray, ALastDepthCutOffFailsTheRead) {
    const std::string whole = QuadrupletFile(false, 30, true);
    // Locates the last depth just before the end record, so the file can be cut inside it.
    const size_t last = whole.rfind("12.5\nabracadabra jump jump");
    ASSERT_NE(last, std::string::npos);
    // Keeping 2 bytes leaves "12" and keeping 4 leaves "12.5"; in both cases the stream ends
    // before the line does.
    for (size_t keep : {last + 2, last + 4}) {
        SCOPED_TRACE(keep - last);
        Fixture f(false, 30, true);
        WriteFile(f.Side(), whole.substr(0, keep));
        f.Relink();
        EXPECT_EQ(f.array->Load(), 0);
        EXPECT_EQ(f.Errors(), "Rescue Triplet File ends early:" + f.Side());
        EXPECT_EQ(f.Quad()->MD, nullptr);
        EXPECT_EQ(f.array->Loaded, 0);
    }
}

TEST(QuadrupletArray, AnswersItsOwnCodeAndTheTriplets) {
    Fixture f(true, 37, true);
    // The quadruplet answers 78 and also answers true for 17 and 1, while a plain triplet does not
    // answer 78.
    EXPECT_EQ(f.array->TypeCode(), 78);
    EXPECT_TRUE(f.array->IsA(78));
    EXPECT_TRUE(f.array->IsA(17));
    EXPECT_TRUE(f.array->IsA(1));
    EXPECT_FALSE(f.array->IsA(16));
    Fixture t(true, 37);
    EXPECT_FALSE(t.array->IsA(78));
}

TEST(QuadrupletArray, MeasuredDepthsFromVersionThirtyOn) {
    for (bool binary : {false, true}) {
        for (int version : {29, 30, 37}) {
            SCOPED_TRACE(std::to_string(binary) + " " + std::to_string(version));
            Fixture f(binary, version, true);
            // Files from version 30 on carry measured depths; a version 29 file has none and MD
            // stays null.
            WriteFile(f.Side(), QuadrupletFile(binary, version, version >= 30));
            f.Relink();
            ASSERT_EQ(f.array->Load(), 1) << f.Errors();
            if (version >= 30) {
                EXPECT_EQ(Values(f.Quad()->MD, f.Quad()->MDCount), (std::vector<float>{0, 12.5f}));
            } else {
                EXPECT_EQ(f.Quad()->MD, nullptr);
                EXPECT_EQ(f.Quad()->MDCount, 0);
            }
            // Without a grid the writer keeps each array's own count.
            ASSERT_EQ(f.array->WriteTripletFile(), 1);
            std::string expected = QuadrupletFile(binary, version, version >= 30);
            // The rewrite must be byte-for-byte the same apart from the counter rising from 0 to
            // 1.
            expected.replace(0, FileHeader(binary, 3, 0).size(), FileHeader(binary, 3, 1));
            EXPECT_EQ(ReadFile(f.Side()), expected);

            // Reverse also turns the depths, so MD[0] becomes 12.5 and X[0] becomes 2.
            f.Quad()->Reverse();
            if (version >= 30) {
                EXPECT_EQ(f.Quad()->MD[0], 12.5f);
            }
            EXPECT_EQ(f.array->X[0], 2);
            // Unload releases the depths together with the triplet arrays.
            f.array->Unload();
            EXPECT_EQ(f.Quad()->MD, nullptr);
            EXPECT_EQ(f.Quad()->MDCount, 0);
        }
    }
}

TEST(QuadrupletArray, ARelinkTimeLoadWithoutAGridStillChecksItsCounts) {
    Fixture f(true, 37, true);
    RecordBytes body(true, 37);
    // Empty X, Y and Z and an empty node-record table; the bad count sits in the depth array after
    // them.
    body.Int(0).Int(0).Int(0).Int(0).Eod();
    body.Int(2000000000);
    RunOf(body, 2000000000u, 1);
    body.Eod();
    WriteFile(f.Side(), TripletFile(body, 3, 0));
    f.model->LoadGeometryAtRelink = 1;
    f.Relink();
    // Without a grid, a two-billion-value depth run is still refused at relink, so nothing stays
    // loaded.
    EXPECT_EQ(f.array->Loaded, 0);
    EXPECT_EQ(f.Quad()->MD, nullptr);
    EXPECT_EQ(f.Errors(), "Bad count in Rescue Triplet File:" + f.Side());
}

} // namespace
