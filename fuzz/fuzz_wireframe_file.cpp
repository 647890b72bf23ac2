// Per-object wireframe files from arbitrary bytes: the header test, the
// body in the version the header names, the relinking of what was read,
// stub resolution into the loaded wireframe, the writers of every record
// read, and an unload. The body is then also read as the two flat sections
// of an older-layout model wireframe file with a few inline edge sets, and
// the placement pass distributes it, at the versions whose files hold such
// sections (before 28: the main file before 14, the model wireframe file
// from 14). Input: the FuzzInput framing (its integer formats apply to
// both; its form and version to the flat sections only, as a wireframe
// file names its own), then the file.

#include "FuzzInput.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueModel.h"
#include "model/RescuePolyLine.h"
#include "model/RescueWireframe.h"
#include "model/RescueWireframeStub.h"
#include "model/cSetRescueWireframe.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A section-like owner of inline edge sets.
class FuzzOwner : public RescueWireframeOwner {
public:
    FuzzOwner(RescueIOContext& context, RescueModel* model)
        : RescueWireframeOwner(context, RescueTypeSection), model_(model) {}
    int16_t IsA(int code) override {
        return code == RescueTypeSection || RescueWireframeOwner::IsA(code);
    }
    RescueModel* GetModel() override { return model_; }

private:
    RescueModel* model_;
};

// The process's own directory, removed when the run ends.
const std::string& Directory() {
    return FuzzDirectory::Path();
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

void WriteEverything(RescueWireframe& wireframe, RescueIOContext& context, FILE* sink) {
    context.FileVersion = context.ReadFileVersion;
    for (int i = 0; i < wireframe.PolyLines->Count(); ++i) {
        static_cast<RescuePolyLine*>(wireframe.PolyLines->GetItem(i))->Write(sink);
    }
    for (int i = 0; i < wireframe.TrimVertices->Count(); ++i) {
        static_cast<RescueTrimVertex*>(wireframe.TrimVertices->GetItem(i))->Write(context, sink);
    }
    for (int i = 0; i < wireframe.EdgeSets->Count(); ++i) {
        static_cast<RescueEdgeSet*>(wireframe.EdgeSets->GetItem(i))->Write(sink);
    }
    for (int i = 0; i < wireframe.TrimLoops->Count(); ++i) {
        static_cast<RescueTrimLoop*>(wireframe.TrimLoops->GetItem(i))->Write(context, sink);
    }
}

void ResolveEverything(RescueWireframe& wireframe, RescueModel& model) {
    for (int i = 0; i < wireframe.PolyLines->Count(); ++i) {
        auto* line = static_cast<RescuePolyLine*>(wireframe.PolyLines->GetItem(i));
        line->FirstEndVertex();
        line->SecondEndVertex();
    }
    for (int i = 0; i < wireframe.TrimVertices->Count(); ++i) {
        auto* vertex = static_cast<RescueTrimVertex*>(wireframe.TrimVertices->GetItem(i));
        for (int j = 0; j < vertex->PolyLineStubs.Count(); ++j) {
            static_cast<RescuePolyLineStub*>(vertex->PolyLineStubs.GetItem(j))->Resolve(&model, 1);
        }
    }
    auto edgesOf = [&](RescueTrimLoop* loop) {
        for (int k = 0; k < loop->LoopEdges->Count(); ++k) {
            static_cast<RescueTrimEdge*>(loop->LoopEdges->GetItem(k))->GetPolyLine(&model);
        }
    };
    for (int i = 0; i < wireframe.EdgeSets->Count(); ++i) {
        auto* edgeSet = static_cast<RescueEdgeSet*>(wireframe.EdgeSets->GetItem(i));
        for (RescueObjectList* loops : {&edgeSet->BoundaryLoops, &edgeSet->InteriorLoops}) {
            for (int j = 0; j < loops->Count(); ++j) {
                edgesOf(static_cast<RescueTrimLoop*>(loops->GetItem(j)));
            }
        }
    }
    for (int i = 0; i < wireframe.TrimLoops->Count(); ++i) {
        edgesOf(static_cast<RescueTrimLoop*>(wireframe.TrimLoops->GetItem(i)));
    }
}

// Files hold the flat poly-line and trim-vertex sections before version 28
// only; from 28 the model wireframe file holds wireframe records.
bool HasFlatLayout(int version) {
    return version < 28;
}

// The body as an older-layout model wireframe file: poly lines, trim
// vertices, then up to three inline edge sets of three owners.
void PlaceFlatLayout(const uint8_t* data, size_t size, const FuzzFormat& format) {
    std::unique_ptr<FILE, FileCloser> stream(std::tmpfile());
    if (!stream) return;
    std::fwrite(data, 1, size, stream.get());
    std::rewind(stream.get());
    FuzzContext context;
    RescueModel model(context);
    format.Apply(context);
    model.ReadVersion = format.version;
    model.WireframeLoaded = 1;
    cSetRescueWireframe& set = *model.WireframeSet;
    set.ReadPolyLines(context, stream.get());
    set.ReadTrimVertices(context, stream.get());
    std::vector<std::unique_ptr<FuzzOwner>> owners;
    std::vector<std::unique_ptr<RescueEdgeSetStub>> stubs;
    for (int i = 0; i < 3 && !context.StreamFailed(); ++i) {
        auto* edgeSet = new RescueEdgeSet(context, stream.get());
        owners.push_back(std::make_unique<FuzzOwner>(context, &model));
        stubs.push_back(std::make_unique<RescueEdgeSetStub>(context, edgeSet));
        set.AddEntry(edgeSet, owners.back().get(), stubs.back().get());
    }
    set.Relink(&model);
    for (int i = 0; i < set.WireframeCount(); ++i) ResolveEverything(*set.GetWireframe(i), model);
    for (auto& stub : stubs) stub->Resolve(&model, 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t rawSize) {
    FuzzInput input(raw, rawSize);
    if (!input.Ready()) return 0;
    const uint8_t* data = input.bytes.data();
    const size_t size = input.bytes.size();
    const std::string base = Directory() + "/model";
    FuzzContext context;
    input.format.ApplyIntegers(context);
    RescueModel model(context);
    model.SetBasePath(base.c_str());
    model.WireframeLoaded = 1;
    auto* wireframe = new RescueWireframe(&model, nullptr);
    const std::string path = base + "." + std::to_string(wireframe->Id());
    {
        std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
        if (!file) return 0;
        if (size) std::fwrite(data, 1, size, file.get());
    }

    try {
        if (wireframe->Load()) {
            ResolveEverything(*wireframe, model);
            std::unique_ptr<FILE, FileCloser> sink(std::fopen("/dev/null", "w"));
            context.ReadFileVersion = model.ReadVersion;
            if (sink) WriteEverything(*wireframe, context, sink.get());
            RescuePolyLineStub stub(context, wireframe->Id(), 100);
            stub.Resolve(&model, 1);
            wireframe->Unload();
            stub.Resolve(&model, 0);
        }
    } catch (const std::exception&) {
        // Out-of-range 8-byte integers are reported by throwing.
    }
    std::remove(path.c_str());

    // The same body as flat older-layout sections.
    if (size > 22 && HasFlatLayout(input.format.version)) {
        try {
            PlaceFlatLayout(data + 22, size - 22, input.format);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
