#include "SampleModel.h"

#include "MainModelFile.h"
#include "RecordBytes.h"
#include "TestFiles.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "geometry/RescueBitArray.h"
#include "geometry/RescueBulkMemory.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueProperty.h"
#include "geometry/RescueTypedArray.h"
#include "model/RescueModel.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace vtest {

bool SampleCellInactive(int i, int j, int k) {
    // A notch in one corner of the upper layers and a column through the
    // middle of the model.
    return (i >= 15 && j >= 15 && k < 3) || (i == 10 && j == 10);
}

namespace {

constexpr int kVersion = 37;

// Ids of the records laid out here; the library numbers the objects it
// creates (model, grid, geometry) from 1 on, well below these.
constexpr int kFirstUnitId = 1001;
constexpr int kFirstHorizonId = 1101;
constexpr int kFirstBlockId = 1201;
constexpr int kFirstPropertyId = 1301;
constexpr int kFirstArrayId = 1401;

// The library reads units, horizons and blocks but writes a unit or block
// only after relinking it with a model, and never writes a horizon: their
// records are laid out here in the main file's binary form.
std::string NamedRecords(int firstId, const char* const* names, int count) {
    RecordBytes r(true, kVersion);
    r.Int(count);
    for (int n = 0; n < count; ++n) r.Int(firstId + n).String(names[n]).Int(0).Eod();
    return r.Bytes();
}

// The record of a cell-centred float property on a global geometry, read
// by the library's own reader so that the library writes it back.
std::unique_ptr<RescueProperty> FloatProperty(RescueIOContext& context, int id, int arrayId,
                                              int geometryId, const char* name, const char* type,
                                              const char* unit) {
    RecordBytes r(true, kVersion);
    r.Int(id).Flag(1).Int(2).Int(0).Int(43); // id, v21 flag, global geometry, selector, floats
    r.String(name).String(type).String(unit).Flag(1).Int(arrayId).Eod().Float(-999.0f);
    r.Int(geometryId).Int(0).Eod(); // no colour table
    File in = StreamOf(r.Bytes());
    return std::make_unique<RescueProperty>(context, in.get());
}

} // namespace

std::string WriteSampleModel(const std::string& directory) {
    RescueIOContext context;
    context.ReadFileVersion = context.FileVersion = kVersion;
    context.BinaryFlag = 1;
    RescueModel model(context);
    const std::string base = directory + "/" + kSampleMainFile;
    model.SetBasePath(base.c_str());
    model.BinaryFlag = 1;
    model.ReadVersion = model.WriteVersion = kVersion;

    // The grid counts nodes: one more than cells along each axis. Cells are
    // 50 m by 50 m by 4 m, the top at 1500 m.
    auto* grid = new RescueGrid(context, 2, 0, kSampleCellsI + 1, 0, kSampleCellsJ + 1, 0,
                                kSampleCellsK + 1);
    const float origins[3] = {1000.0f, 2000.0f, 1500.0f};
    const float steps[3] = {50.0f, 50.0f, 4.0f};
    for (int n = 0; n < 3; ++n) {
        grid->GetAxis(n)->Origin = origins[n];
        grid->GetAxis(n)->Step = steps[n];
    }
    auto* geometry = new RescueGeometry(&model, grid, -999.0f);
    model.GlobalGeometries->Append(geometry);

    // Status 1 marks an inactive cell, 0 an active one; the status array
    // runs K fastest, then J, then I.
    RescueBitArray& status = *geometry->CellStatusArray;
    for (int i = 0; i < kSampleCellsI; ++i)
        for (int j = 0; j < kSampleCellsJ; ++j)
            for (int k = 0; k < kSampleCellsK; ++k) {
                if (!SampleCellInactive(i, j, k)) continue;
                const int64_t index =
                    (static_cast<int64_t>(i) * geometry->JDimension + j) * geometry->KDimension + k;
                if (index >= status.Count) return "the status array is smaller than the grid";
                status.Words[index / status.ValuesPerWord] |=
                    1u << ((index % status.ValuesPerWord) * status.Bits);
            }

    // Porosity falls with depth and varies laterally; permeability follows it.
    struct Values {
        const char* name;
        const char* type;
        const char* unit;
        float (*value)(int i, int j, int k);
    };
    const Values properties[2] = {
        {"Porosity", "porosity", "fraction",
         [](int i, int j, int k) {
             return 0.30f - 0.015f * k + 0.02f * std::sin(0.3f * i) * std::cos(0.2f * j);
         }},
        {"Permeability", "permeability", "mD",
         [](int i, int j, int k) {
             const float phi = 0.30f - 0.015f * k + 0.02f * std::sin(0.3f * i) * std::cos(0.2f * j);
             return std::exp(30.0f * phi) / 10.0f;
         }},
    };
    const int cells = kSampleCellsI * kSampleCellsJ * kSampleCellsK;
    for (int p = 0; p < 2; ++p) {
        std::unique_ptr<RescueProperty> property =
            FloatProperty(context, kFirstPropertyId + p, kFirstArrayId + p, geometry->id,
                          properties[p].name, properties[p].type, properties[p].unit);
        if (context.StreamFailed()) return "the property record did not read back";
        RescueProperty* owned = property.release();
        geometry->Properties->Append(owned);
        owned->Relink(geometry);
        auto* array = static_cast<RescueArrayFloat*>(owned->array);
        array->Value = static_cast<float*>(RescueAllocateBulk(sizeof(float) * cells));
        array->ValueLength = cells;
        for (int k = 0; k < kSampleCellsK; ++k)
            for (int j = 0; j < kSampleCellsJ; ++j)
                for (int i = 0; i < kSampleCellsI; ++i)
                    array->Value[(k * kSampleCellsJ + j) * kSampleCellsI + i] =
                        SampleCellInactive(i, j, k) ? -999.0f : properties[p].value(i, j, k);
        array->Modified = 1; // written with the geometry's record
    }

    // The geometry's record; writing it also writes its geometry file and
    // its properties' files.
    File records = EmptyStream();
    RecordBytes count(true, kVersion);
    count.Int(1);
    std::fwrite(count.Bytes().data(), 1, count.Bytes().size(), records.get());
    geometry->Write(records.get());
    std::fflush(records.get());
    if (*context.GetErrorText()) return context.GetErrorText();
    for (int p = 0; p < 2; ++p) {
        const std::string file = base + "." + std::to_string(kFirstArrayId + p);
        if (!FileExists(file)) return "no property file " + file;
    }

    static const char* const units[] = {"Upper Sand", "Middle Shale", "Lower Sand"};
    static const char* const horizons[] = {"Top Reservoir", "Top Shale", "Base Shale",
                                           "Base Reservoir"};
    static const char* const blocks[] = {"West Block", "East Block"};
    MainFileSpec spec;
    spec.name = "Sample";
    spec.rotation = 0.0f;
    spec.payloads[MainSection::Units] = NamedRecords(kFirstUnitId, units, 3);
    spec.payloads[MainSection::Horizons] = NamedRecords(kFirstHorizonId, horizons, 4);
    spec.payloads[MainSection::Blocks] = NamedRecords(kFirstBlockId, blocks, 2);
    spec.payloads[MainSection::GlobalGeometries] = Contents(records.get());
    WriteFile(base, MainModelFile(spec));
    if (!FileExists(base)) return "unable to write " + base;
    WriteFile(base + ".wireframe", ModelWireframeFile(true, kVersion, 1));
    return "";
}

} // namespace vtest
