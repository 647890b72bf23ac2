// Geometry files from arbitrary bytes: the load of a geometry on a small
// grid, the queries over all its cells, and the rewrite of the file.
//
// Input: byte 0 gives the model version (4 + byte modulo 34) and, in bit 7,
// 8-byte integers in the file; byte 1 the grid's node counts (1 to 4 per
// axis) and, in bit 7, the form of the files written; the geometry file
// follows. Models hold their geometries' bodies in geometry files from
// version 14 on (before, inline in the main file), so an input of an older
// version reads nothing.
//
// Round trip: a file that loads is rewritten, loaded again as a model
// written at the write version is (4-byte integers), and rewritten with
// the same write counter: the two files must be the same bytes.

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueSideFile.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGeometryObject.h"
#include "geometry/RescueGrid.h"
#include "model/RescueModel.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// The process's own directory, removed when the run ends.
const std::string& Directory() {
    return FuzzDirectory::Path();
}

// The first version whose models keep a geometry's body in its own file.
constexpr int kFirstGeometryFileVersion = 14;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int version = 4 + (data[0] & 0x7f) % 34;
    if (version < kFirstGeometryFileVersion) return 0;
    const int ni = data[1] % 4 + 1, nj = (data[1] >> 2) % 4 + 1, nk = (data[1] >> 4) % 4 + 1;

    FuzzContext context;
    context.MakeBackups = 0;
    auto model = std::make_unique<RescueModel>(context);
    const std::string base = Directory() + "/model.bin";
    model->SetBasePath(base.c_str());
    model->ReadVersion = version;
    model->WriteVersion = 37;
    model->BinaryFlag = (data[1] & 0x80) ? 1 : 0;
    if (data[0] & 0x80) model->IntWidth = 8;
    try {
        auto geometry = std::make_unique<RescueGeometry>(
            model.get(), new RescueGrid(context, 2, 0, ni, 0, nj, 0, nk), -999.0f);
        const std::string name = RescueSideFile::Name(base.c_str(), geometry->id);
        if (FILE* side = std::fopen(name.c_str(), "wb")) {
            std::fwrite(data + 2, 1, size - 2, side);
            std::fclose(side);
        } else {
            return 0;
        }
        geometry->Load();
        float x = 0, y = 0, z = 0;
        for (int i = 0; i + 1 < ni; ++i) {
            for (int j = 0; j + 1 < nj; ++j) {
                for (int k = 0; k + 1 < nk; ++k) {
                    geometry->CellStatus(i, j, k);
                    for (int c = 0; c < 8; ++c) {
                        try {
                            geometry->CornerValues(i, j, k, c, &x, &y, &z);
                        } catch (const RescueException&) {
                            // A curved pillar asked beyond its Z arrays.
                        }
                    }
                }
            }
        }
        try {
            geometry->GeometryType();
            geometry->Interpolate(0.5, 0.5, 0.5, &x, &y, &z);
        } catch (const RescueException&) {
        }
        const bool loaded = geometry->Loaded && !geometry->LoadFailed();
        const int counter = geometry->WriteCounter;
        geometry->Modified = 1;
        // The file is written as a model save writes it: in the model's
        // write version, which the model then reads.
        context.FileVersion = model->WriteVersion;
        const bool written = geometry->WriteGeometryFile();
        const std::string first = fuzzcheck::FileBytes(name);
        geometry->Unload();
        model->ReadVersion = model->WriteVersion;
        model->IntWidth = 4;
        geometry->Load();
        if (loaded && written) {
            fuzzcheck::CheckReadBack(geometry->Loaded && !geometry->LoadFailed(), first,
                                     context.GetErrorText());
            geometry->WriteCounter = counter;
            geometry->Modified = 1;
            fuzzcheck::Check(geometry->WriteGeometryFile());
            fuzzcheck::CheckSame(first, fuzzcheck::FileBytes(name));
        }
        std::remove(name.c_str());
    } catch (const RescueException&) {
        // An 8-byte integer out of range, or out of memory.
    }
    return 0;
}
