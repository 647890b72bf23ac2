// Reading and writing a binary TSurf file of a surface of 1001 x 1001
// vertices and 2 x 10^6 triangles with an octree over the vertices, beside
// a plain fread and fwrite of the same number of bytes; and building that
// octree in memory through the node operations.
//
// The library builds no octree of its own (its octree is whatever the file
// holds), so the build measured here is a plain subdivision into octants
// down to leaves of at most kLeafVertices vertices, made with
// RescueSOctTreeNode::AddChild and AddVertex.

#include "StandInSurface.h"
#include "core/RescueIOContext.h"
#include "geometry/RescueSOctTreeNode.h"
#include "geometry/RescueTriangulatedSurface.h"
#include "model/RescueModel.h"
#include "model/RescueWireframe.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSide = 1001; // vertices along each side: 2 x 1000 x 1000 triangles
constexpr int kLeafVertices = 256;
constexpr int kMaxBuildDepth = 16;

// Subdivides box into octants until a node holds few enough vertices.
void Subdivide(RescueSOctTreeNode* node, const std::vector<RescueTriangleVertex*>& vertices,
               int depth) {
    if (static_cast<int>(vertices.size()) <= kLeafVertices || depth == kMaxBuildDepth) {
        for (RescueTriangleVertex* vertex : vertices) node->AddVertex(vertex);
        return;
    }
    const float* box = node->Box; // x min, x max, y min, y max, z min, z max
    const float mid[3] = {(box[0] + box[1]) / 2, (box[2] + box[3]) / 2, (box[4] + box[5]) / 2};
    std::vector<RescueTriangleVertex*> octants[8];
    for (RescueTriangleVertex* vertex : vertices) {
        const int k = (vertex->x >= mid[0] ? 1 : 0) | (vertex->y >= mid[1] ? 2 : 0) |
                      (vertex->z >= mid[2] ? 4 : 0);
        octants[k].push_back(vertex);
    }
    for (int k = 0; k < 8; ++k) {
        if (octants[k].empty()) continue;
        float child[6];
        for (int axis = 0; axis < 3; ++axis) {
            const bool upper = (k >> axis) & 1;
            child[2 * axis] = upper ? mid[axis] : box[2 * axis];
            child[2 * axis + 1] = upper ? box[2 * axis + 1] : mid[axis];
        }
        Subdivide(node->AddChild(k, child), octants[k], depth + 1);
    }
}

RescueSOctTreeNode* BuildOctree(RescueTriangulatedSurface& surface) {
    float box[6] = {INFINITY, -INFINITY, INFINITY, -INFINITY, INFINITY, -INFINITY};
    std::vector<RescueTriangleVertex*> vertices;
    vertices.reserve(static_cast<size_t>(surface.VertexCount()));
    for (int i = 0; i < surface.VertexCount(); ++i) {
        RescueTriangleVertex* vertex = surface.GetVertex(i);
        const float xyz[3] = {vertex->x, vertex->y, vertex->z};
        for (int axis = 0; axis < 3; ++axis) {
            box[2 * axis] = std::fmin(box[2 * axis], xyz[axis]);
            box[2 * axis + 1] = std::fmax(box[2 * axis + 1], xyz[axis]);
        }
        vertices.push_back(vertex);
    }
    auto* root = new RescueSOctTreeNode(box);
    Subdivide(root, vertices, 1);
    return root;
}

