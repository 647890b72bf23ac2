#include "geometry/RescueGeometry.h"
#include "../model/WireframeStandIns.h"
#include "GeometryTestSupport.h"
#include "LimitGuard.h"
#include "RecordBytes.h"
#include "StandInSurface.h"
#include "TestFiles.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "core/RescueSideFile.h"
#include "geometry/RescueBitArray.h"
#include "geometry/RescueGeometryObject.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueLGR.h"
#include "geometry/RescuePillar.h"
#include "model/RescueColor.h"
#include "model/RescueModel.h"
#include "model/RescueSurface.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using vtest::FileExists;
using vtest::ReadFile;
using vtest::RecordBytes;
using vtest::StreamOf;
using vtest::TempDir;
using vtest::WriteFile;
using namespace vtest::geometrytest;

namespace {

// The body of a 2 x 2 x 2 geometry of model version 20: four coordinate
// lines, one cell whose status is `status`, and the write counter after
// the status array when the file format is below 3.
RecordBytes Body20(bool binary, int format, int counter, uint32_t status) {
    RecordBytes r(binary, 20);
    r.Comment("; Rescue Geometry").Float(-999).Int(2).Int(2).Int(2);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) CoordinateLine(r, 100.0f * i, 100.0f * j, 1000, 1100);
    r.Int(0).Int(0);                                              // surface cells, wellbore cells
    r.Int(7).Int(8);                                              // layer values
    r.Int(0).Int(0);                                              // reference surfaces
    r.Float(0).Float(0).Float(0).Int(0);                          // offsets, thickness, lap type
    r.Comment("; RescueBitArray").Int(1).Int(2).Unsigned(status); // statuses
    if (format < 3) r.Int(counter);
    r.Int(0); // colour flag (versions 15 to 21)
    r.Int(0); // surface-to-grid maps
    return r;
}

using Forms = ::testing::TestWithParam<bool>;
INSTANTIATE_TEST_SUITE_P(Both, Forms, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Binary" : "Text"; });

// --- the geometry file ------------------------------------------------------------------

TEST_P(Forms, GeometryFileFramingReadsCounterBodyAndStatuses) {
    for (int format : {2, 3}) {
        Fixture f(GetParam(), 20);
        auto g = f.Make(2, 2, 2);
        g->Unload();
        const std::string counterAfterHeader =
            format >= 3 ? (f.binary ? vtest::BE32(41) : std::string("41\n")) : "";
        WriteFile(f.Side(g->id), Header(f.binary, format) + counterAfterHeader +
                                     Body20(f.binary, format, 41, 2).Bytes() + EndRecord(f.binary));
        ASSERT_EQ(g->Load(), 1) << f.context.GetErrorText();
        EXPECT_EQ(g->WriteCounter, 41) << "format " << format;
        EXPECT_EQ(g->MissingValue, -999);
        EXPECT_EQ(g->LayerValues[0], 7);
        EXPECT_EQ(g->LayerValues[1], 8);
        EXPECT_EQ(g->PillarKind(1, 1), RescueKindCoordinateLine);
        EXPECT_EQ(g->CellStatus(0, 0, 0), 2);
        float x = 0, y = 0, z = 0;
        EXPECT_EQ(g->NodeValues(1, 0, 1, &x, &y, &z), 1);
        EXPECT_EQ(x, 100);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(z, 1100);
        EXPECT_FALSE(g->LoadFailed());
        EXPECT_STREQ(f.context.GetErrorText(), "");
        // The context keeps the form of the main file it had.
        EXPECT_EQ(f.context.BinaryFlag, f.binary ? 1 : 0);
    }
}

// The statuses of a 3 x 4 x 3 geometry of model version 20 without pillars
// lie I outermost and K innermost, at (i x 4 + j) x 3 + k, 2 bits each and
// sixteen to a word.
TEST_P(Forms, CellStatusesLieIOutermostAndKInnermost) {
    Fixture f(GetParam(), 20);
    auto g = f.Make(3, 4, 3);
    g->Unload();
    RecordBytes body(f.binary, 20);
    body.Comment("; Rescue Geometry").Float(-999).Int(3).Int(4).Int(3);
    for (int n = 0; n < 12; ++n) body.Int(0); // no pillars
    body.Int(0).Int(0);                       // surface cells, wellbore cells
    body.Int(0).Int(0).Int(0);                // layer values
    body.Int(0).Int(0).Float(0).Float(0).Float(0).Int(0);
    // Index 1 (0, 0, 1) holds 3, 3 (0, 1, 0) 2, 7 (0, 2, 1) 1, 12 (1, 0, 0)
    // 1 and 19 (1, 2, 1) 2.
    body.Comment("; RescueBitArray").Int(36).Int(2);
    body.Unsigned(0x0100408C).Unsigned(0x00000080).Unsigned(0);
    body.Int(0).Int(0); // colour flag, surface-to-grid maps
    WriteFile(f.Side(g->id), Header(f.binary, 3) + (f.binary ? vtest::BE32(1) : "1\n") +
                                 body.Bytes() + EndRecord(f.binary));
    ASSERT_EQ(g->Load(), 1) << f.context.GetErrorText();
    const std::map<std::array<int, 3>, int> statuses = {
        {{0, 0, 1}, 3}, {{0, 1, 0}, 2}, {{0, 2, 1}, 1}, {{1, 0, 0}, 1}, {{1, 2, 1}, 2}};
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 2; ++k) {
                auto found = statuses.find({i, j, k});
                EXPECT_EQ(g->CellStatus(i, j, k), found == statuses.end() ? 0 : found->second)
                    << i << " " << j << " " << k;
            }
        }
    }
}

// A binary body of four coordinate poly lines, whose node values are run-
// length coded from geometry-file format 2 on: the largest kind read is 3.
TEST(GeometryFile, ABodyOfPolyLinesReadsTheirRunsAndItsLargestKind) {
    for (int format : {2, 3}) {
        Fixture f(true, 20);
        auto g = f.Make(2, 2, 2);
        g->Unload();
        RecordBytes body(true, 20);
        body.Float(-999).Int(2).Int(2).Int(2);
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j) {
                // Six literal values (marker 253, count 6): the x, the y and
                // the z of the two nodes.
                body.Int(RescueKindCoordinatePolyLine).Raw("\xfd\x06");
                body.Float(100.0f * i).Float(100.0f * i + 5);
                body.Float(100.0f * j).Float(100.0f * j);
                body.Float(1000).Float(1100);
            }
        }
        body.Int(0).Int(0).Int(7).Int(8).Int(0).Int(0).Float(0).Float(0).Float(0).Int(0);
        body.Int(8).Int(2).Unsigned(0); // statuses
        if (format < 3) body.Int(41);
        body.Int(0).Int(0); // colour flag, surface-to-grid maps
        WriteFile(f.Side(g->id), Header(true, format) + (format >= 3 ? vtest::BE32(41) : "") +
                                     body.Bytes() + EndRecord(true));
        ASSERT_EQ(g->Load(), 1) << f.context.GetErrorText();
        EXPECT_EQ(g->MaxPillarKind, RescueKindCoordinatePolyLine) << format;
        EXPECT_EQ(g->PillarKind(1, 0), RescueKindCoordinatePolyLine) << format;
        EXPECT_EQ(g->GeometryType(), 1) << format;
        float x = 0, y = 0, z = 0;
        EXPECT_EQ(g->NodeValues(1, 0, 1, &x, &y, &z), 1);
        EXPECT_EQ(x, 105) << format;
        EXPECT_EQ(y, 0) << format;
        EXPECT_EQ(z, 1100) << format;
    }
}

