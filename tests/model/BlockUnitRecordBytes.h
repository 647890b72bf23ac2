#pragma once

// Hand-laid records of the block-unit and geobody suites: a cube grid, the
// colour field and a geometry file of a cube body, value by value in either
// form.

#include "RecordBytes.h"
#include "TestFiles.h"

#include <string>
#include <vector>

namespace unittest {

using vtest::RecordBytes;

// A grid of three axes, orientation 2, with `count` nodes from 0 on each
// axis; `step` 0 is what a grid built in memory carries.
inline void CubeGrid(RecordBytes& r, int id, int count, float step = 1) {
    vtest::GridRecord(r, id, 2,
                      {{.count = count, .step = step},
                       {.count = count, .step = step},
                       {.count = count, .step = step}});
}

struct ColourFields {
    std::string name;
    float red, green, blue;
};

inline void ColourRecord(RecordBytes& r, const ColourFields& c) {
    r.String(c.name).Float(c.red).Float(c.green).Float(c.blue).EodFrom37();
}

// The colour field of block units and geobody parts from version 22 on,
// and of geometry bodies of versions 15 to 21.
inline void ColourField(RecordBytes& r, const ColourFields* c) {
    r.Int(c ? 1 : 0);
    if (c) ColourRecord(r, *c);
}

// A geometry file (format 3) whose body has n x n x n nodes, no pillars and
// every status 0; the colour field exists for model versions 15 to 21. The
// surface cells name IJ surfaces (or surfaces, before 23), the wellbore
// cells wellbores.
inline std::string GeometryFile(bool binary, int version, int counter, int n, float missing,
                                const ColourFields* colour,
                                const std::vector<int>& surfaceCells = {},
                                const std::vector<int>& wellboreCells = {}) {
    RecordBytes r(binary, version);
    if (binary) {
        r.Raw(vtest::Byte(3) + "Rescue Geometry File");
    } else {
        r.Raw("Rescue Geometry File Version 3\n");
    }
    r.Int(counter);
    r.Comment("; Rescue Geometry").Float(missing).Int(n).Int(n).Int(n);
    for (int column = 0; column < n * n; ++column) r.Int(0); // no pillar
    r.Int(static_cast<int>(surfaceCells.size()));
    for (int surfaceId : surfaceCells) {
        r.Comment("; Surface cell").Int(surfaceId).Int(1).Int(1).Int(1).Int(0).EodFrom37();
    }
    r.Int(static_cast<int>(wellboreCells.size()));
    for (int wellboreId : wellboreCells) r.Int(wellboreId).Int(wellboreId * 10).EodFrom37();
    for (int k = 0; k < n; ++k) r.Int(0); // layer values
    r.Int(0).Int(0);                      // reference surfaces
    r.Float(0).Float(0).Float(0).Int(0);  // offsets, thickness, lap type
    const int values = n * n * n;
    r.Comment("; RescueBitArray").Int(values).Int(2);
    for (int word = 0; word < (values + 15) / 16; ++word) r.Unsigned(0);
    if (version >= 15 && version <= 21) ColourField(r, colour);
    if (version >= 20) r.Int(0); // surface-to-grid maps
    r.String("abracadabra jump jump");
    return r.Bytes();
}

} // namespace unittest
