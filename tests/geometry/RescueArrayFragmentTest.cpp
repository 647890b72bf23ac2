#include "ArrayTestSupport.h"

#include "core/RescueException.h"
#include "geometry/RescueArrayFragment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <thread>
#include <unistd.h>

using namespace atest;
using vtest::FileExists;
using vtest::ReadFile;
using vtest::WriteFile;

namespace {

// The bytes of the streaming writer and of the value encoding's array
// writer for the same values.
template <class T>
std::pair<std::string, std::string> BothWriters(int16_t binary, const std::vector<T>& values) {
    // Both writers get a fresh stream in the same encoding; coding flag 1 sends each value through
    // the run-length coder, and Flush emits the group still pending, without which the last group
    // would be lost.
    const std::string streamed = Written(binary, [&](RescueIOContext& c, FILE* s) {
        RunLengthWriter<T> writer;
        for (const T& v : values) writer.Put(c, s, 1, v);
        writer.Flush(c, s);
    });
    const std::string whole = Written(binary, [&](RescueIOContext& c, FILE* s) {
        // The same values written at once with coding on: the bytes the streaming writer must
        // match exactly.
        RescueElementTraits<T>::WriteMany(c, values.data(), static_cast<int>(values.size()), 1, s);
    });
    return {streamed, whole};
}

// The bytes of the streaming writer given the values in blocks of many
// sizes (single Puts among them), which must be those of Put one by one.
template <class T> std::string BlockWriter(int16_t binary, const std::vector<T>& values) {
    return Written(binary, [&](RescueIOContext& c, FILE* s) {
        RunLengthWriter<T> writer;
        // The sizes cycle through next % 10 and include 0, so an empty PutBlock is exercised, and
        // 70001, a block longer than the long literal cases below.
        const int64_t sizes[] = {1, 7, 1024, 0, 3, 250, 1, 70001, 9, 1000};
        size_t next = 0;
        // Each size is clamped to the values left, so the last block never reads past the end;
        // with no values the loop does not run and only Flush writes.
        for (int64_t at = 0, n = static_cast<int64_t>(values.size()); at < n;) {
            const int64_t size = std::min(sizes[next++ % std::size(sizes)], n - at);
            // Only a single whose running step count is a multiple of three goes through Put: the
            // 21st step takes sizes[0] = 1 with next = 21, so Put; other singles go through
            // PutBlock.
            if (size == 1 && next % 3 == 0) {
                writer.Put(c, s, 1, values[static_cast<size_t>(at)]);
            } else {
                writer.PutBlock(c, s, values.data() + at, size);
            }
            at += size;
        }
        writer.Flush(c, s);
    });
}

// A vector of n copies of v; the value comes first.
std::vector<float> Repeat(float v, int n) {
    return std::vector<float>(static_cast<size_t>(n), v);
}

// Joins the parts in the order given.
std::vector<float> Concat(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Fragment values of a float array, as a vector.
std::vector<float> BoxValues(RescueArrayFragment* fragment) {
    // The cast holds only for fragments of a float array.
    auto* box = static_cast<RescueArrayFragmentFloat*>(fragment);
    if (!box->values) return {};
    return std::vector<float>(box->values, box->values + box->ElementCount);
}

} // namespace

// --- run-length streaming -------------------------------------------------------

TEST(RunLengthWriter, SameBytesAsTheArrayWriter) {
    // Zero and minus zero compare equal under == with different bytes, NaN never equals itself;
    // these cases require only that both writers make the same choice.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<float>> cases = {
        {},
        {4},
        {5, 7},
        {1, 2, 3, 3},
        {1, 2, 2},
        {1, 0.0f, -0.0f},
        {-0.0f, 0.0f, 0.0f, 1},
        {nan, nan, 1, 1},
        Repeat(6, 250),
        Repeat(6, 251),
        Concat({Iota(250), Repeat(0, 3)}),
        Concat({Iota(251), Repeat(0, 1)}),
        Concat({Iota(1000), Repeat(2, 1000), Iota(3), Repeat(8, 2), Iota(1, 9)}),
        // Literal groups longer than the writer holds, ending in every way.
        Iota(200000),
        Concat({Iota(65536), Repeat(65536, 1)}),
        Concat({Iota(65537), Repeat(65537, 1)}),
        Concat({Iota(65538), Repeat(65538, 3), Iota(70000, 0.5f)}),
        Concat({Iota(131073), Repeat(131073, 2)}),
    };
    // Text (0) and binary (1) encodings are both checked for every case.
    for (int16_t binary : {0, 1}) {
        for (const auto& values : cases) {
            const auto [streamed, whole] = BothWriters(binary, values);
            EXPECT_EQ(streamed, whole) << values.size() << " values, binary " << binary;
            EXPECT_EQ(BlockWriter(binary, values), whole)
                << values.size() << " values in blocks, binary " << binary;
        }
    }
    // Random data with runs of every length.
    std::mt19937 random(7);
    // Values 0..4; a quarter of the steps insert a run of 0..599 copies (0 inserts nothing), the
    // rest one value. Seed 7 keeps the data the same on every run.
    std::vector<int32_t> mixed;
    while (mixed.size() < 200000) {
        const int32_t value = static_cast<int32_t>(random() % 5);
        const size_t run = random() % 4 == 0 ? random() % 600 : 1;
        mixed.insert(mixed.end(), run, value);
    }
    for (int16_t binary : {0, 1}) {
        const auto [streamed, whole] = BothWriters(binary, mixed);
        EXPECT_EQ(streamed, whole);
        EXPECT_EQ(BlockWriter(binary, mixed), whole);
    }
}