// A binary version-37 model in a temporary directory with one large
// triangulated surface (id 5) in memory, written once to its TSurf file.
struct Scene {
    Scene() {
        // Keep freed memory in the heap, so that every read after the first
        // reuses it: otherwise the figures measure the system's first-touch
        // page faults instead of the reader. Large blocks (the growing
        // object lists) stay mapped blocks that grow by remapping; the
        // allocator would otherwise raise its threshold after the first
        // unload and copy them on every growth step instead.
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        char pattern[] = "/tmp/tsurf-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        directory = made ? made : "/tmp";
        model = std::make_unique<RescueModel>(context);
        model->BinaryFlag = 1;
        model->ReadVersion = 37;
        model->WireframeLoaded = 1;
        model->SetBasePath((directory + "/model.bin").c_str());
        context.FileVersion = 37;
        context.MakeBackups = 0;
        owner = std::make_unique<vtest::StandInSurface>(context, model.get());

        surface = std::make_unique<RescueTriangulatedSurface>(context);
        surface->id = 5;
        surface->Relink(owner.get());
        for (int j = 0; j < kSide; ++j) {
            for (int i = 0; i < kSide; ++i) {
                const float x = static_cast<float>(i) * 25.0f;
                const float y = static_cast<float>(j) * 25.0f;
                const float z = 1500.0f + 40.0f * std::sin(x / 900.0f) * std::cos(y / 700.0f);
                surface->AddVertex(new RescueTriangleVertex(context, x, y, z));
            }
        }
        for (int j = 0; j + 1 < kSide; ++j) {
            for (int i = 0; i + 1 < kSide; ++i) {
                RescueTriangleVertex* a = surface->GetVertex(j * kSide + i);
                RescueTriangleVertex* b = surface->GetVertex(j * kSide + i + 1);
                RescueTriangleVertex* c = surface->GetVertex((j + 1) * kSide + i + 1);
                RescueTriangleVertex* d = surface->GetVertex((j + 1) * kSide + i);
                surface->AddFace(new RescueTriangleFace(a, b, c));
                surface->AddFace(new RescueTriangleFace(a, c, d));
            }
        }
        surface->AddOctreeRoot(BuildOctree(*surface));
        if (surface->WriteTSurfFile() != 1) std::abort();
        name = directory + "/model.bin.5";
        FILE* file = std::fopen(name.c_str(), "rb");
        if (!file) std::abort();
        std::fseek(file, 0, SEEK_END);
        bytes.resize(static_cast<size_t>(std::ftell(file)));
        std::fseek(file, 0, SEEK_SET);
        if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
        std::fclose(file);
        plainName = directory + "/plain.bin";
    }
    ~Scene() {
        surface.reset();
        std::remove(name.c_str());
        std::remove(plainName.c_str());
        rmdir(directory.c_str());
    }

    std::string directory;
    std::string name;
    std::string plainName;
    RescueIOContext context;
    std::unique_ptr<RescueModel> model;
    std::unique_ptr<vtest::StandInSurface> owner;
    std::unique_ptr<RescueTriangulatedSurface> surface;
    std::vector<char> bytes;
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void Counters(benchmark::State& state, const Scene& scene) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(scene.bytes.size()));
    state.counters["MiB"] = static_cast<double>(scene.bytes.size()) / (1024.0 * 1024.0);
}

void TSurfWrite(benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) {
        if (scene.surface->WriteTSurfFile() != 1) state.SkipWithError("write failed");
    }
    Counters(state, scene);
}

void PlainFwrite(benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) {
        FILE* file = std::fopen(scene.plainName.c_str(), "wb");
        if (!file) state.SkipWithError("open failed");
        std::fwrite(scene.bytes.data(), 1, scene.bytes.size(), file);
        if (std::fclose(file) != 0) state.SkipWithError("close failed");
    }
    Counters(state, scene);
}

void TSurfRead(benchmark::State& state) {
    Scene& scene = TheScene();
    RescueTriangulatedSurface copy(scene.context);
    copy.id = 5;
    copy.Relink(scene.owner.get());
    copy.Load(); // brings the heap to its working size
    for (auto _ : state) {
        state.PauseTiming();
        copy.Unload();
        state.ResumeTiming();
        if (copy.Load() != 1) state.SkipWithError("read failed");
    }
    if (copy.VertexCount() != kSide * kSide || copy.FaceCount() != 2 * (kSide - 1) * (kSide - 1)) {
        state.SkipWithError("read back other counts");
    }
    state.counters["vertices"] = copy.VertexCount();
    state.counters["faces"] = copy.FaceCount();
    Counters(state, scene);
}

void PlainFread(benchmark::State& state) {
    Scene& scene = TheScene();
    std::vector<char> buffer(scene.bytes.size());
    for (auto _ : state) {
        FILE* file = std::fopen(scene.name.c_str(), "rb");
        if (!file) state.SkipWithError("open failed");
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
        std::fclose(file);
        if (got != buffer.size()) state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
    }
    Counters(state, scene);
}

void OctreeBuild(benchmark::State& state) {
    Scene& scene = TheScene();
    int nodes = 0;
    for (auto _ : state) {
        std::unique_ptr<RescueSOctTreeNode> root(BuildOctree(*scene.surface));
        state.PauseTiming();
        nodes = 0;
        std::vector<RescueSOctTreeNode*> pending{root.get()};
        while (!pending.empty()) {
            RescueSOctTreeNode* node = pending.back();
            pending.pop_back();
            ++nodes;
            for (int k = 0; k < 8; ++k) {
                if (RescueSOctTreeNode* child = node->GetChild(k)) pending.push_back(child);
            }
        }
        root.reset();
        state.ResumeTiming();
    }
    state.counters["nodes"] = nodes;
    state.counters["vertices"] = scene.surface->VertexCount();
}

BENCHMARK(TSurfWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(PlainFwrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TSurfRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(PlainFread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OctreeBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace
