// Reads a list of fault intersections, a list of reservoirs, a list of
// geometry units and the fault-intersection section of a model wireframe
// file, all from one stream, into a model with three sections; relinks the
// intersections, relinks their wireframe (copying a loop of the edge set
// that section 1 holds: wireframe 4, edge set 5, loop 6) and writes the
// lists back. Each list is read (and written) only at the versions whose
// files hold it: fault intersections and their wireframe section from 24,
// geometry units (in a geometry's record) from 28, reservoirs from 29; an
// input of a version before 24 reads nothing.
//
// Round trip: the lists written, followed by the input's own bytes of the
// wireframe section (which has no writer; read with the input's integer
// formats), read the same way into a model of its own, must write the same
// bytes again.

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueObjectList.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueFaultIntersection.h"
#include "model/RescueModel.h"
#include "model/RescueSurface.h"
#include "model/RescueWireframe.h"

#include <memory>
#include <string>

namespace {

// The main file and the model wireframe file hold fault intersections from
// version 24, a geometry's record its geometry units from 28, and the main
// file its reservoirs from 29.
bool HasFaultIntersections(const RescueIOContext& context) {
    return context.ReadFileVersion >= 24;
}
bool HasGeometryUnits(const RescueIOContext& context) {
    return context.ReadFileVersion >= 28;
}
bool HasReservoirs(const RescueIOContext& context) {
    return context.ReadFileVersion >= 29;
}

// An empty section of the model.
class FuzzSection : public RescueSection {
public:
    FuzzSection(RescueIOContext& context, RescueModel* model, int objectId)
        : RescueSection(context) {
        id = objectId;
        this->model = model;
    }
};

struct Pass {
    std::string written;    // the lists as written
    long wireframeFrom = 0; // where the wireframe section starts
    bool clean = false;
};

// Reads, relinks and writes the lists. A second pass reads the wireframe
// section in the input's integer formats (wireframeFormat) and then goes
// back to the writer's.
Pass ReadAndRelink(RescueIOContext& context, FILE* stream, const FuzzFormat* wireframeFormat) {
    Pass pass;
    RescueModel model(context);
    model.ReadVersion = context.ReadFileVersion;
    model.WireframeLoaded = 1;
    for (int sectionId = 1; sectionId <= 3; ++sectionId) {
        model.Sections->Append(new FuzzSection(context, &model, sectionId));
    }
    auto* holder = static_cast<FuzzSection*>(model.Sections->GetItem(0));
    auto* edgeSet = new RescueEdgeSet(holder);
    edgeSet->id = 5;
    edgeSet->SetOwner(holder);
    holder->Wireframe->id = 4;
    auto* loop = new RescueTrimLoop(holder, "seed");
    loop->id = 6;
    edgeSet->AddBoundaryLoop(loop);

    model.FaultIntersections->ReadFaultIntersections(context, stream);
    if (HasReservoirs(context)) model.Reservoirs->ReadReservoirs(context, stream);
    RescueObjectList units;
    try {
        if (HasGeometryUnits(context)) units.ReadGeometryUnits(context, stream);
        model.FaultIntersections->RelinkAll(&model);
        pass.wireframeFrom = std::ftell(stream);
        if (wireframeFormat) wireframeFormat->ApplyIntegers(context);
        RescueFaultIntersection::ReadWireframeParts(&model, stream);
        pass.clean = !context.StreamFailed();
        // The lists are written in the writer's formats again.
        if (wireframeFormat) wireframeFormat->ApplyWritten(context);

        RescueObjectList* intersections = model.FaultIntersections;
        for (int i = 0; i < intersections->Count(); ++i) {
            static_cast<RescueFaultIntersection*>(intersections->GetItem(i))
                ->RelinkWireframe(&model);
        }
        pass.written = fuzzcheck::Written([&](FILE* f) {
            intersections->WriteAll<RescueFaultIntersection>(context, f);
            if (HasReservoirs(context))
                model.Reservoirs->WriteAllWithContext<RescueReservoir>(context, f);
            if (!HasGeometryUnits(context)) return;
            // A unit without a geometry writes through the context given.
            context.WriteInt(units.Count(), f);
            for (int i = 0; i < units.Count(); ++i) {
                static_cast<RescueGeometryUnit*>(units.GetItem(i))->WriteRecord(context, f);
            }
        });
        fuzzcheck::Written([&](FILE* f) {
            for (int i = 0; i < units.Count(); ++i) {
                static_cast<RescueGeometryUnit*>(units.GetItem(i))->Write(f);
            }
        });
    } catch (...) {
        units.DeleteAll();
        throw;
    }
    units.DeleteAll();
    return pass;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready() || !HasFaultIntersections(input.context)) return 0;
    try {
        const Pass first = ReadAndRelink(input.context, input.stream, nullptr);
        if (!first.clean || !input.format.WrittenReadsBack()) return 0;
        const std::string rest = fuzzcheck::Rest(input.stream, first.wireframeFrom);
        if (!fuzzcheck::JoinsCleanly(input.format.binary, rest)) return 0;
        std::string bytes = first.written + rest;
        FuzzContext again;
        input.format.ApplyWritten(again);
        fuzzcheck::File stream = fuzzcheck::StreamOver(bytes);
        const Pass second = ReadAndRelink(again, stream.get(), &input.format);
        fuzzcheck::CheckReadBack(second.clean, bytes, again.GetErrorText());
        fuzzcheck::CheckSame(first.written, second.written);
    } catch (const RescueException&) {
        // Out-of-range 8-byte integers are reported by throwing.
    }
    return 0;
}