TEST_P(Forms, WrongHeaderIsReportedAndMissingFileIsSilentAndNotTriedAgain) {
    Fixture f(GetParam(), 20);
    auto g = f.Make(2, 2, 2);
    g->Unload();
    WriteFile(f.Side(g->id), f.binary ? std::string("\x03Rescue Geometry Fyle") : "Rescue Goo");
    EXPECT_EQ(g->Load(), 0);
    EXPECT_EQ(std::string(f.context.GetErrorText()), "Not a Rescue Geometry File:" + f.Side(g->id));

    Fixture m(GetParam(), 20);
    auto h = m.Make(2, 2, 2);
    h->Unload();
    EXPECT_EQ(h->CellStatus(0, 0, 0), 0);
    EXPECT_STREQ(m.context.GetErrorText(), "");
    EXPECT_TRUE(h->LoadFailed());
    // The file appears later: the geometry does not try again.
    WriteFile(m.Side(h->id), Header(m.binary, 3) + (m.binary ? vtest::BE32(1) : "1\n") +
                                 Body20(m.binary, 3, 0, 3).Bytes() + EndRecord(m.binary));
    EXPECT_EQ(h->CellStatus(0, 0, 0), 0);
    EXPECT_EQ(h->Loaded, 1);
}

TEST_P(Forms, FailedLoadAnswersSafelyAndNeverRewritesTheFile) {
    Fixture f(GetParam(), 20);
    auto g = f.Make(3, 3, 2);
    g->Unload();
    const std::string broken = Header(f.binary, 3) + (f.binary ? vtest::BE32(5) : "5\n") +
                               (f.binary ? vtest::BEFloat(1) : "1\n");
    WriteFile(f.Side(g->id), broken);
    WriteFile(f.Side(g->id) + ".bak", "older");
    EXPECT_EQ(g->Load(), 0);
    EXPECT_TRUE(g->LoadFailed());
    EXPECT_EQ(g->CellStatus(1, 1, 0), 0);
    EXPECT_EQ(g->PillarSlot(0, 0), nullptr);
    float x = 1, y = 2, z = 3;
    EXPECT_EQ(g->NodeValues(0, 0, 0, &x, &y, &z), 0);
    g->CornerValues(0, 0, 0, 6, &x, &y, &z);
    EXPECT_TRUE(std::isnan(x) && std::isnan(y) && std::isnan(z));
    float* point = g->CornerPoint(1, 1, 0, 0);
    EXPECT_TRUE(std::isnan(point[2]));
    std::free(point);
    EXPECT_EQ(g->GeometryType(), 0);
    // Every rewrite path leaves the file as it is.
    g->Modified = 1;
    EXPECT_EQ(g->WriteGeometryFile(), 0);
    vtest::File out = vtest::EmptyStream();
    f.context.FileVersion = 20;
    g->Write(out.get());
    EXPECT_EQ(ReadFile(f.Side(g->id)), broken);
    EXPECT_EQ(ReadFile(f.Side(g->id) + ".bak"), "older");
}

TEST_P(Forms, MismatchedDimensionsAndBadPillarKindsFailTheBody) {
    struct Case {
        int nk;
        int kind;
        const char* message;
    };
    for (const Case& c : {Case{3, 0,
                               "Geometry body dimensions 2 x 2 x 3 do not match its grid "
                               "(2 x 2 x 2)."},
                          Case{2, 6, "Bad pillar kind 6 in geometry body."}}) {
        Fixture f(GetParam(), 20);
        auto g = f.Make(2, 2, 2);
        g->Unload();
        RecordBytes r(f.binary, 20);
        r.Float(-999).Int(2).Int(2).Int(c.nk).Int(c.kind);
        for (int n = 0; n < 40; ++n) r.Int(0);
        WriteFile(f.Side(g->id), Header(f.binary, 3) + (f.binary ? vtest::BE32(1) : "1\n") +
                                     r.Bytes() + EndRecord(f.binary));
        EXPECT_EQ(g->Load(), 0);
        EXPECT_TRUE(g->LoadFailed());
        const std::string text = f.context.GetErrorText();
        EXPECT_EQ(text.rfind(c.message, 0), 0u) << text;
    }
}

TEST_P(Forms, AWriteErrorAnswersFalseAndPutsTheOldFileBack) {
    Fixture f(GetParam(), 37);
    auto g = f.Make(60, 60, 4);
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 60; ++j) g->SetCurvedPillar(i, j);
    WriteFile(f.Side(g->id), "old geometry");
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    int16_t written = 1;
    {
        vtest::LimitGuard guard(RLIMIT_FSIZE, 4096);
        ASSERT_TRUE(guard.active_);
        written = g->WriteGeometryFile();
    }
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(written, 0);
    const std::string text = f.context.GetErrorText();
    EXPECT_EQ(text.rfind("Error writing Rescue Geometry File:" + f.Side(g->id) + " (", 0), 0u)
        << text;
    EXPECT_EQ(ReadFile(f.Side(g->id)), "old geometry");
    EXPECT_EQ(g->PillarKind(59, 59), RescueKindPillar);
    EXPECT_EQ(g->WriteCounter, 0);
}

// --- the inline record of version 13 ------------------------------------------------------

TEST_P(Forms, AVersion13InlineRecordIsReadAndWrittenBackAtVersion9) {
    Fixture f(GetParam(), 13);
    const RecordBytes bytes = Inline13(f.binary);
    vtest::File in = StreamOf(bytes.Bytes());
    RescueGeometry g(f.context, in.get());
    EXPECT_FALSE(f.context.StreamFailed());
    EXPECT_EQ(g.Loaded, 1);
    EXPECT_FALSE(g.LoadFailed());
    EXPECT_EQ(g.CellStatusArray, nullptr);
    EXPECT_EQ(g.MissingValue, -5);
    EXPECT_EQ(g.LapType, 1);
    EXPECT_EQ(g.KLayerThickness, 3);
    EXPECT_TRUE(g.SetGrid(new RescueGrid(f.context, 2, 0, 2, 0, 2, 0, 2)));
    EXPECT_EQ(g.PillarKind(0, 0), RescueKindZStack);
    EXPECT_EQ(g.PillarKind(1, 1), RescueKindCoordinateLine);
    EXPECT_EQ(g.CellStatus(0, 0, 0), 0);
    float x = 0, y = 0, z = 0;
    EXPECT_EQ(g.NodeValues(0, 0, 1, &x, &y, &z), 1);
    EXPECT_EQ(z, 2);

    g.Model = f.model.get();
    f.context.FileVersion = 9;
    vtest::File out = vtest::EmptyStream();
    g.Write(out.get());
    EXPECT_EQ(vtest::Contents(out.get()), bytes.Bytes());
}

TEST_P(Forms, AnInlineBodyThatDoesNotFitItsGridIsDropped) {
    Fixture f(GetParam(), 13);
    vtest::File in = StreamOf(Inline13(f.binary).Bytes());
    RescueGeometry g(f.context, in.get());
    EXPECT_FALSE(g.SetGrid(new RescueGrid(f.context, 2, 0, 2, 0, 2, 0, 3)));
    EXPECT_TRUE(g.LoadFailed());
    EXPECT_EQ(g.PillarSlot(0, 0), nullptr);
    EXPECT_NE(std::string(f.context.GetErrorText()).find("do not match its grid"),
              std::string::npos);
}

