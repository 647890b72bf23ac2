/*
 * Tests the property arrays of a Rescue model at two levels: the record written into the main
 * file, read and written across file versions, and the side property file holding the values, read
 * in text or binary, in version 1 plain or version 2 run-length form. The tests share a
 * ModelFixture whose context collects error text: each new message is appended after a newline, so
 * tests that loop delete ErrorText and null it before each case. The write tests cover the
 * counter, padding with the null value, the size limits, the write decision inside Write and
 * SaveIfModifiedAndRelease. The failure tests squeeze process limits through LimitGuard to make a
 * save fail part way, then check that the old file, the backups and the edits in memory all
 * survive.
 */
#include "ArrayTestSupport.h"
#include "LimitGuard.h"
#include "Sanitizers.h"

#include "core/RescueException.h"
#include "core/RescueString.h"
#include "geometry/RescueArray.h"
#include "geometry/RescueTypedArray.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using vtest::LimitGuard;
using namespace atest;
using vtest::FileExists;
using vtest::ReadFile;
using vtest::WriteFile;

namespace {

// Runs f while no further file can be opened, except `spare` more.
template <class F> auto WithNoFreeFiles(int spare, F f) {
    // open returns the lowest free descriptor. Holding it and capping RLIMIT_NOFILE at lowest + 1
    // + spare leaves exactly `spare` numbers free above it. For example, lowest 5 and spare 1 give
    // a limit of 7, so only descriptor 6 can still be opened.
    const int lowest = open("/dev/null", O_RDONLY);
    EXPECT_GE(lowest, 0);
    // Every descriptor up to `lowest` is in use now.
    LimitGuard guard(RLIMIT_NOFILE, static_cast<rlim_t>(lowest + 1 + spare));
    EXPECT_TRUE(guard.active_);
    auto result = f();
    // The descriptor stays taken until f has returned, so f never sees the slot it held as free.
    close(lowest);
    return result;
}

// Runs f while files cannot grow beyond `bytes`.
template <class F> auto WithFileSizeLimit(rlim_t bytes, F f) {
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error the code under test can
    // report, instead of the signal ending the test process.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    LimitGuard guard(RLIMIT_FSIZE, bytes);
    EXPECT_TRUE(guard.active_);
    auto result = f();
    // The earlier handler is put back so later tests see the default behaviour.
    std::signal(SIGXFSZ, previous);
    return result;
}

} // namespace

// --- record -------------------------------------------------------------------

TEST(RescueArrayRecord, HeadFieldsByVersion) {
    // One case per version boundary of the record head: whether a cell-centred flag is stored and
    // whether an id is stored.
    struct Case {
        int version;
        int16_t cellCentered;
        bool hasId;
    };
    // 4 precedes the cell-centred flag, 5 and 11 have the flag but no id, 12 is the first with an
    // id, and 36 is the last before the keyed block of 37.
    for (const Case c : {Case{4, 0, false}, Case{5, 1, false}, Case{11, 1, false},
                         Case{12, 1, true}, Case{36, 0, true}}) {
        RescueIOContext context;
        context.NextId = 500;
        // Binary files older than 6 store floats as doubles.
        std::string bytes = RecordHead(c.version, 77, c.cellCentered) +
                            (c.version < 6 ? vtest::BEDouble(-1.0) : BEFloat(-1.0f));
        // Below 12 an inline value count follows the null value; 0 means no inline values.
        if (c.version < 12) bytes += BE32(0);
        auto array = ReadRecord<RescueArrayFloat>(context, bytes, c.version);
        SCOPED_TRACE(c.version);
        EXPECT_STREQ(array->PropertyName->GetText(), "Porosity");
        EXPECT_STREQ(array->PropertyType->GetText(), "porosity");
        EXPECT_STREQ(array->UnitOfMeasure->GetText(), "fraction");
        EXPECT_EQ(array->CellCentered, c.cellCentered);
        // Without a stored id, the array takes the context's NextId of 500.
        EXPECT_EQ(array->id, c.hasId ? 77 : 500);
        EXPECT_EQ(array->NullValue, -1.0f);
        EXPECT_EQ(array->Modified, 1);
        EXPECT_EQ(array->WriteCounter, -1);
        // Records before 37 store no dirtyMinMax: the zero minimum and
        // maximum are marked as not matching the values.
        EXPECT_EQ(array->dirtyMinMax, kRescueDirtyMinMaxUnknown);
        // The check pins the constant's value to 1, matching the flag for a head with no stored
        // min and max.
        EXPECT_EQ(array->dirtyMinMax, 1);
        EXPECT_FALSE(context.StreamFailed());
    }
}

TEST(RescueArrayRecord, KeyedBlockOfVersion37) {
    RescueIOContext context;
    // Each key is followed by a 32-bit byte length and then that many bytes. "colour" is a key the
    // reader does not take, so its 12 bytes must be skipped by their length. "EOD" ends the block
    // and the null value follows it.
    const std::string bytes = RecordHead(37, 9) + BEString("colour") + BE32(12) + BE32(5) +
                              BE32(6) + BE32(7) + BEString("dirtyMinMax") + BE32(2) + BE16(0) +
                              BEString("minMax") + BE32(8) + BEFloat(-2.5f) + BEFloat(4.0f) +
                              BEString("EOD") + BEFloat(-999.0f) + "tail";
    context.ReadFileVersion = 37;
    context.BinaryFlag = 1;
    vtest::File stream = vtest::StreamOf(bytes);
    // The array is built straight from the stream, so the stream's position after the constructor
    // is visible to the test.
    RescueArrayFloat array(context, stream.get());
    EXPECT_EQ(array.dirtyMinMax, 0);
    EXPECT_EQ(array.MinValue, -2.5f);
    EXPECT_EQ(array.MaxValue, 4.0f);
    EXPECT_EQ(array.NullValue, -999.0f);
    // The trailing "tail" proves the reader stops right after the null value and consumes nothing
    // further.
    char rest[5] = {};
    ASSERT_EQ(std::fread(rest, 1, 4, stream.get()), 4u);
    EXPECT_STREQ(rest, "tail");
}

