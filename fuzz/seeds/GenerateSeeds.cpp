// fuzz_seed_generator DIRECTORY: writes larger seed inputs for the fuzz
// targets into DIRECTORY/<target>/, each made by the library's own writers
// and framed as the target reads it (see FuzzInput.h). The committed seeds
// named large_* in fuzz/corpus/ were made with it; run it again after a
// change of a writer's layout and commit what changes:
//
//     cmake --build build/release --target fuzz_seed_generator
//     build/release/fuzz/fuzz_seed_generator fuzz/corpus
//
// Each seed stays well under the bounded runs' 8192 bytes.

#include "../../tests/support/MainModelFile.h"
#include "../../tests/support/StandInSurface.h"
#include "../FuzzCheck.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueObjectList.h"
#include "core/RescueSideFile.h"
#include "core/RescueString.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueLGR.h"
#include "geometry/RescuePillar.h"
#include "geometry/RescueProperty.h"
#include "geometry/RescueTriangulatedSurface.h"
#include "model/RescueColorTable.h"
#include "model/RescueHistory.h"
#include "model/RescueModel.h"
#include "model/RescueWireframe.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::string Written(void (*write)(void*, FILE*), void* what) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    if (!f) return {};
    write(what, f);
    std::fclose(f);
    std::string bytes(buffer, size);
    std::free(buffer);
    return bytes;
}

bool Save(const std::string& directory, const std::string& target, const std::string& name,
          const std::string& bytes) {
    const std::string folder = directory + "/" + target;
    mkdir(folder.c_str(), 0755);
    const std::string path = folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    std::printf("%s %zu bytes\n", path.c_str(), bytes.size());
    return whole && closed && bytes.size() < 8192;
}

// The framing's first two bytes: the form and the version read, and the
// integer formats (4-byte big-endian, the writers' own) with the target's
// choice in bits 5 to 7.
std::string Frame(bool binary, int version, int choice) {
    std::string frame(2, '\0');
    frame[0] = static_cast<char>(((version - 4) << 1) | (binary ? 1 : 0));
    frame[1] = static_cast<char>(choice << 5);
    return frame;
}

// A TSurf file of a gently folded horizon: n by n vertices on a 25 m
// grid, two triangles per square, written by the surface's file writer.
std::string TSurfFile(const std::string& scratch, bool binary, int n) {
    RescueIOContext context;
    context.MakeBackups = 0;
    context.FileVersion = context.ReadFileVersion = 37;
    RescueModel model(context);
    const std::string base = scratch + "/tsurf";
    model.SetBasePath(base.c_str());
    model.BinaryFlag = binary ? 1 : 0;
    model.ReadVersion = model.WriteVersion = 37;
    vtest::StandInSurface owner(context, &model);
    RescueTriangulatedSurface surface(context);
    surface.id = 5;
    surface.Relink(&owner);
    std::vector<RescueTriangleVertex*> vertices;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const float x = 1000.0f + 25.0f * i, y = 2000.0f + 25.0f * j;
            const float z = 1500.0f + 12.0f * std::sin(i * 0.4f) + 7.5f * std::cos(j * 0.3f);
            auto* vertex = new RescueTriangleVertex(context, x, y, z);
            surface.AddVertex(vertex);
            vertices.push_back(vertex);
        }
    }
    for (int j = 0; j + 1 < n; ++j) {
        for (int i = 0; i + 1 < n; ++i) {
            RescueTriangleVertex* a = vertices[j * n + i];
            RescueTriangleVertex* b = vertices[j * n + i + 1];
            RescueTriangleVertex* c = vertices[(j + 1) * n + i];
            RescueTriangleVertex* d = vertices[(j + 1) * n + i + 1];
            surface.AddFace(new RescueTriangleFace(a, b, d));
            surface.AddFace(new RescueTriangleFace(a, d, c));
        }
    }
    surface.SetModified();
    if (!surface.WriteTSurfFile()) return {};
    const std::string bytes = fuzzcheck::FileBytes(base + ".5");
    std::remove((base + ".5").c_str());
    return bytes;
}

