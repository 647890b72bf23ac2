// The budgets of a whole open: models laid out as files (a main file and
// its side files), opened as the browser opens them (nothing deferred), in
// which the main file's records and every side file the relinking reads
// charge to one budget of decoded bytes (MaxReadBytes) and to one limit of
// what run-length groups add to arrays that only their records size
// (MaxUnshapedArrayBytes). The limits are lowered so that a few hundred
// bytes of values stand for what gigabytes are under the defaults.

#include "MainModelFile.h"
#include "RecordBytes.h"
#include "TestFiles.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueLGR.h"
#include "geometry/RescueTripletArray.h"
#include "model/RescueModel.h"
#include "model/RescueOpenModel.h"
#include "model/RescueWellbore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using vtest::MainFileSpec;
using vtest::MainModelFile;
using vtest::MainSection;
using vtest::RecordBytes;
using vtest::TempDir;
using vtest::WriteFile;

namespace {

// Every model here is of version 36: wellbores with run-length samples and
// trajectories with measured depths, geometries with refinement parts.
constexpr int kVersion = 36;
const std::string kEnd = "abracadabra jump jump";

// The samples of one sampling, or the values of one array of a side file:
// one run of `run` equal values, or `plain` values in a literal group.
struct Values {
    int run = 0;
    int plain = 0;
    int Count() const { return run + plain; }
};

void Lay(RecordBytes& r, const Values& v) {
    if (v.plain > 0) {
        r.Byte(253).Byte(static_cast<uint8_t>(v.plain));
        for (int n = 0; n < v.plain; ++n) r.Float(static_cast<float>(n));
    }
    if (v.run > 0) r.Byte(static_cast<uint8_t>(v.run)).Float(7);
}

// A wellbore whose trajectory (a quadruplet array of id + 1) lies on a grid
// of `stations` stations (a negative count: no valid grid), with one
// sampling per entry of `samplings`.
void WellboreRecord(RecordBytes& r, int id, int stations, const std::vector<Values>& samplings) {
    vtest::GridRecord(r, id + 2, 0, {{.lowBound = 1, .count = stations}});
    r.Int(id);
    r.Comment("; Triplet Array").Float(-999).Int(id + 1);
    r.String("well " + std::to_string(id));
    r.Int(static_cast<int>(samplings.size()));
    for (size_t n = 0; n < samplings.size(); ++n) {
        const Values& s = samplings[n];
        vtest::GridRecord(r, id + 10 + static_cast<int>(n), 0,
                          {{.lowBound = 1, .count = s.Count()}});
        r.Int(s.Count());
        Lay(r, s);
        r.Int(0); // no properties
    }
    r.Int(0); // no surfaces
}

// A global geometry of a radial refinement, without units, properties,
// weights or refinements of its own.
void RadialGeometryRecord(RecordBytes& r, int id) {
    r.Comment("; Geometry").Int(id);
    vtest::GridRecord(r, id + 1, 2, {{.count = 2}, {.count = 2}, {.count = 2}});
    r.Int(0).Int(0);                                                  // units, properties
    r.Int(0).Int(0).Int(1).Int(0).Int(0).Int(0).Int(0).Int(0).Int(0); // radial, no parent
    r.Int(0).Int(0).Int(0);                                           // weights
    r.Int(0);                                                         // refinements
}

std::string Header(bool binary, const char* magic, int format) {
    return binary ? vtest::Byte(static_cast<uint8_t>(format)) + magic
                  : std::string(magic) + " Version " + std::to_string(format) + "\n";
}
std::string EndRecord(bool binary) {
    return binary ? vtest::BEString(kEnd) : kEnd + "\n";
}

// The geometry file of a radial refinement of 1 x 1 x 1 cells: its three
// vertex arrays of 8 values each laid out as `vertices` says.
std::string RadialGeometryFile(bool binary, const Values& vertices) {
    RecordBytes r(binary, kVersion);
    r.Int(1); // write counter
    r.Comment("; Rescue Geometry").Float(-999);
    r.Int(0).Int(0);                                         // surface cells, wellbore cells
    r.Comment("; RescueBitArray").Int(0).Int(2).Unsigned(0); // statuses
    r.Int(0).Int(0);                                         // maps, faults
    r.Int(0).Int(0).Int(0).Int(1); // no map, descriptions or unstructured grid; radial
    r.Int(1).Int(1).Int(1).Flag(0);
    for (int a = 0; a < 3; ++a) Lay(r, vertices);
    r.Int(0); // no extra arrays
    return Header(binary, "Rescue Geometry File", 3) + r.Bytes() + EndRecord(binary);
}

// A trajectory file: X, Y, Z and the measured depths, each of `values`.
std::string TrajectoryFile(bool binary, const Values& values) {
    RecordBytes r(binary, kVersion);
    r.Int(1); // write counter
    for (int a = 0; a < 3; ++a) {
        r.Int(values.Count());
        Lay(r, values);
    }
    r.Int(0); // no node records
    r.Int(values.Count());
    Lay(r, values);
    return Header(binary, "Rescue Triplet File", 3) + r.Bytes() + EndRecord(binary);
}

struct ModelDir {
    explicit ModelDir(bool binary) : binary(binary), main(dir.File("field.bin")) {}
    std::string Side(int id) const { return main + "." + std::to_string(id); }
    TempDir dir;
    bool binary;
    std::string main;
};

// An open as the browser opens a model (nothing deferred) under the given
// limits; the model goes before its context.
struct Opened {
    std::unique_ptr<RescueIOContext> context = std::make_unique<RescueIOContext>();
    std::unique_ptr<RescueModel> model;
    Opened(const std::string& path, int64_t maxReadBytes, int64_t maxUnshapedBytes) {
        context->DeferGeometryData = 0;
        context->DeferPropertyData = 0;
        context->MaxReadBytes = maxReadBytes;
        context->MaxUnshapedArrayBytes = maxUnshapedBytes;
        model.reset(RescueOpenModel(*context, path.c_str()));
    }
    ~Opened() {
        model.reset();
        context.reset();
    }
    std::string Errors() const { return context->GetErrorText(); }
};

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string Formatted(const char* format, const char* record, int64_t limit) {
    char text[400];
    std::snprintf(text, sizeof text, format, record, static_cast<long long>(limit));
    return text;
}

using OpenBudget = ::testing::TestWithParam<bool>;
INSTANTIATE_TEST_SUITE_P(Both, OpenBudget, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Binary" : "Text"; });

TEST_P(OpenBudget, WhatTheRunsOfTheSamplingsAddIsHeldTogetherOverTheOpen) {
    // Samplings lie on grids of their own records: nothing outside them
    // bounds their counts. A run of 65 samples adds 64 values (256 bytes)
    // to what the file holds; sixteen of them add 4096 bytes. Plain samples
    // (a literal group) add nothing, however many there are.
    struct Case {
        const char* name;
        int wellbores;
        std::vector<Values> samplings; // of each wellbore
        int64_t limit;                 // MaxUnshapedArrayBytes
        bool opens;
        int64_t added; // UnshapedBytes after the open
    };
    const std::vector<Values> eightRuns(8, Values{.run = 65});
    const Case cases[] = {
        {"sixteen runs adding the limit", 2, eightRuns, 4096, true, 4096},
        {"sixteen runs adding more", 2, eightRuns, 4095, false, 0},
        {"plain samples beyond the limit", 4, std::vector<Values>(4, Values{.plain = 200}), 512,
         true, 0},
        {"plain samples and runs", 4, {Values{.run = 3, .plain = 200}}, 32, true, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelDir files(GetParam());
        RecordBytes wellbores(files.binary, kVersion);
        wellbores.Int(c.wellbores);
        for (int w = 0; w < c.wellbores; ++w)
            WellboreRecord(wellbores, 100 * (w + 1), 2, c.samplings);
        MainFileSpec spec;
        spec.binary = files.binary;
        spec.version = kVersion;
        spec.payloads[MainSection::Wellbores] = wellbores.Bytes();
        const std::string main = MainModelFile(spec);
        WriteFile(files.main, main);
        for (int w = 0; w < c.wellbores; ++w)
            WriteFile(files.Side(100 * (w + 1) + 1), TrajectoryFile(files.binary, {.plain = 2}));

        Opened opened(files.main, kRescueDefaultMaxReadBytes, c.limit);
        if (c.opens) {
            ASSERT_NE(opened.model, nullptr) << opened.Errors();
            EXPECT_EQ(opened.Errors(), "");
            EXPECT_EQ(opened.context->UnshapedBytes(), c.added);
            const auto* last =
                dynamic_cast<RescueWellbore*>(opened.model->Wellbores->GetItem(c.wellbores - 1));
            ASSERT_NE(last, nullptr);
            const auto* sampling = dynamic_cast<RescueWellboreSampling*>(
                last->Samplings.GetItem(static_cast<int>(c.samplings.size()) - 1));
            ASSERT_NE(sampling, nullptr);
            EXPECT_EQ(sampling->SampleCount, c.samplings.back().Count());
            continue;
        }
        EXPECT_EQ(opened.model, nullptr);
        EXPECT_EQ(opened.Errors(),
                  Formatted(kRescueUnshapedReadLimitMessage, "wellbore sampling record", c.limit) +
                      "\nTruncated or damaged main model file:" + files.main);
    }
}

TEST_P(OpenBudget, WhatTheRunsOfSideFilesOnNoValidGridAddIsHeldTogetherOverTheOpen) {
    // Each side file stays within the limit for arrays that only their
    // records size; together they pass it, and the file that would take
    // the open past it fails by itself: the model opens with the message.
    // Refinement files: three vertex arrays of one run of 8 (28 bytes added
    // each, 84 a file). Trajectories on wellbores without a valid grid:
    // four arrays of one run of 8 (112 bytes a file).
    struct Case {
        const char* name;
        bool refinements;
        int files;
        int64_t limit;
        int refused;      // the index of the file refused, -1: none
        const char* what; // the record the refusal names
    };
    const Case cases[] = {
        {"refinement files within the limit", true, 4, 336, -1, ""},
        {"refinement files past it", true, 4, 335, 3, kRescueGeometryRecord},
        {"trajectories within the limit", false, 3, 336, -1, ""},
        {"trajectories past it", false, 3, 300, 2, "triplet array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelDir files(GetParam());
        MainFileSpec spec;
        spec.binary = files.binary;
        spec.version = kVersion;
        RecordBytes records(files.binary, kVersion);
        records.Int(c.files);
        std::vector<int> ids;
        for (int n = 0; n < c.files; ++n) {
            const int id = 100 * (n + 1);
            if (c.refinements) {
                RadialGeometryRecord(records, id);
                WriteFile(files.Side(id), RadialGeometryFile(files.binary, {.run = 8}));
                ids.push_back(id);
            } else {
                WellboreRecord(records, id, -1, {});
                WriteFile(files.Side(id + 1), TrajectoryFile(files.binary, {.run = 8}));
                ids.push_back(id + 1);
            }
        }
        spec.payloads[c.refinements ? MainSection::GlobalGeometries : MainSection::Wellbores] =
            records.Bytes();
        WriteFile(files.main, MainModelFile(spec));

        Opened opened(files.main, kRescueDefaultMaxReadBytes, c.limit);
        ASSERT_NE(opened.model, nullptr) << opened.Errors();
        const std::string errors = opened.Errors();
        const std::string refusal = Formatted(kRescueUnshapedReadLimitMessage, c.what, c.limit);
        EXPECT_EQ(Contains(errors, refusal), c.refused >= 0) << errors;
        for (int n = 0; n < c.files; ++n) {
            SCOPED_TRACE(n);
            const std::string& side = files.Side(ids[static_cast<size_t>(n)]);
            EXPECT_EQ(Contains(errors, side), n == c.refused) << errors;
            if (c.refinements) {
                auto* g = dynamic_cast<RescueGeometry*>(opened.model->GlobalGeometries->GetItem(n));
                ASSERT_NE(g, nullptr);
                EXPECT_EQ(g->LoadFailed(), n == c.refused);
                if (n != c.refused) {
                    ASSERT_NE(g->RadialGrid, nullptr);
                    ASSERT_NE(g->RadialGrid->VertexZ, nullptr);
                    EXPECT_EQ(g->RadialGrid->VertexZ[7], 7.0f);
                }
            } else {
                auto* w = dynamic_cast<RescueWellbore*>(opened.model->Wellbores->GetItem(n));
                ASSERT_NE(w, nullptr);
                EXPECT_EQ(w->QuadrupletArray->Loaded, n == c.refused ? 0 : 1);
                if (n != c.refused) {
                    EXPECT_EQ(w->QuadrupletArray->MDCount, 8);
                }
            }
        }
        if (c.refused < 0) {
            EXPECT_EQ(opened.context->UnshapedBytes(), c.files * (c.refinements ? 84 : 112));
        }
    }
}

TEST_P(OpenBudget, PlainInlineTrajectoriesBeyondTheLimitForArraysOnlyTheirRecordsSizeOpen) {
    // Version 13 holds a wellbore's trajectory in its record, read before
    // the grid it lies on: only the record sizes its arrays. Plain values
    // are in the file one by one, so however many there are they are not
    // held to that limit (here each array of 300 floats is 1200 bytes, and
    // the three wellbores hold nine of them, against a limit of 1024).
    constexpr int kOld = 13;
    constexpr int kStations = 300;
    ModelDir files(GetParam());
    RecordBytes wellbores(files.binary, kOld);
    wellbores.Int(3);
    for (int w = 0; w < 3; ++w) {
        vtest::GridRecord(wellbores, 10 * w + 2, 0, {{.lowBound = 1, .count = kStations}});
        wellbores.Int(10 * w + 1);
        wellbores.Comment("; Triplet Array").Float(-999);
        for (int a = 0; a < 3; ++a) {
            wellbores.Int(kStations);
            for (int n = 0; n < kStations; ++n) wellbores.Float(static_cast<float>(n + a));
        }
        wellbores.String("well " + std::to_string(w)).Int(0).Int(0);
    }
    MainFileSpec spec;
    spec.binary = files.binary;
    spec.version = kOld;
    spec.payloads[MainSection::Wellbores] = wellbores.Bytes();
    WriteFile(files.main, MainModelFile(spec));

    Opened opened(files.main, kRescueDefaultMaxReadBytes, 1024);
    ASSERT_NE(opened.model, nullptr) << opened.Errors();
    EXPECT_EQ(opened.Errors(), "");
    EXPECT_EQ(opened.context->UnshapedBytes(), 0);
    EXPECT_GE(opened.context->ReadBytes(), 9 * kStations * 4);
    ASSERT_EQ(opened.model->Wellbores->Count(), 3);
    for (int w = 0; w < 3; ++w) {
        auto* wellbore = dynamic_cast<RescueWellbore*>(opened.model->Wellbores->GetItem(w));
        ASSERT_NE(wellbore, nullptr);
        const RescueQuadrupletArray* trajectory = wellbore->QuadrupletArray;
        ASSERT_EQ(trajectory->ZCount, kStations);
        EXPECT_EQ(trajectory->X[kStations - 1], kStations - 1.0f);
        EXPECT_EQ(trajectory->Z[kStations - 1], kStations + 1.0f);
    }
}

TEST_P(OpenBudget, SideFilesOnGridsTheMainFileDeclaresAreHeldToTheOpensBudget) {
    // Trajectories of 200 stations on the grids the main file gives their
    // wellbores: each file claims its four arrays of 200 floats (3200
    // bytes), plain values and runs alike. The open holds all of them to
    // one budget: with room for every byte the model opens whole; a byte
    // less, and the last file to be read fails by itself, naming its record
    // and the limit. A later load of one of them is a read of its own.
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain values" : "one run each");
        ModelDir files(GetParam());
        constexpr int kWellbores = 4;
        RecordBytes wellbores(files.binary, kVersion);
        wellbores.Int(kWellbores);
        for (int w = 0; w < kWellbores; ++w) {
            const int id = 100 * (w + 1);
            WellboreRecord(wellbores, id, 200, {});
            // A literal group holds at most 255 values: 200 as one.
            WriteFile(files.Side(id + 1), TrajectoryFile(files.binary, plain ? Values{.plain = 200}
                                                                             : Values{.run = 200}));
        }
        MainFileSpec spec;
        spec.binary = files.binary;
        spec.version = kVersion;
        spec.payloads[MainSection::Wellbores] = wellbores.Bytes();
        WriteFile(files.main, MainModelFile(spec));

        int64_t whole = 0;
        {
            Opened opened(files.main, kRescueDefaultMaxReadBytes,
                          kRescueDefaultMaxUnshapedArrayBytes);
            ASSERT_NE(opened.model, nullptr) << opened.Errors();
            EXPECT_EQ(opened.Errors(), "");
            whole = opened.context->ReadBytes();
            EXPECT_GE(whole, kWellbores * 3200);
        }
        {
            Opened opened(files.main, whole, kRescueDefaultMaxUnshapedArrayBytes);
            ASSERT_NE(opened.model, nullptr) << opened.Errors();
            EXPECT_EQ(opened.Errors(), "");
            EXPECT_EQ(opened.context->ReadBytes(), whole);
        }
        Opened opened(files.main, whole - 1, kRescueDefaultMaxUnshapedArrayBytes);
        ASSERT_NE(opened.model, nullptr) << opened.Errors();
        const std::string errors = opened.Errors();
        EXPECT_TRUE(
            Contains(errors, Formatted(kRescueReadLimitMessage, "triplet array", whole - 1)))
            << errors;
        auto* last =
            dynamic_cast<RescueWellbore*>(opened.model->Wellbores->GetItem(kWellbores - 1));
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->QuadrupletArray->Loaded, 0);
        EXPECT_TRUE(Contains(errors, files.Side(100 * kWellbores + 1))) << errors;
        for (int w = 0; w + 1 < kWellbores; ++w) {
            auto* wellbore = dynamic_cast<RescueWellbore*>(opened.model->Wellbores->GetItem(w));
            ASSERT_NE(wellbore, nullptr);
            EXPECT_EQ(wellbore->QuadrupletArray->Loaded, 1) << w;
            EXPECT_FALSE(Contains(errors, files.Side(100 * (w + 1) + 1))) << errors;
        }
        // Loaded by itself after the open, the file has a budget of its own.
        ASSERT_EQ(last->QuadrupletArray->Load(), 1) << opened.Errors();
        EXPECT_EQ(last->QuadrupletArray->MDCount, 200);
        EXPECT_EQ(opened.context->ReadBytes(), 3200);
    }
}

} // namespace