TEST(RescueArrayRecord, TextRecord) {
    RescueIOContext context;
    // Text lines in order: name, type, unit, cell-centred flag, id, the EOD key, the null value
    // 255, then the lookup id 12 that byte arrays carry.
    const std::string text = "Facies\ncode\nnone\n1\n31\nEOD\n255\n12\n";
    auto array = ReadRecord<RescueArrayByte>(context, text, 37, 0);
    EXPECT_STREQ(array->PropertyName->GetText(), "Facies");
    EXPECT_EQ(array->CellCentered, 1);
    EXPECT_EQ(array->id, 31);
    EXPECT_EQ(array->NullValue, 255);
    EXPECT_EQ(array->lookupId, 12);
}

TEST(RescueArrayRecord, WritesHeadAndKeyedBlock) {
    ModelFixture f(1);
    // The last argument makes the array cell-centred, which shows up as the 1 in the head.
    auto array = NewArray<float>(f, 21, -1.0f, 1);
    array->MinValue = 0.5f;
    array->MaxValue = 2.0f;
    array->dirtyMinMax = 1;
    array->Modified = 0;
    const std::string bytes = Written(1, [&](RescueIOContext& c, FILE* s) {
        f.context.FileVersion = c.FileVersion = 37;
        f.context.BinaryFlag = 1;
        array->Write(s);
    });
    // The keyed block carries the array's own dirtyMinMax and min and max as set above, then EOD
    // and the null value.
    const std::string expected = RecordHead(37, 21, 1) + BEString("dirtyMinMax") + BE32(2) +
                                 BE16(1) + BEString("minMax") + BE32(8) + BEFloat(0.5f) +
                                 BEFloat(2.0f) + BEString("EOD") + BEFloat(-1.0f);
    EXPECT_EQ(bytes, expected);
}

TEST(RescueArrayRecord, WriteVersionsBelowTwelve) {
    ModelFixture f(1);
    auto array = NewArray<int32_t>(f, 22, -5);
    // 12 is included to show the switch from the inline count to a stored id.
    for (int version : {4, 5, 8, 9, 10, 11, 12}) {
        const std::string bytes = Written(1, [&](RescueIOContext&, FILE* s) {
            f.context.FileVersion = version;
            f.context.BinaryFlag = 1;
            array->Write(s);
        });
        // The cell-centred flag from version 5 and the id from 12, as the
        // reader takes them; below 12 the values follow inline (without
        // any, the count 0).
        std::string expected = BEString("Porosity") + BEString("porosity") + BEString("fraction");
        if (version >= 5) expected += BE16(0);
        if (version >= 12) expected += BE32(22);
        expected += BE32(static_cast<uint32_t>(-5));
        if (version < 12) expected += BE32(0);
        EXPECT_EQ(bytes, expected) << version;
    }
    // Writing the record alone, with no values, creates no property file.
    EXPECT_FALSE(FileExists(f.FileName(22)));
}

TEST(RescueArrayRecord, IsAAnswersTheKindNotTheBase) {
    RescueIOContext context;
    auto array = ReadRecord<RescueArrayShort>(context, Record37<uint16_t>(3, 0), 37);
    // Kind codes 41 and 1 are accepted and 16 and 40 are not, so IsA is not answered by a single
    // kind comparison.
    EXPECT_TRUE(array->IsA(41));
    EXPECT_TRUE(array->IsA(1));
    EXPECT_FALSE(array->IsA(16));
    EXPECT_FALSE(array->IsA(40));
    EXPECT_FALSE(array->NameEquals("Porosity"));
}

// --- reading property files ---------------------------------------------------

TEST(RescueArrayPropertyFile, FormatFollowsTheFirstByteWhateverTheModel) {
    // All four pairings of model and file encoding: the loader must not trust the model's flag.
    for (int16_t modelBinary : {0, 1}) {
        for (int16_t fileBinary : {0, 1}) {
            ModelFixture f(modelBinary);
            const std::vector<float> values = Iota(24, 0.25f, 0.5f);
            PutFile(f.FileName(5), fileBinary, 3, values);
            auto array = NewArray<float>(f, 5, -1.0f);
            f.context.BinaryFlag = modelBinary;
            ASSERT_TRUE(array->LoadValues()) << f.context.GetErrorText();
            EXPECT_EQ(ValuesOf(*array), values);
            // The counter comes from the file, and a fresh load leaves the array unmodified.
            EXPECT_EQ(array->WriteCounter, 3);
            EXPECT_EQ(array->Modified, 0);
            // After loading, the context's flag reports the encoding of the file just read.
            EXPECT_EQ(f.context.BinaryFlag, fileBinary);
        }
    }
}

TEST(RescueArrayPropertyFile, VersionOneHasNoCounterAndPlainValues) {
    ModelFixture f(1);
    // Plain floats: 253 here is a value, not a marker.
    std::string body;
    for (float v : {253.0f, 2.0f, 2.0f, 7.0f}) body += BEFloat(v);
    WriteFile(f.FileName(6), BinaryPropertyFile(1, 0, 4, body));
    auto floats = NewArray<float>(f, 6, -1.0f);
    ASSERT_TRUE(floats->LoadValues());
    EXPECT_EQ(ValuesOf(*floats), (std::vector<float>{253, 2, 2, 7}));
    // Version 1 has no counter field, so the counter keeps its initial -1.
    EXPECT_EQ(floats->WriteCounter, -1);

    // A text version 1 file of three ints; 254 is again a plain value here.
    WriteFile(f.FileName(7), TextPropertyFile(1, 0, 3, "254\n-4\n9\n"));
    auto ints = NewArray<int32_t>(f, 7, -1);
    ASSERT_TRUE(ints->LoadValues());
    EXPECT_EQ(ValuesOf(*ints), (std::vector<int32_t>{254, -4, 9}));
    EXPECT_EQ(ints->WriteCounter, -1);
}