// A curved pillar through a deviated well path: points every 20 m down,
// drifting east and north, written in the form and version given.
std::string CurvedPillar(bool binary, int version, int points) {
    RescueIOContext context;
    context.BinaryFlag = binary ? 1 : 0;
    context.FileVersion = context.ReadFileVersion = version;
    RescuePillar pillar;
    for (int p = 0; p < points; ++p) {
        RescuePoint point;
        point.x = 5000.0f + 0.02f * p * p;
        point.y = 7000.0f + 3.5f * p;
        point.z = 1400.0f + 20.0f * p;
        pillar.AddPoint(point);
    }
    pillar.Vertical = 0;
    struct Args {
        RescuePillar* pillar;
        RescueIOContext* context;
    } args{&pillar, &context};
    return Written(
        [](void* what, FILE* f) {
            auto* a = static_cast<Args*>(what);
            a->pillar->Write(*a->context, 0, f, 0);
        },
        &args);
}

// The objects the history target's model holds for its histories to
// name: units 1 and 2, and property group 3 in the open's registry.
class StandIn : public RescueHistoryObject {
public:
    StandIn(RescueIOContext& context, int code, int objectId) : RescueHistoryObject(context, code) {
        id = objectId;
    }
};

// A list of histories as a modelling session leaves them: each names the
// one before it and the unit or group it changed, laid out with the
// context's value writers, read by the library, relinked in a model of the
// target's stand-ins and written back by the history writer.
std::string HistoryList(bool binary, int count) {
    RescueIOContext context;
    context.BinaryFlag = binary ? 1 : 0;
    context.FileVersion = context.ReadFileVersion = 37;
    std::string laid;
    {
        char* buffer = nullptr;
        size_t size = 0;
        FILE* f = open_memstream(&buffer, &size);
        if (!f) return {};
        context.WriteInt(count, f);
        for (int h = 0; h < count; ++h) {
            const int id = 500 + h;
            context.WriteInt(id, f);
            const std::string change =
                "Edited unit " + std::to_string(1 + h % 2) + " at step " + std::to_string(h);
            RescueString(change.c_str()).Write(context, f);
            RescueString(h % 3 ? "edit" : "edit;interpolate").Write(context, f);
            const std::string stamp =
                "2026-12-" + std::to_string(10 + h % 18) + " 08:" + std::to_string(10 + h % 50);
            RescueString(stamp.c_str()).Write(context, f);
            context.WriteInt(h ? 1 : 0, f); // the history before it
            if (h) context.WriteInt(id - 1, f);
            context.WriteInt(1, f); // the object changed
            context.WriteInt(h % 4 == 3 ? RescueTypePropertyGroup : RescueTypeUnit, f);
            context.WriteInt(h % 4 == 3 ? 3 : 1 + h % 2, f);
            context.WriteInt(h % 5 == 0 ? 1 : 0, f); // the object it came from
            if (h % 5 == 0) {
                context.WriteInt(RescueTypeUnit, f);
                context.WriteInt(2 - h % 2, f);
            }
            context.WriteString("EOD", f);
        }
        std::fclose(f);
        laid.assign(buffer, size);
        std::free(buffer);
    }
    RescueIdRegistry groups;
    StandIn group(context, RescueTypePropertyGroup, 3);
    groups.Add(&group);
    context.PropertyGroupRegistry = &groups;
    std::string written;
    {
        RescueModel model(context);
        model.Units->Append(new StandIn(context, RescueTypeUnit, 1));
        model.Units->Append(new StandIn(context, RescueTypeUnit, 2));
        FILE* in = fmemopen(laid.data(), laid.size(), "rb");
        if (!in) return {};
        model.Histories->ReadHistories(context, in);
        const bool failed = context.StreamFailed();
        std::fclose(in);
        if (failed) return {};
        model.Histories->RelinkAll(&model);
        struct Args {
            RescueModel* model;
            RescueIOContext* context;
        } args{&model, &context};
        written = Written(
            [](void* what, FILE* f) {
                auto* a = static_cast<Args*>(what);
                a->model->Histories->WriteAll<RescueHistory>(*a->context, f);
            },
            &args);
    }
    context.PropertyGroupRegistry = nullptr;
    return written;
}

