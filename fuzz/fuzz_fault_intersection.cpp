// Reads a list of fault intersections, a list of reservoirs, a list of
// geometry units and the fault-intersection section of a model wireframe
// file, all from one stream, into a model with three sections; relinks the
// intersections, relinks their wireframe (copying a loop of the edge set
// that section 1 holds: wireframe 4, edge set 5, loop 6) and writes every
// record back.

#include "FuzzInput.h"
#include "core/RescueException.h"
#include "core/RescueObjectList.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueFaultIntersection.h"
#include "model/RescueModel.h"
#include "model/RescueSurface.h"
#include "model/RescueWireframe.h"

#include <memory>

namespace {

// An empty section of the model.
class FuzzSection : public RescueSection {
public:
    FuzzSection(RescueIOContext& context, RescueModel* model, int objectId)
        : RescueSection(context) {
        id = objectId;
        this->model = model;
    }
};

void ReadAndRelink(FuzzInput& input) {
    RescueIOContext& context = input.context;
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

    model.FaultIntersections->ReadFaultIntersections(context, input.stream);
    model.Reservoirs->ReadReservoirs(context, input.stream);
    RescueObjectList units;
    try {
        units.ReadGeometryUnits(context, input.stream);
        model.FaultIntersections->RelinkAll(&model);
        RescueFaultIntersection::ReadWireframeParts(&model, input.stream);

        RescueObjectList* intersections = model.FaultIntersections;
        for (int i = 0; i < intersections->Count(); ++i) {
            static_cast<RescueFaultIntersection*>(intersections->GetItem(i))
                ->RelinkWireframe(&model);
        }
        for (int i = 0; i < intersections->Count(); ++i) {
            static_cast<RescueFaultIntersection*>(intersections->GetItem(i))->Write(input.sink);
        }
        RescueObjectList* reservoirs = model.Reservoirs;
        for (int i = 0; i < reservoirs->Count(); ++i) {
            static_cast<RescueReservoir*>(reservoirs->GetItem(i))->Write(context, input.sink);
        }
        for (int i = 0; i < units.Count(); ++i) {
            auto* unit = static_cast<RescueGeometryUnit*>(units.GetItem(i));
            unit->Write(input.sink);
            unit->WriteRecord(context, input.sink);
        }
    } catch (...) {
        units.DeleteAll();
        throw;
    }
    units.DeleteAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    if (!input.Ready()) return 0;
    try {
        ReadAndRelink(input);
    } catch (const RescueException&) {
        // Out-of-range 8-byte integers are reported by throwing.
    }
    return 0;
}
