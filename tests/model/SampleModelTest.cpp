// The sample model opens as the browser opens it.

#include "SampleModel.h"
#include "TestFiles.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueProperty.h"
#include "geometry/RescueTypedArray.h"
#include "model/RescueModel.h"
#include "model/RescueOpenModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// The parameter picks the binary form when true and the text form when false.
class SampleModel : public ::testing::TestWithParam<bool> {};

TEST_P(SampleModel, OpensWithItsGeometryAndBothProperties) {
    const bool binary = GetParam();
    vtest::TempDir dir;
    // An empty string means the sample files were written.
    ASSERT_EQ(vtest::WriteSampleModel(dir.Path(), binary), "");
    RescueIOContext context;
    context.DeferGeometryData = 0; // as the browser opens
    context.DeferPropertyData = 0;
    std::unique_ptr<RescueModel> model(
        RescueOpenModel(context, dir.File(vtest::SampleMainFile(binary)).c_str()));
    ASSERT_NE(model, nullptr) << context.GetErrorText();
    EXPECT_STREQ(context.GetErrorText(), "");
    EXPECT_EQ(model->ReadVersion, 37);
    // BinaryFlag is 1 for the binary form and 0 for text.
    EXPECT_EQ(model->BinaryFlag, binary ? 1 : 0);
    EXPECT_EQ(model->Units->Count(), 3);
    EXPECT_EQ(model->Horizons->Count(), 4);
    EXPECT_EQ(model->Blocks->Count(), 2);

    ASSERT_EQ(model->GlobalGeometries->Count(), 1);
    auto* geometry = static_cast<RescueGeometry*>(model->GlobalGeometries->GetItem(0));
    int active = 0;
    int inactive = 0;
    for (int k = 0; k < vtest::kSampleCellsK; ++k)
        for (int j = 0; j < vtest::kSampleCellsJ; ++j)
            for (int i = 0; i < vtest::kSampleCellsI; ++i) {
                // A nonzero cell status marks the cell inactive, and every cell is checked against
                // the sample's own rule.
                const bool off = geometry->CellStatus(i, j, k) != 0;
                EXPECT_EQ(off, vtest::SampleCellInactive(i, j, k)) << i << " " << j << " " << k;
                (off ? inactive : active)++;
            }
    // Both kinds must occur, or the cell check above would prove little.
    EXPECT_GT(active, 0);
    EXPECT_GT(inactive, 0);
    EXPECT_FALSE(geometry->LoadFailed());

    ASSERT_EQ(geometry->Properties->Count(), 2);
    const char* names[] = {"Porosity", "Permeability"};
    for (int p = 0; p < 2; ++p) {
        auto* property = static_cast<RescueProperty*>(geometry->Properties->GetItem(p));
        EXPECT_TRUE(property->NameEquals(names[p])) << names[p];
        auto* array = static_cast<RescueArrayFloat*>(property->array);
        ASSERT_TRUE(array->HasValues()) << names[p];
        // There is one value per cell: I * J * K.
        ASSERT_EQ(array->ValueLength,
                  vtest::kSampleCellsI * vtest::kSampleCellsJ * vtest::kSampleCellsK);
        // Cell (10, 10, 0) is inactive and holds the null value.
        EXPECT_EQ(array->Value[10 * vtest::kSampleCellsI + 10], -999.0f);
        EXPECT_GT(array->Value[0], 0.0f);
        // The record holds the least and the greatest value of the active
        // cells, and says that they match the values.
        float low = 0, high = 0;
        bool first = true;
        for (int k = 0; k < vtest::kSampleCellsK; ++k)
            for (int j = 0; j < vtest::kSampleCellsJ; ++j)
                for (int i = 0; i < vtest::kSampleCellsI; ++i) {
                    if (vtest::SampleCellInactive(i, j, k)) continue;
                    const float v =
                        array->Value[(k * vtest::kSampleCellsJ + j) * vtest::kSampleCellsI + i];
                    // The first active value seeds both bounds.
                    low = first ? v : std::min(low, v);
                    high = first ? v : std::max(high, v);
                    first = false;
                }
        EXPECT_EQ(array->MinValue, low) << names[p];
        EXPECT_EQ(array->MaxValue, high) << names[p];
        // Unequal bounds show that the values vary across cells.
        EXPECT_LT(array->MinValue, array->MaxValue) << names[p];
        EXPECT_EQ(array->dirtyMinMax, 0) << names[p];
    }
    // Porosity is a fraction of about 0.15 to 0.32.
    auto* porosity = static_cast<RescueArrayFloat*>(
        static_cast<RescueProperty*>(geometry->Properties->GetItem(0))->array);
    EXPECT_GT(porosity->MinValue, 0.1f);
    EXPECT_LT(porosity->MaxValue, 0.35f);
}

INSTANTIATE_TEST_SUITE_P(Forms, SampleModel, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Test names end in binary or text.
                             return info.param ? "binary" : "text";
                         });

} // namespace