// A grid that claims more than one array of its body could be read as
// (the context's MaxArrayBytes, 1 MiB here) writes an empty body of
// nothing, not one of the grid's size, and the stream after it stays
// readable.
TEST_P(Forms, ABodyNotInMemoryIsWrittenEmptyWhateverItsGridClaims) {
    struct Case {
        int ni, nj, nk;
        bool model; // a model whose geometry file is missing, or none
    };
    for (const Case& c : {Case{1024, 1024, 1024, false}, Case{0, 1, 1 << 30, false},
                          Case{1024, 1024, 1024, true}}) {
        Fixture f(GetParam(), 20);
        f.context.MaxArrayBytes = int64_t{1} << 20;
        RecordBytes record(f.binary, 20);
        record.Comment("; Geometry").Int(5);
        vtest::GridRecord(record, 6, 2, {{0, 0, c.ni}, {0, 0, c.nj}, {0, 0, c.nk}});
        vtest::File in = StreamOf(record.Bytes());
        RescueGeometry g(f.context, in.get());
        ASSERT_FALSE(f.context.StreamFailed()) << f.context.GetErrorText();
        g.Model = c.model ? f.model.get() : nullptr;

        f.context.FileVersion = 9;
        vtest::File out = vtest::EmptyStream();
        g.Write(out.get());
        RecordBytes empty(f.binary, 9);
        empty.Comment("; Rescue Geometry").Float(0).Int(0).Int(0).Int(0); // NI, NJ, NK
        empty.Int(0).Int(0);                                              // cells
        empty.Int(0).Int(0).Float(0).Float(0).Float(0).Int(0);            // surfaces, offsets, lap
        EXPECT_EQ(vtest::Contents(out.get()), empty.Bytes()) << c.nk;
        EXPECT_NE(std::string(f.context.GetErrorText())
                      .find("Geometry 5 has no body in memory; an empty body was written."),
                  std::string::npos);
        EXPECT_EQ(g.Loaded, 0); // it was not loaded before the write

        // Read back at version 9, the record ends where the next one starts;
        // the empty body does not fit the grid its owner gives it.
        RescueIOContext back;
        back.ReadFileVersion = 9;
        back.BinaryFlag = f.binary ? 1 : 0;
        RecordBytes next(f.binary, 9);
        next.Int(77);
        vtest::File again = StreamOf(empty.Bytes() + next.Bytes());
        RescueGeometry read(back, again.get());
        EXPECT_EQ(back.ReadInt(again.get()), 77);
        EXPECT_FALSE(back.StreamFailed());
        EXPECT_FALSE(read.SetGrid(new RescueGrid(back, 2, 0, 2, 0, 2, 0, 2)));
        EXPECT_TRUE(read.LoadFailed());
    }
}

// --- record and body round trips ---------------------------------------------------------

struct RoundTrip {
    bool binary;
    int version;
};

class GeometryRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

std::vector<RoundTrip> RoundTrips() {
    std::vector<RoundTrip> all;
    for (bool binary : {false, true})
        for (int v : {14, 20, 21, 22, 30, 33, 34, 35, 36, 37}) all.push_back({binary, v});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Versions, GeometryRoundTrip, ::testing::ValuesIn(RoundTrips()),
                         [](const auto& info) {
                             return std::string(info.param.binary ? "Binary" : "Text") + "V" +
                                    std::to_string(info.param.version);
                         });

TEST_P(GeometryRoundTrip, RecordAndBodyReadBackAsWritten) {
    const RoundTrip p = GetParam();
    Fixture f(p.binary, p.version);
    auto g = f.Make(3, 3, 3);
    g->SetCurvedPillar(1, 1);
    g->CellStatusArray->Words[0] = 0x6; // cells 0 and 1: statuses 2 and 1
    g->LGRType = 2;
    g->ReferenceID = 5;
    g->ParentICount = 3;
    g->XWeightLength = 3;
    g->XWeight = static_cast<double*>(std::malloc(3 * sizeof(double)));
    g->XWeight[0] = 0.5, g->XWeight[1] = 1.25, g->XWeight[2] = 3;
    g->TopOffset = 4.5f;
    g->LapType = 1;
    g->CopyColor(nullptr);
    auto* child = f.Make(2, 2, 2).release();
    child->ReferenceID = 9;
    g->LGRs->Append(child);
    auto text = [](const char* value) {
        char* copy = static_cast<char*>(std::malloc(std::strlen(value) + 1));
        std::memcpy(copy, value, std::strlen(value) + 1);
        return copy;
    };
    g->ReferenceName = text("north");
    g->LgrSetName = text("refinements");
    g->LgrStartTime = text("2001-01-01");
    g->LgrEndTime = text("2002-06-30");
    g->PropertiesId = 901; // a data-container set that is not read
    g->MinMax[5] = 77;
    g->RadialGrid = nullptr;

    vtest::File out = vtest::EmptyStream();
    g->Write(out.get());
    ASSERT_STREQ(f.context.GetErrorText(), "");
    ASSERT_TRUE(FileExists(f.Side(g->id)));
    const std::string record = vtest::Contents(out.get());
    if (p.version >= 37) {
        // The keyed block's keys in their order, after the refinement's
        // block: the two min-max keys, the four texts, "properties", "EOD".
        size_t at = record.rfind("dirtyMinMax");
        ASSERT_NE(at, std::string::npos);
        for (const char* key : {"minMax", "referenceName", "lgrSetName", "lgrStartTime",
                                "lgrEndTime", "properties", "EOD"}) {
            const size_t next = record.find(key, at + 1);
            ASSERT_NE(next, std::string::npos) << key;
            at = next;
        }
        EXPECT_EQ(record.find("EOD", at + 1), std::string::npos);
    }

    // Read back in a fresh open of the same version.
    RescueIOContext context;
    context.ReadFileVersion = context.FileVersion = p.version;
    context.BinaryFlag = p.binary ? 1 : 0;
    RescueModel model(context);
    model.SetBasePath(f.model->BasePath);
    model.BinaryFlag = p.binary ? 1 : 0;
    model.ReadVersion = model.WriteVersion = p.version;
    model.LoadGeometryAtRelink = 1;
    vtest::File in = StreamOf(record);
    auto* read = new RescueGeometry(context, in.get());
    model.GlobalGeometries->Append(read);
    ASSERT_FALSE(context.StreamFailed()) << context.GetErrorText();
    read->Relink(&model);
    ASSERT_STREQ(context.GetErrorText(), "");
    EXPECT_EQ(read->id, g->id);
    EXPECT_EQ(read->Loaded, 1);
    EXPECT_EQ(read->WriteCounter, 1);
    EXPECT_EQ(read->CellStatus(0, 0, 0), 2);
    EXPECT_EQ(read->CellStatus(0, 0, 1), 1);
    EXPECT_EQ(read->PillarKind(1, 1), p.version >= 34 ? RescueKindPillar : RescueNoPillar);
    EXPECT_EQ(read->TopOffset, 4.5f);
    EXPECT_EQ(read->LapType, 1);
    if (p.version >= 33) {
        EXPECT_EQ(read->LGRType, 2);
        EXPECT_EQ(read->ReferenceID, 5);
        ASSERT_EQ(read->XWeightLength, 3);
        EXPECT_EQ(read->XWeight[1], 1.25);
        ASSERT_EQ(read->LGRCount(), 1);
        EXPECT_EQ(read->GetLGR(0)->ParentGeometry, read);
        EXPECT_EQ(read->FindByReferenceId(9), read->GetLGR(0));
        EXPECT_EQ(model.FindGeometry(child->id), read->GetLGR(0));
    } else {
        EXPECT_EQ(read->LGRCount(), 0);
    }
    if (p.version >= 37) {
        EXPECT_STREQ(read->ReferenceName, "north");
        EXPECT_STREQ(read->LgrSetName, "refinements");
        EXPECT_STREQ(read->LgrStartTime, "2001-01-01");
        EXPECT_STREQ(read->LgrEndTime, "2002-06-30");
        EXPECT_EQ(read->PropertiesId, 901);
        EXPECT_EQ(read->MinMax[5], 77);
    }
    // The record written again is the record read.
    context.FileVersion = p.version;
    vtest::File again = vtest::EmptyStream();
    read->Write(again.get());
    EXPECT_EQ(vtest::Contents(again.get()), record);
}

