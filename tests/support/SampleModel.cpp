#include "SampleModel.h"

#include "GlobalGeometryModel.h"
#include "MainModelFile.h"
#include "RecordBytes.h"
#include "TestFiles.h"

#include <cmath>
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

// The library reads units, horizons and blocks but writes a unit or block
// only after relinking it with a model, and never writes a horizon: their
// records are laid out here in the main file's form.
std::string NamedRecords(bool binary, const char* kind, int firstId, const char* const* names,
                         int count) {
    RecordBytes r(binary, kVersion);
    r.Int(count);
    for (int n = 0; n < count; ++n) {
        r.Comment(kind).Int(firstId + n).String(names[n]).Int(0).Eod();
    }
    return r.Bytes();
}

float Porosity(int i, int j, int k) {
    return 0.30f - 0.015f * k + 0.02f * std::sin(0.3f * i) * std::cos(0.2f * j);
}

} // namespace

std::string WriteSampleSideFiles(const std::string& directory, bool binary, MainFileSpec& spec) {
    const std::string base = directory + "/" + SampleMainFile(binary);

    // Cells are 50 m by 50 m by 4 m, the top at 1500 m. Porosity falls with
    // depth and varies laterally; permeability follows it.
    GlobalGeometrySpec geometry;
    geometry.binary = binary;
    geometry.cellsI = kSampleCellsI;
    geometry.cellsJ = kSampleCellsJ;
    geometry.cellsK = kSampleCellsK;
    geometry.originX = 1000.0f;
    geometry.originY = 2000.0f;
    geometry.originZ = 1500.0f;
    geometry.stepX = geometry.stepY = 50.0f;
    geometry.stepZ = 4.0f;
    geometry.inactive = SampleCellInactive;
    geometry.properties = {
        {"Porosity", "porosity", "fraction", Porosity},
        {"Permeability", "permeability", "mD",
         [](int i, int j, int k) { return std::exp(30.0f * Porosity(i, j, k)) / 10.0f; }},
    };
    geometry.firstPropertyId = kSampleFirstPropertyId;
    geometry.firstArrayId = kSampleFirstArrayId;
    std::string geometries;
    const std::string error = WriteGlobalGeometry(base, geometry, geometries);
    if (!error.empty()) return error;

    static const char* const units[] = {"Upper Sand", "Middle Shale", "Lower Sand"};
    static const char* const horizons[] = {"Top Reservoir", "Top Shale", "Base Shale",
                                           "Base Reservoir"};
    static const char* const blocks[] = {"West Block", "East Block"};
    spec = MainFileSpec();
    spec.binary = binary;
    spec.version = kVersion;
    spec.name = "Sample";
    spec.rotation = 0.0f;
    spec.payloads[MainSection::Units] = NamedRecords(binary, "; Unit", kFirstUnitId, units, 3);
    spec.payloads[MainSection::Horizons] =
        NamedRecords(binary, "; Horizon", kFirstHorizonId, horizons, 4);
    spec.payloads[MainSection::Blocks] = NamedRecords(binary, "; Block", kFirstBlockId, blocks, 2);
    spec.payloads[MainSection::GlobalGeometries] = geometries;
    WriteFile(base + ".wireframe", ModelWireframeFile(binary, kVersion, 1));
    if (!FileExists(base + ".wireframe")) return "unable to write " + base + ".wireframe";
    return "";
}

std::string WriteSampleModel(const std::string& directory, bool binary) {
    MainFileSpec spec;
    const std::string error = WriteSampleSideFiles(directory, binary, spec);
    if (!error.empty()) return error;
    const std::string base = directory + "/" + SampleMainFile(binary);
    WriteFile(base, MainModelFile(spec));
    if (!FileExists(base)) return "unable to write " + base;
    return "";
}

} // namespace vtest
