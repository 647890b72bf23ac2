// Reading and writing the TSurf file of a surface of 1001 x 1001 vertices and
// 2 x 10^6 triangles (2 x 1000 x 1000) with an octree over the vertices, in
// both forms, each beside its plain baseline in the same benchmark:
//
//   read   the library's Load (after an Unload, so the heap is warm) against
//          a flat decode of the same records: the whole file read with one
//          fread and decoded into plain arrays (ids, coordinates, face
//          positions, node boxes and members), std::from_chars for text;
//   write  the library's WriteTSurfFile against a flat encode of the same
//          records into one buffer followed by one fwrite to a fresh file
//          (the old one removed first, as the library writes a new file
//          beside the old one instead of truncating it).
//
// The four are timed in turn within each iteration, so that they see the
// same machine state, after an untimed pass of each, so that all of them
// start warm (the library's heap at its size, the flat arrays and buffers
// at theirs). "x_flat_decode" and "x_flat_encode_fwrite" are the ratios of
// the bests, their "_mean" forms those of the means. The first Load in a
// new process (this program run again, which loads once and exits) is
// reported beside the first flat decode in a new process, in milliseconds
// and as their ratio ("x_first_flat_decode").
//
// The octree is a plain subdivision into octants down to leaves of at most
// kLeafVertices vertices, built with RescueSOctTreeNode::AddChild and
// AddVertex (the library builds no octree of its own).

#include "StandInSurface.h"
#include "core/RescueIOContext.h"
#include "geometry/RescueSOctTreeNode.h"
#include "geometry/RescueTriangulatedSurface.h"
#include "model/RescueModel.h"
#include "model/RescueWireframe.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSide = 1001; // vertices along each side: 2 x 1000 x 1000 triangles
constexpr int kLeafVertices = 256;
constexpr int kMaxBuildDepth = 16;
constexpr int kVersion = 37;
constexpr const char* kFirstLoadVariable = "VANTIX_TSURF_BENCH_FIRST_LOAD";

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// A model of one form whose base path is `base`, with an owner for surfaces.
struct BenchModel {
    BenchModel(const std::string& base, bool binary) {
        model = std::make_unique<RescueModel>(context);
        model->BinaryFlag = binary;
        model->ReadVersion = kVersion;
        model->WireframeLoaded = 1;
        model->SetBasePath(base.c_str());
        context.FileVersion = kVersion;
        context.MakeBackups = 0;
        owner = std::make_unique<vtest::StandInSurface>(context, model.get());
    }
    RescueIOContext context;
    std::unique_ptr<RescueModel> model;
    std::unique_ptr<vtest::StandInSurface> owner;
};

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

// ---------------------------------------------------------------------------
// The flat baseline: the same records in plain arrays.

struct FlatBody {
    std::vector<int32_t> vertexIds;
    std::vector<float> xyz;
    std::vector<int32_t> faces; // three positions each
    // Nodes in record order: six floats each; the member positions of every
    // node (-1 closing a node without set, -2 after a set's members); child
    // flags as read.
    std::vector<float> boxes;
    std::vector<int32_t> members;
    std::vector<int32_t> childFlags;
    int32_t counter = 0;
    int32_t roots = 0;

    void Reserve(size_t vertices, size_t faceCount) {
        vertexIds.reserve(vertices);
        xyz.reserve(3 * vertices);
        faces.reserve(3 * faceCount);
    }
};

// Binary: big-endian values, the empty keyed block as its six bytes.
class BinaryDecoder {
public:
    BinaryDecoder(const char* p, const char* e) : p_(p), e_(e) {}
    int32_t Int() {
        uint32_t v;
        std::memcpy(&v, p_, 4);
        p_ += 4;
        return static_cast<int32_t>(__builtin_bswap32(v));
    }
    float Float() {
        const uint32_t bits = static_cast<uint32_t>(Int());
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    void Block() { p_ += 6; }
    void Skip(size_t n) { p_ += n; }
    bool Ok() const { return p_ <= e_; }

private:
    const char* p_;
    const char* e_;
};

// Text: one value per line, parsed with std::from_chars.
class TextDecoder {
public:
    TextDecoder(const char* p, const char* e) : p_(p), e_(e) {}
    int32_t Int() {
        int32_t v = 0;
        p_ = std::from_chars(p_, e_, v).ptr;
        NextLine();
        return v;
    }
    float Float() {
        float v = 0;
        p_ = std::from_chars(p_, e_, v).ptr;
        NextLine();
        return v;
    }
    void Block() { NextLine(); } // "EOD"
    void Skip(size_t) { NextLine(); }
    bool Ok() const { return p_ <= e_; }

private:
    void NextLine() {
        const void* end = std::memchr(p_, '\n', static_cast<size_t>(e_ - p_));
        p_ = end ? static_cast<const char*>(end) + 1 : e_;
    }
    const char* p_;
    const char* e_;
};

template <class Decoder> void DecodeNode(Decoder& d, FlatBody& body) {
    for (int i = 0; i < 6; ++i) body.boxes.push_back(d.Float());
    if (d.Int() == 1) {
        const int32_t n = d.Int();
        for (int32_t k = 0; k < n; ++k) body.members.push_back(d.Int());
        body.members.push_back(-2);
    } else {
        body.members.push_back(-1);
    }
    for (int i = 0; i < 8; ++i) {
        const int32_t flag = d.Int();
        body.childFlags.push_back(flag);
        if (flag == 1) DecodeNode(d, body);
    }
    d.Block();
}

template <class Decoder> void DecodeBody(Decoder& d, FlatBody& body) {
    body.counter = d.Int();
    const int32_t vertices = d.Int();
    body.vertexIds.resize(static_cast<size_t>(vertices));
    body.xyz.resize(3 * static_cast<size_t>(vertices));
    int32_t* ids = body.vertexIds.data();
    float* xyz = body.xyz.data();
    for (int32_t i = 0; i < vertices; ++i) {
        ids[i] = d.Int();
        xyz[3 * i] = d.Float();
        xyz[3 * i + 1] = d.Float();
        xyz[3 * i + 2] = d.Float();
        d.Block();
    }
    const int32_t faces = d.Int();
    body.faces.resize(3 * static_cast<size_t>(faces));
    int32_t* positions = body.faces.data();
    for (int32_t i = 0; i < faces; ++i) {
        positions[3 * i] = d.Int();
        positions[3 * i + 1] = d.Int();
        positions[3 * i + 2] = d.Int();
        d.Block();
    }
    body.members.reserve(static_cast<size_t>(vertices) + 65536);
    body.boxes.reserve(6 * 65536);
    body.childFlags.reserve(8 * 65536);
    body.roots = d.Int();
    for (int32_t i = 0; i < body.roots; ++i) DecodeNode(d, body);
    d.Block();
}

// Reads the whole file with one fread and decodes it.
bool FlatRead(const std::string& name, bool binary, std::vector<char>& bytes, FlatBody& body) {
    FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) return false;
    std::fseek(file, 0, SEEK_END);
    bytes.resize(static_cast<size_t>(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    const bool read = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    if (!read) return false;
    // The arrays keep their memory from one decode to the next, as the
    // library's heap keeps its own.
    body.members.clear();
    body.boxes.clear();
    body.childFlags.clear();
    const char* p = bytes.data();
    const char* e = p + bytes.size();
    if (binary) {
        BinaryDecoder d(p + 18, e); // the version byte and the magic
        DecodeBody(d, body);
        return d.Ok();
    }
    const char* line = static_cast<const char*>(std::memchr(p, '\n', bytes.size()));
    TextDecoder d(line ? line + 1 : e, e);
    DecodeBody(d, body);
    return d.Ok();
}

class BinaryEncoder {
public:
    explicit BinaryEncoder(std::vector<char>& out) : out_(out) {}
    void Int(int32_t v) {
        const uint32_t be = __builtin_bswap32(static_cast<uint32_t>(v));
        const char* b = reinterpret_cast<const char*>(&be);
        out_.insert(out_.end(), b, b + 4);
    }
    void Float(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Int(static_cast<int32_t>(bits));
    }
    void Block() {
        static const char kEod[6] = {0, 4, 'E', 'O', 'D', 0};
        out_.insert(out_.end(), kEod, kEod + 6);
    }

private:
    std::vector<char>& out_;
};

class TextEncoder {
public:
    explicit TextEncoder(std::vector<char>& out) : out_(out) {}
    void Int(int32_t v) {
        char line[16];
        char* end = std::to_chars(line, line + 15, v).ptr;
        *end++ = '\n';
        out_.insert(out_.end(), line, end);
    }
    void Float(float f) {
        char line[40];
        char* end =
            std::to_chars(line, line + 39, static_cast<double>(f), std::chars_format::general, 9)
                .ptr;
        *end++ = '\n';
        out_.insert(out_.end(), line, end);
    }
    void Block() { out_.insert(out_.end(), {'E', 'O', 'D', '\n'}); }

private:
    std::vector<char>& out_;
};

template <class Encoder>
void EncodeNode(Encoder& e, const FlatBody& body, size_t& box, size_t& member, size_t& flag) {
    for (int i = 0; i < 6; ++i) e.Float(body.boxes[box++]);
    if (body.members[member] == -1) {
        e.Int(0);
        ++member;
    } else {
        size_t end = member;
        while (body.members[end] != -2) ++end;
        e.Int(1);
        e.Int(static_cast<int32_t>(end - member));
        for (; member < end; ++member) e.Int(body.members[member]);
        ++member;
    }
    for (int i = 0; i < 8; ++i) {
        const int32_t f = body.childFlags[flag++];
        e.Int(f);
        if (f == 1) EncodeNode(e, body, box, member, flag);
    }
    e.Block();
}

template <class Encoder> void EncodeBody(Encoder& e, const FlatBody& body) {
    e.Int(body.counter);
    const size_t vertices = body.vertexIds.size();
    e.Int(static_cast<int32_t>(vertices));
    for (size_t i = 0; i < vertices; ++i) {
        e.Int(body.vertexIds[i]);
        e.Float(body.xyz[3 * i]);
        e.Float(body.xyz[3 * i + 1]);
        e.Float(body.xyz[3 * i + 2]);
        e.Block();
    }
    e.Int(static_cast<int32_t>(body.faces.size() / 3));
    for (size_t i = 0; i < body.faces.size(); i += 3) {
        e.Int(body.faces[i]);
        e.Int(body.faces[i + 1]);
        e.Int(body.faces[i + 2]);
        e.Block();
    }
    e.Int(body.roots);
    size_t box = 0, member = 0, flag = 0;
    for (int32_t i = 0; i < body.roots; ++i) EncodeNode(e, body, box, member, flag);
    e.Block();
}

// Encodes the records into one buffer and writes it to a fresh file.
bool FlatWrite(const std::string& name, bool binary, const FlatBody& body, std::vector<char>& out) {
    out.clear();
    if (binary) {
        out.push_back(1);
        const char* magic = "Rescue TSurf File";
        out.insert(out.end(), magic, magic + 17);
        BinaryEncoder e(out);
        EncodeBody(e, body);
        const char* end = "abracadabra jump jump";
        out.push_back(0);
        out.push_back(22);
        out.insert(out.end(), end, end + 22);
    } else {
        const char* header = "Rescue TSurf File Version 1\n";
        out.insert(out.end(), header, header + std::strlen(header));
        TextEncoder e(out);
        EncodeBody(e, body);
        const char* end = "abracadabra jump jump\n";
        out.insert(out.end(), end, end + std::strlen(end));
    }
    std::remove(name.c_str());
    FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && written;
}

// ---------------------------------------------------------------------------
// The scene: a large surface in memory, written once to its TSurf file.

struct Scene {
    explicit Scene(bool binary_) : binary(binary_) {
        char pattern[] = "/tmp/tsurf-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        directory = made ? made : "/tmp";
        base = directory + "/model.bin";
        bench = std::make_unique<BenchModel>(base, binary);
        surface = std::make_unique<RescueTriangulatedSurface>(bench->context);
        surface->id = 5;
        surface->Relink(bench->owner.get());
        for (int j = 0; j < kSide; ++j) {
            for (int i = 0; i < kSide; ++i) {
                const float x = static_cast<float>(i) * 25.0f;
                const float y = static_cast<float>(j) * 25.0f;
                const float z = 1500.0f + 40.0f * std::sin(x / 900.0f) * std::cos(y / 700.0f);
                surface->AddVertex(new RescueTriangleVertex(bench->context, x, y, z));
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
        name = base + ".5";
        plainName = directory + "/plain.5";
        std::vector<char> bytes;
        if (!FlatRead(name, binary, bytes, flat)) std::abort();
        fileBytes = bytes.size();
    }
    ~Scene() {
        surface.reset();
        std::remove(name.c_str());
        std::remove(plainName.c_str());
        rmdir(directory.c_str());
    }

    bool binary;
    std::string directory;
    std::string base;
    std::string name;
    std::string plainName;
    std::unique_ptr<BenchModel> bench;
    std::unique_ptr<RescueTriangulatedSurface> surface;
    FlatBody flat;
    size_t fileBytes = 0;
};

Scene& TheScene(bool binary) {
    static std::unique_ptr<Scene> scenes[2];
    if (!scenes[binary]) {
        scenes[0].reset();
        scenes[1].reset();
        scenes[binary] = std::make_unique<Scene>(binary);
    }
    return *scenes[binary];
}

// The first Load in a new process: this program run again with the file's
// base path, form and what to do ("load": the library's Load; "flat": the
// flat decode) in the environment. It prints the seconds the read took, or
// nothing when it failed.
double FirstReadInNewProcess(const Scene& scene, const char* what) {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return -1;
    self[length] = '\0';
    const std::string command = std::string(kFirstLoadVariable) + "='" + scene.base + "|" +
                                (scene.binary ? "1" : "0") + "|" + what + "' '" + self + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    double seconds = -1;
    if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
    pclose(pipe);
    return seconds;
}

// Runs before the benchmark library's main when the program was started as
// the new process above.
[[maybe_unused]] const bool kFirstLoadChild = [] {
    const char* request = std::getenv(kFirstLoadVariable);
    if (!request) return false;
    const std::string text = request;
    const size_t what = text.rfind('|');
    const size_t form =
        what == std::string::npos || what == 0 ? std::string::npos : text.rfind('|', what - 1);
    if (form == std::string::npos) std::_Exit(1);
    const std::string base = text.substr(0, form);
    const bool binary = text[form + 1] == '1';
    if (text.substr(what + 1) == "flat") {
        std::vector<char> bytes;
        FlatBody flat;
        const Clock::time_point start = Clock::now();
        const bool read = FlatRead(base + ".5", binary, bytes, flat);
        const double seconds = Seconds(start);
        if (read) std::printf("%.6f\n", seconds);
        std::fflush(stdout);
        std::_Exit(0);
    }
    BenchModel m(base, binary);
    RescueTriangulatedSurface surface(m.context);
    surface.id = 5;
    surface.Relink(m.owner.get());
    surface.Unload();
    const Clock::time_point start = Clock::now();
    const int16_t loaded = surface.Load();
    const double seconds = Seconds(start);
    if (loaded == 1 && surface.FaceCount() == 2 * (kSide - 1) * (kSide - 1)) {
        std::printf("%.6f\n", seconds);
    } else {
        std::fprintf(stderr, "first load failed: %s\n", m.context.GetErrorText());
    }
    std::fflush(stdout);
    std::_Exit(0);
}();

// One benchmark per form: every iteration times the library's load, the
// flat decode, the library's write and the flat encode with its fresh-file
// fwrite, in that order.
void TSurfReadWrite(benchmark::State& state) {
    const bool binary = state.range(0) != 0;
    Scene& scene = TheScene(binary);
    BenchModel reader(scene.base, binary);
    RescueTriangulatedSurface copy(reader.context);
    copy.id = 5;
    copy.Relink(reader.owner.get());
    std::vector<char> bytes;
    std::vector<char> encoded;
    FlatBody flat;
    // The untimed pass: every side brings its memory to its size.
    if (copy.Load() != 1 || !FlatRead(scene.name, binary, bytes, flat) ||
        scene.surface->WriteTSurfFile() != 1 ||
        !FlatWrite(scene.plainName, binary, scene.flat, encoded)) {
        state.SkipWithError("warm-up failed");
        return;
    }
    enum { kLoad, kDecode, kWrite, kEncode, kSides };
    double best[kSides], total[kSides] = {}, last[kSides] = {};
    for (double& b : best) b = 1e30;
    auto timed = [&](int side, auto&& run) {
        const Clock::time_point start = Clock::now();
        const bool ok = run();
        const double t = Seconds(start);
        best[side] = std::min(best[side], t);
        total[side] += t;
        last[side] = t;
        return ok;
    };
    for (auto _ : state) {
        copy.Unload();
        if (!timed(kLoad, [&] { return copy.Load() == 1; })) state.SkipWithError("read failed");
        if (!timed(kDecode, [&] {
                const bool read = FlatRead(scene.name, binary, bytes, flat);
                benchmark::DoNotOptimize(flat.xyz.data());
                return read;
            })) {
            state.SkipWithError("flat read failed");
        }
        if (!timed(kWrite, [&] { return scene.surface->WriteTSurfFile() == 1; })) {
            state.SkipWithError("write failed");
        }
        if (!timed(kEncode,
                   [&] { return FlatWrite(scene.plainName, binary, scene.flat, encoded); })) {
            state.SkipWithError("flat write failed");
        }
        state.SetIterationTime(last[kLoad]);
    }
    if (copy.VertexCount() != kSide * kSide || copy.FaceCount() != 2 * (kSide - 1) * (kSide - 1)) {
        state.SkipWithError("read back other counts");
    }
    const double firstLoad = FirstReadInNewProcess(scene, "load");
    const double firstDecode = FirstReadInNewProcess(scene, "flat");
    state.counters["triangles"] = copy.FaceCount();
    state.counters["MiB"] = static_cast<double>(scene.fileBytes) / (1024.0 * 1024.0);
    state.counters["load_ms"] = 1e3 * best[kLoad];
    state.counters["flat_decode_ms"] = 1e3 * best[kDecode];
    state.counters["x_flat_decode"] = best[kLoad] / best[kDecode];
    state.counters["x_flat_decode_mean"] = total[kLoad] / total[kDecode];
    state.counters["write_ms"] = 1e3 * best[kWrite];
    state.counters["flat_encode_fwrite_ms"] = 1e3 * best[kEncode];
    state.counters["x_flat_encode_fwrite"] = best[kWrite] / best[kEncode];
    state.counters["x_flat_encode_fwrite_mean"] = total[kWrite] / total[kEncode];
    state.counters["first_load_ms"] = 1e3 * firstLoad;
    state.counters["first_flat_decode_ms"] = 1e3 * firstDecode;
    state.counters["x_first_flat_decode"] = firstLoad / firstDecode;
    state.SetLabel(binary ? "binary" : "text");
}

BENCHMARK(TSurfReadWrite)
    ->ArgName("binary")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// Building the octree of the binary scene in memory through the node
// operations, as a caller of the library would.
void OctreeBuild(benchmark::State& state) {
    Scene& scene = TheScene(true);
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

BENCHMARK(OctreeBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace
