#pragma once

// The global-geometry section of a main model file with its side files: one
// corner-point geometry of any size carrying float cell properties, written
// by the library's own record and side-file writers. The sample model and
// the open's benchmark build on it.

#include <functional>
#include <string>
#include <vector>

namespace vtest {

struct GlobalGeometrySpec {
    bool binary = true; // the form of the main file and of the side files (version 37)
    int cellsI = 2;
    int cellsJ = 2;
    int cellsK = 2;
    // Cells are stepX by stepY by stepZ, the first node at the origin.
    float originX = 0.0f, originY = 0.0f, originZ = 0.0f;
    float stepX = 1.0f, stepY = 1.0f, stepZ = 1.0f;
    // A straight coordinate line on every node column whose inner Z values
    // all differ (so run-length coding stores one literal group per line);
    // without them the geometry has no pillars.
    bool coordinateLines = false;
    // Inactive cells (none when empty).
    std::function<bool(int i, int j, int k)> inactive;
    struct Property {
        std::string name, type, unit;
        std::function<float(int i, int j, int k)> value; // inactive cells hold -999
    };
    std::vector<Property> properties;
    // Ids of the property records and of their arrays, counted up from here.
    int firstPropertyId = 1301;
    int firstArrayId = 1401;
};

// Writes the geometry's side files for the main file at base and returns
// the bytes of the section (the count 1 and the geometry's record) in
// `section`. Returns "" on success, else what went wrong.
std::string WriteGlobalGeometry(const std::string& base, const GlobalGeometrySpec& spec,
                                std::string& section);

} // namespace vtest