// A pipe cannot seek, so the writer must emit each group without going back to patch a count
// written earlier.
TEST(RunLengthWriter, LongGroupsIntoAStreamThatCannotSeek) {
    const std::vector<float> values = Concat({Iota(150000), Repeat(3, 7), Iota(5)});
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    std::string received;
    // The reader drains the pipe while the writer fills it; without it a full pipe buffer would
    // block the write for good.
    std::thread drain([&] {
        char buffer[65536];
        ssize_t n;
        while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
            received.append(buffer, static_cast<size_t>(n));
    });
    FILE* out = fdopen(pipeEnds[1], "wb");
    ASSERT_NE(out, nullptr);
    RescueIOContext context;
    context.BinaryFlag = 1;
    RunLengthWriter<float> writer;
    for (float v : values) writer.Put(context, out, 1, v);
    writer.Flush(context, out);
    // Closing the write end makes read return 0, which ends the drain loop; join comes after so
    // received is complete.
    std::fclose(out);
    drain.join();
    close(pipeEnds[0]);
    // The bytes through the pipe must equal the array writer's binary output.
    EXPECT_EQ(received, BothWriters(int16_t{1}, values).second);
}

TEST(RunLengthWriter, GroupMarkers) {
    // A literal group of one after the last literal started a run.
    const std::string bytes = Written(1, [](RescueIOContext& c, FILE* s) {
        // The first 1 goes out as a run of one (marker 1), not as a literal group, and the pair of
        // 2s as marker 2.
        RunLengthWriter<int32_t> writer;
        for (int32_t v : {1, 2, 2}) writer.Put(c, s, 1, v);
        writer.Flush(c, s);
        // Not coded: plain values.
        writer.Put(c, s, 0, 9);
    });
    // Coding flag 0 on the last Put writes 9 as a bare value with no marker.
    EXPECT_EQ(bytes, Byte(1) + BE32(1) + Byte(2) + BE32(2) + BE32(9));
}

