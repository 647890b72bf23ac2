// Rules of the geometry record, the body and the geometry files that the
// reader and writer must keep: the empty inline body of a geometry whose
// body could not be read, count checks, the context's form around side-file
// calls, the colour flag's versions, what Unload keeps, and a few queries at
// their edges.

#include "FileCallsGuard.h"
#include "GeometryTestSupport.h"
#include "RecordBytes.h"
#include "TestFiles.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "core/RescueSideFile.h"
#include "core/RescueString.h"
#include "geometry/RescueBitArray.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGeometryObject.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueLGR.h"
#include "geometry/RescuePillar.h"
#include "model/RescueColor.h"
#include "model/RescueModel.h"
#include "model/RescueSurface.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using vtest::ReadFile;
using vtest::RecordBytes;
using vtest::StreamOf;
using vtest::TempDir;
using vtest::WriteFile;
using namespace vtest::geometrytest;

namespace {

std::string Counter(bool binary, int counter) {
    return binary ? vtest::BE32(static_cast<uint32_t>(counter)) : std::to_string(counter) + "\n";
}

// A format-3 geometry file: header, write counter 1, the body, the end record.
std::string GeometryFile(const RecordBytes& body, bool endRecord = true) {
    const bool binary = body.Binary();
    return Header(binary, 3) + Counter(binary, 1) + body.Bytes() +
           (endRecord ? EndRecord(binary) : "");
}

// The body of a 2 x 2 x 2 geometry up to and including its status array
// (one cell of status `status`), as a geometry file of format 3 holds it:
// four coordinate lines, layer values 7 and 8, no reference surfaces.
RecordBytes BodyToStatuses(bool binary, int version, uint32_t status) {
    RecordBytes r(binary, version);
    r.Comment("; Rescue Geometry").Float(-999).Int(2).Int(2).Int(2);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) CoordinateLine(r, 100.0f * i, 100.0f * j, 1000, 1100);
    r.Int(0).Int(0);                     // surface cells, wellbore cells
    r.Int(7).Int(8);                     // layer values
    r.Int(0).Int(0);                     // reference surfaces
    r.Float(0).Float(0).Float(0).Int(0); // offsets, thickness, lap type
    if (version >= 14) r.Comment("; RescueBitArray").Int(1).Int(2).Unsigned(status).EodFrom37();
    return r;
}