// What lay(context, stream) writes with the context's value writers.
std::string Laid(RescueIOContext& context, const std::function<void(FILE*)>& lay) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    if (!f) return {};
    lay(f);
    std::fclose(f);
    std::string bytes(buffer, size);
    std::free(buffer);
    (void)context;
    return bytes;
}

void Ints(RescueIOContext& c, FILE* f, std::initializer_list<int32_t> values) {
    const std::vector<int32_t> v(values);
    c.WriteIntArray(v.data(), static_cast<int>(v.size()), 0, f);
}

void Floats(RescueIOContext& c, FILE* f, std::initializer_list<float> values, int runLength) {
    const std::vector<float> v(values);
    c.WriteFloatArray(v.data(), static_cast<int>(v.size()), runLength, f);
}

// From version 37 a part ends with its keyed block, here empty.
void EmptyBlock(RescueIOContext& c, FILE* f) {
    if (c.ReadFileVersion >= 37) c.WriteString("EOD", f);
}

// The geometry file of the geometry target's model (base path, id 1, a grid
// of 2 nodes on each axis, written in this form and version) with one of
// each refinement part in the body's tail: a parametric map, an interface
// surface description, an unstructured and a radial grid. The parts are
// laid with the context's value writers and read by the library; the file
// is the geometry's own writer's.
std::string RefinedGeometryFile(const std::string& scratch, bool binary, int version) {
    RescueIOContext context;
    context.MakeBackups = 0;
    context.BinaryFlag = binary ? 1 : 0;
    context.FileVersion = context.ReadFileVersion = version;
    RescueModel model(context);
    const std::string base = scratch + "/geometry";
    model.SetBasePath(base.c_str());
    model.BinaryFlag = binary ? 1 : 0;
    model.ReadVersion = model.WriteVersion = version;
    auto geometry = std::make_unique<RescueGeometry>(
        &model, new RescueGrid(context, 2, 0, 2, 0, 2, 0, 2), -999.0f);
    std::string tail = Laid(context, [&](FILE* f) {
        // The parametric map: N = 2, M1, M2 present, M3 absent, M4, M5;
        // then 1 and N1 to N4 with N2 present only.
        context.WriteInt(2, f);
        Ints(context, f, {1, 2});
        context.WriteInt(1, f);
        Ints(context, f, {3, 4});
        context.WriteInt(0, f);
        Ints(context, f, {5, 6});
        Ints(context, f, {7, 8});
        context.WriteInt(1, f);
        Ints(context, f, {9});
        context.WriteInt(1, f);
        Ints(context, f, {10});
        context.WriteInt(0, f);
        context.WriteInt(0, f);
        EmptyBlock(context, f);
        // One interface-surface description: flag 1, N = 1 with S2 present
        // and S3 absent, M = 1 with T3 absent and T4 present.
        context.WriteInt(1, f);
        context.WriteFlag(1, f);
        context.WriteInt(1, f);
        Ints(context, f, {11});
        context.WriteInt(1, f);
        Ints(context, f, {12});
        context.WriteInt(0, f);
        Ints(context, f, {13});
        Ints(context, f, {14});
        Ints(context, f, {15});
        context.WriteInt(1, f);
        Ints(context, f, {16});
        Ints(context, f, {17});
        context.WriteInt(0, f);
        context.WriteInt(1, f);
        Ints(context, f, {18});
        Ints(context, f, {19});
        EmptyBlock(context, f);
        // An unstructured grid of 2 nodes, 1 C2 value, 1 C3 value in each
        // of its 4 arrays and 2 C4 values.
        context.WriteInt(2, f);
        context.WriteInt(0, f);
        Floats(context, f, {100.0f, 110.0f}, 0);
        Floats(context, f, {200.0f, 210.0f}, 0);
        Floats(context, f, {1500.0f, 1510.0f}, 0);
        context.WriteInt(1, f);
        context.WriteInt(0, f);
        Ints(context, f, {0, 1});
        Ints(context, f, {1, 0});
        context.WriteInt(1, f);
        context.WriteInt(0, f);
        Ints(context, f, {2});
        context.WriteInt(1, f);
        context.WriteInt(0, f);
        for (int a = 0; a < 4; ++a) Ints(context, f, {a});
        context.WriteInt(2, f);
        context.WriteInt(0, f);
        const int32_t c4[] = {4, 5};
        context.WritePlainIntArray(c4, 2, f);
        // A radial grid 1 x 1 x 1 (8 vertices) with its four extra arrays.
        context.WriteInt(1, f);
        context.WriteInt(1, f);
        context.WriteInt(1, f);
        context.WriteFlag(0, f);
        Floats(context, f, {0, 1, 0, 1, 0, 1, 0, 1}, 1);
        Floats(context, f, {0, 0, 1, 1, 0, 0, 1, 1}, 1);
        Floats(context, f, {1500, 1500, 1500, 1500, 1520, 1520, 1520, 1520}, 1);
        context.WriteInt(1, f);
        for (int a = 0; a < 4; ++a) Floats(context, f, {0.5f * a, 1.0f + a}, 1);
        EmptyBlock(context, f);
    });
    FILE* in = fmemopen(tail.data(), tail.size(), "rb");
    if (!in) return {};
    RescueGeometry* g = geometry.get();
    g->ParametricLGRMap = new RescueParametricLGRMap(context, in);
    g->ParametricLGRMap->SetGeometry(g);
    RescueReadInterfaceSurfaceDescs(*g->InterfaceSurfaceDescs, context, in);
    RescueSetInterfaceSurfaceDescsGeometry(*g->InterfaceSurfaceDescs, g);
    g->UnstructuredGrid = new RescueUnstructuredGrid(context, in);
    g->UnstructuredGrid->SetGeometry(g);
    g->RadialGrid = new RescueRadialGrid(context, in);
    g->RadialGrid->SetGeometry(g);
    const bool whole = !context.StreamFailed() && std::fgetc(in) == EOF;
    std::fclose(in);
    if (!whole || g->InterfaceSurfaceDescs->Count() != 1) return {};
    g->Modified = 1;
    if (!g->WriteGeometryFile()) return {};
    const std::string name = RescueSideFile::Name(base.c_str(), g->id);
    const std::string bytes = fuzzcheck::FileBytes(name);
    std::remove(name.c_str());
    return bytes;
}