// Markers as this stream uses them: 1 to 252 a run of that many copies, 253 a literal group with a
// one-byte count, 254 a literal group with a four-byte count, 255 a run with a four-byte count.
TEST(RunLengthReader, DecodesEveryMarker) {
    // Marker 0 reads a value and gives none; 251 and 252 are plain runs.
    const std::string bytes = Byte(2) + BE32(1) + Byte(0) + BE32(77) + Byte(253) + Byte(2) +
                              BE32(2) + BE32(3) + Byte(251) + BE32(4) + Byte(254) + BE32(1) +
                              BE32(5) + Byte(255) + BE32(2) + BE32(6);
    vtest::File stream = vtest::StreamOf(bytes);
    RescueIOContext context;
    context.BinaryFlag = 1;
    RunLengthReader<int32_t> reader;
    // Reset with no count; the reader then gives values until the stream ends.
    reader.Reset();
    std::vector<int32_t> got;
    int32_t v;
    while (reader.Next(context, stream.get(), 1, v)) got.push_back(v);
    // Traced: marker 2 gives 1, 1; marker 0 swallows 77; 253 with count 2 gives 2, 3; 251 gives
    // 251 fours; 254 with count 1 gives 5; 255 with count 2 gives 6, 6.
    std::vector<int32_t> expected = {1, 1, 2, 3};
    expected.insert(expected.end(), 251, 4);
    expected.insert(expected.end(), {5, 6, 6});
    EXPECT_EQ(got, expected);
}

// Both groups claim more values than follow: the first a four-byte count of 0xffffffff, the second
// a one-byte count of 200, each with only two floats behind.
TEST(RunLengthReader, HostileGroupsEndWithTheStream) {
    for (const std::string& bytes : {Byte(254) + BE32(0xffffffff) + BEFloat(1) + BEFloat(2),
                                     Byte(253) + Byte(200) + BEFloat(1) + BEFloat(2)}) {
        vtest::File stream = vtest::StreamOf(bytes);
        RescueIOContext context;
        context.BinaryFlag = 1;
        context.ReadFileVersion = 37;
        RunLengthReader<float> reader;
        // The caller wants 1000 values, so the first piece asks for min(count, 1000), which two
        // floats cannot fill.
        reader.Reset(1000);
        // The group is read in pieces of what the caller still wants; a
        // piece that the stream cannot fill fails whole.
        float v = 0;
        int given = 0;
        while (given < 10 && reader.Next(context, stream.get(), 1, v)) ++given;
        EXPECT_EQ(given, 0) << "a piece of the group ran past the stream's end";
        EXPECT_TRUE(context.StreamFailed());
    }
    // A piece never asks for more than the caller wants.
    vtest::File stream = vtest::StreamOf(Byte(254) + BE32(0xffffffff) + BEFloat(1) + BEFloat(2));
    RescueIOContext context;
    context.BinaryFlag = 1;
    context.ReadFileVersion = 37;
    RunLengthReader<float> reader;
    // Wanting only 2, the piece asks for the two floats that are there, so both reads succeed
    // despite the huge count.
    reader.Reset(2);
    float a = 0, b = 0;
    EXPECT_TRUE(reader.Next(context, stream.get(), 1, a));
    EXPECT_TRUE(reader.Next(context, stream.get(), 1, b));
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 2.0f);
}

// --- fragments ----------------------------------------------------------------------

TEST(RescueArrayFragment, ValueAtInsideAndOutsideTheBox) {
    // The box spans I 2..3, J 1..2, K 2; a null fragment starts filled with the array's null
    // value, -1.
    ModelFixture f(1);
    auto array = NewArray<float>(f, 1, -1.0f);
    auto* box = static_cast<RescueArrayFragmentFloat*>(array->NewNullFragment3D(2, 2, 1, 2, 2, 1));
    EXPECT_EQ(box->ElementCount, 4);
    EXPECT_EQ(box->dimensions, 3);
    EXPECT_EQ(BoxValues(box), std::vector<float>(4, -1.0f));
    // Index 3 is i offset 1 plus 2 times j offset 1, so (3, 2, 2).
    box->values[3] = 8.0f; // (3, 2, 2)
    EXPECT_EQ(box->ValueAt(3, 2, 2, 0.5f), 8.0f);
    // Positions outside the box answer the default given, 0.5, not the null value.
    EXPECT_EQ(box->ValueAt(3, 2, 1, 0.5f), 0.5f);
    EXPECT_EQ(box->ValueAt(4, 2, 2, 0.5f), 0.5f);
    EXPECT_EQ(box->ValueAt(1, 1, 2, 0.5f), 0.5f);

    // On a grid of two axes a two-dimensional box ignores k.
    RescueGridAxis* k = f.grid->GetAxis(2);
    // The K axis is taken off the grid's list and deleted here, leaving a grid of two axes.
    f.grid->Axes.Remove(k);
    delete k;
    // I 1..2 at J 1; values[1] is (2, 1), and kStart -1 marks the missing K.
    auto* flat = static_cast<RescueArrayFragmentFloat*>(array->NewNullFragment2D(1, 2, 1, 1));
    EXPECT_EQ(flat->dimensions, 2);
    EXPECT_EQ(flat->kStart, -1);
    flat->values[1] = 5.0f;
    EXPECT_EQ(flat->ValueAt(2, 1, 1234, 0.0f), 5.0f);
    EXPECT_EQ(flat->ValueAt(2, 2, 1234, 0.0f), 0.0f);
}

