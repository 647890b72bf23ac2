/*
 * Writes the open benchmarks' model into a new temporary directory: the directory first, then the
 * global geometry, then the main file and the wireframe file, and last every directory entry with
 * its size into files, sizes and total. A failure to make the directory or to write the geometry
 * returns early with error set and the lists empty; the destructor removes the directory unless
 * keep is set.
 */
#include "OpenModelFiles.h"

#include "GlobalGeometryModel.h"
#include "MainModelFile.h"
#include "TestFiles.h"

#include <cstdlib>
#include <filesystem>

namespace vbench {

OpenModelFiles::OpenModelFiles(bool keep_) : keep(keep_) {
    char pattern[] = "/tmp/vantix-bench-open-XXXXXX";
    directory = mkdtemp(pattern) ? pattern : "";
    if (directory.empty()) {
        error = "no directory for the model";
        return;
    }
    main = directory + "/model.bin";
    vtest::GlobalGeometrySpec geometry;
    geometry.cellsI = geometry.cellsJ = geometry.cellsK = kOpenModelCells;
    geometry.stepX = geometry.stepY = 25.0f;
    geometry.stepZ = 2.0f;
    geometry.originZ = 2000.0f;
    geometry.coordinateLines = true;
    for (int p = 0; p < kOpenModelProperties; ++p) {
        // Every cell's value differs from its neighbours'.
        const float offset = 0.25f * static_cast<float>(p);
        geometry.properties.push_back(
            {"Property " + std::to_string(p), "continuous", "none", [offset](int i, int j, int k) {
                 return offset +
                        static_cast<float>(i + kOpenModelCells * (j + kOpenModelCells * k));
             }});
    }
    vtest::MainFileSpec spec;
    error = vtest::WriteGlobalGeometry(main, geometry,
                                       spec.payloads[vtest::MainSection::GlobalGeometries]);
    if (!error.empty()) return;
    vtest::WriteFile(main, vtest::MainModelFile(spec));
    vtest::WriteFile(main + ".wireframe", vtest::ModelWireframeFile(true, 37, 1));
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        files.push_back(entry.path().string());
        sizes.push_back(static_cast<size_t>(entry.file_size()));
        total += sizes.back();
    }
}

OpenModelFiles::~OpenModelFiles() {
    std::error_code ignored;
    if (!keep && !directory.empty()) std::filesystem::remove_all(directory, ignored);
}

} // namespace vbench
