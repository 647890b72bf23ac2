/*
 * Reads wellbore records back in every file version and in both text and binary form, using local
 * builders that write each version's byte layout. The builders nest: WellboreRecord writes a grid,
 * a quadruplet array, the name, one sampling and two surfaces, and the sampling holds its own
 * grid, its samples and one property with an array. Most read tests append kSentinel after the
 * record and read it back, which shows the reader stopped exactly at the record's end.
 * ModelFixture builds a model in a temporary directory and appends wellbores to it, which the
 * relinking, cell and surface tests need.
 */
#include "model/RescueWellbore.h"
#include "ModelInForm.h"
#include "RecordBytes.h"
#include "TestFiles.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueProgressReporter.h"
#include "core/RescueSideFile.h"
#include "core/RescueString.h"
#include "geometry/RescueArray.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueTripletArray.h"
#include "geometry/RescueTypedArray.h"
#include "model/RescueModel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

using vtest::Contents;
using vtest::EmptyStream;
using vtest::RecordBytes;
using vtest::StreamOf;

namespace {

// Written after a record and read back: getting it shows the record's reader took exactly the
// bytes the builder wrote, no fewer and no more.
constexpr int kSentinel = 271828;

// --- record builders ------------------------------------------------------------------

// A grid record of one axis of count nodes from 1.
void GridRecord(RecordBytes& r, int id, int count) {
    vtest::GridRecord(r, id, 0, {{.lowBound = 1, .count = count}});
}

// From version 14 the record carries only the array's id, so the read array stays unloaded.
// Earlier versions carry the values inline, and the read test expects XCount 2 and Loaded 1 from
// them.
void QuadrupletRecord(RecordBytes& r, int id) {
    r.Comment("; Triplet Array").Float(-999);
    if (r.Version() >= 14) {
        r.Int(id);
    } else {
        r.Int(2).Float(1).Float(2).Int(0).Int(1).Float(9);
    }
    // Adds the end marker only when the version is 37 or later, so one builder serves every
    // version.
    r.EodFrom37();
}

// An array record with no inline values.
void ArrayRecord(RecordBytes& r, int code, int id) {
    // The flag is written from version 5, the id from 12, and the end marker from 37, and the end
    // marker comes before the no-value field.
    const int v = r.Version();
    r.String("porosity").String("fraction").String("none");
    if (v >= 5) r.Flag(0);
    if (v >= 12) r.Int(id);
    if (v >= 37) r.Eod();
    // The code picks the width of the no-value field: 40 writes one byte, 41 an unsigned short, 75
    // an int, and every other code a float. Codes 40 and 41 add one more int after it.
    switch (code) {
    case 40:
        r.Byte(255);
        r.Int(0);
        break;
    case 41:
        r.UShort(65535);
        r.Int(0);
        break;
    case 75:
        r.Int(-1);
        break;
    default:
        r.Float(-1);
        break;
    }
    // Only records before version 12 end with this trailing int.
    if (v < 12) r.Int(0);
}

void PropertyRecord(RecordBytes& r, int code, int id, int arrayId) {
    const int v = r.Version();
    // Before version 5 a property has neither an id nor a code, and its array is always laid out
    // as code 43. From 5 the code comes first, and the id is written ahead of it from 20.
    if (v < 5) {
        ArrayRecord(r, 43, arrayId);
    } else {
        if (v >= 20) r.Int(id);
        r.Int(code);
        ArrayRecord(r, code, arrayId);
    }
    r.EodFrom37();
}

// A keyed value holding one string.
void StringValue(RecordBytes& r, const std::string& text) {
    // In binary the byte length 4 + n comes first, then a big-endian length and the text; "red"
    // gives 7, then BE32(3) and "red". In text form a count of 1 is followed by n + 1 and the text
    // with a newline, which gives 1, 4 and "red\n".
    if (r.Binary()) {
        r.Int(static_cast<int>(4 + text.size()));
        r.Raw(vtest::BE32(static_cast<uint32_t>(text.size())) + text);
    } else {
        r.Int(1).Int(static_cast<int>(text.size() + 1));
        r.Raw(text + "\n");
    }
}

void SamplingRecord(RecordBytes& r, const std::string& stamp, const std::vector<float>& samples,
                    int propertyCode, int propertyId) {
    const int v = r.Version();
    // From version 37 a sampling opens with a block of keyed values. An empty stamp leaves the
    // timeStamp key out, and the reader then makes a stamp itself, as the time-stamp tests check.
    if (v >= 37) {
        r.String("colour");
        StringValue(r, "red");
        if (!stamp.empty()) {
            r.String("timeStamp");
            StringValue(r, stamp);
        }
        r.Eod();
    }
    GridRecord(r, 300, static_cast<int>(samples.size()));
    r.Int(static_cast<int>(samples.size()));
    // From version 16 the samples follow a group header, marker 253 and then the count as one
    // byte, so this builder holds at most 255 samples. At 15 the plain values follow the count.
    if (v > 15) {
        r.Byte(253);
        r.Byte(static_cast<uint8_t>(samples.size()));
    }
    for (float s : samples) r.Float(s);
    // The property count. The property's array takes the next id, propertyId + 1.
    r.Int(1);
    PropertyRecord(r, propertyCode, propertyId, propertyId + 1);
}

void SurfaceRecord(RecordBytes& r, int surfaceId, float x, float y, float z) {
    r.Int(surfaceId).Float(x).Float(y).Float(z).EodFrom37();
}

// Grid 200 of 3 nodes, quadruplet array 250, one sampling whose property is 400 with array 401,
// then two surfaces, 61 at (1, 2, 3) and 62 at (4, 5, 6).
void WellboreRecord(RecordBytes& r, int id, const std::string& name, int propertyCode) {
    GridRecord(r, 200, 3);
    r.Int(id);
    QuadrupletRecord(r, 250);
    r.String(name);
    r.Int(1);
    SamplingRecord(r, "", {0.5f, 1.5f, 2.5f}, propertyCode, 400);
    r.Int(2);
    SurfaceRecord(r, 61, 1, 2, 3);
    SurfaceRecord(r, 62, 4, 5, 6);
    r.EodFrom37();
}

using Reader = vtest::RecordReader;

// Collects each text the reader reports. A wellbore read is expected to report only its name.
struct Progress : RescueProgressReporter {
    void ReportProgress(const char* text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

// --- records by version ---------------------------------------------------------------

TEST(RescueWellboreRecord, EachVersionReadsItsLayout) {
    const int versions[] = {4, 15, 16, 19, 20, 22, 23, 37};
    const int codes[] = {40, 41, 75, 43, 7};
    // Every pairing of form, version and property code is read, and SCOPED_TRACE names the failing
    // one.
    for (bool binary : {false, true}) {
        for (int version : versions) {
            for (int code : codes) {
                SCOPED_TRACE(std::string(binary ? "binary v" : "text v") + std::to_string(version) +
                             " code " + std::to_string(code));
                RecordBytes r(binary, version);
                WellboreRecord(r, 120, "Well A-1", code);
                r.Int(kSentinel);
                Reader rd(r);
                Progress progress;
                // The reporter is set before the read, so the test sees what the constructor
                // reports.
                rd.context.SetProgressReporter(&progress);
                RescueWellbore wellbore(rd.context, rd.file.get());
                EXPECT_FALSE(rd.context.StreamFailed());
                EXPECT_EQ(rd.context.ReadInt(rd.file.get()), kSentinel);

                EXPECT_EQ(wellbore.Id(), 120);
                EXPECT_STREQ(wellbore.WellboreName->GetText(), "Well A-1");
                EXPECT_EQ(progress.texts, std::vector<std::string>{"Well A-1"});
                EXPECT_EQ(wellbore.Grid->NodeCount(0), 3);
                ASSERT_NE(wellbore.QuadrupletArray, nullptr);
                EXPECT_EQ(wellbore.QuadrupletArray->Grid, wellbore.Grid);
                // From version 14 the record holds only id 250, so the array waits unloaded.
                // Before 14 the inline values load it, with 2 in XCount.
                if (version >= 14) {
                    EXPECT_EQ(wellbore.QuadrupletArray->Id(), 250);
                    EXPECT_EQ(wellbore.QuadrupletArray->Loaded, 0);
                } else {
                    EXPECT_EQ(wellbore.QuadrupletArray->Loaded, 1);
                    EXPECT_EQ(wellbore.QuadrupletArray->XCount, 2);
                }

                ASSERT_EQ(wellbore.Samplings.Count(), 1);
                auto* sampling =
                    static_cast<RescueWellboreSampling*>(wellbore.Samplings.GetItem(0));
                EXPECT_EQ(sampling->TypeCode(), 31);
                ASSERT_NE(sampling->Samples, nullptr);
                EXPECT_EQ(sampling->Samples[2], 2.5f);
                ASSERT_EQ(sampling->Properties.Count(), 1);
                auto* property =
                    static_cast<RescueWellboreProperty*>(sampling->Properties.GetItem(0));
                EXPECT_EQ(property->TypeCode(), 13);
                // The property id is stored only from version 20. Earlier the reader gives the
                // property some other id, so the test only checks that it differs from 400.
                if (version >= 20) {
                    EXPECT_EQ(property->Id(), 400);
                } else {
                    EXPECT_NE(property->Id(), 400);
                }
                // Worked cases: version 4 with code 75 expects 43; version 20 with code 7, written
                // in the default float layout, expects 43; version 20 with code 41 expects 41.
                const int expectedCode = version < 5 ? 43 : (code == 7 ? 43 : code);
                EXPECT_EQ(property->Array->TypeCode(), expectedCode);

                ASSERT_EQ(wellbore.Surfaces.Count(), 2);
                // Item 1 is the second surface the builder wrote, id 62 at (4, 5, 6).
                auto* surface = static_cast<RescueWellboreSurface*>(wellbore.Surfaces.GetItem(1));
                EXPECT_EQ(surface->SurfaceId, 62);
                EXPECT_EQ(surface->X, 4);
                EXPECT_EQ(surface->Z, 6);
                // progress was declared after rd, so it is destroyed first. Clearing the reporter
                // keeps rd from holding a pointer to a destroyed object.
                rd.context.SetProgressReporter(nullptr);
            }
        }
    }
}

// Each kind accepts its own type code and the codes listed as true here. The false cases show that
// a code of one kind is not taken by another.
TEST(RescueWellboreRecord, TypeTests) {
    RecordBytes r(true, 37);
    WellboreRecord(r, 5, "w", 43);
    Reader rd(r);
    RescueWellbore wellbore(rd.context, rd.file.get());
    EXPECT_TRUE(wellbore.IsA(12));
    EXPECT_TRUE(wellbore.IsA(50));
    EXPECT_TRUE(wellbore.IsA(1));
    EXPECT_FALSE(wellbore.IsA(13));
    EXPECT_FALSE(wellbore.NameEquals("w"));
    auto* sampling = wellbore.Samplings.GetItem(0);
    EXPECT_TRUE(sampling->IsA(31));
    EXPECT_FALSE(sampling->IsA(50));
    auto* property = static_cast<RescueWellboreSampling*>(sampling)->Properties.GetItem(0);
    EXPECT_TRUE(property->IsA(13));
    EXPECT_TRUE(property->IsA(50));
    EXPECT_TRUE(wellbore.Surfaces.GetItem(0)->IsA(32));
}

// An empty name must read as an empty text, with no stream failure, in both forms.
TEST(RescueWellboreRecord, AnEmptyNameIsAnEmptyText) {
    for (bool binary : {false, true}) {
        RecordBytes r(binary, 37);
        WellboreRecord(r, 5, "", 43);
        Reader rd(r);
        RescueWellbore wellbore(rd.context, rd.file.get());
        EXPECT_FALSE(rd.context.StreamFailed());
        EXPECT_STREQ(wellbore.WellboreName->GetText(), "");
    }
}

TEST(RescueWellboreRecord, SamplesAreRunLengthCodedFromVersionSixteen) {
    // The same bytes read as plain samples at 15 and as one literal group
    // at 16: the record builder lays each version out its own way, and the
    // other version's reader would take the markers for values.
    for (int version : {15, 16}) {
        RecordBytes r(true, version);
        // At version 15 this writes the count 2, then 7 and 8. At 16 it writes the count 2, then
        // 253, 2, 7 and 8.
        SamplingRecord(r, "", {7, 8}, 43, 1);
        r.Int(kSentinel);
        Reader rd(r);
        RescueWellboreSampling sampling(rd.context, rd.file.get());
        EXPECT_EQ(sampling.Samples[0], 7);
        EXPECT_EQ(sampling.Samples[1], 8);
        EXPECT_EQ(rd.context.ReadInt(rd.file.get()), kSentinel);
    }
}

// The grid has 4 nodes and the count asks for 500000000. The read must stop with the error before
// it makes any sample storage, so Samples stays null.
TEST(RescueWellboreRecord, AHostileSampleCountIsRefused) {
    for (int version : {15, 37}) {
        RecordBytes r(true, version);
        // A version-37 sampling opens with its keyed block, and a bare end marker leaves that
        // block empty.
        if (version >= 37) r.Eod();
        GridRecord(r, 300, 4);
        r.Int(500000000);
        if (version > 15) {
            // One run follows: marker 255, its length of 500000000, and the single value it
            // repeats.
            r.Byte(255);
            r.Unsigned(500000000).Float(1);
        }
        Reader rd(r);
        RescueWellboreSampling sampling(rd.context, rd.file.get());
        EXPECT_TRUE(rd.context.StreamFailed());
        EXPECT_STREQ(rd.context.GetErrorText(), "Bad sample count in wellbore sampling record.");
        EXPECT_EQ(sampling.Samples, nullptr);
    }
}

TEST(RescueWellboreRecord, AGridOfBillionsOfNodesDoesNotSizeTheSamplesAheadOfTheirValues) {
    // The grid that bounds the sample count comes from the same record: a
    // grid of 2^31 - 1 nodes and one run stand for gigabytes of samples.
    struct Case {
        const char* name;
        int64_t limit;
        int count;
        uint32_t run; // the values the file's one run decodes to
        bool refused;
        bool unshaped; // refused by the limit of arrays only their record sizes
    };
    // Elements are 4 bytes. 2147483647 samples pass the default limit. 500000000 samples make
    // 2000000000 bytes, which one array may hold but an unshaped one may not. 1025 × 4 = 4100
    // bytes exceeds 4096. 1024 × 4 = 4096 bytes fits, but the run supplies only 10 values before
    // the stream ends.
    const Case cases[] = {
        {"above the default limit", kRescueDefaultMaxArrayBytes, 2147483647, 2147483647u, true,
         false},
        {"within the default limit for one array, above the one for unshaped arrays",
         kRescueDefaultMaxArrayBytes, 500000000, 500000000u, true, true},
        {"above a small limit", 4096, 1025, 1025, true, false},
        {"within a small limit, the run shorter than the count", 4096, 1024, 10, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordBytes r(true, 37);
        r.Eod();
        GridRecord(r, 300, 2147483647);
        // The count, then one run with marker 255, the run's length and the value 2.
        r.Int(c.count).Byte(255).Unsigned(c.run).Float(2);
        Reader rd(r);
        // The limit must be set before the sampling is constructed, since the constructor does the
        // read.
        rd.context.MaxArrayBytes = c.limit;
        RescueWellboreSampling sampling(rd.context, rd.file.get());
        // Every case fails its stream: the first three by refusal, the last by running out of
        // bytes after the 10 values.
        EXPECT_TRUE(rd.context.StreamFailed());
        if (c.refused) {
            char text[300];
            // The unshaped message takes the count, the 4-byte element size, the record's name and
            // the unshaped limit. The other message takes the count, the size and the limit set
            // for the case.
            if (c.unshaped)
                std::snprintf(text, sizeof text, kRescueUnshapedArrayLimitMessage,
                              static_cast<long long>(c.count), 4, "wellbore sampling record",
                              static_cast<long long>(kRescueDefaultMaxUnshapedArrayBytes));
            else
                std::snprintf(text, sizeof text, kRescueArrayLimitMessage,
                              static_cast<long long>(c.count), 4, static_cast<long long>(c.limit));
            EXPECT_STREQ(rd.context.GetErrorText(), text);
            EXPECT_EQ(rd.context.ReadBytes(), 0);
            EXPECT_EQ(sampling.Samples, nullptr);
            EXPECT_EQ(sampling.SampleCount, 0);
        } else {
            // A short stream keeps the samples it held.
            EXPECT_EQ(sampling.SampleCount, 10);
            EXPECT_EQ(sampling.Samples[9], 2);
        }
    }
}

TEST(RescueWellboreRecord, TheFuzzedSamplingBombIsRefused) {
    // 88 bytes of version-21 binary wellbores that once asked for 3.2 GB.
    const std::string hex = "000000010000"
                            "00c9000000003a0000010000000000000400000100000300000000000001"
                            "000000c9000000003a00000100000000015b000000010000723235300ae1"
                            "304f4400790a2d3030300a3235300ae1304f4400";
    std::string bytes;
    // Each pair of hex digits becomes one byte. Because of the i + 1 < size test, an odd final
    // digit is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    RescueIOContext context;
    // The form and version are set on the context directly, since the bytes carry no file header.
    context.BinaryFlag = 1;
    context.ReadFileVersion = 21;
    vtest::File file = vtest::StreamOf(bytes);
    RescueObjectList wellbores;
    wellbores.ReadWellbores(context, file.get());
    EXPECT_TRUE(context.StreamFailed());
    // Only part of the error text is matched. The full text is printed when the match fails.
    EXPECT_NE(std::string(context.GetErrorText()).find("larger than the limit"), std::string::npos)
        << context.GetErrorText();
    // Frees whatever wellbores the list holds after the failed read.
    wellbores.DeleteAll();
}

// --- time stamps --------------------------------------------------------------------------

TEST(RescueWellboreSampling, AStoredTimeStampIsKept) {
    for (bool binary : {false, true}) {
        RecordBytes r(binary, 37);
        // A stored stamp is kept exactly as written, in text and in binary.
        SamplingRecord(r, "2001-02-03 04:05:06 Z", {1}, 43, 1);
        Reader rd(r);
        RescueWellboreSampling sampling(rd.context, rd.file.get());
        EXPECT_STREQ(sampling.TimeStamp->GetText(), "2001-02-03 04:05:06 Z");
    }
}

// Seconds since the epoch of a "YYYY-MM-DD HH:MM:SS Z" text read as UTC,
// -1 when the text has another form.
long long UtcSeconds(const std::string& text) {
    std::tm tm{};
    char zone = 0;
    // "YYYY-MM-DD HH:MM:SS Z" is 21 characters long. All seven fields must scan, and the zone
    // letter must be Z.
    if (text.size() != 21 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d %c", &tm.tm_year, &tm.tm_mon,
                    &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &zone) != 7 ||
        zone != 'Z') {
        return -1;
    }
    // std::tm counts years from 1900 and months from 0, so 2001-02 becomes 101 and 1.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // timegm, unlike mktime, reads the fields as UTC and not as local time.
    return static_cast<long long>(timegm(&tm));
}

TEST(RescueWellboreSampling, WithoutAStoredOneTheTimeStampIsTheUtcTimeOfReading) {
    // Version 20 has no keyed block at all. At 37 the block is present but lacks timeStamp.
    for (int version : {20, 37}) {
        RecordBytes r(false, version);
        SamplingRecord(r, "", {1}, 43, 1);
        Reader rd(r);
        const long long before = static_cast<long long>(std::time(nullptr));
        RescueWellboreSampling sampling(rd.context, rd.file.get());
        const long long after = static_cast<long long>(std::time(nullptr));
        const long long stamp = UtcSeconds(sampling.TimeStamp->GetText());
        // The stamp has whole seconds, and both bounds were read around the constructor, so
        // inclusive bounds hold.
        EXPECT_GE(stamp, before) << sampling.TimeStamp->GetText();
        EXPECT_LE(stamp, after) << sampling.TimeStamp->GetText();
        EXPECT_GE(sampling.TimeStamp->Capacity(), 35);
    }
}

// --- relinking -----------------------------------------------------------------------------

struct ModelFixture {
    // AddWellbore and Cells build their records from the context's BinaryFlag and ReadFileVersion,
    // so they follow the form and version the fixture was made with.
    ModelFixture(bool binary, int version) {
        model = vtest::ModelInForm(context, dir, binary, version);
    }
    RescueWellbore* AddWellbore(int id, const std::string& name) {
        RecordBytes r(context.BinaryFlag != 0, context.ReadFileVersion);
        WellboreRecord(r, id, name, 43);
        vtest::File file = StreamOf(r.Bytes());
        // The wellbore is appended to the model's list and never deleted by the test.
        auto* wellbore = new RescueWellbore(context, file.get());
        model->Wellbores->Append(wellbore);
        return wellbore;
    }
    std::vector<std::unique_ptr<RescueWellboreCell>> Cells(const std::vector<int>& ids) {
        RecordBytes r(context.BinaryFlag != 0, context.ReadFileVersion);
        // Each cell record is a wellbore id and the value id × 10, with an end marker from version
        // 37. The cells are read from one stream, in this order.
        for (int id : ids) r.Int(id).Int(id * 10).EodFrom37();
        vtest::File file = StreamOf(r.Bytes());
        std::vector<std::unique_ptr<RescueWellboreCell>> cells;
        for (size_t i = 0; i < ids.size(); ++i) {
            cells.push_back(std::make_unique<RescueWellboreCell>(context, file.get()));
        }
        return cells;
    }

    // Members are destroyed in reverse order, so the model goes first, then the context, and the
    // directory last.
    vtest::TempDir dir;
    RescueIOContext context;
    std::unique_ptr<RescueModel> model;
};

// One Relink on the wellbore must set the model and each back pointer through its array, sampling,
// property and surface.
TEST(RescueWellboreRelink, TheWholeTreeFindsItsOwners) {
    ModelFixture f(true, 37);
    RescueWellbore* wellbore = f.AddWellbore(120, "w");
    wellbore->Relink(f.model.get());
    EXPECT_EQ(wellbore->Model, f.model.get());
    EXPECT_EQ(wellbore->QuadrupletArray->Model, f.model.get());
    EXPECT_EQ(wellbore->QuadrupletArray->Grid, wellbore->Grid);
    auto* sampling = static_cast<RescueWellboreSampling*>(wellbore->Samplings.GetItem(0));
    EXPECT_EQ(sampling->Wellbore, wellbore);
    auto* property = static_cast<RescueWellboreProperty*>(sampling->Properties.GetItem(0));
    EXPECT_EQ(property->Sampling, sampling);
    EXPECT_EQ(property->Array->grid, sampling->Grid);
    EXPECT_EQ(property->Array->model, f.model.get());
    auto* surface = static_cast<RescueWellboreSurface*>(wellbore->Surfaces.GetItem(0));
    EXPECT_EQ(surface->Wellbore, wellbore);
}

TEST(RescueWellboreRelink, TheTrajectoryLoadsAtRelinkOverTheWellboreGrid) {
    ModelFixture f(false, 37);
    RescueWellbore* wellbore = f.AddWellbore(120, "w");
    // Three stations: X, Y, Z and MD with the grid's node count.
    const std::string file =
        "Rescue Triplet File Version 3\n0\n3\n253\n3\n1\n2\n3\n0\n0\n0\nEOD\n3\n253\n3\n0\n10\n"
        "20\nEOD\nabracadabra jump jump\n";
    // 250 is the quadruplet id that WellboreRecord writes, so relink looks for the side file under
    // that id.
    vtest::WriteFile(RescueSideFile::Name(f.model->BasePath, 250), file);
    // Without this flag relink would not load the trajectory, and Loaded would stay 0.
    f.model->LoadGeometryAtRelink = 1;
    wellbore->Relink(f.model.get());
    RescueQuadrupletArray* trajectory = wellbore->QuadrupletArray;
    ASSERT_EQ(trajectory->Loaded, 1) << f.context.GetErrorText();
    EXPECT_EQ(trajectory->XCount, 3);
    ASSERT_EQ(trajectory->MDCount, 3);
    EXPECT_EQ(trajectory->MD[2], 20);
}

TEST(RescueWellboreRelink, PropertiesAreFoundByIdDuringTheOpen) {
    RecordBytes r(true, 37);
    WellboreRecord(r, 120, "w", 75);
    Reader rd(r);
    // With a registry on the context, each property is registered as it is read. FindObject then
    // finds it by id before any relink.
    rd.context.WellborePropertyRegistry = new RescueIdRegistry;
    RescueModel model(rd.context);
    auto* wellbore = new RescueWellbore(rd.context, rd.file.get());
    model.Wellbores->Append(wellbore);
    RescueObject* found = model.FindObject(13, 400);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, static_cast<RescueWellboreSampling*>(wellbore->Samplings.GetItem(0))
                         ->Properties.GetItem(0));
    // 401 is the id of the property's array, not of a property, so a search under code 13 finds
    // nothing.
    EXPECT_EQ(model.FindObject(13, 401), nullptr);
    // The test made the registry, so it deletes it and clears the pointer, and the context keeps
    // no dangling pointer.
    delete rd.context.WellborePropertyRegistry;
    rd.context.WellborePropertyRegistry = nullptr;
}

// --- cells ------------------------------------------------------------------------------------

TEST(RescueWellboreCell, CellsOfTwoGeometriesJoinTheirWellboresOneSet) {
    ModelFixture f(true, 37);
    RescueWellbore* a = f.AddWellbore(120, "a");
    RescueWellbore* b = f.AddWellbore(130, "b");
    // The two lists together give a three cells (two from the first list, one from the second) and
    // b one cell. Id 999 matches no wellbore.
    auto first = f.Cells({120, 130, 120});
    auto second = f.Cells({120, 999});
    for (auto* cells : {&first, &second}) {
        for (auto& cell : *cells) cell->AttachTo(f.model.get());
    }
    EXPECT_EQ(a->Cells->Count(), 3);
    EXPECT_EQ(b->Cells->Count(), 1);
    EXPECT_EQ(first[1]->Wellbore, b);
    EXPECT_EQ(second[1]->Wellbore, nullptr);
    // Attaching again changes nothing.
    first[0]->AttachTo(f.model.get());
    EXPECT_EQ(a->Cells->Count(), 3);
    // A cell that goes leaves its wellbore's set.
    first[2].reset();
    EXPECT_EQ(a->Cells->Count(), 2);
    EXPECT_FALSE(a->Cells->set->Contains(first[2].get()));
}

// A cell reads its value as 1200 for wellbore 120. The unmatched 999 is written back with 999 and
// 9990 exactly as read. Versions 36 and 37 differ only in the end marker.
TEST(RescueWellboreCell, RecordsRoundTripAndAnUnmatchedIdIsWrittenAsRead) {
    for (bool binary : {false, true}) {
        for (int version : {36, 37}) {
            ModelFixture f(binary, version);
            RescueWellbore* wellbore = f.AddWellbore(120, "a");
            wellbore->Relink(f.model.get());
            auto cells = f.Cells({120, 999});
            for (auto& cell : cells) cell->AttachTo(f.model.get());
            EXPECT_EQ(cells[0]->Value, 1200);
            vtest::File out = EmptyStream();
            for (auto& cell : cells) cell->Write(out.get());
            RecordBytes expected(binary, version);
            expected.Int(120).Int(1200).EodFrom37().Int(999).Int(9990).EodFrom37();
            EXPECT_EQ(Contents(out.get()), expected.Bytes());
        }
    }
}

// After the model is destroyed, every cell's wellbore pointer is null, yet the cell still writes
// its stored id 120 and value 1200.
TEST(RescueWellboreCell, AWellboreThatGoesFirstDetachesItsCells) {
    ModelFixture f(true, 37);
    f.AddWellbore(120, "a");
    auto cells = f.Cells({120, 120});
    for (auto& cell : cells) cell->AttachTo(f.model.get());
    // The model deletes its wellbores before the geobodies whose geometries
    // hold such cells.
    f.model.reset();
    for (auto& cell : cells) EXPECT_EQ(cell->Wellbore, nullptr);
    vtest::File out = EmptyStream();
    cells[0]->Write(out.get());
    RecordBytes expected(true, 37);
    expected.Int(120).Int(1200).Eod();
    EXPECT_EQ(Contents(out.get()), expected.Bytes());
    cells.clear();
}

// With no geometry given, Relink attaches to nothing and leaves both pointers null.
TEST(RescueWellboreCell, RelinkWithoutAGeometryLeavesTheCellUnattached) {
    ModelFixture f(true, 37);
    f.AddWellbore(120, "a");
    auto cells = f.Cells({120});
    cells[0]->Relink(nullptr);
    EXPECT_EQ(cells[0]->Wellbore, nullptr);
    EXPECT_EQ(cells[0]->Geometry, nullptr);
}

// --- surfaces -----------------------------------------------------------------------------------

TEST(RescueWellboreSurface, AnUnmatchedSurfaceWritesItsStoredIdInEveryVersion) {
    // Surface 61 matches no IJ surface in the model. Each version and form still writes the record
    // the builder made.
    for (int version : {22, 23, 37}) {
        for (bool binary : {false, true}) {
            ModelFixture f(binary, version);
            RescueWellbore* wellbore = f.AddWellbore(120, "a");
            wellbore->Relink(f.model.get());
            auto* surface = static_cast<RescueWellboreSurface*>(wellbore->Surfaces.GetItem(0));
            EXPECT_EQ(surface->IJSurface, nullptr);
            vtest::File out = EmptyStream();
            surface->Write(out.get());
            RecordBytes expected(binary, version);
            SurfaceRecord(expected, 61, 1, 2, 3);
            EXPECT_EQ(Contents(out.get()), expected.Bytes());
        }
    }
}

// A surface that was never relinked has no model, so its write goes through the context it was
// read with. The bytes must equal its input.
TEST(RescueWellboreSurface, AnUnrelinkedSurfaceWritesThroughItsOwnContext) {
    RecordBytes r(false, 37);
    SurfaceRecord(r, 8, 1.5f, 2.5f, 3.5f);
    Reader rd(r);
    auto surface = std::make_unique<RescueWellboreSurface>(rd.context, rd.file.get());
    vtest::File out = EmptyStream();
    surface->Write(out.get());
    EXPECT_EQ(Contents(out.get()), r.Bytes());
    surface.reset();
}

} // namespace