std::string Formatted(const char* format, int value) {
    char text[256];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

using RuleForms = ::testing::TestWithParam<bool>;
INSTANTIATE_TEST_SUITE_P(Both, RuleForms, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Binary" : "Text"; });

// --- a body that could not be read, written inline -------------------------------------

TEST_P(RuleForms, AnUnreadableBodyIsWrittenInlineAsAnEmptyBodyAndTheNextRecordStillReads) {
    // Already failed before the write, or found unreadable by the write.
    for (bool failedBefore : {true, false}) {
        Fixture f(GetParam(), 20);
        auto g = f.Make(3, 3, 2);
        g->Unload();
        // Dimensions that fit, then a pillar kind no reader knows.
        RecordBytes damaged(f.binary, 20);
        damaged.Comment("; Rescue Geometry").Float(-999).Int(3).Int(3).Int(2).Int(9).Int(0);
        const std::string file = GeometryFile(damaged);
        WriteFile(f.Side(g->id), file);
        if (failedBefore) {
            ASSERT_EQ(g->Load(), 0);
            ASSERT_TRUE(g->LoadFailed());
        }
        // A sound geometry written after it.
        auto next = f.Make(2, 2, 2);
        next->MissingValue = -5;
        next->LayerValues[0] = 4;
        next->LayerValues[1] = 6;
        next->LapType = 1;
        next->KLayerThickness = 2.5f;

        f.context.FileVersion = 9;
        vtest::File out = vtest::EmptyStream();
        g->Write(out.get());
        next->Write(out.get());
        const std::string written = vtest::Contents(out.get());

        EXPECT_TRUE(Contains(f.context.GetErrorText(), Formatted(kRescueEmptyBodyWritten, g->id)))
            << f.context.GetErrorText();
        // Every column without a pillar, no cells, zero layer values.
        RecordBytes empty(f.binary, 9);
        empty.Comment("; Rescue Geometry").Float(-999).Int(3).Int(3).Int(2);
        for (int n = 0; n < 9; ++n) empty.Int(RescueNoPillar);
        empty.Int(0).Int(0);                     // surface cells, wellbore cells
        empty.Int(0).Int(0);                     // layer values
        empty.Int(0).Int(0);                     // reference surfaces
        empty.Float(0).Float(0).Float(0).Int(0); // offsets, thickness, lap type
        EXPECT_EQ(written.substr(0, empty.Bytes().size()), empty.Bytes()) << failedBefore;
        EXPECT_EQ(ReadFile(f.Side(g->id)), file);

        // Both records read back in a version-9 open.
        vtest::RecordReader reader(f.binary, 9, written);
        RescueGeometry first(reader.context, reader.file.get());
        RescueGeometry second(reader.context, reader.file.get());
        ASSERT_FALSE(reader.context.StreamFailed()) << reader.context.GetErrorText();
        ASSERT_TRUE(first.SetGrid(new RescueGrid(reader.context, 2, 0, 3, 0, 3, 0, 2)));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_EQ(first.PillarKind(i, j), RescueNoPillar);
        EXPECT_EQ(second.MissingValue, -5);
        EXPECT_EQ(second.LayerValues[0], 4);
        EXPECT_EQ(second.LayerValues[1], 6);
        EXPECT_EQ(second.LapType, 1);
        EXPECT_EQ(second.KLayerThickness, 2.5f);
        ASSERT_TRUE(second.SetGrid(new RescueGrid(reader.context, 2, 0, 2, 0, 2, 0, 2)));
        EXPECT_EQ(second.PillarKind(1, 1), RescueNoPillar);
    }
}

// --- count checks ------------------------------------------------------------------------

// The model record of version 34 up to its weights: id, a 2 x 2 x 2 grid,
// no units or properties, a weight-based refinement header.
RecordBytes RecordToWeights(bool binary, int version) {
    RecordBytes r(binary, version);
    r.Int(12);
    vtest::GridRecord(r, 13, 2, {{0, 0, 2, 0, 1}, {1, 0, 2, 0, 1}, {2, 0, 2, 0, 1}});
    r.Int(0).Int(0);                                    // units, properties
    r.Int(5).Int(2).Int(0).Int(0).Int(2).Int(0).Int(2); // reference id, types, parent I and J
    r.Int(0).Int(2);                                    // parent K
    return r;
}

// The body of a radial refinement in a version-36 geometry file up to its
// refinement parts: no pillars (it is no corner-point grid), no cells, no
// statuses, no maps or faults.
RecordBytes RadialBodyToParts(bool binary) {
    RecordBytes r(binary, 36);
    r.Comment("; Rescue Geometry").Float(-999);
    r.Int(0).Int(0);                                         // surface cells, wellbore cells
    r.Comment("; RescueBitArray").Int(0).Int(2).Unsigned(0); // statuses
    r.Int(0).Int(0);                                         // surface-to-grid maps, faults
    return r;
}

// A message thrown inside the body, here an 8-byte integer beyond 32 bits
// met by a corner query's load, fails the body: the geometry counts as
// failed, and its file is never replaced by what was read before the throw.
TEST(GeometryRuleKeep, AMessageThrownInsideTheBodyFailsItAndItIsNeverWrittenBack) {
    Fixture f(true, 37);
    f.model->IntWidth = 8;
    auto g = f.Make(2, 2, 2);
    g->Unload();
    const std::string file =
        std::string(1, '\x03') + "Rescue Geometry File" + vtest::BE64(1) + vtest::BEFloat(-999) +
        vtest::BE64(2) + vtest::BE64(2) + vtest::BE64(2) + vtest::BE64(RescueKindCoordinateLine) +
        vtest::BEFloat(0) + vtest::BEFloat(0) + vtest::BEFloat(1000) + vtest::BEFloat(0) +
        vtest::BEFloat(0) + vtest::BEFloat(1100) + vtest::BE64(0) + vtest::BEString("EOD") +
        vtest::BE64(uint64_t{1} << 40);
    WriteFile(f.Side(g->id), file);
    float x = 0, y = 0, z = 0;
    g->Interpolate(0.5, 0.5, 0.5, &x, &y, &z);
    EXPECT_TRUE(g->LoadFailed());
    EXPECT_EQ(g->PillarSlot(0, 0), nullptr);
    EXPECT_EQ(std::string(f.context.GetErrorText()),
              std::string(kRescue64BitMessage) +
                  "\nUnable to read Rescue Geometry File:" + f.Side(g->id));
    EXPECT_FALSE(f.context.StreamFailed());
    g->Modified = 1;
    EXPECT_EQ(g->WriteGeometryFile(), 0);
    EXPECT_EQ(ReadFile(f.Side(g->id)), file);
}

TEST_P(RuleForms, CountsBeyondTheFileOrTheGridAreRefused) {
    struct Case {
        const char* what;
        bool geometryFile; // the body of a geometry file, else a model record
        int version;
        std::function<void(RecordBytes&)> lay;
        // What the error text begins with.
        std::string message = kRescueBadGeometryCount;
    };
    const Case cases[] = {
        {"columns beyond the file (inline body without a grid)", false, 13,
         [](RecordBytes& r) {
             r.Comment("; Rescue Geometry").Float(-5).Int(1000).Int(1000).Int(2);
             for (int n = 0; n < 8; ++n) r.Int(0);
         }},
        {"run-length pillar arrays of a layer count beyond the file (no grid yet)", false, 13,
         [](RecordBytes& r) {
             r.Comment("; Rescue Geometry").Float(-5).Int(1).Int(1).Int(100000000);
             r.Int(RescueKindZStack).Float(1).Float(2);
         }},
        {"run-length weights beyond the I axis and the file", false, 34,
         [](RecordBytes& r) {
             r.Append(RecordToWeights(r.Binary(), 34));
             r.Int(1000000).Byte(253).Byte(3).Float(0).Float(1).Float(2);
         }},
        // A run stands for any number of values in a few bytes, so only the
        // limit for one array bounds a radial grid's arrays.
        {"run-length radial arrays beyond the limit for one array", true, 36,
         [](RecordBytes& r) {
             r.Append(RadialBodyToParts(r.Binary()));
             r.Int(0).Int(0).Int(0).Int(1); // no map, descriptions or unstructured grid
             r.Int(1000).Int(1000).Int(1000).Flag(0).Byte(1).Float(0);
         },
         "An array of 1003003001 values of 4 bytes is larger than the limit of 2147483648 bytes "
         "for one array."},
        {"a radial grid of more nodes than an int counts", true, 36,
         [](RecordBytes& r) {
             r.Append(RadialBodyToParts(r.Binary()));
             r.Int(0).Int(0).Int(0).Int(1);
             r.Int(2000).Int(2000).Int(2000).Flag(0).Byte(1).Float(0);
         }},
        {"interface descriptions beyond the file", true, 36,
         [](RecordBytes& r) {
             r.Append(RadialBodyToParts(r.Binary()));
             r.Int(0).Int(100000000).Int(0).Int(0);
         }},
        {"unstructured nodes beyond the file", true, 36,
         [](RecordBytes& r) {
             r.Append(RadialBodyToParts(r.Binary()));
             r.Int(0).Int(0).Int(1).Int(100000000).Int(0).Float(1).Float(2);
         }},
    };
    for (const Case& c : cases) {
        RecordBytes r(GetParam(), c.version);
        c.lay(r);
        std::string text;
        if (c.geometryFile) {
            Fixture f(GetParam(), c.version);
            auto g = f.Make(2, 2, 2);
            g->LGRGridType = 1;
            g->Unload();
            WriteFile(f.Side(g->id), GeometryFile(r));
            EXPECT_EQ(g->Load(), 0) << c.what;
            EXPECT_TRUE(g->LoadFailed()) << c.what;
            text = f.context.GetErrorText();
        } else {
            vtest::RecordReader reader(r);
            RescueGeometry g(reader.context, reader.file.get());
            EXPECT_TRUE(reader.context.StreamFailed()) << c.what;
            EXPECT_EQ(g.XWeight, nullptr) << c.what;
            EXPECT_EQ(g.XWeightLength, 0) << c.what;
            if (c.version < 14) {
                EXPECT_TRUE(g.LoadFailed()) << c.what;
                EXPECT_EQ(g.PillarSlot(0, 0), nullptr) << c.what;
            }
            text = reader.context.GetErrorText();
        }
        EXPECT_EQ(text.rfind(c.message, 0), 0u) << c.what << ": " << text;
    }
}

// The refinement parts are sized by their own records alone: a radial grid
// of 999 x 999 x 249 cells whose vertex arrays are one run each claims
// three arrays of 2.5 x 10^8 floats (each within the limit for one array)
// from a file of a few hundred bytes. What runs add to their arrays has a
// limit of their own, for each array and for the arrays of one read
// together; plain values, which the file holds one by one, never count.
TEST_P(RuleForms, RefinementArraysAreHeldToTheLimitForArraysOnlyTheirRecordsSize) {
    struct Case {
        const char* what;
        int64_t limit; // MaxUnshapedArrayBytes
        std::function<void(RecordBytes&)> lay;
        long long count; // of the refused array; 0: together; -1: loads
    };
    const Case cases[] = {
        {"run-length radial vertex arrays", kRescueDefaultMaxUnshapedArrayBytes,
         [](RecordBytes& r) {
             r.Int(0).Int(0).Int(0).Int(1); // no map, descriptions or unstructured grid
             r.Int(999).Int(999).Int(249).Flag(0);
             for (float v : {1.0f, 2.0f, 3.0f}) r.Byte(255).Unsigned(250000000).Float(v);
             r.Int(0); // no extra arrays
         },
         250000000},
        // Three arrays of 8 nodes, one run each: each adds 28 bytes.
        {"run-length radial vertex arrays together", 60,
         [](RecordBytes& r) {
             r.Int(0).Int(0).Int(0).Int(1);
             r.Int(1).Int(1).Int(1).Flag(0);
             for (float v : {1.0f, 2.0f, 3.0f}) r.Byte(8).Float(v);
             r.Int(0);
         },
         0},
        {"plain unstructured node arrays beyond the limit", 12,
         [](RecordBytes& r) {
             r.Int(0).Int(0).Int(1).Int(4).Int(0); // unstructured grid: 4 nodes
             for (int n = 0; n < 12; ++n) r.Float(static_cast<float>(n));
             for (int n = 0; n < 20; ++n) r.Int(0);
         },
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordBytes r(GetParam(), 36);
        r.Append(RadialBodyToParts(r.Binary()));
        c.lay(r);
        Fixture f(GetParam(), 36);
        f.context.MaxUnshapedArrayBytes = c.limit;
        auto g = f.Make(2, 2, 2);
        g->LGRGridType = 1;
        g->Unload();
        const std::string file = GeometryFile(r);
        EXPECT_LT(file.size(), 512u);
        WriteFile(f.Side(g->id), file);
        if (c.count < 0) {
            EXPECT_EQ(g->Load(), 1) << f.context.GetErrorText();
            ASSERT_NE(g->UnstructuredGrid, nullptr);
            ASSERT_NE(g->UnstructuredGrid->X, nullptr);
            EXPECT_EQ(g->UnstructuredGrid->X[3], 3.0f);
            continue;
        }
        EXPECT_EQ(g->Load(), 0);
        EXPECT_TRUE(g->LoadFailed());
        char limit[300];
        if (c.count > 0) {
            std::snprintf(limit, sizeof limit, kRescueUnshapedArrayLimitMessage, c.count, 4,
                          kRescueGeometryRecord, static_cast<long long>(c.limit));
        } else {
            std::snprintf(limit, sizeof limit, kRescueUnshapedReadLimitMessage,
                          kRescueGeometryRecord, static_cast<long long>(c.limit));
        }
        const std::string text = f.context.GetErrorText();
        EXPECT_EQ(text.rfind(limit, 0), 0u) << text;
        // The refused array holds nothing (together: the third).
        EXPECT_TRUE(g->RadialGrid == nullptr ||
                    (c.count > 0 ? g->RadialGrid->VertexX : g->RadialGrid->VertexZ) == nullptr);
        EXPECT_TRUE(g->UnstructuredGrid == nullptr || g->UnstructuredGrid->X == nullptr);
    }
}

// --- the values a read holds -------------------------------------------------------------

// The body of a version-37 geometry file on a 2 x 2 x nk grid: the pillars
// of the four columns as `pillars` lays them out, layer values 1 to nk, and
// cell (0, 0, 0) of status 3.
RecordBytes BodyOfColumns(bool binary, int nk, const std::function<void(RecordBytes&)>& pillars) {
    RecordBytes r(binary, 37);
    r.Comment("; Rescue Geometry").Float(-999).Int(2).Int(2).Int(nk);
    pillars(r);
    r.Int(0).Int(0); // surface cells, wellbore cells
    for (int k = 0; k < nk; ++k) r.Int(k + 1);
    r.Int(0).Int(0);                     // reference surfaces
    r.Float(0).Float(0).Float(0).Int(0); // offsets, thickness, lap type
    const int cells = nk - 1;
    r.Comment("; RescueBitArray").Int(cells).Int(2).Unsigned(3);
    for (int w = 1; w < (cells + 15) / 16; ++w) r.Unsigned(0);
    r.Eod();
    r.Int(0).Int(0);               // surface-to-grid maps, faults
    r.Int(0).Int(0).Int(0).Int(0); // no refinement parts
    r.Eod();
    return r;
}

RescueGeometryObject* PillarAt(RescueGeometry& g, int i, int j) {
    RescueGeometryObject** slot = g.PillarSlot(i, j);
    return slot ? *slot : nullptr;
}

TEST_P(RuleForms, APillarCountBeyondItsNodeLayersIsReadPastNotHeld) {
    // One run of 9 bytes in binary files stands for 0x0A300A31 values
    // (683 MB of floats); a node layer count of 4 uses 3 inner heights of a
    // coordinate line and 4 values of a Z array.
    const uint32_t claimed = 0x0A300A31;
    struct Case {
        const char* what;
        std::function<void(RecordBytes&)> pillar;
        std::function<void(RescueGeometry&)> check;
    };
    const Case cases[] = {
        {"a coordinate line",
         [&](RecordBytes& r) {
             r.Int(RescueKindCoordinateLine)
                 .Float(0)
                 .Float(0)
                 .Float(0)
                 .Float(10)
                 .Float(0)
                 .Float(-100);
             r.Int(static_cast<int32_t>(claimed)).Byte(255).Unsigned(claimed).Float(-50).Eod();
         },
         [](RescueGeometry& g) {
             auto* line = dynamic_cast<RescueCoordinateLine*>(PillarAt(g, 0, 0));
             ASSERT_NE(line, nullptr);
             EXPECT_EQ(line->M, 3);
             for (int k = 1; k <= 3; ++k) {
                 float x = 0, y = 0, z = 0;
                 ASSERT_EQ(g.NodeValues(0, 0, k, &x, &y, &z), 1);
                 EXPECT_EQ(x, 5.0f) << k;
                 EXPECT_EQ(z, -50.0f) << k;
             }
         }},
        {"a curved pillar",
         [&](RecordBytes& r) {
             r.Int(RescueKindPillar).Int(0).Int(0).Int(0).Int(0).Flag(0); // no curve or links
             r.Int(static_cast<int32_t>(claimed)).Int(1);                 // one Z array
             r.Byte(255).Unsigned(claimed).Float(-50).Eod();
         },
         [](RescueGeometry& g) {
             auto* pillar = dynamic_cast<RescuePillar*>(PillarAt(g, 0, 0));
             ASSERT_NE(pillar, nullptr);
             EXPECT_EQ(pillar->ZCount, 4);
             ASSERT_EQ(pillar->ZArrayCount, 1);
             EXPECT_EQ(pillar->ZArrays[0][3], -50.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(GetParam(), 37);
        auto g = f.Make(2, 2, 4);
        g->Unload();
        const std::string file = GeometryFile(BodyOfColumns(f.binary, 4, [&](RecordBytes& r) {
            c.pillar(r);
            r.Int(0).Int(0).Int(0);
        }));
        EXPECT_LT(file.size(), 300u);
        WriteFile(f.Side(g->id), file);
        ASSERT_EQ(g->Load(), 1) << f.context.GetErrorText();
        EXPECT_STREQ(f.context.GetErrorText(), "");
        c.check(*g);
        // The rest of the body was read in step.
        EXPECT_EQ(g->LayerValues[3], 4);
        EXPECT_EQ(g->CellStatus(0, 0, 0), 3);
        // What is held writes and reads back.
        g->Modified = 1;
        ASSERT_EQ(g->WriteGeometryFile(), 1);
        ASSERT_EQ(g->Load(), 1) << f.context.GetErrorText();
        c.check(*g);
    }
}

TEST_P(RuleForms, PillarsReadWithABodyAreEditedReplacedAndDeletedOneByOne) {
    // One column of each simple kind on 3 node layers: a Z stack, a
    // coordinate line with one inner node, a poly line and a split line.
    Fixture f(GetParam(), 37);
    auto g = f.Make(2, 2, 3);
    g->Unload();
    const RecordBytes body = BodyOfColumns(f.binary, 3, [](RecordBytes& r) {
        r.Int(RescueKindZStack).Byte(253).Byte(3).Float(1).Float(2).Float(3).Eod();
        r.Int(RescueKindCoordinateLine).Float(0).Float(0).Float(100).Float(10).Float(0).Float(0);
        r.Int(1).Byte(253).Byte(1).Float(75).Eod();
        r.Int(RescueKindCoordinatePolyLine).Byte(253).Byte(9);
        for (float v : {1, 2, 3, 4, 5, 6, 7, 8, 9}) r.Float(v);
        r.Eod();
        r.Int(RescueKindSplitLine).Byte(253).Byte(72);
        for (int v = 0; v < 72; ++v) r.Float(static_cast<float>(v));
        r.Eod();
    });
    WriteFile(f.Side(g->id), GeometryFile(body));
    auto corner = [&](int i, int j, int k, int c) {
        float xyz[3] = {-1, -1, -1};
        g->CornerValues(i, j, k, c, &xyz[0], &xyz[1], &xyz[2]);
        return std::vector<float>(xyz, xyz + 3);
    };
    // Loading again and again reads the same pillars each time.
    for (int load = 0; load < 3; ++load) {
        ASSERT_EQ(g->Load(), 1) << f.context.GetErrorText();
        EXPECT_EQ(g->PillarKind(0, 0), RescueKindZStack);
        EXPECT_EQ(corner(0, 0, 1, 4), (std::vector<float>{0, 10, 3}));    // Z stack, layer 2
        EXPECT_EQ(corner(0, 0, 0, 3), (std::vector<float>{0, 0, 100}));   // line (0, 1), top
        EXPECT_EQ(corner(0, 0, 0, 7), (std::vector<float>{2.5f, 0, 75})); // its inner node
        EXPECT_EQ(corner(0, 0, 1, 5), (std::vector<float>{3, 6, 9}));     // poly line, layer 2
        EXPECT_EQ(corner(0, 0, 0, 2), (std::vector<float>{9, 10, 11}));   // split point 3
    }
    // Edits in place, a column replaced by the library and one by the
    // caller; the deleted pillars leave the others as they were.
    (*g->PillarSlot(0, 0))->SetZ(2, 30);
    g->SetCurvedPillar(0, 1);
    RescueGeometryObject** poly = g->PillarSlot(1, 0);
    delete *poly;
    *poly = nullptr;
    EXPECT_EQ(corner(0, 0, 1, 4), (std::vector<float>{0, 10, 30}));
    EXPECT_EQ(g->PillarKind(0, 1), RescueKindPillar);
    EXPECT_EQ(corner(0, 0, 0, 2), (std::vector<float>{9, 10, 11}));
    // What is held writes and reads back.
    g->Modified = 1;
    ASSERT_EQ(g->WriteGeometryFile(), 1) << f.context.GetErrorText();
    ASSERT_EQ(g->Load(), 1) << f.context.GetErrorText();
    EXPECT_EQ(corner(0, 0, 1, 4), (std::vector<float>{0, 10, 30}));
    EXPECT_EQ(g->PillarKind(0, 1), RescueKindPillar);
    EXPECT_EQ(g->PillarKind(1, 0), RescueNoPillar);
    EXPECT_EQ(g->PillarKind(1, 1), RescueKindSplitLine);
    EXPECT_EQ(corner(0, 0, 1, 6), (std::vector<float>{69, 70, 71})); // split point 7, layer 2
}

TEST_P(RuleForms, TheValuesOfOneReadStayWithinTheContextsBudget) {
    // Four Z stacks of 100 layers, each one run: 400 bytes of floats from
    // a few bytes of file, and 7 words of cell statuses.
    Fixture f(GetParam(), 37);
    auto g = f.Make(2, 2, 100);
    g->Unload();
    WriteFile(f.Side(g->id), GeometryFile(BodyOfColumns(f.binary, 100, [](RecordBytes& r) {
                  for (int n = 0; n < 4; ++n) r.Int(RescueKindZStack).Byte(100).Float(n).Eod();
              })));
    const int64_t needed = 4 * 400 + 7 * 4;
    f.context.MaxReadBytes = needed;
    // Each load by itself is a read of its own, however many came before it.
    for (int load = 0; load < 2; ++load) {
        ASSERT_EQ(g->Load(), 1) << load << f.context.GetErrorText();
        EXPECT_EQ(f.context.ReadBytes(), needed);
        RescueGeometryObject* last = PillarAt(*g, 1, 1);
        ASSERT_NE(last, nullptr);
        float z = 0;
        last->GetZ(99, &z);
        EXPECT_EQ(z, 3.0f);
    }
    EXPECT_STREQ(f.context.GetErrorText(), "");
    // A load inside a read going on (an open relinking its model) charges
    // to that read: a byte charged before it leaves too little.
    const RescueReadMark open = f.context.BeginRead();
    ASSERT_TRUE(f.context.ChargeRead(1, "outer record"));
    EXPECT_EQ(g->Load(), 0);
    f.context.EndRead(open);
    EXPECT_TRUE(
        Contains(f.context.GetErrorText(), "pass the limit of 1628 bytes decoded for one read."))
        << f.context.GetErrorText();
    delete f.context.ErrorText;
    f.context.ErrorText = nullptr;
    // A byte less than the columns take and the last one is refused,
    // naming its record and the limit; the body fails as a whole.
    f.context.MaxReadBytes = 4 * 400 - 1;
    EXPECT_EQ(g->Load(), 0);
    EXPECT_TRUE(g->LoadFailed());
    const std::string text = f.context.GetErrorText();
    EXPECT_TRUE(Contains(text, "The values of the pillar record pass the limit of 1599 bytes "
                               "decoded for one read."))
        << text;
    EXPECT_TRUE(Contains(text, "Unable to read Rescue Geometry File:")) << text;
}

TEST_P(RuleForms, ARadialGridTheLibraryWritesReadsBack) {
    // 10 x 11 x 13 nodes with Z constant within each of the 10 layers: the
    // writer stores each layer as one run of 143, far more values than
    // bytes are left in the file.
    Fixture f(GetParam(), 37);
    auto g = f.Make(2, 2, 2);
    g->LGRGridType = 1;
    RecordBytes one(f.binary, 37);
    one.Int(0).Int(0).Int(0).Flag(0).Byte(1).Float(1).Byte(1).Float(2).Byte(1).Float(3);
    one.Int(0).Eod();
    vtest::RecordReader reader(one);
    auto* radial = new RescueRadialGrid(reader.context, reader.file.get());
    ASSERT_FALSE(reader.context.StreamFailed());
    for (float* a : {radial->VertexX, radial->VertexY, radial->VertexZ}) std::free(a);
    radial->D1 = 9, radial->D2 = 12, radial->D3 = 10, radial->F = 0;
    radial->Nodes = 1430;
    ASSERT_EQ(radial->VertexCount(), radial->Nodes);
    std::vector<float> x(1430), y(1430), z(1430), extra(10, 5.0f);
    for (int n = 0; n < 1430; ++n) {
        x[n] = static_cast<float>(n);
        y[n] = 0.5f * static_cast<float>(n);
        z[n] = -100.0f * static_cast<float>(n / 143);
    }
    const auto copy = [](const std::vector<float>& values) {
        auto* block = static_cast<float*>(std::malloc(values.size() * sizeof(float)));
        std::copy(values.begin(), values.end(), block);
        return block;
    };
    radial->VertexX = copy(x), radial->VertexY = copy(y), radial->VertexZ = copy(z);
    for (float*& a : radial->Extra) a = copy(extra);
    g->RadialGrid = radial;
    radial->SetGeometry(g.get());
    g->Modified = 1;
    ASSERT_EQ(g->WriteGeometryFile(), 1);

    g->Unload();
    ASSERT_EQ(g->Load(), 1) << f.context.GetErrorText();
    EXPECT_FALSE(g->LoadFailed());
    EXPECT_STREQ(f.context.GetErrorText(), "");
    ASSERT_NE(g->RadialGrid, nullptr);
    const RescueRadialGrid& read = *g->RadialGrid;
    EXPECT_EQ(read.Nodes, 1430);
    ASSERT_TRUE(read.VertexX && read.VertexY && read.VertexZ);
    EXPECT_EQ(std::vector<float>(read.VertexX, read.VertexX + 1430), x);
    EXPECT_EQ(std::vector<float>(read.VertexY, read.VertexY + 1430), y);
    EXPECT_EQ(std::vector<float>(read.VertexZ, read.VertexZ + 1430), z);
    for (const float* a : read.Extra) {
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(std::vector<float>(a, a + 10), extra);
    }
}

// --- the context around side-file calls --------------------------------------------------

TEST_P(RuleForms, WriteLeavesTheContextsFormAsItFoundItAroundSideFilesOfTheOtherForm) {
    // The record's form is the context's; the side files are in the other.
    struct Case {
        const char* what;
        int version;
        int modelWriteVersion;
        bool unloaded;  // the body is read from the geometry file for the write
        bool withChild; // a refinement writes its geometry file mid-record
    };
    const Case cases[] = {
        {"a refinement's geometry file before the parent's keyed block", 37, 37, false, true},
        {"the geometry file read and written again", 37, 37, true, false},
        {"the geometry file and the wireframe file", 25, 26, false, false},
        {"the geometry file read for an inline body", 9, 37, true, false},
    };
    const bool binary = GetParam();
    for (const Case& c : cases) {
        Fixture f(binary, c.version);
        f.model->BinaryFlag = binary ? 0 : 1;
        f.model->WriteVersion = c.modelWriteVersion;
        f.model->ReadVersion = c.version == 9 ? 37 : c.version;
        auto g = f.Make(2, 2, 2);
        g->LapType = 1;
        g->MinMax[5] = 77;
        g->CellStatusArray->Words[0] = 2;
        if (c.withChild) {
            auto* child = f.Make(2, 2, 2).release();
            child->ReferenceID = 9;
            g->LGRs->Append(child);
        }
        if (c.unloaded) {
            f.context.FileVersion = f.model->ReadVersion;
            ASSERT_EQ(g->WriteGeometryFile(), 1) << c.what;
            f.context.FileVersion = c.version;
            g->Unload();
            f.model->LoadGeometryAtRelink = 1;
        }

        vtest::File out = vtest::EmptyStream();
        g->Write(out.get());
        EXPECT_EQ(f.context.BinaryFlag, binary ? 1 : 0) << c.what;
        EXPECT_EQ(f.context.FileVersion, c.version) << c.what;
        EXPECT_STREQ(f.context.GetErrorText(), "") << c.what;
        // The geometry file is in the model's form.
        const std::string side = ReadFile(f.Side(g->id));
        ASSERT_FALSE(side.empty()) << c.what;
        EXPECT_EQ(side[0] == 'R', binary) << c.what;

        // The record reads back whole in the context's form.
        vtest::RecordReader reader(binary, c.version, vtest::Contents(out.get()));
        RescueGeometry read(reader.context, reader.file.get());
        ASSERT_FALSE(reader.context.StreamFailed()) << c.what << reader.context.GetErrorText();
        EXPECT_EQ(std::fgetc(reader.file.get()), EOF) << c.what;
        if (c.version == 9) {
            EXPECT_EQ(read.LapType, 1) << c.what;
            EXPECT_EQ(read.MissingValue, -999) << c.what;
        } else {
            EXPECT_EQ(read.id, g->id) << c.what;
        }
        if (c.withChild) {
            EXPECT_EQ(read.LGRCount(), 1);
            EXPECT_EQ(read.MinMax[5], 77);
        }
    }
}

// A geometry file holds the body wherever the model is written: one that
// exists only in memory (read inline from a model before version 14) or only
// at the place the model was read from is written under the new base path
// with the default deferral too. A copy that cannot be written is let go
// (the source still holds it) and a later write makes it.
TEST_P(RuleForms, ABodyWithoutAFileAtTheNewPlaceIsWrittenThere) {
    const bool binary = GetParam();
    enum Start { Inline, ElsewhereUnloaded, ElsewhereLoaded };
    struct Case {
        const char* what;
        Start start;
        bool full; // every file created for writing lands on a full device
    };
    const Case cases[] = {
        {"a body read inline at 13", Inline, false},
        {"an unloaded body in the source's file", ElsewhereUnloaded, false},
        {"a loaded body in the source's file", ElsewhereLoaded, false},
        {"an unloaded body whose copy cannot be written", ElsewhereUnloaded, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(binary, 37);
        ASSERT_EQ(f.context.DeferGeometryData, 1);
        f.model->LoadGeometryAtRelink = 0;
        std::unique_ptr<RescueGeometry> g;
        std::string source;
        if (c.start == Inline) {
            f.model->ReadVersion = 13;
            RecordBytes inlineBody = BodyToStatuses(binary, 13, 0);
            vtest::RecordReader reader(binary, 13, inlineBody.Bytes());
            reader.context.CurrentModel = nullptr;
            g = std::make_unique<RescueGeometry>(reader.context, reader.file.get());
            ASSERT_FALSE(reader.context.StreamFailed());
            ASSERT_TRUE(g->SetGrid(new RescueGrid(f.context, 2, 0, 2, 0, 2, 0, 2)));
            g->Relink(f.model.get());
            ASSERT_EQ(g->Loaded, 1);
            ASSERT_EQ(g->Modified, 0);
        } else {
            // The model was read from src/ and is written to the fixture's
            // base path.
            g = f.Make(2, 2, 2);
            g->LapType = 1;
            const std::string base = f.model->BasePath;
            f.model->SetBasePath(f.dir.File("src.bin").c_str());
            ASSERT_EQ(g->WriteGeometryFile(), 1);
            source = ReadFile(f.Side(g->id));
            f.model->SetSourcePath(f.model->BasePath);
            f.model->SetBasePath(base.c_str());
            if (c.start == ElsewhereUnloaded) {
                g->Unload();
            } else {
                g->Modified = 0;
            }
        }
        vtest::File out = vtest::EmptyStream();
        if (c.full) {
            vtest::FullDevice full;
            g->Write(out.get());
        } else {
            g->Write(out.get());
        }
        if (c.full) {
            EXPECT_NE(std::string(f.context.GetErrorText()), "");
            EXPECT_FALSE(vtest::FileExists(f.Side(g->id)));
            // The body read for the copy is let go; a later write copies it.
            EXPECT_EQ(g->Loaded, 0);
            EXPECT_EQ(g->Pillars, nullptr);
            vtest::File again = vtest::EmptyStream();
            g->Write(again.get());
            ASSERT_TRUE(vtest::FileExists(f.Side(g->id)));
            EXPECT_EQ(ReadFile(f.Side(g->id)).size(), source.size());
            continue;
        }
        EXPECT_STREQ(f.context.GetErrorText(), "");
        const std::string written = ReadFile(f.Side(g->id));
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(g->Loaded, c.start == ElsewhereUnloaded ? 0 : 1);
        if (c.start != Inline) {
            // The source's file, its counter one higher.
            EXPECT_EQ(written.size(), source.size());
            EXPECT_NE(written, source);
        }
        // The file reads back as the body.
        RescueGeometry back(f.model.get(), new RescueGrid(f.context, 2, 0, 2, 0, 2, 0, 2), 0);
        back.id = g->id;
        f.model->SetSourcePath(nullptr);
        ASSERT_EQ(back.ReadGeometryFile(f.model->BasePath, 0), 1) << f.context.GetErrorText();
        EXPECT_EQ(back.MissingValue, -999.0f);
        EXPECT_EQ(back.LapType, c.start == Inline ? 0 : 1);
        if (c.start == Inline) {
            EXPECT_EQ(back.LayerValues[0], 7);
            EXPECT_EQ(back.LayerValues[1], 8);
        }
    }
}

// --- queries at their edges ----------------------------------------------------------------

TEST_P(RuleForms, AGeometryWithoutAGridHasNoPillarSlots) {
    vtest::RecordReader reader(Inline13(GetParam()));
    RescueGeometry g(reader.context, reader.file.get());
    ASSERT_FALSE(reader.context.StreamFailed());
    ASSERT_EQ(g.Grid, nullptr);
    ASSERT_NE(g.Pillars, nullptr);
    for (auto [i, j] : {std::pair{0, 0}, std::pair{1, 1}}) EXPECT_EQ(g.PillarSlot(i, j), nullptr);
    // Once it has its grid the body's pillars are reached.
    ASSERT_TRUE(g.SetGrid(new RescueGrid(reader.context, 2, 0, 2, 0, 2, 0, 2)));
    ASSERT_NE(g.PillarSlot(0, 0), nullptr);
    EXPECT_EQ(g.PillarKind(0, 0), RescueKindZStack);
}

TEST(GeometryRuleQueries, OneNodeLayerBetweenReferenceSurfacesLiesAtTheStart) {
    Fixture f(true, 13);
    const std::vector<float> topZ = {1000, 1010, 1020, 1030};
    const std::vector<float> bottomZ = {1100, 1090, 980, 1130};
    for (auto [id, z] : {std::pair{5, topZ}, std::pair{6, bottomZ}}) {
        const RecordBytes r = ReferenceSurface13(id, z);
        auto in = StreamOf(r.Bytes());
        f.model->ReferenceSurfaces->Append(new RescueReferenceSurface(f.context, in.get()));
        ASSERT_FALSE(f.context.StreamFailed()) << id;
    }
    auto g = f.Make(2, 2, 1);
    g->TopOffset = 2;
    g->BottomOffset = 4;
    g->TopReferenceSurfaceId = 5;
    g->BottomReferenceSurfaceId = 6;
    g->Relink(f.model.get());
    ASSERT_TRUE(g->IsProportional());
    struct Case {
        int i, j;
        float start; // the upper surface moved by its offset towards the other
    };
    for (const Case& c : {Case{0, 0, 1000 + 2}, Case{0, 1, 980 + 4}}) {
        float z = 0;
        EXPECT_EQ(g->ProportionalNodeZ(c.i, c.j, 0, &z), 1) << c.i << c.j;
        EXPECT_EQ(z, c.start) << c.i << c.j;
        float x = 0, y = 0, nodeZ = 0;
        EXPECT_EQ(g->NodeValues(c.i, c.j, 0, &x, &y, &nodeZ), 1);
        EXPECT_EQ(nodeZ, c.start) << c.i << c.j;
    }
}

TEST_P(RuleForms, GeometryTypeReadsAnUnloadedBodyFirst) {
    Fixture f(GetParam(), 20);
    auto g = f.Make(2, 2, 2);
    RecordBytes body = BodyToStatuses(f.binary, 20, 0);
    body.Int(0).Int(0); // colour flag, surface-to-grid maps
    WriteFile(f.Side(g->id), GeometryFile(body));
    g->Unload();
    ASSERT_EQ(g->Loaded, 0);
    // Coordinate lines in every column of a grid without interior columns.
    EXPECT_EQ(g->GeometryType(), 1);
    EXPECT_EQ(g->Loaded, 1);
    EXPECT_EQ(g->MaxPillarKind, RescueKindCoordinateLine);
    EXPECT_STREQ(f.context.GetErrorText(), "");
}

TEST(GeometryRuleQueries, NodeValuesAnswersFalseOnASplitLineColumn) {
    Fixture f(true, 37);
    auto g = f.Make(2, 2, 2);
    RecordBytes r(true, 37);
    std::vector<float> points(48);
    for (int n = 0; n < 48; ++n) points[n] = static_cast<float>(n);
    r.LiteralGroup(points).Eod();
    vtest::File in = StreamOf(r.Bytes());
    *g->PillarSlot(1, 0) = new RescueSplitLine(f.context, 2, in.get(), 1);
    g->MaxPillarKind = RescueKindSplitLine;
    ASSERT_FALSE(f.context.StreamFailed()) << f.context.GetErrorText();
    for (int k = 0; k < 2; ++k) {
        float x = 7, y = 8, z = 9;
        EXPECT_EQ(g->NodeValues(1, 0, k, &x, &y, &z), 0) << k;
        EXPECT_EQ(x, 7);
        EXPECT_EQ(y, 8);
        EXPECT_EQ(z, 9);
        // The column beside it has no pillar: its node lies on the axes.
        EXPECT_EQ(g->NodeValues(0, 0, k, &x, &y, &z), 1) << k;
        EXPECT_EQ(z, 20.0f + 3.0f * k);
    }
}

// --- what the format keeps ---------------------------------------------------------------

TEST(GeometryRuleKeep, TheBinaryWireframeHeaderByteIsTheModelsWriteVersion) {
    struct Case {
        int version;           // the context's write version
        int modelWriteVersion; // the model's
    };
    for (const Case& c : {Case{23, 23}, Case{27, 27}, Case{24, 26}}) {
        Fixture f(true, c.version);
        f.model->WriteVersion = c.modelWriteVersion;
        auto g = f.Make(2, 2, 2);
        vtest::File out = vtest::EmptyStream();
        g->Write(out.get());
        const std::string expected = vtest::Byte(static_cast<uint8_t>(c.modelWriteVersion)) +
                                     "Rescue Geometry Wireframe File" + vtest::BE32(0) +
                                     vtest::BE32(0) + vtest::BE32(0) + vtest::BE32(0) +
                                     vtest::BEString(kEnd);
        EXPECT_EQ(ReadFile(f.Side(g->id) + ".wireframe"), expected) << c.version;
        EXPECT_EQ(f.context.FileVersion, c.version);
    }
}

TEST_P(RuleForms, DirtyMinMaxIsOneWhenTheRecordHasNoKeyForIt) {
    for (int version : {36, 37}) {
        RecordBytes r(GetParam(), version);
        r.Int(12);
        vtest::GridRecord(r, 13, 2, {{0, 0, 2, 0, 1}, {1, 0, 2, 0, 1}, {2, 0, 2, 0, 1}});
        r.Int(0).Int(0);                      // units, properties
        for (int n = 0; n < 9; ++n) r.Int(0); // refinement header
        r.Int(0).Int(0).Int(0);               // weights
        r.Int(0);                             // refinements
        r.EodFrom37();                        // a keyed block without "dirtyMinMax"
        vtest::RecordReader reader(r);
        RescueGeometry g(reader.context, reader.file.get());
        ASSERT_FALSE(reader.context.StreamFailed()) << version << reader.context.GetErrorText();
        EXPECT_EQ(g.id, 12);
        EXPECT_EQ(g.DirtyMinMax, 1) << version;
    }
    // The key, when there, holds.
    Fixture f(GetParam(), 37);
    auto g = f.Make(2, 2, 2);
    g->DirtyMinMax = 0;
    vtest::File out = vtest::EmptyStream();
    g->Write(out.get());
    vtest::RecordReader reader(f.binary, 37, vtest::Contents(out.get()));
    RescueGeometry read(reader.context, reader.file.get());
    ASSERT_FALSE(reader.context.StreamFailed());
    EXPECT_EQ(read.DirtyMinMax, 0);
}

TEST_P(RuleForms, TheColourFlagIsInBodiesOfVersions15To21Only) {
    struct Case {
        int version;
        bool flag;  // the body holds a colour flag (and a colour)
        bool reads; // the body reads whole
    };
    const Case cases[] = {
        {14, false, true}, {15, true, true},   {21, true, true},
        {22, false, true}, {21, false, false}, // a version-21 body without it is short
    };
    for (const Case& c : cases) {
        Fixture f(GetParam(), c.version);
        auto g = f.Make(2, 2, 2);
        g->Unload();
        RecordBytes body = BodyToStatuses(f.binary, c.version, 3);
        if (c.flag) body.Int(1).String("teal").Float(0.25f).Float(0.5f).Float(0.75f);
        if (c.version >= 20) body.Int(0); // surface-to-grid maps
        // Nothing follows the body: a value read beyond it fails the load.
        WriteFile(f.Side(g->id), GeometryFile(body, false));
        ASSERT_EQ(g->Load(), c.reads ? 1 : 0) << c.version << c.flag;
        if (!c.reads) continue;
        EXPECT_STREQ(f.context.GetErrorText(), "") << c.version;
        EXPECT_EQ(g->CellStatus(0, 0, 0), 3) << c.version;
        EXPECT_EQ(g->LayerValues[1], 8) << c.version;
        ASSERT_EQ(g->Color != nullptr, c.flag) << c.version;
        if (c.flag) {
            EXPECT_STREQ(g->Color->name->GetText(), "teal");
            EXPECT_EQ(g->Color->components[2], 0.75f);
        }
    }
}

TEST_P(RuleForms, UnloadKeepsTheStatusArrayTheRefinementPartsAndTheRecord) {
    Fixture f(GetParam(), 36);
    auto g = f.Make(2, 2, 2);
    g->ReferenceID = 5;
    auto* child = f.Make(2, 2, 2).release();
    g->LGRs->Append(child);
    g->Unload();
    RecordBytes body = BodyToStatuses(f.binary, 36, 2);
    body.Int(0).Int(0); // surface-to-grid maps, faults
    // A parametric map of one entry: M1 5, no M2 or M3, M4 6, M5 7; no N arrays.
    body.Int(1).Int(1).Int(5).Int(0).Int(0).Int(6).Int(7).Int(0).Int(0).Int(0).Int(0);
    // One interface description without values.
    body.Int(1).Flag(1).Int(0).Int(0).Int(0).Int(0).Int(0).Int(0);
    // An unstructured grid of two nodes: n 2, U0 5, X, Y, Z plain; c1 3,
    // U1 6 and two node arrays; c2 1, U2 7 and one int; c3 1, U3 8 and four
    // ints; c4 2, U4 9 and two ints.
    body.Int(1).Int(2).Int(5);
    body.Float(0.5f).Float(1.5f).Float(2.5f).Float(3.5f).Float(4.5f).Float(5.5f);
    body.Int(3).Int(6).Int(10).Int(11).Int(12).Int(13);
    body.Int(1).Int(7).Int(14);
    body.Int(1).Int(8).Int(15).Int(16).Int(17).Int(18);
    body.Int(2).Int(9).Int(19).Int(20);
    // A radial grid of one node and no extra arrays.
    body.Int(1).Int(0).Int(0).Int(0).Flag(0);
    body.Byte(1).Float(1).Byte(1).Float(2).Byte(1).Float(3).Int(0);
    WriteFile(f.Side(g->id), GeometryFile(body));
    ASSERT_EQ(g->Load(), 1) << f.context.GetErrorText();
    RescueUnstructuredGrid* unstructured = g->UnstructuredGrid;
    ASSERT_NE(unstructured, nullptr);
    EXPECT_EQ(unstructured->N, 2);
    EXPECT_EQ(unstructured->Z[1], 5.5f);
    EXPECT_EQ(unstructured->C1, 3);
    EXPECT_EQ(unstructured->NodeInts[1][1], 13);
    EXPECT_EQ(unstructured->C3Ints[3][0], 18);
    EXPECT_EQ(unstructured->U[4], 9);
    EXPECT_EQ(unstructured->C4Ints[1], 20);
    // The refinement parts write back the bytes laid here (the counter one
    // higher).
    ASSERT_EQ(g->WriteGeometryFile(), 1) << f.context.GetErrorText();
    EXPECT_EQ(ReadFile(f.Side(g->id)),
              Header(f.binary, 3) + Counter(f.binary, 2) + body.Bytes() + EndRecord(f.binary));
    ASSERT_NE(g->ParametricLGRMap, nullptr);
    ASSERT_EQ(g->InterfaceSurfaceDescs->Count(), 1);
    ASSERT_NE(g->RadialGrid, nullptr);
    ASSERT_NE(g->Pillars, nullptr);
    RescueBitArray* statuses = g->CellStatusArray;
    RescueParametricLGRMap* map = g->ParametricLGRMap;
    RescueRadialGrid* radial = g->RadialGrid;
    void* description = g->InterfaceSurfaceDescs->GetSlot(0);

    g->Unload();
    EXPECT_EQ(g->Loaded, 0);
    EXPECT_EQ(g->Pillars, nullptr);
    EXPECT_EQ(g->LayerValues, nullptr);
    ASSERT_EQ(g->CellStatusArray, statuses);
    EXPECT_EQ(statuses->ValueAt(0), 2u);
    ASSERT_EQ(g->ParametricLGRMap, map);
    EXPECT_EQ(map->M[0][0], 5);
    EXPECT_EQ(map->M[4][0], 7);
    ASSERT_EQ(g->InterfaceSurfaceDescs->Count(), 1);
    EXPECT_EQ(g->InterfaceSurfaceDescs->GetSlot(0), description);
    ASSERT_EQ(g->RadialGrid, radial);
    EXPECT_EQ(radial->VertexZ[0], 3);
    ASSERT_EQ(g->UnstructuredGrid, unstructured);
    EXPECT_EQ(unstructured->X[0], 0.5f);
    ASSERT_EQ(g->LGRCount(), 1);
    EXPECT_EQ(g->GetLGR(0), child);
    EXPECT_EQ(g->ReferenceID, 5);
}

} // namespace

// --- versions without a grid type ------------------------------------------------------

// A refinement that is no corner-point grid, written at a version whose
// record has no grid type, gets the body that version holds: the
// corner-point one, every column without a pillar. It reads back.
TEST_P(RuleForms, ARefinementOfAnotherGridTypeWrittenWithoutTheGridTypeReadsBack) {
    for (int gridType : {1, 2, 4}) {
        for (int version : {13, 20, 32}) {
            SCOPED_TRACE("grid type " + std::to_string(gridType) + ", version " +
                         std::to_string(version));
            Fixture f(GetParam(), 37);
            auto g = f.Make(2, 2, 2);
            g->LGRGridType = gridType;
            g->MissingValue = -7;
            ASSERT_EQ(g->WriteGeometryFile(), 1);
            // Read back as a version-37 open reads it: no pillar table.
            g->Unload();
            ASSERT_EQ(g->Load(), 1) << f.context.GetErrorText();
            ASSERT_EQ(g->Pillars, nullptr);

            f.context.FileVersion = version;
            f.model->WriteVersion = version;
            g->Modified = 1;
            vtest::File out = vtest::EmptyStream();
            g->Write(out.get());
            EXPECT_STREQ(f.context.GetErrorText(), "");
            const std::string written = vtest::Contents(out.get());

            // The record, and at 13 the body in it, as an open of that
            // version reads it.
            vtest::RecordReader reader(f.binary, version, written);
            reader.context.CurrentModel = nullptr;
            RescueGeometry record(reader.context, reader.file.get());
            ASSERT_FALSE(reader.context.StreamFailed()) << reader.context.GetErrorText();
            EXPECT_STREQ(reader.context.GetErrorText(), "");
            if (version < 14) {
                ASSERT_TRUE(record.SetGrid(new RescueGrid(reader.context, 2, 0, 2, 0, 2, 0, 2)));
                EXPECT_FALSE(record.LoadFailed());
                EXPECT_EQ(record.MissingValue, -7.0f);
                for (int i = 0; i < 2; ++i)
                    for (int j = 0; j < 2; ++j) EXPECT_EQ(record.PillarKind(i, j), RescueNoPillar);
                continue;
            }
            EXPECT_EQ(record.id, g->id);
            // The geometry file, read in that version.
            f.model->ReadVersion = version;
            RescueGeometry back(f.model.get(), new RescueGrid(f.context, 2, 0, 2, 0, 2, 0, 2), 0);
            back.id = g->id;
            back.Unload();
            ASSERT_EQ(back.Load(), 1) << f.context.GetErrorText();
            EXPECT_STREQ(f.context.GetErrorText(), "");
            EXPECT_FALSE(back.LoadFailed());
            EXPECT_EQ(back.MissingValue, -7.0f);
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) EXPECT_EQ(back.PillarKind(i, j), RescueNoPillar);
            // The geometry in memory reads the file it wrote the same way.
            f.model->ReadVersion = version;
            g->Unload();
            ASSERT_EQ(g->Load(), 1) << f.context.GetErrorText();
            EXPECT_EQ(g->MissingValue, -7.0f);
        }
    }
}

// Such a refinement's grid was never held to a body: one that claims more
// than a body may be read as is written as a body of nothing, with a
// message, not as gigabytes of columns without a pillar.
TEST_P(RuleForms, ARefinementOfAnotherGridTypeOnAGridTooLargeForABodyWritesNothingOfIt) {
    for (int version : {13, 20, 32}) {
        SCOPED_TRACE(version);
        Fixture f(GetParam(), 37);
        auto g = f.Make(2, 2, 2);
        g->LGRGridType = 1;
        ASSERT_EQ(g->WriteGeometryFile(), 1);
        g->Unload();
        ASSERT_EQ(g->Load(), 1) << f.context.GetErrorText();
        ASSERT_EQ(g->Pillars, nullptr);
        ASSERT_TRUE(g->SetGrid(new RescueGrid(f.context, 2, 0, 2000, 0, 2000, 0, 2)));
        f.context.MaxArrayBytes = 1 << 20;
        f.context.FileVersion = version;
        vtest::File out = vtest::EmptyStream();
        g->WriteData(out.get(), 1);
        char message[200];
        std::snprintf(message, sizeof message, kRescueGridTooLargeForBody, g->id);
        EXPECT_STREQ(f.context.GetErrorText(), message);
        EXPECT_LT(vtest::Contents(out.get()).size(), 1000u);
        // The body in memory is as it was.
        EXPECT_EQ(g->Loaded, 1);
        EXPECT_EQ(g->LGRGridType, 1);
    }
}

// The same for a body that could not be read, written inline at 13 as the
// empty body: it has the grid's dimensions, every column without a pillar.
TEST_P(RuleForms, AnUnreadableRefinementOfAnotherGridTypeIsWrittenInlineAsACornerPointBody) {
    Fixture f(GetParam(), 37);
    auto g = f.Make(2, 2, 2);
    g->LGRGridType = 3;
    g->Unload();
    WriteFile(f.Side(g->id), "damaged");
    ASSERT_EQ(g->Load(), 0);
    f.context.FileVersion = 13;
    vtest::File out = vtest::EmptyStream();
    g->Write(out.get());
    vtest::RecordReader reader(f.binary, 13, vtest::Contents(out.get()));
    reader.context.CurrentModel = nullptr;
    RescueGeometry record(reader.context, reader.file.get());
    ASSERT_FALSE(reader.context.StreamFailed()) << reader.context.GetErrorText();
    ASSERT_TRUE(record.SetGrid(new RescueGrid(reader.context, 2, 0, 2, 0, 2, 0, 2)));
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_EQ(record.PillarKind(i, j), RescueNoPillar);
}