TEST(GeometryWeights, Version34RecordsHoldFloatWeightsAnd36Doubles) {
    for (int version : {34, 36}) {
        Fixture f(true, version);
        auto g = f.Make(2, 2, 2);
        g->XWeightLength = 2;
        g->XWeight = static_cast<double*>(std::malloc(2 * sizeof(double)));
        g->XWeight[0] = 0.25, g->XWeight[1] = 0.75;
        vtest::File out = vtest::EmptyStream();
        g->Write(out.get());
        const std::string record = vtest::Contents(out.get());
        // Count, one literal group of two (marker 253, count 2), the values.
        const std::string weights = vtest::BE32(2) + "\xfd\x02" +
                                    (version < 36 ? vtest::BEFloat(0.25f) + vtest::BEFloat(0.75f)
                                                  : vtest::BEDouble(0.25) + vtest::BEDouble(0.75));
        EXPECT_NE(record.find(weights), std::string::npos) << version;
    }
}

// A run of equal weights takes a few bytes for many values: its count is
// held to the refinement's axis, and only beyond it to the bytes left.
TEST(GeometryWeights, ARunOfEqualWeightsReadsBackUpToItsAxisCount) {
    for (int version : {34, 36}) {
        for (int axisNodes : {64, 2}) {
            Fixture f(true, version);
            auto g = f.Make(axisNodes, 2, 2);
            g->XWeightLength = 64;
            g->XWeight = static_cast<double*>(std::malloc(64 * sizeof(double)));
            for (int n = 0; n < 64; ++n) g->XWeight[n] = 0.5;
            vtest::File out = vtest::EmptyStream();
            g->Write(out.get());
            const std::string record = vtest::Contents(out.get());

            RescueIOContext context;
            context.ReadFileVersion = version;
            context.BinaryFlag = 1;
            vtest::File in = StreamOf(record);
            RescueGeometry read(context, in.get());
            const std::string text = context.GetErrorText();
            if (axisNodes == 64) {
                EXPECT_FALSE(context.StreamFailed()) << text;
                ASSERT_EQ(read.XWeightLength, 64);
                EXPECT_EQ(read.XWeight[63], 0.5);
            } else {
                EXPECT_TRUE(context.StreamFailed());
                EXPECT_EQ(read.XWeightLength, 0);
                EXPECT_NE(text.find(kRescueBadGeometryCount), std::string::npos) << text;
            }
        }
    }
}

TEST(GeometryWrite, TheDecisionTableSaysWhenTheGeometryFileIsRewritten) {
    struct Case {
        bool loaded;
        int defer;
        int modified;
        int loadAtRelink;
        bool rewritten;
    };
    const Case cases[] = {
        {true, 1, 0, 0, false}, {true, 0, 0, 0, true},   {true, 1, 1, 0, true},
        {true, 1, 0, 1, true},  {false, 1, 0, 0, false}, {false, 1, 0, 1, true},
    };
    for (const Case& c : cases) {
        Fixture f(true, 37);
        auto g = f.Make(2, 2, 2);
        ASSERT_EQ(g->WriteGeometryFile(), 1);
        const std::string first = ReadFile(f.Side(g->id));
        g->Modified = static_cast<int16_t>(c.modified);
        f.context.DeferGeometryData = static_cast<int16_t>(c.defer);
        f.model->LoadGeometryAtRelink = static_cast<int16_t>(c.loadAtRelink);
        if (!c.loaded) g->Unload();
        vtest::File out = vtest::EmptyStream();
        g->Write(out.get());
        EXPECT_EQ(ReadFile(f.Side(g->id)) != first, c.rewritten)
            << c.loaded << c.defer << c.modified << c.loadAtRelink;
        EXPECT_EQ(g->Loaded, c.loaded ? 1 : 0);
    }
}

TEST(GeometryWrite, TheWireframeFileOnlyAtWriteVersions23To27) {
    for (int version : {22, 23, 27, 28}) {
        Fixture f(false, version);
        auto g = f.Make(2, 2, 2);
        f.context.BinaryFlag = 1; // the record's form must come back
        vtest::File out = vtest::EmptyStream();
        g->Write(out.get());
        const std::string name = f.Side(g->id) + ".wireframe";
        const bool expected = version >= 23 && version <= 27;
        EXPECT_EQ(FileExists(name), expected) << version;
        if (expected) {
            EXPECT_EQ(ReadFile(name), "Rescue Geometry Wireframe File Version " +
                                          std::to_string(version) + "\n0\n0\n0\n0\n" + kEnd + "\n");
        }
        EXPECT_EQ(f.context.BinaryFlag, 1);
        EXPECT_EQ(f.context.FileVersion, version);
    }
}

// --- cell queries ------------------------------------------------------------------------