TEST(RescueArrayPropertyFile, VersionTwoDecodesRunLength) {
    ModelFixture f(1, 300, 1, 1);
    // A run of 3, a literal group of 2, a group of no values (marker 0), a
    // long run of 290 and a long literal group of 5.
    const std::string body = Byte(3) + BE32(4) + Byte(253) + Byte(2) + BE32(5) + BE32(6) + Byte(0) +
                             BE32(99) + Byte(255) + BE32(290) + BE32(8) + Byte(254) + BE32(5) +
                             BE32(1) + BE32(2) + BE32(3) + BE32(4) + BE32(5);
    // Decoding: a marker n from 0 to 252 gives n copies of the next value; 253 gives a literal
    // group of as many values as the next byte; 255 gives a run counted by a 32-bit number; 254
    // gives a literal group counted by a 32-bit number. Here 3 + 2 + 0 + 290 + 5 fill the grid's
    // 300 values.
    WriteFile(f.FileName(8), BinaryPropertyFile(2, 0, 300, body));
    auto array = NewArray<int32_t>(f, 8, -1);
    ASSERT_TRUE(array->LoadValues()) << f.context.GetErrorText();
    // The zero run with value 99 adds nothing, so 99 never appears.
    std::vector<int32_t> expected = {4, 4, 4, 5, 6};
    expected.insert(expected.end(), 290, 8);
    for (int v : {1, 2, 3, 4, 5}) expected.push_back(v);
    EXPECT_EQ(ValuesOf(*array), expected);
}

TEST(RescueArrayPropertyFile, MissingAndWrongFiles) {
    ModelFixture f(1);
    auto array = NewArray<float>(f, 9, -1.0f);
    // No file exists yet, so the load fails on opening.
    EXPECT_FALSE(array->LoadValues());
    EXPECT_EQ(std::string(f.context.GetErrorText()), "Unable to open " + f.FileName(9));

    // A file with the triplet heading instead of the property heading is rejected after opening.
    WriteFile(f.FileName(9), Byte(2) + "Rescue Triplet File!" + BE32(0));
    EXPECT_FALSE(array->LoadValues());
    // The second message is appended to the first after a newline because the error text is not
    // reset.
    EXPECT_EQ(std::string(f.context.GetErrorText()),
              "Unable to open " + f.FileName(9) + "\nNot a Rescue Property File: " + f.FileName(9));
    EXPECT_FALSE(array->HasValues());
}

TEST(RescueArrayPropertyFile, DamagedBodiesDropWhatWasRead) {
    ModelFixture f(1);
    // Version byte 2, the heading and a counter of 0; the value count comes next.
    const std::string head = Byte(2) + "Rescue Property File" + BE32(0);
    // The first case runs 3 copies of one value, then the file ends before the 24 declared values.
    // The last declares a literal group of 2^32 - 1 values but holds only one.
    const std::string cases[] = {
        head + BE32(24) + Byte(3) + BEFloat(1),                      // ends inside the values
        head + BE32(static_cast<uint32_t>(-3)),                      // negative count
        head,                                                        // no count
        Byte(2) + "Rescue Property File" + BE16(1),                  // no counter
        head + BE32(24) + Byte(254) + BE32(0xffffffff) + BEFloat(1), // group beyond the file
    };
    for (const std::string& bytes : cases) {
        RescueIOContext& c = f.context;
        // The context owns ErrorText, so it is deleted and nulled to start each case with an empty
        // message.
        delete c.ErrorText;
        c.ErrorText = nullptr;
        WriteFile(f.FileName(10), bytes);
        auto array = NewArray<float>(f, 10, -1.0f);
        EXPECT_FALSE(array->LoadValues());
        EXPECT_EQ(std::string(c.GetErrorText()), "Damaged Rescue Property File: " + f.FileName(10));
        EXPECT_FALSE(array->HasValues());
        // A failed load leaves the array marked modified, as it was before the load.
        EXPECT_EQ(array->Modified, 1);
    }
}