TEST(RescueArrayFragment, BoxSizes) {
    ModelFixture f(1);
    auto array = NewArray<int32_t>(f, 2, -1);
    RescueArrayFragment* empty = array->NewNullFragment3D(1, -2, 1, 3, 1, 1);
    EXPECT_EQ(empty->ElementCount, 0);
    EXPECT_EQ(static_cast<RescueArrayFragmentInt*>(empty)->ValueAt(1, 1, 1, 6), 6);
    // 65536 x 65536 x 2 elements is too many for one box, so it throws; FragmentCount stays 1, so
    // the failed box is not kept.
    EXPECT_THROW(array->NewNullFragment3D(0, 65536, 0, 65536, 0, 2), RescueException);
    EXPECT_EQ(array->FragmentCount(), 1);
}

TEST(RescueArrayFragment, ReadKeepsTheBoxAndPresetsTheRest) {
    ModelFixture f(1); // I 1..4, J 1..3, K 1..2
    // Ten values stored of the grid's 24: the box's positions beyond them
    // keep the null value.
    PutFile(f.FileName(3), 1, 0, Iota(10, 100.0f));
    auto array = NewArray<float>(f, 3, -1.0f);
    // I 2..4, J 2..3, K 1..2; the file position is (i-1) + 4(j-1) + 12(k-1).
    RescueArrayFragment* box = array->NewFragment3D(2, 3, 2, 2, 1, 2);
    // (2..4, 2..3, 1..2): positions 5, 6, 7, 9, 10, 11, then K 2 beyond.
    std::vector<float> expected = {105, 106, 107, 109, -1, -1};
    // The six K 2 positions, 17 and up, lie past the ten stored values, so resize pads them with
    // the null value.
    expected.resize(12, -1.0f);
    EXPECT_EQ(BoxValues(box), expected);
    // Without a file the box has no values and answers the default.
    auto missing = NewArray<float>(f, 4, -1.0f);
    auto* none = static_cast<RescueArrayFragmentFloat*>(missing->NewFragment3D(1, 2, 1, 2, 1, 1));
    EXPECT_EQ(none->values, nullptr);
    EXPECT_EQ(none->ValueAt(1, 1, 1, 3.0f), 3.0f);
}