TEST(GeometryQueries, APillarlessGridPlacesNodesOnItsAxes) {
    Fixture f(true, 37);
    auto* grid = new RescueGrid(f.context, 2, 0, 3, 0, 3, 0, 2);
    grid->GetAxis(0)->Step = 10;
    grid->GetAxis(1)->Step = 20;
    grid->GetAxis(2)->Origin = 100;
    grid->GetAxis(2)->Step = 5;
    RescueGeometry g(f.model.get(), grid, -999);
    float x = 0, y = 0, z = 0;
    EXPECT_EQ(g.NodeValues(1, 2, 1, &x, &y, &z), 1);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(z, 105);
    g.CornerValues(0, 1, 0, 6, &x, &y, &z);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(z, 105);

    const int table[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                             {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (int c = 0; c < 8; ++c) {
        int ni = 0, nj = 0, nk = 0;
        g.CornerToNode(4, 5, 6, c, &ni, &nj, &nk);
        EXPECT_EQ(ni, 4 + table[c][0]);
        EXPECT_EQ(nj, 5 + table[c][1]);
        EXPECT_EQ(nk, 6 + table[c][2]);
    }
    // A j beyond the J dimension does not reach the next column.
    EXPECT_EQ(g.PillarSlot(0, 3), nullptr);
    EXPECT_EQ(g.PillarSlot(-1, 0), nullptr);
    EXPECT_THROW(g.PillarKind(0, 3), RescueException);
    EXPECT_EQ(g.AllCornerValuesLength(), 24 * 2 * 2 * 1);
}

TEST(GeometryQueries, ProportionalAndReferencedZComeFromRealReferenceSurfaces) {
    Fixture f(true, 13);
    const std::vector<float> topZ = {1000, 1010, 1020, -999};   // node (1, 1) missing
    const std::vector<float> bottomZ = {1000, 1090, 980, 1130}; // (0, 0): level with the top
    for (auto [id, z] : {std::pair{5, topZ}, std::pair{6, bottomZ}}) {
        const RecordBytes r = ReferenceSurface13(id, z);
        auto in = StreamOf(r.Bytes());
        f.model->ReferenceSurfaces->Append(new RescueReferenceSurface(f.context, in.get()));
        ASSERT_FALSE(f.context.StreamFailed()) << id;
    }
    ASSERT_EQ(f.model->FindReferenceSurface(5), f.model->ReferenceSurfaces->GetItem(0));
    auto g = f.Make(2, 2, 3);
    g->TopOffset = 2;
    g->BottomOffset = 4;
    g->TopReferenceSurfaceId = 5;
    g->BottomReferenceSurfaceId = 6;
    g->Relink(f.model.get());
    ASSERT_EQ(g->TopReferenceSurface, f.model->ReferenceSurfaces->GetItem(0));
    ASSERT_EQ(g->BottomReferenceSurface, f.model->ReferenceSurfaces->GetItem(1));
    ASSERT_TRUE(g->IsProportional());
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const double top = topZ[j * 2 + i], bottom = bottomZ[j * 2 + i];
            // The layers run from the upper surface's offset to the lower's,
            // whichever of the two lies higher.
            const double start = bottom < top ? bottom + 4 : top + 2;
            const double end = bottom < top ? top - 2 : bottom - 4;
            const float step = static_cast<float>((end - start) / 2);
            for (int k = 0; k < 3; ++k) {
                float z = 0;
                const int16_t found = g->ProportionalNodeZ(i, j, k, &z);
                EXPECT_EQ(found, i == 1 && j == 1 ? 0 : 1) << i << j << k;
                EXPECT_FLOAT_EQ(z, static_cast<float>(start + k * step)) << i << j << k;
                // A grid without pillars places its nodes the same way.
                float x = 0, y = 0, nodeZ = 0;
                EXPECT_EQ(g->NodeValues(i, j, k, &x, &y, &nodeZ), found);
                EXPECT_EQ(nodeZ, z) << i << j << k;
            }
        }
    }
    // The top surface alone: layers of a fixed thickness from it, downward
    // from the top (lap type 1) or ending at it (lap type 0).
    g->BottomReferenceSurfaceId = 0;
    g->BottomReferenceSurface = nullptr;
    g->KLayerThickness = 7;
    ASSERT_TRUE(g->IsReferenced());
    for (int lap : {0, 1}) {
        g->LapType = lap;
        for (int k = 0; k < 3; ++k) {
            float z = 0;
            EXPECT_EQ(g->ReferencedNodeZ(1, 0, k, &z), 1);
            const double expected = lap == 0 ? topZ[1] + 2 - (2 - k) * 7.0 : topZ[1] + 2 + k * 7.0;
            EXPECT_FLOAT_EQ(z, static_cast<float>(expected)) << lap << k;
        }
        float z = 0;
        EXPECT_EQ(g->ReferencedNodeZ(1, 1, 0, &z), 0) << lap;
    }
}

// A corner of a column without a pillar whose reference surface has no Z
// there is missing, as a corner holding the missing value is: the point
// is missing, unless the corner lies on the far side of a whole u.
TEST(GeometryQueries, InterpolateTakesACornerWithoutSurfaceZAsMissing) {
    Fixture f(true, 13);
    const std::vector<float> topZ = {1000, 1010, 1020, -999}; // node (1, 1) missing
    const std::vector<float> bottomZ = {1100, 1110, 1120, 1130};
    for (auto [id, z] : {std::pair{5, topZ}, std::pair{6, bottomZ}}) {
        const RecordBytes r = ReferenceSurface13(id, z);
        auto in = StreamOf(r.Bytes());
        f.model->ReferenceSurfaces->Append(new RescueReferenceSurface(f.context, in.get()));
        ASSERT_FALSE(f.context.StreamFailed()) << id;
    }
    auto g = f.Make(2, 2, 3);
    // No Z computed from the missing one equals it.
    g->TopOffset = 2;
    g->KLayerThickness = 3;
    g->TopReferenceSurfaceId = 5;
    for (bool proportional : {true, false}) {
        SCOPED_TRACE(proportional ? "both surfaces" : "the top surface");
        g->BottomReferenceSurfaceId = proportional ? 6 : 0;
        g->BottomReferenceSurface = nullptr;
        g->Relink(f.model.get());
        ASSERT_EQ(g->IsProportional(), proportional);
        ASSERT_EQ(g->IsReferenced(), !proportional);
        float x = 0, y = 0, z = 0;
        EXPECT_EQ(g->Interpolate(0.5, 0.5, 0.5, &x, &y, &z), 1);
        EXPECT_EQ((std::array<float, 3>{x, y, z}), (std::array<float, 3>{-999, -999, -999}));
        // At u = 0 the corners of column 1 are not used.
        EXPECT_EQ(g->Interpolate(0, 0.5, 0.5, &x, &y, &z), 1);
        EXPECT_EQ(x, 0.0f);
        EXPECT_EQ(y, 11.0f);
        EXPECT_NE(z, -999.0f);
    }
}

TEST(GeometryQueries, OnlyAReferenceSurfaceIsTakenAsOne) {
    // A section listed among the reference surfaces is there by its id, but
    // the finder answers no reference surface and it places no columns.
    Fixture f(true, 13);
    auto* section = new vtest::StandInSurface(f.context, f.model.get(), 5);
    f.model->ReferenceSurfaces->Append(section);
    ASSERT_EQ(f.model->ReferenceSurfaces->FindById(5), section);
    EXPECT_EQ(f.model->FindReferenceSurface(5), nullptr);
    auto g = f.Make(2, 2, 3);
    g->TopReferenceSurfaceId = 5;
    g->BottomReferenceSurfaceId = 5;
    g->Relink(f.model.get());
    EXPECT_EQ(g->TopReferenceSurface, nullptr);
    EXPECT_EQ(g->BottomReferenceSurface, nullptr);
    EXPECT_FALSE(g->IsProportional());
    EXPECT_FALSE(g->IsReferenced());
}

TEST(GeometryQueries, AnOwnerOfAnotherClassIsNoBlockUnitOrGeobodyPart) {
    Fixture f(true, 37);
    auto g = f.Make(2, 2, 2);
    wftest::StandInObject blockUnitCode(f.context, RescueTypeBlockUnit, 7);
    wftest::StandInObject partCode(f.context, RescueTypeGeobodyPart, 8);
    for (RescueObject* owner : {&blockUnitCode, &partCode}) {
        g->Relink(owner);
        EXPECT_EQ(g->OwnerBlockUnit, nullptr) << owner->typeCode;
        EXPECT_EQ(g->OwnerGeobodyPart, nullptr) << owner->typeCode;
        EXPECT_EQ(g->RootOwnerBlockUnit(), nullptr) << owner->typeCode;
        EXPECT_EQ(g->RootOwnerGeobodyPart(), nullptr) << owner->typeCode;
    }
}

TEST(GeometryQueries, InterpolateAtItsBoundaries) {
    Fixture f(true, 37);
    auto g = f.Make(3, 3, 3); // x = i, y = 10 + 2 j, z = 20 + 3 k
    float x = 0, y = 0, z = 0;
    struct Case {
        double u, v, w;
        float x, y, z;
    };
    for (const Case& c : {Case{2, 2, 2, 2, 14, 26}, Case{1.5, 0.5, 1, 1.5, 11, 23},
                          Case{5, 0, 0, 5, 10, 20}, Case{0.25, 0.75, 0.5, 0.25, 11.5, 21.5}}) {
        g->Interpolate(c.u, c.v, c.w, &x, &y, &z);
        EXPECT_FLOAT_EQ(x, c.x) << c.u;
        EXPECT_FLOAT_EQ(y, c.y);
        EXPECT_FLOAT_EQ(z, c.z);
    }
    // A huge index is held to the last cell at once and extrapolates.
    EXPECT_EQ(g->Interpolate(1e300, 0, 0, &x, &y, &z), 1);
    EXPECT_TRUE(std::isinf(x));
    EXPECT_EQ(g->Interpolate(std::nan(""), 0, 0, &x, &y, &z), 1);
    EXPECT_EQ(x, -999);
    EXPECT_EQ(z, -999);
    // Far below the grid every corner is off the grid: the result is missing.
    g->Interpolate(-1e300, 0, 0, &x, &y, &z);
    EXPECT_EQ(x, -999);
}