// A list of four properties of a block-unit geometry, one of each array
// kind that keeps its minimum and maximum in the record (int, byte, short
// and 3-vector), laid at version 37 and written by the property writer,
// which writes each array's "minMax".
std::string MinMaxProperties(bool binary) {
    RescueIOContext context;
    context.BinaryFlag = binary ? 1 : 0;
    context.FileVersion = context.ReadFileVersion = 37;
    const int codes[] = {RescueTypeArrayInt, RescueTypeArrayByte, RescueTypeArrayShort,
                         RescueTypeArray3dVector};
    std::string laid = Laid(context, [&](FILE* f) {
        context.WriteInt(4, f);
        int id = 30;
        for (int code : codes) {
            context.WriteComment("; Property", f);
            context.WriteInt(id++, f);
            context.WriteFlag(1, f);
            context.WriteInt(1, f); // of a block-unit geometry
            context.WriteInt(1, f); // the element selector
            context.WriteInt(code, f);
            context.WriteString("Facies", f);
            context.WriteString("facies", f);
            context.WriteString("none", f);
            context.WriteFlag(1, f);
            context.WriteInt(id + 100, f);
            context.WriteString("EOD", f);
            if (code == RescueTypeArrayInt) {
                context.WriteInt(-99, f);
            } else if (code == RescueTypeArrayByte) {
                context.WriteByte(255, f);
                context.WriteInt(0, f); // no lookup table
            } else if (code == RescueTypeArrayShort) {
                context.WriteUShort(65535, f);
                context.WriteInt(0, f);
            } else {
                Floats(context, f, {-999.0f, -999.0f, -999.0f}, 0);
            }
            context.WriteInt(29, f); // the geometry
            context.WriteInt(0, f);  // no colour table
            context.WriteString("EOD", f);
        }
    });
    FILE* in = fmemopen(laid.data(), laid.size(), "rb");
    if (!in) return {};
    RescueObjectList list;
    list.ReadProperties(context, in);
    const bool whole = !context.StreamFailed() && std::fgetc(in) == EOF && list.Count() == 4;
    std::fclose(in);
    std::string written;
    if (whole) {
        written = Laid(context, [&](FILE* f) { list.WriteProperties<RescueProperty>(context, f); });
    }
    list.DeleteAll();
    return written;
}