TEST(RescueArrayFragment, ReadsCellCentredAndOffsetGrids) {
    // Cells of a grid of 4 x 3 x 3 nodes with K from 5: 3 x 2 x 2 cells.
    ModelFixture f(0, 4, 3, 3, 5);
    // Text encoding; twelve values, one for each cell of 3 x 2 x 2.
    PutFile(f.FileName(5), 0, 0, std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    auto array = NewArray<int32_t>(f, 5, -1, 1);
    // A cell-centred array: I 3, J 1..2, K 6, counted from the node low bounds.
    auto* box = static_cast<RescueArrayFragmentInt*>(array->NewFragment3D(3, 1, 1, 2, 6, 1));
    ASSERT_NE(box->values, nullptr);
    // Traced: (3-1) + 3(1-1) + 6(6-5) = 8; (3, 2, 6) adds 3 for J and gives 11.
    EXPECT_EQ(box->values[0], 8);  // (3, 1, 6)
    EXPECT_EQ(box->values[1], 11); // (3, 2, 6)
}

TEST(RescueArrayFragment, TwoDimensionalBoxOnThreeAxesSpansAllOfK) {
    ModelFixture f(1, 4, 3, 3, 7);
    const std::vector<float> values = Iota(36);
    PutFile(f.FileName(6), 1, 0, values);
    auto array = NewArray<float>(f, 6, -1.0f);
    RescueArrayFragment* box = array->NewFragment2D(2, 1, 3, 1);
    EXPECT_EQ(box->dimensions, 3);
    EXPECT_EQ(box->kStart, 7);
    EXPECT_EQ(box->kCount, 3);
    // (2, 3, k) is position 9 of each layer of 12.
    EXPECT_EQ(BoxValues(box), (std::vector<float>{values[9], values[21], values[33]}));
    // Setting it sets the column in every layer.
    auto* column = static_cast<RescueArrayFragmentFloat*>(box);
    for (int n = 0; n < 3; ++n) column->values[n] = -50.0f - static_cast<float>(n);
    // Saving writes the edited column back into the file.
    ASSERT_TRUE(array->SaveIfModifiedAndRelease());
    std::vector<float> expected = values;
    expected[9] = -50;
    expected[21] = -51;
    expected[33] = -52;
    EXPECT_EQ(ReadBack(f, 6, -1.0f), expected);
}

// --- the streaming rewrite --------------------------------------------------------

TEST(RescueArrayRewrite, LaterFragmentWins) {
    ModelFixture f(1);
    PutFile(f.FileName(7), 1, 0, Iota(24));
    auto array = NewArray<float>(f, 7, -1.0f);
    auto* first =
        static_cast<RescueArrayFragmentFloat*>(array->NewNullFragment3D(1, 2, 1, 1, 1, 1));
    auto* second =
        static_cast<RescueArrayFragmentFloat*>(array->NewNullFragment3D(2, 2, 1, 1, 1, 1));
    first->values[0] = 10;
    first->values[1] = 11;
    second->values[0] = 20;
    second->values[1] = 21;
    // The rewrite streams the file without loading the values, which the HasValues check below
    // confirms.
    ASSERT_TRUE(array->WritePropertyFile());
    std::vector<float> expected = Iota(24);
    expected[0] = 10;
    // Position 1 takes 20 from the later box, not 11 from the earlier.
    expected[1] = 20;
    expected[2] = 21;
    EXPECT_EQ(ReadBack(f, 7, -1.0f), expected);
    // The values were never loaded, and the fragments stay.
    EXPECT_FALSE(array->HasValues());
    EXPECT_EQ(array->FragmentCount(), 2);
}

TEST(RescueArrayRewrite, OldFileMovesAndWhereTheValuesComeFrom) {
    struct Case {
        const char* what;
        int16_t backups;
        bool backupBefore; // a ".bak" older than the call
        bool fileBefore;   // the property file itself
        bool source;       // a source path with its own file
        bool keepsBackup;  // the ".bak" after the call
        int from;          // 0 the old file, 1 the source file, 2 nothing: refused
    };
    const Case cases[] = {
        {"backup made now", 1, false, true, false, true, 0},
        {"backup already there", 1, true, true, false, true, 0},
        {"backups off", 0, false, true, false, false, 0},
        {"backups off, an old backup", 0, true, true, false, true, 0},
        {"no file, an old backup", 1, true, false, false, true, 2},
        {"no file, an old backup, a source", 1, true, false, true, true, 1},
        {"no file, a source", 1, false, false, true, false, 1},
        {"nothing at all", 1, false, false, false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFixture f(1);
        vtest::TempDir source;
        f.context.MakeBackups = c.backups;
        const std::string name = f.FileName(8);
        const std::vector<float> old = Iota(24, 1.0f);
        const std::vector<float> stale = Iota(24, 500.0f);
        const std::vector<float> fromSource = Iota(24, 900.0f);
        // The old file has counter 4, the stale backup 1, the source file 2; on success the
        // counter becomes one more than the file the values came from: 5 or 3.
        if (c.fileBefore) PutFile(name, 1, 4, old);
        if (c.backupBefore) PutFile(name + ".bak", 1, 1, stale);
        if (c.source) {
            f.model.SetSourcePath(source.File("source.bin").c_str());
            // The source file is text while the model is binary, so the rewrite reads it in its
            // own encoding.
            PutFile(RescueSideFile::Name(f.model.SourcePath, 8), 0, 2, fromSource);
        }
        // Bytes taken before the call, to show after it whether each backup was kept unchanged or
        // made from the old file.
        const std::string backupBefore = c.backupBefore ? ReadFile(name + ".bak") : "";
        const std::string fileBefore = c.fileBefore ? ReadFile(name) : "";
        auto array = NewArray<float>(f, 8, -1.0f);
        auto* box =
            static_cast<RescueArrayFragmentFloat*>(array->NewNullFragment3D(2, 1, 1, 1, 1, 1));
        // The box is I 2 at J 1, K 1, which is position 1 of the 24.
        box->values[0] = -5.0f;
        if (c.from == 2) {
            // No file holds the values outside the fragment: nothing is
            // written, the backup stays and the fragment is kept.
            EXPECT_EQ(array->WritePropertyFile(), 0);
            EXPECT_EQ(std::string(f.context.GetErrorText()),
                      "No Rescue Property File to stream the fragments through: " + name);
            EXPECT_FALSE(FileExists(name));
            EXPECT_TRUE(vtest::TemporaryFilesBeside(name).empty());
            EXPECT_EQ(ReadFile(name + ".bak"), backupBefore);
            EXPECT_EQ(array->FragmentCount(), 1);
            // WriteCounter stays -1 when no file was written.
            EXPECT_EQ(array->WriteCounter, -1);
            continue;
        }
        ASSERT_TRUE(array->WritePropertyFile()) << f.context.GetErrorText();

        std::vector<float> expected = c.from == 0 ? old : fromSource;
        expected[1] = -5.0f;
        EXPECT_EQ(ReadBack(f, 8, -1.0f), expected);
        EXPECT_TRUE(vtest::TemporaryFilesBeside(name).empty());
        EXPECT_EQ(FileExists(name + ".bak"), c.keepsBackup);
        // A backup older than the call is left as it was; one made now holds the old file's bytes.
        if (c.backupBefore) {
            EXPECT_EQ(ReadFile(name + ".bak"), backupBefore);
        } else if (c.keepsBackup) {
            EXPECT_EQ(ReadFile(name + ".bak"), fileBefore);
        }
        // The counter follows the file the values came from.
        const int counter = c.from == 0 ? 5 : 3;
        EXPECT_EQ(array->WriteCounter, counter);
    }
}

TEST(RescueArrayRewrite, OldFileInTheOtherEncoding) {
    for (int16_t modelBinary : {0, 1}) {
        ModelFixture f(modelBinary);
        const std::vector<int32_t> old = {1, 1, 1, 2, 3, 4, 4, 4, 4, 9, 9, 9,
                                          0, 0, 0, 0, 0, 0, 0, 7, 7, 7, 7, 6};
        // The old file is in the opposite encoding to the model; the rewrite reads it as it is and
        // writes the model's encoding.
        PutFile(f.FileName(9), modelBinary ? 0 : 1, 0, old);
        auto array = NewArray<int32_t>(f, 9, -1);
        auto* box = static_cast<RescueArrayFragmentInt*>(array->NewFragment3D(1, 1, 2, 1, 2, 1));
        ASSERT_NE(box->values, nullptr);
        // (1, 2, 2) is 0 + 4*1 + 12*1 = 16.
        EXPECT_EQ(box->values[0], old[16]); // (1, 2, 2)
        box->values[0] = 70;
        ASSERT_TRUE(array->WritePropertyFile()) << f.context.GetErrorText();
        std::vector<int32_t> expected = old;
        expected[16] = 70;
        // The old counter 0 becomes 1 in the rewritten file.
        EXPECT_EQ(ReadFile(f.FileName(9)), ExpectedFile(modelBinary, 1, expected));
    }
}

TEST(RescueArrayRewrite, VersionOneFileIsRewrittenCoded) {
    ModelFixture f(1, 6, 1, 1);
    std::string body;
    for (int v : {3, 3, 3, 3, 5, 6}) body += BE32(static_cast<uint32_t>(v));
    // A version 1 file: no counter, and six plain values with no run-length markers.
    WriteFile(f.FileName(10), BinaryPropertyFile(1, 0, 6, body));
    auto array = NewArray<int32_t>(f, 10, -1);
    auto* box = static_cast<RescueArrayFragmentInt*>(array->NewFragment3D(6, 1, 1, 1, 1, 1));
    EXPECT_EQ(box->values[0], 6);
    box->values[0] = 5;
    ASSERT_TRUE(array->WritePropertyFile());
    // Written as version 2 with groups: a run of four 3s, then the edited 6, now 5, joins the 5
    // before it in a run of two.
    EXPECT_EQ(ReadFile(f.FileName(10)),
              BinaryPropertyFile(2, 0, 6, Byte(4) + BE32(3) + Byte(2) + BE32(5)));
}

TEST(RescueArrayRewrite, PlainKindsStreamToo) {
    // Text model on a 3 x 2 x 1 grid; RescueFloat3 values are written without run-length coding.
    ModelFixture f(0, 3, 2, 1);
    std::vector<RescueFloat3> old;
    for (int n = 0; n < 6; ++n) old.push_back({float(n), float(-n), 0.5f});
    PutFile(f.FileName(11), 1, 0, old);
    auto array = NewArray<RescueFloat3>(f, 11, RescueFloat3{});
    auto* box = static_cast<RescueArrayFragment3dVector*>(array->NewFragment2D(2, 2, 2, 1));
    // The box is I 2..3 at J 2: (2, 2) is 1 + 3 = 4, and (3, 2) is 5.
    EXPECT_EQ(box->values[0], old[4]);
    box->values[1] = {9, 9, 9};
    ASSERT_TRUE(array->WritePropertyFile());
    std::vector<RescueFloat3> expected = old;
    expected[5] = {9, 9, 9};
    EXPECT_EQ(ReadFile(f.FileName(11)), ExpectedFile(0, 1, expected));
}

TEST(RescueArrayRewrite, FragmentsOfValuesInMemoryStartFromThem) {
    ModelFixture f(1);
    PutFile(f.FileName(12), 1, 0, Iota(24));
    auto array = NewArray<float>(f, 12, -1.0f);
    ASSERT_TRUE(array->LoadValues());
    // Edits to loaded values are where the boxes start from, not the file.
    array->Value[0] = 100.0f;  // an edit of the values
    array->Value[23] = 123.0f; // under a box that is not edited
    RescueArrayFragment* untouched = array->NewFragment3D(3, 2, 3, 1, 2, 1);
    // I 3..4 at J 3, K 2 is positions 22 and 23: the file's 23 and the edited 123.
    EXPECT_EQ(BoxValues(untouched), (std::vector<float>{23, 123.0f}));
    auto* edited = static_cast<RescueArrayFragmentFloat*>(array->NewFragment3D(2, 1, 1, 1, 1, 1));
    EXPECT_EQ(edited->values[0], 2.0f);
    edited->values[0] = 200.0f;
    // Modified is set so that SaveIfModifiedAndRelease writes at all.
    array->Modified = 1;
    ASSERT_TRUE(array->SaveIfModifiedAndRelease());
    std::vector<float> expected = Iota(24);
    expected[0] = 100;
    expected[1] = 200;
    expected[23] = 123;
    EXPECT_EQ(ReadBack(f, 12, -1.0f), expected);
}

TEST(RescueArrayRewrite, DamagedOrForeignOldFileStopsTheRewrite) {
    for (const std::string& content :
         {BinaryPropertyFile(2, 0, 24, Byte(253) + Byte(24) + BEFloat(1)).substr(0, 40),
          std::string("Rescue Triplet File Version 3\n0\n")}) {
        ModelFixture f(1);
        // With backups off the old file is read in place, not moved beside a backup first.
        f.context.MakeBackups = 0;
        const std::string name = f.FileName(13);
        WriteFile(name, content);
        auto array = NewArray<float>(f, 13, -1.0f);
        array->NewNullFragment3D(1, 1, 1, 1, 1, 1);
        EXPECT_FALSE(array->WritePropertyFile());
        // Failure leaves the old file byte for byte, no temporary file, and the fragments on the
        // array.
        EXPECT_EQ(ReadFile(name), content);
        EXPECT_TRUE(vtest::TemporaryFilesBeside(name).empty());
        EXPECT_TRUE(array->HasFragments());
        const std::string error = f.context.GetErrorText();
        // The old file is read where it stands.
        EXPECT_NE(error.find("Rescue Property File: " + name), std::string::npos) << error;
        EXPECT_TRUE(vtest::TemporaryFilesBeside(name).empty());
    }
}

TEST(RescueArrayRewrite, FragmentsOverAFileWithoutValuesOnAGridTooLargeToPadToAreKept) {
    // An old file without values gives the rewrite the grid's value count:
    // the fragments over null values (nothing is read from the old file
    // past its count: its end record is no values). Where that padded array passes the
    // limits of one array or one read, no reader would take it back: the
    // write fails, the old file and the fragments stay.
    struct Case {
        const char* name;
        int values;
        int64_t arrayLimit;
        bool written;
    };
    // A float takes 4 bytes, so the six padded values need 24: a limit of 24 passes, 23 does not.
    const Case cases[] = {
        {"2^31 - 1 values, the default limits", 0x7fffffff, kRescueDefaultMaxArrayBytes, false},
        {"within one array's limit", 6, 24, true},
        {"past one array's limit", 6, 23, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelFixture f(1, c.values, 1, 1);
        f.context.MakeBackups = 0;
        f.context.MaxArrayBytes = c.arrayLimit;
        const std::string name = f.FileName(14);
        // An old file with no values at all, so every position outside the box is the null value.
        PutFile(name, 1, 0, std::vector<float>{});
        const std::string old = ReadFile(name);
        auto array = NewArray<float>(f, 14, -1.0f);
        auto* box =
            static_cast<RescueArrayFragmentFloat*>(array->NewNullFragment3D(1, 2, 1, 1, 1, 1));
        // The box is I 1..2, so values[1] is position 1, the only 5 in the expected file.
        box->values[1] = 5.0f;
        EXPECT_EQ(array->WritePropertyFile() != 0, c.written);
        EXPECT_TRUE(vtest::TemporaryFilesBeside(name).empty());
        if (c.written) {
            EXPECT_EQ(ReadFile(name),
                      ExpectedFile(1, 1, std::vector<float>{-1, 5, -1, -1, -1, -1}));
            EXPECT_STREQ(f.context.GetErrorText(), "");
            continue;
        }
        EXPECT_EQ(ReadFile(name), old);
        EXPECT_TRUE(array->HasFragments());
        // The counter of the file that stays.
        EXPECT_EQ(array->WriteCounter, 0);
        char message[400];
        std::snprintf(message, sizeof message,
                      "Property array 14: its property file holds no values and its grid's %d "
                      "values are more than one array (limit %lld bytes) or one read (limit %lld "
                      "bytes) may hold; its fragments were not written.",
                      c.values, static_cast<long long>(c.arrayLimit),
                      static_cast<long long>(f.context.MaxReadBytes));
        EXPECT_EQ(std::string(f.context.GetErrorText()), message);
    }
}

TEST(RescueArrayRewrite, AnOldFileEndingEarlyStopsTheWalk) {
    // The write fails once the old file ends short of its count: the rest
    // of the count is not filled with null values for a file that goes.
    ModelFixture f(1, 1 << 20, 1, 1);
    // A byte array on a grid of 1<<20 values along I.
    auto array = NewArray<uint8_t>(f, 15, 0);
    array->NewNullFragment3D(1, 1, 1, 1, 1, 1);
    // The old stream claims 1<<20 values but holds only three bytes after its count.
    vtest::File old = vtest::StreamOf(BE32(1 << 20) + "abc");
    vtest::File out = vtest::EmptyStream();
    array->WritePropertyData(out.get(), old.get(), 2);
    EXPECT_TRUE(f.context.StreamFailed());
    const std::string written = vtest::Contents(out.get());
    // The count goes out first; after the stream fails, no more than one row part follows it.
    EXPECT_EQ(written.substr(0, 4), BE32(1 << 20));
    EXPECT_LE(written.size(), 4 + RescueTypedFragment<uint8_t>::kRowPart);
}