// The end record follows every body, so a text value line that the end of
// the stream closes was cut off: the read fails as damaged.
TEST(RescueArrayPropertyFile, ACutTextBodyIsDamaged) {
    // The text model gives a text file via ExpectedFile(0, ...): counter 0, the values 0 to 22 and
    // then 12.5.
    ModelFixture f(0);
    std::vector<float> floats = Iota(23);
    floats.push_back(12.5f);
    const std::string floatFile = ExpectedFile(0, 0, floats);
    // last points at "12.5" directly before the end record. last + 2 keeps "12" and last + 4 keeps
    // "12.5" without its newline.
    const size_t last = floatFile.rfind("12.5\n" + kEnd);
    ASSERT_NE(last, std::string::npos);
    std::string shorts;
    for (int v = 1; v <= 24; ++v) shorts += std::to_string(v * 100) + "\n";
    // A text version 2 file of 24 shorts 100 to 2400 with counter 11, used both for the cut values
    // and, read header only, for the counter.
    const std::string shortFile = TextPropertyFile(2, 11, 24, shorts);
    const size_t lastShort = shortFile.rfind("2400\n" + kEnd);
    struct Case {
        const char* what;
        bool floatArray;
        std::string bytes;
        int16_t headerOnly;
    };
    // The header-only cases pass 1 to ReadPropertyFile so that only the heading and the counter
    // line are read, and that line is cut.
    const Case cases[] = {
        {"float cut inside its last value", true, floatFile.substr(0, last + 2), 0},
        {"float without its last line end", true, floatFile.substr(0, last + 4), 0},
        {"short cut inside its last value", false, shortFile.substr(0, lastShort + 2), 0},
        {"short without its last line end", false, shortFile.substr(0, lastShort + 4), 0},
        {"counter cut inside its line", false, "Rescue Property File Version 2\n1", 1},
        {"counter without its line end", false, "Rescue Property File Version 2\n11", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delete f.context.ErrorText;
        f.context.ErrorText = nullptr;
        WriteFile(f.FileName(12), c.bytes);
        std::unique_ptr<RescueArray> array;
        if (c.floatArray) {
            array = NewArray<float>(f, 12, -1.0f);
        } else {
            array = NewArray<uint16_t>(f, 12, uint16_t{0});
        }
        // Calling ReadPropertyFile directly shows its 0 result for failure.
        EXPECT_EQ(array->ReadPropertyFile(f.model.BasePath, c.headerOnly, nullptr), 0);
        EXPECT_EQ(std::string(f.context.GetErrorText()),
                  "Damaged Rescue Property File: " + f.FileName(12));
        EXPECT_FALSE(array->HasValues());
        // A counter cut off is not kept.
        if (c.headerOnly) {
            EXPECT_EQ(array->WriteCounter, -1);
        }
    }
    // The same files whole read.
    WriteFile(f.FileName(12), floatFile);
    // The uncut float file loads in full, proving the cuts alone caused the failures.
    auto whole = NewArray<float>(f, 12, -1.0f);
    ASSERT_TRUE(whole->LoadValues()) << f.context.GetErrorText();
    EXPECT_EQ(ValuesOf(*whole), floats);
    WriteFile(f.FileName(12), shortFile);
    auto counter = NewArray<uint16_t>(f, 12, uint16_t{0});
    // The header-only read returns 1 and keeps the counter 11 when its line is whole.
    ASSERT_EQ(counter->ReadPropertyFile(f.model.BasePath, 1, nullptr), 1);
    EXPECT_EQ(counter->WriteCounter, 11);
}

TEST(RescueArrayPropertyFile, ArrayWithoutGridLoadsNothing) {
    ModelFixture f(1);
    PutFile(f.FileName(11), 1, 0, Iota(24));
    auto array = NewArray<float>(f, 11, -1.0f);
    // With the grid removed, the loader cannot size the array and refuses before reading values.
    array->grid = nullptr;
    EXPECT_FALSE(array->LoadValues());
    EXPECT_EQ(std::string(f.context.GetErrorText()),
              "No grid for Rescue Property File: " + f.FileName(11));
    EXPECT_FALSE(array->HasValues());
}

TEST(RescueArrayPropertyFile, NoArrayBeyondTheGrid) {
    ModelFixture f(1); // 24 nodes
    // One run stands for 2^32 - 1 values and a count of 2^31 - 1.
    WriteFile(f.FileName(12),
              BinaryPropertyFile(2, 0, 0x7fffffff, Byte(255) + BE32(0xffffffff) + BEFloat(3)));
    // The run of 2^32 - 1 values is cut to the 24 nodes of the default 4 x 3 x 2 grid.
    auto array = NewArray<float>(f, 12, -1.0f);
    ASSERT_TRUE(array->LoadValues()) << f.context.GetErrorText();
    // The count of 2^31 - 1 in the file does not set the length; the grid does.
    EXPECT_EQ(array->ValueLength, 24);
    EXPECT_EQ(ValuesOf(*array), std::vector<float>(24, 3.0f));
    // Cell-centred, the same grid holds 3 * 2 * 1 values.
    auto cells = NewArray<float>(f, 12, -1.0f, 1);
    ASSERT_TRUE(cells->LoadValues());
    EXPECT_EQ(cells->ValueLength, 6);
}

TEST(RescueArrayPropertyFile, HostileGroupsAllocateNothingLarge) {
    // A grid of 64 x 64 x 4 = 16384 values, far below the counts the bodies declare.
    ModelFixture f(1, 64, 64, 4);
    // The first two declare groups of 2^32 - 1 values with one or two actually present, and the
    // third a literal group of 255 with one float.
    const std::string hostile[] = {
        Byte(254) + BE32(0xffffffff) + BEFloat(1) + BEFloat(2),
        Byte(255) + BE32(0xffffffff) + BEFloat(1), Byte(253) + Byte(255) + BEFloat(1),
        std::string(4096, '\0'), // groups of no values only
    };
#ifndef VANTIX_ASAN
    // Half a gigabyte more address space than the process has now: a buffer
    // sized by a group's declared count could not be had.
    long pages = 0;
    // The first field of /proc/self/statm is the process's total size in pages.
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    ASSERT_GT(pages, 0);
    // 512u << 20 is 512 MiB, so the whole address-space limit is the current size plus 512 MiB. A
    // float buffer for 2^32 - 1 values, about 16 GiB, could not be had under it.
    LimitGuard memory(RLIMIT_AS, static_cast<rlim_t>(pages) * static_cast<rlim_t>(getpagesize()) +
                                     (512u << 20));
    ASSERT_TRUE(memory.active_);
#endif
    for (const std::string& body : hostile) {
        WriteFile(f.FileName(13), BinaryPropertyFile(2, 0, 0x7fffffff, body));
        auto array = NewArray<float>(f, 13, -1.0f);
        // The result is ignored: whatever the loader kept must stay within the grid and leave
        // fragments and min and max working.
        array->LoadValues();
        EXPECT_LE(array->ValueLength, 64 * 64 * 4);
        // The fragment covers the whole grid, and ComputeMinMax must run over it without reading
        // past what was loaded.
        RescueArrayFragment* box = array->NewFragment3D(1, 64, 1, 64, 1, 4);
        EXPECT_EQ(box->ElementCount, 64 * 64 * 4);
        array->ComputeMinMax(nullptr, 2);
    }
}

// --- writing property files ---------------------------------------------------

TEST(RescueArrayPropertyFile, WriteCounterRunsFromMinusOne) {
    ModelFixture f(1);
    // Written with counter 0, so the loaded counter is 0.
    PutFile(f.FileName(14), 1, 0, Iota(24));
    auto array = NewArray<float>(f, 14, -1.0f);
    ASSERT_TRUE(array->LoadValues());
    EXPECT_EQ(array->WriteCounter, 0);
    // A fresh array has never read or written its file.
    auto fresh = NewArray<float>(f, 15, -1.0f);
    EXPECT_EQ(fresh->WriteCounter, -1);
    // The values are set straight into the array's buffer, as a fresh array has none to load.
    fresh->Value = static_cast<float*>(std::malloc(24 * sizeof(float)));
    fresh->ValueLength = 24;
    for (int i = 0; i < 24; ++i) fresh->Value[i] = static_cast<float>(i);
    ASSERT_TRUE(fresh->WritePropertyFile());
    EXPECT_EQ(fresh->WriteCounter, 0);
    EXPECT_EQ(ReadFile(f.FileName(15)), ExpectedFile(1, 0, ValuesOf(*fresh)));
    // Each write raises the counter by one and stores it in the file, which is why the expected
    // files differ only in counter.
    ASSERT_TRUE(fresh->WritePropertyFile());
    EXPECT_EQ(fresh->WriteCounter, 1);
    EXPECT_EQ(ReadFile(f.FileName(15)), ExpectedFile(1, 1, ValuesOf(*fresh)));
}

TEST(RescueArrayPropertyFile, WritesInTheModelsEncoding) {
    for (int16_t binary : {0, 1}) {
        ModelFixture f(binary);
        // The file is stored in the other encoding from the model, with counter 4.
        PutFile(f.FileName(16), binary ? 0 : 1, 4, Iota(24));
        auto array = NewArray<float>(f, 16, -1.0f);
        ASSERT_TRUE(array->LoadValues());
        ASSERT_TRUE(array->WritePropertyFile());
        // The rewrite uses the model's encoding with counter 5, and the context's flag returns to
        // the model's.
        EXPECT_EQ(ReadFile(f.FileName(16)), ExpectedFile(binary, 5, Iota(24)));
        EXPECT_EQ(f.context.BinaryFlag, binary);
    }
}

TEST(RescueArrayPropertyFile, ShortValuesArePaddedWithTheNullValue) {
    ModelFixture f(1);
    PutFile(f.FileName(17), 1, 0, Iota(10));
    // 10 values loaded for a 24-node grid keep their length of 10 in memory.
    auto array = NewArray<float>(f, 17, -9.0f);
    ASSERT_TRUE(array->LoadValues());
    EXPECT_EQ(array->ValueLength, 10);
    ASSERT_TRUE(array->WritePropertyFile());
    std::vector<float> expected = Iota(10);
    // On write, the 14 missing values are filled with the null value -9.
    expected.resize(24, -9.0f);
    EXPECT_EQ(ReadFile(f.FileName(17)), ExpectedFile(1, 1, expected));

    auto bytes = NewArray<uint8_t>(f, 18, 200);
    // A text byte file of 3 values under a binary model is written back in binary, with 21 bytes
    // of the null value 200.
    PutFile(f.FileName(18), 0, 0, std::vector<uint8_t>{1, 2, 3});
    ASSERT_TRUE(bytes->LoadValues());
    ASSERT_TRUE(bytes->WritePropertyFile());
    std::vector<uint8_t> padded = {1, 2, 3};
    padded.resize(24, 200);
    EXPECT_EQ(ReadFile(f.FileName(18)), ExpectedFile(1, 1, padded));
}

namespace {

// The message of values written as they stand on a grid too large to pad
// them to.
std::string AsTheyStand(int id, int64_t values, int64_t arrayLimit, int64_t readLimit) {
    // 400 characters hold the fixed text plus four numbers of at most 20 digits each.
    char message[400];
    std::snprintf(message, sizeof message,
                  "Property array %d: its grid's %lld values are more than one array (limit %lld "
                  "bytes) or one read (limit %lld bytes) may hold; its values were written as "
                  "they stand, without padding.",
                  id, static_cast<long long>(values), static_cast<long long>(arrayLimit),
                  static_cast<long long>(readLimit));
    return message;
}

// The cases of a grid too large to pad to, for an element kind: the grid's
// value count and the limits counted in values of the kind (0: the
// context's defaults).
struct PaddingCase {
    // Trace label of the case.
    const char* name;
    // The grid's value count, given to the fixture as its first dimension.
    int values;
    // The array limit in elements; 0 leaves the context's defaults.
    int64_t arrayValues;
    // The read limit in elements, converted to bytes with the element size.
    int64_t readValues;
    // Whether the written file is padded to the grid's value count.
    bool padded;
};

// Runs every padding case for one element kind in text and binary. Each time it checks the written
// file, the message, the read back, and for inline-capable kinds the version 9 record.
template <class T> void CheckPaddingLimits(T null, const std::vector<T>& held) {
    // Limits are set in bytes, so each element count is multiplied by the element size.
    const int64_t each = static_cast<int64_t>(sizeof(T));
    // For floats, "past one array's limit" gives a MaxArrayBytes of 400 against a grid of 101 x 4
    // = 404 bytes, which is not padded. "just within" gives 100 x 4 = 400 bytes against both
    // 400-byte limits, which is padded.
    const PaddingCase cases[] = {
        {"2^31 - 1 values, the default limits", 0x7fffffff, 0, 0, false},
        {"just within both limits", 100, 100, 100, true},
        {"past one array's limit", 101, 100, 1 << 20, false},
        {"past one read's limit", 100, 1 << 20, 99, false},
    };
    for (const PaddingCase& c : cases) {
        // 2^31 - 1 bytes are within the default limit of one array: such a
        // grid's byte arrays are padded as any other within the limits.
        if (c.arrayValues == 0 && each == 1) continue;
        // The padding decision must be the same in both encodings.
        for (int16_t binary : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (binary ? ", binary" : ", text"));
            ModelFixture f(binary, c.values, 1, 1);
            if (c.arrayValues > 0) {
                f.context.MaxArrayBytes = c.arrayValues * each;
                f.context.MaxReadBytes = c.readValues * each;
            }
            PutFile(f.FileName(20), binary, 0, held);
            auto array = NewArray<T>(f, 20, null);
            ASSERT_TRUE(array->LoadValues()) << f.context.GetErrorText();
            ASSERT_TRUE(array->WritePropertyFile());
            std::vector<T> expected = held;
            // Only padded cases grow to the grid's count; the others keep just the loaded values.
            if (c.padded) expected.resize(static_cast<size_t>(c.values), null);
            EXPECT_EQ(ReadFile(f.FileName(20)), ExpectedFile(binary, 1, expected));
            const std::string message =
                AsTheyStand(20, c.values, f.context.MaxArrayBytes, f.context.MaxReadBytes);
            // Padded cases leave no message; the others report the grid's count and both limits in
            // bytes.
            EXPECT_EQ(f.context.GetErrorText(), c.padded ? std::string() : message);
            // What was written reads back, within the same limits.
            EXPECT_EQ(ReadBack(f, 20, null), expected) << f.context.GetErrorText();

            // Write version 9 carries the values inline, decided alike.
            if (!binary || !RescueElementTraits<T>::InlineValues) continue;
            // The message is cleared so the inline write has to produce it again on its own.
            delete f.context.ErrorText;
            f.context.ErrorText = nullptr;
            f.context.FileVersion = 9;
            const std::string record = Written(1, [&](RescueIOContext&, FILE* s) {
                f.context.BinaryFlag = 1;
                array->Write(s);
            });
            // The expected inline values are the same, padded or not, as in the property file.
            std::string values;
            for (const T& v : expected) values += Binary(v);
            // Kinds with a lookup write a lookup id of 0 between the null value and the count.
            const std::string lookup = RescueElementTraits<T>::HasLookup ? BE32(0) : "";
            // Below 12 the record has no id, and the inline count and values follow the null
            // value.
            EXPECT_EQ(record, RecordHead(9, 0) + Binary(null) + lookup +
                                  BE32(static_cast<uint32_t>(expected.size())) + values);
            EXPECT_EQ(f.context.GetErrorText(), c.padded ? std::string() : message);
        }
    }
}

} // namespace

