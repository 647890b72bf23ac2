#include "model/RescueFaultIntersection.h"

#include "core/RescueCountCheck.h"
#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "core/RescueString.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGeometryObject.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueModel.h"
#include "model/RescuePolyLine.h"
#include "model/RescueSurface.h"
#include "model/RescueWireframe.h"
#include "model/RescueWireframeStub.h"

#include <cstdlib>
#include <memory>

namespace {

// The section with this id in the model's section list, or null; only a
// section is taken.
RescueSection* FindSection(RescueModel* model, int id) {
    return RescueAsSection(model ? model->FindObject(RescueTypeSection, id) : nullptr);
}

// The I/O context that new wireframe objects of the owner take their ids
// from, or null when the owner is in no model.
RescueIOContext* ContextOf(RescueWireframeOwner* owner) {
    RescueModel* model = owner ? owner->GetModel() : nullptr;
    return model ? model->IOContext : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Fault intersections

RescueFaultIntersection::RescueFaultIntersection(RescueIOContext& context_, FILE* stream)
    : RescueHistoryObject(context_, RescueTypeFaultIntersection), context(&context_) {
    ReadId(context_, stream);
    FirstSectionId = context_.ReadInt(stream);
    SecondSectionId = context_.ReadInt(stream);
    RescueReadRecordEnd(context_, stream);
}

RescueFaultIntersection::~RescueFaultIntersection() {
    delete EdgeSetStub;
    EdgeSetStub = nullptr;
    delete SourceStub;
    SourceStub = nullptr;
}

int16_t RescueFaultIntersection::IsA(int code) {
    return code == RescueTypeFaultIntersection || RescueHistoryObject::IsA(code);
}

void RescueFaultIntersection::Relink(RescueObject* owner) {
    model = dynamic_cast<RescueModel*>(owner);
    FirstSection = FindSection(model, FirstSectionId);
    SecondSection = FindSection(model, SecondSectionId);
}

void RescueFaultIntersection::Write(FILE* stream) {
    if (!context) return;
    RescueIOContext& c = *context;
    c.WriteComment("; FaultIntersection", stream);
    c.WriteInt(id, stream);
    // An intersection whose section was not found keeps the id it read.
    c.WriteInt(FirstSection ? FirstSection->id : FirstSectionId, stream);
    c.WriteInt(SecondSection ? SecondSection->id : SecondSectionId, stream);
    RescueWriteRecordEnd(c, stream);
}

void RescueFaultIntersection::ReadWireframeParts(RescueModel* model, FILE* stream) {
    if (!model || !model->IOContext) return;
    RescueIOContext& context = *model->IOContext;
    const int stored = context.ReadInt(stream);
    if (context.StreamFailed() || stored == 0) return;
    // Every entry holds at least its id and one int after it.
    if (!RescueCountFits(context, stream, stored, RescueValueKind::Int, 2)) {
        RescueRefuseCount(context,
                          "Fault intersections wireframe: entry count %d is negative or more than "
                          "the file holds.",
                          stored);
        return;
    }
    // Entries find their intersections by id through an index of the list.
    RescueIdIndexPass pass(model->FaultIntersections);
    for (int i = 0; i < stored && !context.StreamFailed(); ++i) {
        const int intersectionId = context.ReadInt(stream);
        if (context.StreamFailed()) break;
        RescueObject* found = model->FaultIntersections
                                  ? model->FaultIntersections->FindById(intersectionId)
                                  : nullptr;
        RescueFaultIntersection* intersection = found && found->IsA(RescueTypeFaultIntersection)
                                                    ? dynamic_cast<RescueFaultIntersection*>(found)
                                                    : nullptr;
        ReadWireframePart(intersection, context, stream);
    }
}

void RescueFaultIntersection::ReadWireframePart(RescueFaultIntersection* intersection,
                                                RescueIOContext& context, FILE* stream) {
    const int v = context.ReadFileVersion;
    std::unique_ptr<RescueEdgeSetStub> sourceStub;
    std::unique_ptr<RescueEdgeSetStub> edgeSetStub;
    int loopId = 0;
    if (v < 30) {
        loopId = context.ReadInt(stream);
        // Versions 28 and 29 write 1 as a flag before a stub of the section
        // edge set that holds the loop, and the loop id after it.
        if ((v == 28 || v == 29) && loopId == 1 && !context.StreamFailed()) {
            sourceStub = std::make_unique<RescueEdgeSetStub>(context, stream);
            loopId = context.ReadInt(stream);
        }
    } else {
        const int flag = context.ReadInt(stream);
        if (flag == 1 && !context.StreamFailed()) {
            edgeSetStub = std::make_unique<RescueEdgeSetStub>(context, stream);
        }
    }
    // An entry cut short by the end of the stream changes nothing.
    const bool complete = !context.StreamFailed();
    RescueReadRecordEnd(context, stream);
    if (!intersection || !complete) return;

    if (v < 30) {
        intersection->LoopId = loopId;
        // These files store no edge set of the intersection's own: a stub
        // it holds was made by relinking an earlier reading, whose edge set
        // went with that reading's wireframe.
        delete intersection->EdgeSetStub;
        intersection->EdgeSetStub = nullptr;
    }
    // A stub read again replaces the one read before.
    if (sourceStub) {
        delete intersection->SourceStub;
        intersection->SourceStub = sourceStub.release();
    }
    if (edgeSetStub) {
        delete intersection->EdgeSetStub;
        intersection->EdgeSetStub = edgeSetStub.release();
    }
}

RescueEdgeSet* RescueFaultIntersection::CreateEdgeSet() {
    RescueIOContext* sectionContext = ContextOf(FirstSection);
    if (!sectionContext || !FirstSection->GetOrCreateWireframe()) return nullptr;
    auto* edgeSet = new RescueEdgeSet(FirstSection); // joins the section's wireframe
    edgeSet->SetOwner(FirstSection);
    delete EdgeSetStub;
    EdgeSetStub = new RescueEdgeSetStub(*sectionContext, edgeSet);
    return edgeSet;
}

void RescueFaultIntersection::RelinkWireframe(RescueModel* relinkModel) {
    // An intersection that has its own edge set (from the file, or made by
    // an earlier call) keeps it: relinking twice makes no second one.
    if (!relinkModel || EdgeSetStub) return;
    // 1. The section edge set that holds the loop, when the file gave no
    //    stub of it: the first section's edge set, else the second's.
    if (!SourceStub && LoopId != 0 && relinkModel->IOContext) {
        for (RescueSection* section : {FirstSection, SecondSection}) {
            RescueEdgeSet* sectionEdgeSet = section ? section->GetEdgeSet() : nullptr;
            if (sectionEdgeSet && sectionEdgeSet->FindLoop(LoopId)) {
                SourceStub = new RescueEdgeSetStub(*relinkModel->IOContext, sectionEdgeSet);
                break;
            }
        }
    }
    // 2. Files from version 30 on store no loop id.
    if (!SourceStub || LoopId == 0) return;

    // 3. The loop to copy.
    RescueEdgeSet* source = SourceStub->Resolve(relinkModel, 1);
    RescueTrimLoop* original = source ? source->FindLoop(LoopId) : nullptr;
    if (!original) return;

    // 4. The intersection's own edge set.
    if (!CreateEdgeSet()) return;

    // 5. A copy of the loop as its boundary loop.
    RescueEdgeSet* own = EdgeSetStub->Resolve(relinkModel, 1);
    if (!own) return;
    auto* copy = new RescueTrimLoop(FirstSection, original->LoopClass->RawText());
    own->AddBoundaryLoop(copy);

    // 6. An edge of the copy along each edge's poly line, in order.
    for (int i = 0; i < original->LoopEdges->Count(); ++i) {
        auto* edge = static_cast<RescueTrimEdge*>(original->LoopEdges->GetItem(i));
        RescuePolyLine* polyLine = edge->GetPolyLine(relinkModel);
        // A new edge takes its id from the context of the poly line's model.
        if (!polyLine || !RescueWireframeContext(polyLine->wireframe)) return;
        copy->AddEdge(new RescueTrimEdge(polyLine, edge->Value));
    }
}

void RescueObjectList::ReadFaultIntersections(RescueIOContext& context, FILE* stream) {
    ReadElements<RescueFaultIntersection>(context, stream);
}

// ---------------------------------------------------------------------------
// Reservoirs

RescueReservoir::RescueReservoir(RescueIOContext& context, FILE* stream)
    : RescueObject(context, RescueTypeReservoir) {
    try {
        ReadId(context, stream);
        ReservoirName = new RescueString(context, stream);
        const int stored = context.ReadInt(stream);
        if (context.StreamFailed()) return;
        if (!RescueCountFits(context, stream, stored, RescueValueKind::Int)) {
            RescueRefuseCount(context,
                              "Reservoir %d: member count %d is negative or more than the file "
                              "holds.",
                              id, stored);
            return;
        }
        if (stored > 0) {
            memberIds = static_cast<int32_t*>(RescueAllocateOrThrow(stored, sizeof(int32_t), true));
            memberCount = stored;
            context.ReadPlainIntArray(memberIds, memberCount, stream);
        }
        RescueReadRecordEnd(context, stream);
    } catch (...) {
        Release();
        throw;
    }
}

void RescueReservoir::Release() {
    delete ReservoirName;
    ReservoirName = nullptr;
    std::free(memberIds);
    memberIds = nullptr;
    memberCount = 0;
}

RescueReservoir::~RescueReservoir() {
    Release();
}

int16_t RescueReservoir::IsA(int code) {
    return code == RescueTypeReservoir || code == RescueTypeObject;
}

int RescueReservoir::MemberId(int index) const {
    if (index < 0 || index >= memberCount || !memberIds) return 0;
    return memberIds[index];
}

void RescueReservoir::Write(RescueIOContext& context, FILE* stream) {
    context.WriteComment("; Reservoir", stream);
    context.WriteInt(id, stream);
    if (ReservoirName) {
        ReservoirName->Write(context, stream);
    } else {
        context.WriteInt(0, stream);
    }
    context.WriteInt(memberCount, stream);
    if (memberIds) context.WritePlainIntArray(memberIds, memberCount, stream);
    RescueWriteRecordEnd(context, stream);
}

void RescueObjectList::ReadReservoirs(RescueIOContext& context, FILE* stream) {
    ReadElements<RescueReservoir>(context, stream);
}

// ---------------------------------------------------------------------------
// Geometry units

RescueGeometryUnit::RescueGeometryUnit(RescueIOContext& context, FILE* stream)
    : RescueObject(context, RescueTypeGeometryUnit) {
    ReadId(context, stream);
    FirstInt = context.ReadInt(stream);
    TopLayerNdx = context.ReadInt(stream);
    BottomLayerNdx = context.ReadInt(stream);
    RescueReadRecordEnd(context, stream);
}

int16_t RescueGeometryUnit::IsA(int code) {
    return code == RescueTypeGeometryUnit || code == RescueTypeObject;
}

void RescueGeometryUnit::Relink(RescueObject* owner) {
    geometry = RescueAsGeometry(owner);
}

void RescueGeometryUnit::Write(FILE* stream) {
    RescueModel* geometryModel = geometry ? geometry->Model : nullptr;
    if (geometryModel && geometryModel->IOContext) WriteRecord(*geometryModel->IOContext, stream);
}

void RescueGeometryUnit::WriteRecord(RescueIOContext& context, FILE* stream) {
    context.WriteComment("; GeometryUnit", stream);
    context.WriteInt(id, stream);
    context.WriteInt(FirstInt, stream);
    context.WriteInt(TopLayerNdx, stream);
    context.WriteInt(BottomLayerNdx, stream);
    RescueWriteRecordEnd(context, stream);
}

void RescueObjectList::ReadGeometryUnits(RescueIOContext& context, FILE* stream) {
    ReadElements<RescueGeometryUnit>(context, stream);
}
