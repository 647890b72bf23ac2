/*
 * Reads and writes coordinate-system records, their three axes and the vertices nested in them,
 * and frees whatever part of such a nesting no model holds. A system record holds three axis
 * records and, after a flag of 1, an origin vertex; a vertex record may carry, after the same
 * flag, a coordinate system of its own. Reading therefore recurses, and a level argument counts
 * the enclosing systems so that the depth can be capped. SetModel registers the chain with a
 * model, after which destructors only unregister; unattached chains are deleted by a loop rather
 * than by recursion.
 */
#include "model/RescueCoordinateSystem.h"

#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueString.h"
#include "model/RescueModel.h"

namespace {

// Names are plain string values read into a 255-byte buffer.
RescueString* ReadName(RescueIOContext& context, FILE* stream) {
    // Starting the buffer empty means the name is empty if ReadString stores nothing.
    char buffer[255];
    buffer[0] = '\0';
    context.ReadString(buffer, sizeof buffer, stream);
    return new RescueString(buffer);
}

const char* RawText(const RescueString* string) {
    return string ? string->RawText() : nullptr;
}

// Deletes, without recursion, the unattached part of a chain that starts
// at vertex: the vertex, its coordinate system, that system's origin
// vertex and so on, up to the first object that belongs to a model.
void DeleteUnattachedChain(RescueVertex* vertex) {
    // Example: V1 to S1 to V2 to S2, where only S2 has a model. The loop deletes V1, S1 and V2,
    // then returns at S2, which the model keeps.
    while (vertex && !vertex->model) {
        RescueCoordinateSystem* system = vertex->coordinateSystem;
        // Each link is cleared before its delete, so that destructor does not walk the chain
        // again; the call stack stays flat however deep the nesting is.
        vertex->coordinateSystem = nullptr;
        delete vertex;
        if (!system || system->model) return;
        vertex = system->originVertex;
        system->originVertex = nullptr;
        delete system;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Axis

RescueCoordinateSystemAxis::RescueCoordinateSystemAxis(RescueIOContext& context, FILE* stream)
    : RescueObject(context, RescueTypeCoordinateSystemAxis) {
    // A throwing constructor runs no destructor, so the strings read so far are freed here; unread
    // ones are still null.
    try {
        ReadId(context, stream);
        name = ReadName(context, stream);
        UnitOfMeasure = ReadName(context, stream);
        RescueReadRecordEnd(context, stream);
    } catch (...) {
        delete name;
        delete UnitOfMeasure;
        throw;
    }
}

RescueCoordinateSystemAxis::~RescueCoordinateSystemAxis() {
    delete name;
    delete UnitOfMeasure;
}

int16_t RescueCoordinateSystemAxis::IsA(int code) {
    return code == RescueTypeCoordinateSystemAxis || code == RescueTypeObject ? 1 : 0;
}

void RescueCoordinateSystemAxis::Relink(RescueObject* holder) {
    // A holder that is not a coordinate system leaves owner null, and Write then writes nothing.
    owner = holder && holder->IsA(RescueTypeCoordinateSystem)
                ? static_cast<RescueCoordinateSystem*>(holder)
                : nullptr;
}

void RescueCoordinateSystemAxis::Write(FILE* stream) {
    if (!owner || !owner->context) return;
    RescueIOContext& context = *owner->context;
    context.WriteComment("; Coordinate system axis", stream);
    context.WriteInt(id, stream);
    context.WriteString(RawText(name), stream);
    context.WriteString(RawText(UnitOfMeasure), stream);
    RescueWriteRecordEnd(context, stream);
}

// ---------------------------------------------------------------------------
// Vertex

RescueVertex::RescueVertex(RescueIOContext& context, FILE* stream)
    : RescueVertex(context, stream, 0) {}

RescueVertex::RescueVertex(RescueIOContext& context, FILE* stream, int level)
    : RescueObject(context, RescueTypeVertex) {
    try {
        Read(context, stream, level);
    } catch (...) {
        // The nested system, being unattached, deletes the chain below itself.
        delete VertexName;
        RescueCoordinateSystem* system = coordinateSystem;
        coordinateSystem = nullptr;
        delete system;
        throw;
    }
}

void RescueVertex::Read(RescueIOContext& context, FILE* stream, int level) {
    // The record stores no object id: a vertex keeps the one it took.
    VertexName = ReadName(context, stream);
    X = context.ReadDouble(stream);
    Y = context.ReadDouble(stream);
    Z = context.ReadDouble(stream);
    // Only a flag of 1 on a stream that has not failed brings a nested system; any other value
    // means none.
    int flag = context.ReadInt(stream);
    if (flag == 1 && !context.StreamFailed()) {
        // Example: the top system reads at level 0 and its origin vertex at level 1; a system
        // inside that vertex reads at level 1 and its vertex at level 2. So a vertex at level 64
        // already lies inside 64 systems and refuses a 65th. It also skips the record end, and the
        // failure stops later reads.
        if (level >= kRescueMaxCoordinateSystemNesting) {
            context.AppendError("Coordinate systems and vertices nest more than 64 coordinate "
                                "systems deep.");
            context.SetStreamFailure();
            return;
        }
        coordinateSystem = new RescueCoordinateSystem(context, stream, level);
    }
    RescueReadRecordEnd(context, stream);
}

RescueVertex::~RescueVertex() {
    delete VertexName;
    // An attached vertex leaves the systems below it to the model.
    if (model) {
        model->UnregisterObject(this);
        return;
    }
    RescueCoordinateSystem* system = coordinateSystem;
    coordinateSystem = nullptr;
    // The vertex's own system is deleted directly; the rest of the chain, starting from that
    // system's origin vertex, goes through the loop. The origin vertex is detached first, so that
    // system's Release finds nothing to delete.
    if (system && !system->model) {
        RescueVertex* next = system->originVertex;
        system->originVertex = nullptr;
        delete system;
        DeleteUnattachedChain(next);
    }
}

int16_t RescueVertex::IsA(int code) {
    return code == RescueTypeVertex || code == RescueTypeObject ? 1 : 0;
}

void RescueVertex::Write(RescueIOContext& context, FILE* stream) {
    context.WriteComment("; Vertex", stream);
    context.WriteString(RawText(VertexName), stream);
    context.WriteDouble(X, stream);
    context.WriteDouble(Y, stream);
    context.WriteDouble(Z, stream);
    // The flag is written only as 0 or 1, matching what Read accepts.
    context.WriteInt(coordinateSystem ? 1 : 0, stream);
    if (coordinateSystem) coordinateSystem->Write(stream);
    RescueWriteRecordEnd(context, stream);
}

// ---------------------------------------------------------------------------
// Coordinate system

RescueCoordinateSystem::RescueCoordinateSystem(RescueIOContext& context, FILE* stream)
    : RescueCoordinateSystem(context, stream, 0) {}

RescueCoordinateSystem::RescueCoordinateSystem(RescueIOContext& context, FILE* stream, int level)
    : RescueHistoryObject(context, RescueTypeCoordinateSystem), context(&context) {
    try {
        Read(context, stream, level);
    } catch (...) {
        Release();
        throw;
    }
}

void RescueCoordinateSystem::Read(RescueIOContext& context, FILE* stream, int level) {
    // Read follows the layout of the file being read, while Write follows the context's write
    // version.
    const int version = context.ReadFileVersion;
    // Before version 20 the record has no id and the system keeps the one
    // it took from the counter.
    if (version >= 20) ReadId(context, stream);
    name = ReadName(context, stream);
    Orientation = context.ReadInt(stream);
    for (RescueCoordinateSystemAxis*& axis : axes) {
        axis = new RescueCoordinateSystemAxis(context, stream);
        // Each axis needs the system as owner, because its Write uses the system's context.
        axis->Relink(this);
    }
    int flag = context.ReadInt(stream);
    if (flag == 1 && !context.StreamFailed()) {
        // The vertex sits inside this system, so it reads one level deeper.
        originVertex = new RescueVertex(context, stream, level + 1);
    }
    // Files before version 6 keep the projection values at 0.
    if (version >= 6) {
        InSys = context.ReadInt(stream);
        InZone = context.ReadInt(stream);
        InUnit = context.ReadInt(stream);
        InSpheroid = context.ReadInt(stream);
        SemiMajorAxis = context.ReadDouble(stream);
        EccentricityOrSemiMinorAxis = context.ReadDouble(stream);
        StandardLat = context.ReadDouble(stream);
        SecondLat = context.ReadDouble(stream);
        CentralLong = context.ReadDouble(stream);
        LatOrigin = context.ReadDouble(stream);
        FalseEasting = context.ReadDouble(stream);
        FalseNorthing = context.ReadDouble(stream);
    }
    RescueReadRecordEnd(context, stream);
}

void RescueCoordinateSystem::Release() {
    delete name;
    name = nullptr;
    for (RescueCoordinateSystemAxis*& axis : axes) {
        delete axis;
        axis = nullptr;
    }
    // An attached system leaves its origin vertex to the model.
    if (model) {
        model->UnregisterObject(this);
        return;
    }
    RescueVertex* vertex = originVertex;
    originVertex = nullptr;
    DeleteUnattachedChain(vertex);
}

RescueCoordinateSystem::~RescueCoordinateSystem() {
    Release();
}

int16_t RescueCoordinateSystem::IsA(int code) {
    return code == RescueTypeCoordinateSystem || RescueHistoryObject::IsA(code);
}

void RescueCoordinateSystem::SetModel(RescueModel* target) {
    if (!target) return;
    RescueCoordinateSystem* system = this;
    while (system && !system->model) {
        system->model = target;
        // Taking the model's context makes later Writes use the model's versions.
        system->context = target->IOContext;
        target->RegisterObject(system);
        RescueVertex* vertex = system->originVertex;
        // The walk ends at a missing vertex, at a vertex already attached, or, through the loop
        // condition, at a vertex without a system.
        if (!vertex || vertex->model) return;
        vertex->model = target;
        target->RegisterObject(vertex);
        system = vertex->coordinateSystem;
    }
}

RescueCoordinateSystemAxis* RescueCoordinateSystem::FindAxis(int axisId) const {
    for (RescueCoordinateSystemAxis* axis : axes) {
        if (axis && axis->Id() == axisId) return axis;
    }
    return nullptr;
}

RescueCoordinateSystemAxis* RescueCoordinateSystem::GetAxis(unsigned index) const {
    // A negative index passed in becomes a large unsigned value, so it too gives null.
    return index < 3 ? axes[index] : nullptr;
}

int RescueCoordinateSystem::IndexOfAxis(const RescueCoordinateSystemAxis* axis) const {
    for (int i = 0; i < 3; ++i) {
        // A null argument returns -1 even when some slots are null.
        if (axis && axes[i] == axis) return i;
    }
    return -1;
}

void RescueCoordinateSystem::Write(FILE* stream) {
    // A system that never got a context writes nothing.
    if (!context) return;
    RescueIOContext& out = *context;
    const int version = out.FileVersion;
    out.WriteComment("; Coordinate System", stream);
    // The id is written from version 20 on, matching Read's layout.
    if (version >= 20) out.WriteInt(id, stream);
    out.WriteString(RawText(name), stream);
    out.WriteInt(Orientation, stream);
    for (RescueCoordinateSystemAxis* axis : axes) {
        if (axis) axis->Write(stream);
    }
    out.WriteInt(originVertex ? 1 : 0, stream);
    if (originVertex) originVertex->Write(out, stream);
    if (version >= 6) {
        out.WriteInt(InSys, stream);
        out.WriteInt(InZone, stream);
        out.WriteInt(InUnit, stream);
        out.WriteInt(InSpheroid, stream);
        out.WriteDouble(SemiMajorAxis, stream);
        out.WriteDouble(EccentricityOrSemiMinorAxis, stream);
        out.WriteDouble(StandardLat, stream);
        out.WriteDouble(SecondLat, stream);
        out.WriteDouble(CentralLong, stream);
        out.WriteDouble(LatOrigin, stream);
        out.WriteDouble(FalseEasting, stream);
        out.WriteDouble(FalseNorthing, stream);
    }
    RescueWriteRecordEnd(out, stream);
}