TEST(RescueArrayPropertyFile, AGridTooLargeToPadToGetsTheValuesAsTheyStand) {
    // The writer pads the values in memory to the grid's value count. The
    // grid's counts come from the main file: one that claims more values
    // than one array or one read may hold would make each save a write of
    // the grid's size that no reader takes back. The values are then
    // written as they stand, which reads back as they are.
    CheckPaddingLimits<float>(-9.0f, {1, 2, 3});
    // Bytes skip the case of the default limits, as noted in CheckPaddingLimits.
    CheckPaddingLimits<uint8_t>(200, {1, 2, 3});
    // A three-component kind checks that the limits count whole elements, not components.
    CheckPaddingLimits<RescueFloat3>({0, 0, -1}, {{1, 2, 3}, {4, 5, 6}});
}

TEST(RescueArrayPropertyFile, SaveIfModifiedAndRelease) {
    ModelFixture f(1);
    PutFile(f.FileName(19), 1, 0, Iota(24));
    auto array = NewArray<float>(f, 19, -1.0f);
    // Modified, with neither values nor fragments: nothing to save.
    EXPECT_EQ(array->Modified, 1);
    // Modified alone is not enough to save: there is neither a value array nor a fragment to
    // write.
    EXPECT_FALSE(array->SaveIfModifiedAndRelease());
    // Not modified: release only.
    ASSERT_TRUE(array->LoadValues());
    // A fragment alone, with Modified 0, does not cause a write either.
    array->NewNullFragment3D(1, 1, 1, 1, 1, 1);
    // The release still counts as success, and the file keeps its counter 0.
    EXPECT_TRUE(array->SaveIfModifiedAndRelease());
    EXPECT_FALSE(array->HasValues());
    EXPECT_FALSE(array->HasFragments());
    EXPECT_EQ(ReadFile(f.FileName(19)), ExpectedFile(1, 0, Iota(24)));
    // Modified values are written, then released.
    ASSERT_TRUE(array->LoadValues());
    array->Value[0] = 42.0f;
    array->Modified = 1;
    EXPECT_TRUE(array->SaveIfModifiedAndRelease());
    EXPECT_FALSE(array->HasValues());
    std::vector<float> expected = Iota(24);
    expected[0] = 42.0f;
    EXPECT_EQ(ReadBack(f, 19, -1.0f), expected);
    // Without a base path nothing can be saved and the values stay.
    ASSERT_TRUE(array->LoadValues());
    array->Modified = 1;
    // Without a base path there is no file name to write to, so the values are kept in memory.
    f.model.SetBasePath(nullptr);
    EXPECT_FALSE(array->SaveIfModifiedAndRelease());
    EXPECT_TRUE(array->HasValues());
}