// Puts a pillar of kind 1 (a Z stack), 2 (a coordinate line whose ends
// have the six coordinates `ends`), 3 (a coordinate poly line of two
// nodes) or 4 (a split line) into column (i, j) of a geometry of two node
// layers, and raises the largest kind as a read body would.
void PutPillar(Fixture& f, RescueGeometry& g, int i, int j, int kind,
               const std::array<float, 6>& ends = {0, 0, 0, 0, 0, 1}) {
    RecordBytes r(true, 37);
    // Pillar values are run-length coded: marker 253 and a count announce
    // that many literal values.
    if (kind == 1) r.Raw("\xfd\x02").Float(1).Float(2).Eod();
    if (kind == 2) {
        for (float value : ends) r.Float(value);
        r.Int(0).Eod();
    }
    if (kind == 3) {
        r.Raw("\xfd\x06").Float(0).Float(0).Float(0).Float(0).Float(0).Float(1).Eod();
    }
    if (kind == 4) {
        r.Raw("\xfd\x30");
        for (int n = 0; n < 48; ++n) r.Float(n);
        r.Eod();
    }
    vtest::File in = StreamOf(r.Bytes());
    f.context.BinaryFlag = 1;
    f.context.ReadFileVersion = 37;
    RescueGeometryObject*& slot = *g.PillarSlot(i, j);
    delete slot;
    slot = nullptr;
    if (kind == 1) slot = new RescueZStack(f.context, 2, in.get(), 1);
    if (kind == 2) slot = new RescueCoordinateLine(f.context, in.get(), 1);
    if (kind == 3) slot = new RescueCoordinatePolyLine(f.context, 2, in.get(), 1);
    if (kind == 4) slot = new RescueSplitLine(f.context, 2, in.get(), 1);
    if (kind > g.MaxPillarKind) g.MaxPillarKind = kind;
}

TEST(GeometryQueries, GeometryTypeClassifiesByPillarKindsAndPositions) {
    struct Case {
        int lowBound;
        int pillarKind;   // of every column
        int interiorKind; // of column (5, 5), -1 for as the others
        int expected;
    };
    for (const Case& c :
         {Case{0, 0, -1, 0}, Case{0, 1, -1, 0}, Case{0, 2, -1, 1}, Case{1, 2, -1, 1},
          Case{0, 2, 1, 2}, Case{0, 4, -1, 2}, Case{0, 3, -1, 1}}) {
        Fixture f(true, 37);
        auto g = f.Make(10, 10, 2, c.lowBound);
        for (int i = 0; i < 10; ++i) {
            for (int j = 0; j < 10; ++j) {
                const int kind =
                    (i == 5 && j == 5 && c.interiorKind >= 0) ? c.interiorKind : c.pillarKind;
                if (kind != 0) PutPillar(f, *g, i, j, kind);
            }
        }
        EXPECT_EQ(g->GeometryType(), c.expected)
            << c.lowBound << " " << c.pillarKind << " " << c.interiorKind;
    }
}

// Each interior column of coordinate lines must see an unbroken line of
// pillars of kind 2 or more to the edge in one direction: down to index 0
// inclusive, or up to the last interior index. The maps (rows I, columns J,
// "L" a coordinate line, "Z" a Z stack) leave at least 13 of the 16
// interior columns without a line, so that 36 / gaps is 2 and the gap rule
// alone never answers 2; "P", a coordinate poly line, is a line as well.
// The last row and column are edges: they hold no gaps.
TEST(GeometryQueries, GeometryTypeWalksFromEachLineToAnEdge) {
    struct Case {
        const char* what;
        std::array<const char*, 6> rows;
        int expected;
    };
    const std::vector<Case> cases = {
        {"isolated", {"......", "......", "..L...", "......", "......", "......"}, 2},
        {"to the last interior row",
         {"......", "......", "..L...", "..L...", "..L...", "......"},
         1},
        {"to the first row", {"..L...", "..L...", "......", "......", "......", "......"}, 1},
        {"short of the first row", {"......", "..L...", "......", "......", "......", "......"}, 2},
        {"through a Z stack", {"..Z...", "..L...", "......", "......", "......", "......"}, 2},
        {"to the first column", {"......", "......", "LLL...", "......", "......", "......"}, 1},
        {"to the last interior column",
         {"......", "......", "..LLL.", "......", "......", "......"},
         1},
        {"isolated poly line", {"......", "......", "..P...", "......", "......", "......"}, 2},
        {"a poly line to the first row",
         {"..L...", "..P...", "......", "......", "......", "......"},
         1},
        {"empty last row and column",
         {"LLLLL.", "LLLLL.", "LLLLL.", "LLLLL.", "LLLLL.", "......"},
         1},
        {"one of three cut off", {"......", "......", "LL.L..", "......", "......", "......"}, 2},
    };
    for (const Case& c : cases) {
        Fixture f(true, 37);
        auto g = f.Make(6, 6, 2);
        for (int i = 0; i < 6; ++i) {
            for (int j = 0; j < 6; ++j) {
                if (c.rows[i][j] == 'L') PutPillar(f, *g, i, j, 2);
                if (c.rows[i][j] == 'P') PutPillar(f, *g, i, j, 3);
                if (c.rows[i][j] == 'Z') PutPillar(f, *g, i, j, 1);
            }
        }
        ASSERT_TRUE(g->MaxPillarKind == 2 || g->MaxPillarKind == 3) << c.what;
        EXPECT_EQ(g->GeometryType(), c.expected) << c.what;
    }
}

// Corners off the grid take their partner across I, else the lowest corner
// that could be computed; at a whole u a missing corner on the far I side
// takes the near one's coordinates.
TEST(GeometryQueries, InterpolateFillsCornersOffTheGridAndSkipsTheFarSideAtAWholeU) {
    Fixture f(true, 37);
    auto g = f.Make(3, 3, 3); // x = i, y = 10 + 2 j, z = 20 + 3 k
    struct Case {
        double u, v, w;
        float x, y, z;
    };
    // u = -0.5: corners 0, 3, 4 and 7 lie in column -1 and take corners 1,
    // 2, 5 and 6. With v = -0.5 too only corners 2 and 6 are computed:
    // 0 takes 2, 1 takes 0, 4 takes 0 (the lowest filled), 7 takes 6.
    for (const Case& c :
         {Case{-0.5, 0.5, 0.5, 0, 11, 21.5f}, Case{-0.5, -0.5, 0.5, 0, 10, 20.75f}}) {
        float x = 0, y = 0, z = 0;
        EXPECT_EQ(g->Interpolate(c.u, c.v, c.w, &x, &y, &z), 1);
        EXPECT_FLOAT_EQ(x, c.x) << c.u << " " << c.v;
        EXPECT_FLOAT_EQ(y, c.y) << c.u << " " << c.v;
        EXPECT_FLOAT_EQ(z, c.z) << c.u << " " << c.v;
    }
    // Column 2 of J 0 and 1: lines whose x, y or z is the missing value.
    for (int missing = 0; missing < 3; ++missing) {
        for (int j = 0; j < 2; ++j) {
            std::array<float, 6> ends = {2, 10.0f + 2 * j, 20, 2, 10.0f + 2 * j, 26};
            ends[missing] = ends[missing + 3] = -999;
            PutPillar(f, *g, 2, j, 2, ends);
        }
        for (const Case& c :
             {Case{1, 0.5, 0.5, 1, 11, 21.5f}, Case{1.5, 0.5, 0.5, -999, -999, -999},
              Case{0.5, 0.5, 0.5, 0.5f, 11, 21.5f}}) {
            float x = 0, y = 0, z = 0;
            EXPECT_EQ(g->Interpolate(c.u, c.v, c.w, &x, &y, &z), 1);
            EXPECT_FLOAT_EQ(x, c.x) << c.u << " " << missing;
            EXPECT_FLOAT_EQ(y, c.y) << c.u << " " << missing;
            EXPECT_FLOAT_EQ(z, c.z) << c.u << " " << missing;
        }
    }
}

