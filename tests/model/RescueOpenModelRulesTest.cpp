// Opening a model whose side files are damaged: the model opens, the damaged
// file reports itself and loses only what it held, and every other file of
// the model reads whole. Each side file is read with a stream-failure state
// of its own, so a damaged file read first does not fail the ones after it.

#include "SampleModel.h"
#include "TestFiles.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "core/RescueSideFile.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueProperty.h"
#include "geometry/RescueTypedArray.h"
#include "model/RescueModel.h"
#include "model/RescueOpenModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using vtest::kSampleCellsI;
using vtest::kSampleCellsJ;
using vtest::kSampleCellsK;

// What a test compares between an intact and a damaged open: the cells'
// status, every node of the geometry, and each property's values.
struct Snapshot {
    std::vector<int> status;
    std::vector<float> nodes;
    bool nodesRead = false;
    std::vector<std::vector<float>> values; // empty for a property without values
    std::vector<int> arrayIds;
    int geometryId = 0;
    int units = 0, horizons = 0, blocks = 0;
    int wireframeLoaded = 0;
};

Snapshot Take(RescueModel& model) {
    Snapshot s;
    s.units = model.Units->Count();
    s.horizons = model.Horizons->Count();
    s.blocks = model.Blocks->Count();
    s.wireframeLoaded = model.WireframeLoaded;
    if (model.GlobalGeometries->Count() != 1) return s;
    auto* geometry = static_cast<RescueGeometry*>(model.GlobalGeometries->GetItem(0));
    s.geometryId = geometry->id;
    for (int k = 0; k < kSampleCellsK; ++k)
        for (int j = 0; j < kSampleCellsJ; ++j)
            for (int i = 0; i < kSampleCellsI; ++i)
                s.status.push_back(geometry->CellStatus(i, j, k));
    s.nodesRead = !geometry->LoadFailed() && geometry->Loaded;
    if (s.nodesRead) {
        for (int k = 0; k <= kSampleCellsK; ++k)
            for (int j = 0; j <= kSampleCellsJ; ++j)
                for (int i = 0; i <= kSampleCellsI; ++i) {
                    float xyz[3] = {0, 0, 0};
                    geometry->NodeValues(i, j, k, &xyz[0], &xyz[1], &xyz[2]);
                    s.nodes.insert(s.nodes.end(), xyz, xyz + 3);
                }
    }
    for (int p = 0; p < geometry->Properties->Count(); ++p) {
        auto* property = static_cast<RescueProperty*>(geometry->Properties->GetItem(p));
        auto* array = static_cast<RescueArrayFloat*>(property->array);
        s.arrayIds.push_back(array->id);
        if (array->HasValues()) {
            s.values.emplace_back(array->Value, array->Value + array->ValueLength);
        } else {
            s.values.emplace_back();
        }
    }
    return s;
}

struct Opened {
    std::unique_ptr<RescueIOContext> context = std::make_unique<RescueIOContext>();
    std::unique_ptr<RescueModel> model;
};

// Opens as the browser opens: every side file read during the open.
void Open(const std::string& path, Opened& opened) {
    opened.context->DeferGeometryData = 0;
    opened.context->DeferPropertyData = 0;
    opened.model.reset(RescueOpenModel(*opened.context, path.c_str()));
}

// Which side file a case damages, and how.
enum class Target { FirstProperty, SecondProperty, GeometryFile };
enum class Damage { CutInItsBody, CutAfterItsHeader, WrongHeader };

struct DamageCase {
    const char* name;
    Target target;
    Damage damage;
    std::string message; // before the file's path
};

class DamagedSideFile : public ::testing::TestWithParam<std::tuple<DamageCase, bool>> {};