// --- the write decision of the record writer ----------------------------------

TEST(RescueArrayWriteDecision, Table) {
    struct Case {
        const char* what;
        bool values;
        int16_t defer;
        int16_t modified;
        int16_t loadAtRelink;
        bool elsewhere; // the model is written to another place than its source
        bool written;
    };
    // A write happens with values present when the data is not deferred, or is modified, or the
    // model loads at relink. With no values, the file is written only when the model goes
    // elsewhere, by copying it from the source path. With kept values written elsewhere, the file
    // is written even when deferred.
    const Case cases[] = {
        {"kept values", true, 1, 0, 0, false, false},
        {"deferring nothing", true, 0, 0, 0, false, true},
        {"modified", true, 1, 1, 0, false, true},
        {"loaded at relink", true, 1, 0, 1, false, true},
        {"no values", false, 1, 1, 0, false, false},
        {"copied from the source", false, 1, 1, 1, true, true},
        // Written elsewhere, deferred or not, the file goes along.
        {"kept values written elsewhere", true, 1, 0, 0, true, true},
        {"no values written elsewhere", false, 1, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFixture f(1);
        vtest::TempDir source;
        const std::string sourcePath = source.File("old.bin");
        // The source file holds different values and counter 6, so a copy from it can be told
        // apart from the base file.
        PutFile(RescueSideFile::Name(sourcePath.c_str(), 23), 0, 6, Iota(24, 5.0f));
        // Setting a source path apart from the base path marks the model as written elsewhere.
        if (c.elsewhere) f.model.SetSourcePath(sourcePath.c_str());
        PutFile(f.FileName(23), 1, 2, Iota(24));
        const std::string before = ReadFile(f.FileName(23));
        auto array = NewArray<float>(f, 23, -1.0f);
        if (c.values) {
            ASSERT_TRUE(array->LoadValues());
        }
        array->Modified = c.modified;
        f.context.DeferPropertyData = c.defer;
        f.model.LoadPropertiesAtRelink = c.loadAtRelink;
        f.context.FileVersion = 37;
        // A text record is written, although the property files are binary.
        const int16_t recordBinary = 0;
        const std::string record = Written(recordBinary, [&](RescueIOContext&, FILE* s) {
            f.context.BinaryFlag = recordBinary;
            array->Write(s);
        });
        // The record stays in its own encoding whatever files were touched.
        EXPECT_EQ(record.substr(record.size() - 3), "-1\n");
        // Writing a property file in another encoding must not leave its flag in the context.
        EXPECT_EQ(f.context.BinaryFlag, recordBinary);
        if (!c.written) {
            EXPECT_EQ(ReadFile(f.FileName(23)), before);
        } else if (c.values) {
            // The kept values are written with the base file's counter 2 raised to 3.
            EXPECT_EQ(ReadFile(f.FileName(23)), ExpectedFile(1, 3, Iota(24)));
            EXPECT_TRUE(array->HasValues());
        } else {
            // Read from the source path, written under the base path, released.
            EXPECT_EQ(ReadFile(f.FileName(23)), ExpectedFile(1, 7, Iota(24, 5.0f)));
            // The copy takes the source file's counter 6 raised to 7, and the values read for it
            // are released afterwards.
            EXPECT_FALSE(array->HasValues());
        }
        // No case, written or not, may leave a message behind.
        EXPECT_STREQ(f.context.GetErrorText(), "");
    }
}

TEST(RescueArrayWriteDecision, RelinkLoadsWhenTheModelAsks) {
    ModelFixture f(1);
    PutFile(f.FileName(24), 1, 0, Iota(24));
    auto array = NewArray<float>(f, 24, -1.0f);
    EXPECT_FALSE(array->HasValues());
    f.model.LoadPropertiesAtRelink = 1;
    // Relink stores the model and, because the model asks for it, loads the values at once.
    array->Relink(&f.model);
    EXPECT_EQ(ValuesOf(*array), Iota(24));
    EXPECT_EQ(array->model, &f.model);
    // Relinking to null clears the model pointer.
    array->Relink(nullptr);
    EXPECT_EQ(array->model, nullptr);
}

// --- failures leave the data ------------------------------------------------------

TEST(RescueArrayWriteFailure, NewFileThatCannotBeCreated) {
    struct Case {
        const char* what;
        int16_t backups;
        bool preexistingBackup;
        bool streaming;
    };
    // Each mode crosses backups made now, an older backup present, and backups off.
    for (const Case c :
         {Case{"backup made now", 1, false, false}, Case{"backup already there", 1, true, false},
          Case{"backups off", 0, false, false}, Case{"streaming, backup made now", 1, false, true},
          Case{"streaming, backup already there", 1, true, true},
          Case{"streaming, backups off", 0, false, true}}) {
        SCOPED_TRACE(c.what);
        ModelFixture f(1);
        // MakeBackups decides whether a backup is attempted; the checks below show no new backup
        // survives the failure.
        f.context.MakeBackups = c.backups;
        const std::string name = f.FileName(25);
        PutFile(name, 1, 0, Iota(24));
        if (c.preexistingBackup) WriteFile(name + ".bak", "oldest");
        const std::string before = ReadFile(name);
        auto array = NewArray<float>(f, 25, -1.0f);
        // When streaming, a fragment holds the edit, and the save must merge it with the values of
        // the old file. That is why one descriptor is left free to open the old file.
        if (c.streaming) {
            auto* box =
                static_cast<RescueArrayFragmentFloat*>(array->NewFragment3D(1, 2, 1, 1, 1, 1));
            box->values[0] = 99.0f;
        } else {
            ASSERT_TRUE(array->LoadValues());
            array->Value[3] = 99.0f;
        }
        array->Modified = 1;
        // The old file may still be opened for streaming, the new one not.
        const int16_t saved =
            WithNoFreeFiles(c.streaming ? 1 : 0, [&] { return array->SaveIfModifiedAndRelease(); });
        // No descriptor remains for the new file, so creation fails.
        EXPECT_FALSE(saved);
        // This message has no space after its colon.
        EXPECT_EQ(f.context.GetErrorText(), "Unable to create Rescue Property File:" + name);
        EXPECT_EQ(ReadFile(name), before);
        EXPECT_EQ(FileExists(name + ".bak"), c.preexistingBackup);
        if (c.preexistingBackup) {
            EXPECT_EQ(ReadFile(name + ".bak"), "oldest");
        }
        // A failed save leaves no temporary files beside the target.
        EXPECT_TRUE(vtest::TemporaryFilesBeside(name).empty());
        EXPECT_EQ(array->WriteCounter, 0);
        // The edits are still in memory, and a later save succeeds.
        if (c.streaming) {
            ASSERT_TRUE(array->HasFragments());
            EXPECT_EQ(array->GetTypedFragment(0)->values[0], 99.0f);
        } else {
            ASSERT_TRUE(array->HasValues());
            EXPECT_EQ(array->Value[3], 99.0f);
        }
        // With the limit lifted, the same array saves, showing the failure dropped none of its
        // state.
        ASSERT_TRUE(array->SaveIfModifiedAndRelease());
        std::vector<float> expected = Iota(24);
        expected[c.streaming ? 0 : 3] = 99.0f;
        EXPECT_EQ(ReadBack(f, 25, -1.0f), expected);
    }
}

TEST(RescueArrayWriteFailure, WriteErrorLeavesTheOldFile) {
    for (bool streaming : {false, true}) {
        for (int16_t backups : {0, 1}) {
            SCOPED_TRACE(std::string(streaming ? "streaming" : "in memory") +
                         (backups ? ", backups on" : ", backups off"));
            // 16384 floats in binary need far more than the 4096-byte size limit, so the write
            // fails part way through.
            ModelFixture f(1, 64, 64, 4);
            f.context.MakeBackups = backups;
            const std::string name = f.FileName(26);
            // Iota values are not all equal, so the written data cannot collapse to a few bytes.
            const std::vector<float> values = Iota(64 * 64 * 4);
            PutFile(name, 1, 0, values);
            const std::string before = ReadFile(name);
            auto array = NewArray<float>(f, 26, -1.0f);
            if (streaming) {
                auto* box =
                    static_cast<RescueArrayFragmentFloat*>(array->NewFragment3D(1, 1, 1, 1, 1, 1));
                box->values[0] = -7.0f;
            } else {
                ASSERT_TRUE(array->LoadValues());
                array->Value[0] = -7.0f;
            }
            array->Modified = 1;
            // The descriptor limit is not touched here; only file growth is capped.
            const int16_t saved =
                WithFileSizeLimit(4096, [&] { return array->SaveIfModifiedAndRelease(); });
            EXPECT_FALSE(saved);
            // rfind with position 0 matches only at the start, so the message must begin with that
            // text.
            EXPECT_EQ(std::string(f.context.GetErrorText())
                          .rfind("Error writing Rescue Property File:", 0),
                      0u)
                << f.context.GetErrorText();
            EXPECT_EQ(ReadFile(name), before);
            // Even with backups on, no backup is left after the failed save.
            EXPECT_FALSE(FileExists(name + ".bak"));
            EXPECT_TRUE(vtest::TemporaryFilesBeside(name).empty());
            // The edit survives either in the fragment or in the value array.
            EXPECT_EQ(streaming ? array->GetTypedFragment(0)->values[0] : array->Value[0], -7.0f);
        }
    }
}

TEST(RescueArrayWriteFailure, ANewFileWhereThereWasNoneIsRemovedAgain) {
    // No file exists under this name before the save.
    ModelFixture f(1, 64, 64, 4);
    const std::string name = f.FileName(27);
    auto array = NewArray<float>(f, 27, -1.0f);
    // Distinct values: one literal group far longer than the limit.
    auto* box =
        static_cast<RescueArrayFragmentFloat*>(array->NewNullFragment3D(1, 64, 1, 64, 1, 4));
    // Every value differs from its neighbour, so the encoder can form no runs.
    for (int n = 0; n < box->ElementCount; ++n) box->values[n] = static_cast<float>(n);
    array->Modified = 1;
    // The failure comes while writing the new file rather than while creating it.
    const int16_t saved =
        WithFileSizeLimit(4096, [&] { return array->SaveIfModifiedAndRelease(); });
    EXPECT_FALSE(saved);
    // The half-written file is removed, because there was no earlier file to return to.
    EXPECT_FALSE(FileExists(name));
    EXPECT_TRUE(array->HasFragments());
}

// An 8-byte object id out of range throws from the record's head, after the
// names are read: nothing read so far may stay behind (the sanitizer build
// reports a leak otherwise).
TEST(ArrayRecordHead, AnIdOutOfRangeThrowsWithoutKeepingTheNames) {
    // Three names, the cell-centred flag, then an 8-byte id at the largest signed value.
    const std::string bytes = vtest::BEString("Porosity") + vtest::BEString("float") +
                              vtest::BEString("m3") + vtest::BE16(0) +
                              vtest::BE64(0x7fffffffffffffffull);
    auto file = vtest::StreamOf(bytes);
    RescueIOContext context;
    context.BinaryFlag = 1;
    context.ReadFileVersion = 12;
    // With an int width of 8, the id is read as 8 bytes, and its value does not fit.
    context.IntWidth = 8;
    // The exception must leave the constructor, so no half-built array remains.
    EXPECT_THROW(RescueArrayFloat(context, file.get()), RescueException);
}