// A corner that cannot be computed is empty, and a point with no corner to
// take is marked missing: every coordinate the geometry's missing value.
// Asked through an implicit refinement, whose nodes are interpolated in its
// parent, and directly.
TEST(GeometryQueries, InterpolateWithoutAComputedCornerIsMissing) {
    enum Parent { FailedBody, CurvesWithoutZ, CurvesWithoutPoints, OneCurveWithAPoint };
    struct Case {
        const char* what;
        Parent parent;
        std::array<float, 3> expected;
    };
    const Case cases[] = {
        {"a parent whose body failed to load", FailedBody, {-999, -999, -999}},
        {"curved pillars without Z arrays", CurvesWithoutZ, {-999, -999, -999}},
        {"curved pillars giving the undefined point", CurvesWithoutPoints, {-999, -999, -999}},
        // Every other corner takes the one computed corner's point.
        {"one curve with a point among undefined ones", OneCurveWithAPoint, {5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(true, 37);
        auto parent = f.Make(2, 2, 2);
        auto* child = f.Make(3, 3, 3).release();
        parent->LGRs->Append(child);
        child->ParentGeometry = parent.get();
        child->LGRType = 1;
        child->ParentICount = child->ParentJCount = child->ParentKCount = 2;
        if (c.parent == FailedBody) {
            parent->Unload();
            WriteFile(f.Side(parent->id),
                      Header(true, 3) + vtest::BE32(1) + vtest::BEFloat(-999) + vtest::BE32(2));
        } else {
            const float layers[2] = {100, 200};
            for (int i = 0; i < 2; ++i) {
                for (int j = 0; j < 2; ++j) {
                    RescuePillar* curve = parent->SetCurvedPillar(i, j);
                    if (c.parent != CurvesWithoutZ) curve->SetZValues(parent.get(), layers);
                    if (c.parent == OneCurveWithAPoint && i == 0 && j == 0)
                        curve->AddPoint({5, 6, 7});
                }
            }
        }
        for (int k = 0; k < 3; ++k) {
            float x = 1, y = 2, z = 3;
            EXPECT_EQ(child->NodeValues(1, 1, k, &x, &y, &z), 1);
            EXPECT_EQ((std::array<float, 3>{x, y, z}), c.expected) << k;
            x = 1, y = 2, z = 3;
            EXPECT_EQ(parent->Interpolate(0.5, 0.5, 0.5 * k, &x, &y, &z), 1);
            EXPECT_EQ((std::array<float, 3>{x, y, z}), c.expected) << k;
            x = 1, y = 2, z = 3;
            child->CornerValues(0, 0, 0, 6, &x, &y, &z);
            EXPECT_EQ((std::array<float, 3>{x, y, z}), c.expected) << k;
        }
        EXPECT_EQ(parent->LoadFailed(), c.parent == FailedBody);
    }
}

TEST(GeometryQueries, SetCurvedPillarReplacesOtherKindsAndRaisesTheLargestKind) {
    Fixture f(true, 37);
    auto g = f.Make(3, 3, 2);
    RescuePillar* pillar = g->SetCurvedPillar(1, 2);
    ASSERT_NE(pillar, nullptr);
    EXPECT_EQ(*g->PillarSlot(1, 2), pillar);
    EXPECT_EQ(g->PillarKind(1, 2), RescueKindPillar);
    EXPECT_EQ(g->MaxPillarKind, RescueKindPillar);
    EXPECT_EQ(g->SetCurvedPillar(1, 2), pillar); // a curved pillar stays
    // Without Z arrays yet, the pillar places no node.
    float x = 7, y = 7, z = 7;
    EXPECT_EQ(g->NodeValues(1, 2, 0, &x, &y, &z), 0);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(z, 7);
    PutPillar(f, *g, 0, 1, 2);
    PutPillar(f, *g, 2, 0, 1);
    for (auto [i, j] : {std::pair{0, 1}, std::pair{2, 0}}) {
        RescuePillar* replaced = g->SetCurvedPillar(i, j);
        EXPECT_EQ(*g->PillarSlot(i, j), replaced);
        EXPECT_EQ(g->PillarKind(i, j), RescueKindPillar) << i << j;
    }
    // The largest kind becomes 5 unless split lines (4) are there.
    for (auto [before, after] : {std::pair{0, 5}, std::pair{1, 5}, std::pair{2, 5}, std::pair{3, 5},
                                 std::pair{4, 4}, std::pair{5, 5}}) {
        g->MaxPillarKind = before;
        g->SetCurvedPillar(0, 0);
        EXPECT_EQ(g->MaxPillarKind, after) << before;
    }
    auto refused = [&](int i, int j) {
        try {
            g->SetCurvedPillar(i, j);
        } catch (const RescueException& message) {
            return std::string(message.what());
        }
        return std::string("no message");
    };
    EXPECT_EQ(refused(3, 0), "Off the grid");
    EXPECT_EQ(refused(0, 3), "Off the grid");
    EXPECT_EQ(refused(-1, 0), "Off the grid");
    for (int type : {1, 2, 4, 5}) {
        g->LGRType = type;
        g->LGRGridType = 1; // the refinement's rule comes first
        EXPECT_EQ(refused(0, 0), "Illegal attempt to set geometry of implicit LGR") << type;
    }
    g->LGRType = 3;
    EXPECT_EQ(refused(0, 0), "Illegal attempt to set geometry of non-CPG LGR");
    g->LGRGridType = 0;
    EXPECT_EQ(refused(0, 0), "no message"); // an unconstrained refinement has pillars
}

TEST(GeometryQueries, NonCPGGeometriesRefuseNodeQueries) {
    Fixture f(true, 37);
    auto g = f.Make(2, 2, 2);
    g->LGRGridType = 1;
    float x = 0, y = 0, z = 0;
    EXPECT_THROW(g->NodeValues(0, 0, 0, &x, &y, &z), RescueException);
    EXPECT_THROW(g->CornerPoint(0, 0, 0, 0), RescueException);
    EXPECT_THROW(g->LayerCornerValuesLength(), RescueException);
    EXPECT_THROW(g->SetCurvedPillar(0, 0), RescueException);
    g->LGRGridType = 0;
    EXPECT_EQ(g->LayerCornerValuesLength(), 24);
    // Eight corners of three coordinates per cell of a layer, and of all
    // cells; an axis of one node counts as one cell wide in a layer.
    for (auto [ni, layer, all] :
         {std::array{4, 144, 144}, std::array{1, 48, 48}, std::array{2, 48, 48}}) {
        auto sized = f.Make(ni, 3, 2);
        EXPECT_EQ(sized->LayerCornerValuesLength(), layer) << ni;
        EXPECT_EQ(sized->AllCornerValuesLength(), all) << ni;
    }
}

// --- local grid refinements --------------------------------------------------------------

TEST(GeometryLGR, RuleAndWeightMappingsIntoTheParent) {
    Fixture f(true, 37);
    auto parent = f.Make(6, 6, 6);
    auto* child = f.Make(5, 1, 3).release();
    parent->LGRs->Append(child);
    child->ParentGeometry = parent.get();
    child->LGRType = 1;
    child->ParentILowBound = 2;
    child->ParentICount = 3;
    child->ParentJLowBound = 4;
    child->ParentKLowBound = 1;
    child->ParentKCount = 2;
    double u = 0, v = 0, w = 0;
    const double expected[] = {2, 2.5, 3, 3.5, 4};
    for (int i = 0; i < 5; ++i) {
        child->UVWValues(i, 0, 2, &u, &v, &w);
        EXPECT_DOUBLE_EQ(u, expected[i]);
        EXPECT_DOUBLE_EQ(v, 4); // one node along J: the low bound
        EXPECT_DOUBLE_EQ(w, 2); // (2 - 1) / (3 - 1) x 2 + 1, real division
    }
    float x = 0, y = 0, z = 0;
    EXPECT_EQ(child->NodeValues(1, 0, 0, &x, &y, &z), 1);
    EXPECT_FLOAT_EQ(x, 2.5f);

    child->LGRType = 2;
    child->XWeightLength = 3;
    child->XWeight = static_cast<double*>(std::malloc(3 * sizeof(double)));
    child->XWeight[0] = 0, child->XWeight[1] = 1, child->XWeight[2] = 3;
    child->UVWValues(-1, 0, 0, &u, &v, &w);
    EXPECT_EQ(u, 0);
    EXPECT_EQ(v, 4); // an empty weight axis maps to its low bound
    child->UVWValues(7, 0, 0, &u, &v, &w);
    EXPECT_EQ(u, 3);
    child->UVWValuesAt(1.25, 0, 0, &u, &v, &w);
    EXPECT_DOUBLE_EQ(u, 1.5);
    child->UVWValuesAt(1e300, 0, 0, &u, &v, &w);
    EXPECT_DOUBLE_EQ(u, 3);

    child->ParentGeometry = nullptr;
    EXPECT_THROW(child->UVWValues(0, 0, 0, &u, &v, &w), RescueException);
    child->LGRType = 3;
    EXPECT_THROW(child->UVWValues(0, 0, 0, &u, &v, &w), RescueException);
}

TEST(GeometryLGR, FindByReferenceIdLooksAtItselfThenDepthFirst) {
    Fixture f(true, 37);
    auto root = f.Make(2, 2, 2);
    auto* first = f.Make(2, 2, 2).release();
    auto* second = f.Make(2, 2, 2).release();
    auto* grandchild = f.Make(2, 2, 2).release();
    root->ReferenceID = 1, first->ReferenceID = 2, second->ReferenceID = 3;
    grandchild->ReferenceID = 3;
    root->LGRs->Append(first);
    root->LGRs->Append(second);
    first->LGRs->Append(grandchild);
    EXPECT_EQ(root->FindByReferenceId(1), root.get());
    EXPECT_EQ(root->FindByReferenceId(3), grandchild);
    EXPECT_EQ(root->FindByReferenceId(4), nullptr);
    grandchild->ParentGeometry = first;
    first->ParentGeometry = root.get();
    EXPECT_EQ(grandchild->RootGeometry(), root.get());
}

TEST(GeometryLGR, RadialGridVertexCount) {
    EXPECT_EQ(RescueRadialGrid::VertexCount(2, 3, 4, 1), 45);
    EXPECT_EQ(RescueRadialGrid::VertexCount(2, 3, 4, 0), 60);
    EXPECT_EQ(RescueRadialGrid::VertexCount(-1, 3, 4, 0), -1);
    // Dimensions one flipped byte can give: products in 64 bits, and one
    // beyond 64 bits saturates instead of wrapping.
    const int most = INT32_MAX;
    EXPECT_EQ(RescueRadialGrid::VertexCount(most, 0, most, 0), int64_t{1} << 62);
    EXPECT_EQ(RescueRadialGrid::VertexCount(most, 0, most, 1), 0);
    EXPECT_EQ(RescueRadialGrid::VertexCount(most, most, most, 0), INT64_MAX);
}

TEST(GeometryLGR, ADeepChainOfRefinementsIsRejectedWithoutExhaustingTheStack) {
    // 200 nested version-37 records, each with a one-axis-less grid record
    // and one child.
    RecordBytes r(true, 37);
    const int depth = 200;
    for (int n = 0; n < depth; ++n) {
        r.Int(n + 1);                         // id
        r.Int(1000 + n).Int(0).Int(0).Eod();  // grid: id, orientation, no axes
        r.Int(0).Int(0);                      // units, properties
        for (int v = 0; v < 9; ++v) r.Int(0); // LGR header
        r.Int(0).Int(0).Int(0);               // weights
        r.Int(1);                             // one child
    }
    vtest::File in = StreamOf(r.Bytes());
    RescueIOContext context;
    context.ReadFileVersion = 37;
    context.BinaryFlag = 1;
    RescueGeometry g(context, in.get());
    EXPECT_TRUE(context.StreamFailed());
    EXPECT_NE(std::string(context.GetErrorText()).find(kRescueLGRTooDeep), std::string::npos);
    int levels = 0;
    for (RescueGeometry* at = &g; at; at = at->GetLGR(0)) ++levels;
    EXPECT_LE(levels, kRescueMaxLGRDepth + 1);
}

TEST(GeometryLGR, ARecordAtTheDepthCapIsReadWholeWithItsKeyedBlock) {
    // kRescueMaxLGRDepth + 1 nested version-37 records, the deepest without
    // children; each record's keyed block follows its children and names
    // its level in "minMax", and the root's is followed by one more int.
    RecordBytes r(true, 37);
    const int levels = kRescueMaxLGRDepth + 1;
    for (int n = 0; n < levels; ++n) {
        r.Int(n + 1);                         // id
        r.Int(1000 + n).Int(0).Int(0).Eod();  // grid: id, orientation, no axes
        r.Int(0).Int(0);                      // units, properties
        for (int v = 0; v < 9; ++v) r.Int(0); // LGR header
        r.Int(0).Int(0).Int(0);               // weights
        r.Int(n + 1 < levels ? 1 : 0);        // children
    }
    for (int n = levels - 1; n >= 0; --n) {
        r.String("minMax").Int(24);
        for (int v = 0; v < 6; ++v) r.Float(static_cast<float>(n));
        r.Eod();
    }
    r.Int(777);
    vtest::File in = StreamOf(r.Bytes());
    RescueIOContext context;
    context.ReadFileVersion = 37;
    context.BinaryFlag = 1;
    RescueGeometry g(context, in.get());
    ASSERT_FALSE(context.StreamFailed()) << context.GetErrorText();
    EXPECT_STREQ(context.GetErrorText(), "");
    int level = 0;
    for (RescueGeometry* at = &g; at; at = at->GetLGR(0), ++level)
        EXPECT_EQ(at->MinMax[0], static_cast<float>(level)) << level;
    EXPECT_EQ(level, levels);
    EXPECT_EQ(context.ReadInt(in.get()), 777);
}

} // namespace