// A colour-table file of three entries, written by the table's file writer
// at version 37 in the form given.
std::string ColorTableFile(const std::string& scratch, bool binary) {
    RescueIOContext context;
    context.MakeBackups = 0;
    context.BinaryFlag = binary ? 1 : 0;
    context.FileVersion = context.ReadFileVersion = 37;
    RescueModel model(context);
    model.IOContext = &context;
    const std::string base = scratch + "/colors";
    model.SetBasePath(base.c_str());
    model.BinaryFlag = binary ? 1 : 0;
    model.ReadVersion = model.WriteVersion = 37;
    std::string record = "1\n0\n";
    FILE* recordStream = fmemopen(record.data(), record.size(), "rb");
    if (!recordStream) return {};
    RescueIOContext recordContext;
    RescueColorTable table(recordContext, recordStream);
    std::fclose(recordStream);
    table.model = &model;
    const char* names[] = {"Sand", "Shale", "Coal"};
    std::string body = Laid(context, [&](FILE* f) {
        context.WriteInt(3, f);
        for (int i = 0; i < 3; ++i) {
            context.WriteInt(1, f);
            context.WriteString(names[i], f);
            Floats(context, f, {0.2f * i, 0.5f, 1.0f - 0.3f * i}, 0);
            context.WriteString("EOD", f);
            context.WriteInt(i == 1 ? 1 : 0, f);
            if (i == 1) {
                context.WriteString("Edge", f);
                Floats(context, f, {0.0f, 0.0f, 0.5f}, 0);
                context.WriteString("EOD", f);
            }
            context.WriteFlag(1, f);
            context.WriteFloat(10.0f * i, f);
            context.WriteFlag(i == 2 ? 1 : 0, f);
            context.WriteFloat(10.0f * i + 5, f);
        }
        context.WriteString("EOD", f);
    });
    FILE* in = fmemopen(body.data(), body.size(), "rb");
    if (!in) return {};
    table.ReadTable(in);
    const bool whole =
        !context.StreamFailed() && std::fgetc(in) == EOF && context.GetErrorText()[0] == '\0';
    std::fclose(in);
    if (!whole || !table.WriteFile()) return {};
    const std::string name = RescueSideFile::Name(base.c_str(), table.id);
    const std::string bytes = fuzzcheck::FileBytes(name);
    std::remove(name.c_str());
    return bytes;
}

