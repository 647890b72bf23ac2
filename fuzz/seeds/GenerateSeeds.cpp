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

#include "../../tests/support/StandInSurface.h"
#include "../FuzzCheck.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueObjectList.h"
#include "core/RescueString.h"
#include "geometry/RescuePillar.h"
#include "geometry/RescueTriangulatedSurface.h"
#include "model/RescueHistory.h"
#include "model/RescueModel.h"
#include "model/RescueWireframe.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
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
    rmdir(scratch);
    return ok ? 0 : 1;
}
