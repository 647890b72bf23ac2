// TSurf files from arbitrary bytes: the header test, the body in the
// model's version, the relinking of the faces, the octree, every query over
// what was read, deletions, the body writer, a rewrite of the file and a
// second load, which must find what the first one held and write the same
// body bytes, and the copy of the file a save makes of a surface not
// loaded. The same bytes are also read as a triangulated surface's record
// in the model stream.
//
// Input: the FuzzInput framing gives the model's form, version and integer
// formats, its choice (bit 0) whether the model's wireframe counts as
// loaded; the rest is the file. Surfaces hold triangulated surfaces from
// version 20 on, so an input of an older version reads nothing.

#include "../tests/support/StandInSurface.h"
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "geometry/RescueSOctTreeNode.h"
#include "geometry/RescueTriangulatedSurface.h"
#include "model/RescueModel.h"
#include "model/RescueWireframe.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The surface owning the triangulated surface: a section of the model,
// through which the surface finds its model, base path and context.
using FuzzSurface = vtest::StandInSurface;

// The process's own directory, removed when the run ends.
const std::string& Directory() {
    return FuzzDirectory::Path();
}

void WriteBytes(const std::string& name, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) return;
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
}

// Asks every question the surface and its octree answer.
void Query(RescueTriangulatedSurface& surface) {
    for (int i = 0; i < surface.FaceCount(); ++i) {
        RescueTriangleFace* face = surface.GetFace(i);
        // A face that names a vertex the file does not hold keeps its
        // place with an empty reference; every question still answers.
        for (int e = -1; e <= 3; ++e) face->NeighbourAcross(e);
        for (int k = 0; k < 3; ++k) face->GetVertex(k);
    }
    for (int i = 0; i < surface.VertexCount(); ++i) {
        RescueTriangleVertex* vertex = surface.GetVertex(i);
        for (int k = 0; k < vertex->FaceCount(); ++k) {
            if (!vertex->GetFace(k)) std::abort();
        }
    }
    std::vector<RescueSOctTreeNode*> pending;
    for (int i = 0; i < surface.OctreeRootCount(); ++i) pending.push_back(surface.GetOctreeRoot(i));
    while (!pending.empty()) {
        RescueSOctTreeNode* node = pending.back();
        pending.pop_back();
        for (int k = 0; k < node->VertexCount(); ++k) {
            if (!node->GetVertex(k)) std::abort();
        }
        node->IsLeaf();
        for (int c = 0; c < 8; ++c) {
            if (RescueSOctTreeNode* child = node->GetChild(c)) pending.push_back(child);
        }
    }
    surface.PropertyGrid(1);
    surface.PropertyGrid(0);
    surface.RebuildPropertyGrids();
}

void ReadRecord(const uint8_t* data, size_t size, int version, int16_t binary, FILE* sink) {
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.empty()) return;
    FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!stream) return;
    FuzzContext context;
    context.BinaryFlag = binary;
    context.ReadFileVersion = version;
    RescueModel model(context);
    FuzzSurface owner(context, &model);
    try {
        RescueTriangulatedSurface surface(context, stream);
        surface.Relink(&owner);
        surface.Unload();
        context.FileVersion = version;
        surface.Write(sink);
    } catch (const RescueException&) {
    }
    std::fclose(stream);
}

// A surface's record holds its triangulated surface, whose file this is,
// from version 20 on.
bool HasTriangulatedSurfaces(int version) {
    return version >= 20;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int16_t binary = data[0] & 1;
    const int version = 4 + (data[0] >> 1) % 34;
    if (!HasTriangulatedSurfaces(version)) return 0;
    FILE* sink = std::fopen("/dev/null", "wb");
    if (!sink) return 0;

    {
        FuzzContext context;
        RescueModel model(context);
        model.BinaryFlag = binary;
        model.ReadVersion = version;
        model.WriteVersion = version;
        const FuzzInput input(data, size);
        model.IntWidth = input.format.intWidth;
        model.UnsignedWidth = input.format.unsignedWidth;
        model.IntSwap = input.format.intSwap;
        model.UnsignedSwap = input.format.unsignedSwap;
        model.WireframeLoaded = input.Choice() & 1;
        const std::string base = Directory() + "/model";
        model.SetBasePath(base.c_str());
        context.MakeBackups = 0;
        context.FileVersion = version;
        WriteBytes(base + ".5", data + 2, size - 2);

        FuzzSurface owner(context, &model);
        RescueTriangulatedSurface surface(context);
        surface.id = 5;
        surface.Relink(&owner);
        surface.Unload();
        try {
            surface.IsFileIncomplete();
            surface.WriteCounter(1);
            if (surface.Load()) {
                Query(surface);
                context.BinaryFlag = binary;
                const std::string body = fuzzcheck::Written([&](FILE* f) { surface.WriteData(f); });

                // What the writer writes, the reader reads back whole, and
                // its body written again is the same bytes; the writer's
                // ints are 4 bytes wide.
                {
                    const int vertices = surface.VertexCount();
                    const int faces = surface.FaceCount();
                    const int roots = surface.OctreeRootCount();
                    model.IntWidth = 4;
                    model.UnsignedWidth = 4;
                    model.IntSwap = model.UnsignedSwap = 1;
                    if (!surface.WriteTSurfFile()) std::abort();
                    if (surface.Load() != 1) std::abort();
                    if (surface.VertexCount() != vertices || surface.FaceCount() != faces ||
                        surface.OctreeRootCount() != roots || surface.IsFileIncomplete()) {
                        std::abort();
                    }
                    context.BinaryFlag = binary;
                    fuzzcheck::CheckSame(
                        body, fuzzcheck::Written([&](FILE* f) { surface.WriteData(f); }));
                }

                surface.DeleteOctreeRoot(surface.GetOctreeRoot(0));
                surface.DeleteFace(surface.GetFace(0));
                surface.DeleteVertex(surface.GetVertex(surface.VertexCount() / 2));
                surface.DeleteVertex(surface.GetVertex(0));
                Query(surface);
                surface.WriteData(sink);
            }
            // A save of a model opened with its geometry at the relink
            // copies the file of a surface not loaded: read in the model's
            // version, written again and released.
            surface.Unload();
            model.LoadGeometryAtRelink = 1;
            context.FileVersion = version;
            surface.Write(sink);
        } catch (const RescueException&) {
        }
        surface.Unload();
    }

    ReadRecord(data + 2, size - 2, version, binary, sink);
    std::fclose(sink);
    return 0;
}