// A main file of version 25 with one geobody (a part with one volume
// bounded by one surface) and its model wireframe file, which holds the
// volume's and the surface's edge sets inline, as the open-model target
// reads them: the wireframe file's length (2 bytes, big-endian), the
// wireframe file, then the main file.
std::string GeobodyModelWithWireframe(bool binary) {
    constexpr int kVersion = 25;
    RescueIOContext context;
    context.BinaryFlag = binary ? 1 : 0;
    context.FileVersion = context.ReadFileVersion = kVersion;
    const std::string geobodies = Laid(context, [&](FILE* f) {
        context.WriteInt(1, f);
        context.WriteComment("; RescueGeobody", f);
        context.WriteInt(55, f);
        RescueString("Channel").Write(context, f);
        context.WriteInt(0, f); // property groups
        context.WriteInt(1, f); // parts
        context.WriteComment("; RescueGeobodyPart", f);
        context.WriteInt(60, f);
        context.WriteInt(0, f); // property-group ids
        context.WriteInt(0, f); // geometries
        context.WriteInt(1, f); // volumes
        context.WriteComment("; RescueGeobodyVolume", f);
        context.WriteInt(70, f);
        context.WriteInt(1, f); // surfaces
        context.WriteComment("; RescueGeobodySurface", f);
        Ints(context, f, {71, 6, 16, 0});
        context.WriteInt(0, f); // the older list of properties
        context.WriteInt(0, f); // block-unit ids
        context.WriteInt(0, f); // no colour
    });
    // An edge set of this layout: an empty boundary and interior loop list.
    auto edgeSet = [&](FILE* f) {
        context.WriteInt(0, f);
        context.WriteInt(0, f);
    };
    const std::string wireframeBody = Laid(context, [&](FILE* f) {
        context.WriteInt(3, f); // the revision
        context.WriteInt(0, f); // flat poly lines
        context.WriteInt(0, f); // trim vertices
        context.WriteInt(1, f); // the volume's edge sets
        edgeSet(f);
        edgeSet(f);             // the surface's
        context.WriteInt(0, f); // fault-intersection parts
    });
    const std::string header = binary ? std::string(1, '\x01') + "Rescue Wireframe File"
                                      : std::string("Rescue Wireframe File Version 1\n");
    const std::string wireframe = header + wireframeBody;
    vtest::MainFileSpec spec;
    spec.binary = binary;
    spec.version = kVersion;
    spec.payloads[vtest::MainSection::Geobodies] = geobodies;
    const std::string main = vtest::MainModelFile(spec);
    // Byte 0: the form and geometry loading (bit 1); byte 1: the choice's
    // bit 0, a wireframe file with the input.
    std::string framed(2, '\0');
    framed[0] = static_cast<char>((binary ? 1 : 0) | 2);
    framed[1] = static_cast<char>(1 << 5);
    framed += static_cast<char>(wireframe.size() >> 8);
    framed += static_cast<char>(wireframe.size() & 0xff);
    return framed + wireframe + main;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    char pattern[] = "/tmp/vantix-seeds-XXXXXX";
    const char* scratch = mkdtemp(pattern);
    if (!scratch) return 1;
    bool ok = true;
    for (bool binary : {true, false}) {
        const std::string form = binary ? "bin" : "txt";
        // The TSurf target reads its file in the model's form and version.
        ok &= Save(out, "tsurf_file", "large_" + form + "_v37_folded",
                   Frame(binary, 37, 0) + TSurfFile(scratch, binary, binary ? 12 : 10));
        // The pillar target: two bytes of its own (kind 5, a curved pillar;
        // no node layers), then the record.
        for (int version : {37, 20}) {
            ok &= Save(out, "pillar", "large_" + form + "_v" + std::to_string(version) + "_curved",
                       Frame(binary, version, 0) + std::string("\x04\x00", 2) +
                           CurvedPillar(binary, version, binary ? 150 : 120));
        }
    }
    for (bool binary : {true, false}) {
        const std::string history = HistoryList(binary, binary ? 40 : 45);
        ok &=
            !history.empty() &&
            Save(out, "history", std::string("large_") + (binary ? "bin" : "txt") + "_v37_session",
                 Frame(binary, 37, 0) + history);
    }
    for (bool binary : {true, false}) {
        const std::string form = binary ? "bin" : "txt";
        // The geometry target: byte 0 the model version, byte 1 a grid of
        // 2 nodes on each axis and in bit 7 the form of the files written.
        for (int version : {33, 37}) {
            const std::string file = RefinedGeometryFile(scratch, binary, version);
            std::string frame(2, '\0');
            frame[0] = static_cast<char>(version - 4);
            frame[1] = static_cast<char>(0x15 | (binary ? 0x80 : 0));
            ok &= !file.empty() &&
                  Save(out, "geometry_file",
                       "large_" + form + "_v" + std::to_string(version) + "_refined", frame + file);
        }
        const std::string properties = MinMaxProperties(binary);
        ok &= !properties.empty() && Save(out, "property", "large_" + form + "_v37_min_max",
                                          Frame(binary, 37, 0) + properties);
        // The colour-table target reads a whole file at choice 3.
        const std::string colors = ColorTableFile(scratch, binary);
        ok &= !colors.empty() && Save(out, "color_table", "large_" + form + "_v37_file",
                                      Frame(binary, 37, 3) + colors);
        ok &= Save(out, "open_model", "large_" + form + "_v25_geobody_wireframe",
                   GeobodyModelWithWireframe(binary));
    }
    rmdir(scratch);
    return ok ? 0 : 1;
}