// Where a side file's body begins: after the binary header (version byte,
// magic) and the write counter, or after the text header's two lines.
size_t AfterTheHeader(const std::string& bytes, bool binary, const std::string& magic) {
    if (binary) return 1 + magic.size() + 4;
    const size_t first = bytes.find('\n');
    const size_t second = first == std::string::npos ? first : bytes.find('\n', first + 1);
    return second == std::string::npos ? bytes.size() : second + 1;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_P(DamagedSideFile, FailsOnlyThatFileAndTheModelOpensWhole) {
    const DamageCase& c = std::get<0>(GetParam());
    const bool binary = std::get<1>(GetParam());
    vtest::TempDir dir;
    ASSERT_EQ(vtest::WriteSampleModel(dir.Path(), binary), "");
    const std::string main = dir.File(vtest::SampleMainFile(binary));

    Opened intact;
    Open(main, intact);
    ASSERT_NE(intact.model, nullptr) << intact.context->GetErrorText();
    ASSERT_STREQ(intact.context->GetErrorText(), "");
    const Snapshot whole = Take(*intact.model);
    ASSERT_EQ(whole.arrayIds.size(), 2u);
    ASSERT_TRUE(whole.nodesRead);
    ASSERT_EQ(whole.wireframeLoaded, 1);
    for (const auto& values : whole.values) ASSERT_FALSE(values.empty());

    const int damagedProperty = c.target == Target::FirstProperty    ? 0
                                : c.target == Target::SecondProperty ? 1
                                                                     : -1;
    const std::string file = RescueSideFile::Name(
        main.c_str(), damagedProperty >= 0 ? whole.arrayIds[damagedProperty] : whole.geometryId);
    std::string bytes = vtest::ReadFile(file);
    ASSERT_GT(bytes.size(), 64u) << file;
    switch (c.damage) {
    case Damage::CutInItsBody:
        bytes.resize(bytes.size() / 2);
        break;
    case Damage::CutAfterItsHeader:
        bytes.resize(AfterTheHeader(
            bytes, binary, damagedProperty >= 0 ? "Rescue Property File" : "Rescue Geometry File"));
        break;
    case Damage::WrongHeader:
        bytes[3] ^= 0x20;
        break;
    }
    vtest::WriteFile(file, bytes);

    Opened damaged;
    Open(main, damaged);
    ASSERT_NE(damaged.model, nullptr) << damaged.context->GetErrorText();
    // The file's own message ends the text, once; a reader may have said
    // what it met before it.
    const std::string errors = damaged.context->GetErrorText();
    const std::string message = c.message + file;
    EXPECT_EQ(Occurrences(errors, message), 1u) << errors;
    ASSERT_GE(errors.size(), message.size());
    EXPECT_EQ(errors.substr(errors.size() - message.size()), message);
    EXPECT_EQ(Occurrences(errors, main + "."), 1u) << errors; // no other side file
    EXPECT_FALSE(damaged.context->StreamFailed());
    const Snapshot now = Take(*damaged.model);

    EXPECT_EQ(now.units, whole.units);
    EXPECT_EQ(now.horizons, whole.horizons);
    EXPECT_EQ(now.blocks, whole.blocks);
    EXPECT_EQ(now.wireframeLoaded, 1);
    ASSERT_EQ(now.values.size(), whole.values.size());
    if (c.target == Target::GeometryFile) {
        // The cells' status and the nodes live in the geometry file.
        EXPECT_FALSE(now.nodesRead);
    } else {
        EXPECT_TRUE(now.nodesRead);
        EXPECT_EQ(now.nodes, whole.nodes);
        EXPECT_EQ(now.status, whole.status);
    }
    for (size_t p = 0; p < whole.values.size(); ++p) {
        if (static_cast<int>(p) == damagedProperty) {
            EXPECT_TRUE(now.values[p].empty()) << p;
        } else {
            EXPECT_EQ(now.values[p], whole.values[p]) << p;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedSideFile,
    ::testing::Combine(
        ::testing::Values(DamageCase{"FirstPropertyCutInItsBody", Target::FirstProperty,
                                     Damage::CutInItsBody, "Damaged Rescue Property File: "},
                          DamageCase{"FirstPropertyCutAfterItsHeader", Target::FirstProperty,
                                     Damage::CutAfterItsHeader, "Damaged Rescue Property File: "},
                          DamageCase{"FirstPropertyWithAWrongHeader", Target::FirstProperty,
                                     Damage::WrongHeader, "Not a Rescue Property File: "},
                          DamageCase{"SecondPropertyCutInItsBody", Target::SecondProperty,
                                     Damage::CutInItsBody, "Damaged Rescue Property File: "},
                          DamageCase{"GeometryFileCutInItsBody", Target::GeometryFile,
                                     Damage::CutInItsBody, "Unable to read Rescue Geometry File:"},
                          DamageCase{"GeometryFileCutAfterItsHeader", Target::GeometryFile,
                                     Damage::CutAfterItsHeader,
                                     "Unable to read Rescue Geometry File:"},
                          DamageCase{"GeometryFileWithAWrongHeader", Target::GeometryFile,
                                     Damage::WrongHeader, "Not a Rescue Geometry File:"}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<DamageCase, bool>>& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "Binary" : "Text");
    });

} // namespace
