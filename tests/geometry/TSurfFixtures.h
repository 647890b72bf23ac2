#pragma once

// Shared by the triangulated-surface and octree tests: a model whose side
// files live in a temporary directory, with an owning stand-in surface, and
// builders of TSurf bodies and files laid byte by byte.

#include "RecordBytes.h"
#include "StandInSurface.h"
#include "TestFiles.h"
#include "core/RescueIOContext.h"
#include "geometry/RescueTriangulatedSurface.h"
#include "model/RescueModel.h"
#include "model/RescueWireframe.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace tstest {

using vtest::StandInSurface;

// A model in one form and version whose base path lies in a temporary
// directory, with its wireframe counted as loaded, and an owning surface.
struct TSurfModel {
    vtest::TempDir dir;
    RescueIOContext context;
    std::unique_ptr<RescueModel> model;
    std::unique_ptr<StandInSurface> owner;

    TSurfModel(bool binary, int version) {
        model = std::make_unique<RescueModel>(context);
        model->BinaryFlag = binary;
        model->ReadVersion = version;
        model->WriteVersion = version;
        model->WireframeLoaded = 1;
        model->SetBasePath(BasePath().c_str());
        context.CurrentModel = model.get();
        context.ReadFileVersion = version;
        context.FileVersion = version;
        context.BinaryFlag = binary;
        owner = std::make_unique<StandInSurface>(context, model.get());
    }
    std::string BasePath() const { return dir.File("model.bin"); }
    std::string Side(int id = 5) const { return BasePath() + "." + std::to_string(id); }

    // A new surface with this id owned by the stand-in, its (empty) data
    // in memory only: loaded and modified.
    std::unique_ptr<RescueTriangulatedSurface> NewSurface(int id = 5) {
        auto surface = std::make_unique<RescueTriangulatedSurface>(context);
        surface->id = id;
        surface->Relink(owner.get());
        return surface;
    }
    // The same holding nothing and not loaded, as after its record was read.
    std::unique_ptr<RescueTriangulatedSurface> Surface(int id = 5) {
        auto surface = NewSurface(id);
        surface->Unload();
        return surface;
    }
};

struct Vertex {
    int id;
    float x, y, z;
};

// Node records: the box, the vertex set (setFlag 1 and positions), then the
// eight child flags; a flag of 1 takes the next entry of children.
struct Node {
    std::array<float, 6> box{};
    int setFlag = 0;
    std::vector<int> positions;
    std::array<int, 8> childFlags{};
    std::vector<Node> children;
};

inline void AppendNode(vtest::RecordBytes& r, const Node& node) {
    for (float value : node.box) r.Float(value);
    r.Int(node.setFlag);
    if (node.setFlag == 1) {
        r.Int(static_cast<int>(node.positions.size()));
        for (int position : node.positions) r.Int(position);
    }
    size_t next = 0;
    for (int flag : node.childFlags) {
        r.Int(flag);
        if (flag == 1) AppendNode(r, node.children.at(next++));
    }
    r.EodFrom37();
}

// One vertex record; oldValue and its two followers as a version below 32
// stores them.
inline void AppendVertex(vtest::RecordBytes& r, const Vertex& v, int oldValue = 0,
                         std::array<int, 2> followers = {}) {
    r.Int(v.id).Float(v.x).Float(v.y).Float(v.z);
    if (r.Version() < 32) {
        r.Int(oldValue);
        if (oldValue != 0 && r.Version() >= 28) r.Int(followers[0]).Int(followers[1]);
    }
    r.EodFrom37();
}

// A whole body: the vertices, the faces (three stored references each), the
// octree roots and the closing block.
inline vtest::RecordBytes Body(bool binary, int version, const std::vector<Vertex>& vertices,
                               const std::vector<std::array<int, 3>>& faces,
                               const std::vector<Node>& roots = {}) {
    vtest::RecordBytes r(binary, version);
    r.Int(static_cast<int>(vertices.size()));
    for (const Vertex& v : vertices) AppendVertex(r, v);
    r.Int(static_cast<int>(faces.size()));
    for (const auto& face : faces) r.Int(face[0]).Int(face[1]).Int(face[2]).EodFrom37();
    r.Int(static_cast<int>(roots.size()));
    for (const Node& root : roots) AppendNode(r, root);
    r.EodFrom37();
    return r;
}

inline std::string Header(bool binary) {
    return binary ? vtest::Byte(1) + "Rescue TSurf File" : "Rescue TSurf File Version 1\n";
}

// A TSurf file: the header, the write counter, the body and the end record.
inline std::string FileOf(const vtest::RecordBytes& body, int counter) {
    vtest::RecordBytes r(body.Binary(), body.Version());
    r.Int(counter).Append(body).String("abracadabra jump jump");
    return Header(body.Binary()) + r.Bytes();
}

// The square (0,0) (1,0) (1,1) (0,1) of vertices with ids 11 to 14, split
// along its diagonal from vertex 0 to vertex 2; the faces store positions,
// or ids before version 23.
inline std::vector<Vertex> SquareVertices() {
    return {{11, 0, 0, 0.5f}, {12, 1, 0, 0.25f}, {13, 1, 1, -2}, {14, 0, 1, 1e10f}};
}
inline std::vector<std::array<int, 3>> SquareFaces(int version) {
    if (version < 23) return {{11, 12, 13}, {11, 13, 14}};
    return {{0, 1, 2}, {0, 2, 3}};
}

} // namespace tstest
