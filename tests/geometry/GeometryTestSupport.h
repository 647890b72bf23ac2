#pragma once

// What the geometry tests share: a model whose side files live in a
// temporary directory, the framing of a geometry file, and hand-laid
// records of a coordinate line, an inline body of version 13 and a
// reference surface of version 13.

#include "ModelInForm.h"
#include "RecordBytes.h"
#include "TestFiles.h"
#include "core/RescueIOContext.h"
#include "core/RescueSideFile.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGeometryObject.h"
#include "geometry/RescueGrid.h"
#include "model/RescueModel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vtest::geometrytest {

// The record that closes a geometry file.
inline const std::string kEnd = "abracadabra jump jump";

// A model whose side files live in a temporary directory.
struct Fixture {
    Fixture(bool binary, int version) : binary(binary), version(version) {
        model = ModelInForm(context, dir, binary, version);
        model->WriteVersion = version;
    }
    // A new geometry on a grid of these node counts; axis n has origin
    // 10 n and step n + 1.
    std::unique_ptr<RescueGeometry> Make(int ni, int nj, int nk, int lowBound = 0) {
        auto* grid = new RescueGrid(context, 2, lowBound, ni, lowBound, nj, lowBound, nk);
        for (int n = 0; n < 3; ++n) {
            grid->GetAxis(n)->Origin = 10.0f * n;
            grid->GetAxis(n)->Step = n + 1.0f;
        }
        return std::make_unique<RescueGeometry>(model.get(), grid, -999.0f);
    }
    std::string Side(int id) const { return RescueSideFile::Name(model->BasePath, id); }

    bool binary;
    int version;
    TempDir dir;
    RescueIOContext context;
    std::unique_ptr<RescueModel> model;
};

// The header of a geometry file of that format.
inline std::string Header(bool binary, int format) {
    if (binary) return Byte(static_cast<uint8_t>(format)) + "Rescue Geometry File";
    return "Rescue Geometry File Version " + std::to_string(format) + "\n";
}

inline std::string EndRecord(bool binary) {
    return binary ? BEString(kEnd) : kEnd + "\n";
}

// A coordinate line record from (x, y, top) to (x, y, bottom) without inner
// nodes.
inline void CoordinateLine(RecordBytes& r, float x, float y, float top, float bottom) {
    r.Int(RescueKindCoordinateLine).Float(x).Float(y).Float(top).Float(x).Float(y).Float(bottom);
    r.Int(0).EodFrom37();
}

// The inline record of a version-13 model: the body alone, no grid.
inline RecordBytes Inline13(bool binary) {
    RecordBytes r(binary, 13);
    r.Comment("; Rescue Geometry").Float(-5).Int(2).Int(2).Int(2);
    r.Int(RescueKindZStack).Float(1).Float(2);
    r.Int(0);
    r.Int(0);
    CoordinateLine(r, 7, 8, 30, 40);
    r.Int(0).Int(0);                     // surface cells, wellbore cells
    r.Int(4).Int(5);                     // layer values
    r.Int(0).Int(0);                     // reference surfaces
    r.Float(1).Float(2).Float(3).Int(1); // offsets, thickness, lap type
    return r;
}

// A reference surface of version 13 on a 2 x 2 grid whose nodes sit where
// the test geometry's do, with its Z values inline (I fastest).
inline RecordBytes ReferenceSurface13(int id, const std::vector<float>& z) {
    RecordBytes r(true, 13);
    r.Comment("; Grid").Int(id + 1).Float(0).Int(0).Int(2);
    r.Comment("; Grid Axis").Int(0).Int(0).Int(2).Float(0).Float(1);
    r.Comment("; Grid Axis").Int(0).Int(0).Int(2).Float(10).Float(2);
    r.Int(0);
    r.Comment("; Triplet Array").Float(-999).Int(0).Int(0).Int(static_cast<int>(z.size()));
    for (float v : z) r.Float(v);
    r.Int(0); // surface type
    r.Int(id);
    return r;
}

} // namespace vtest::geometrytest
