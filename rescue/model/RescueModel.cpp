#include "model/RescueModel.h"

#include "core/RescueCountCheck.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueNameValueTable.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueSideFileCalls.h"
#include "core/RescueString.h"
#include "model/RescueLogicalOrder.h"
#include "model/RescueWireframe.h"
#include "model/cSetRescueWireframe.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

char* CopyPath(const char* path) {
    if (!path) return nullptr;
    size_t size = std::strlen(path) + 1;
    char* copy = static_cast<char*>(RescueAllocateOrThrow(static_cast<int64_t>(size), 1));
    std::memcpy(copy, path, size);
    return copy;
}

// Deletes an owned list with every item in it.
void DeleteList(RescueObjectList*& list) {
    if (!list) return;
    list->DeleteAll();
    delete list;
    list = nullptr;
}

RescueObject* FindInList(const RescueObjectList* list, int id) {
    return list ? list->FindById(id) : nullptr;
}

// The context's temporary registry serving a type code, null for codes that
// no registry serves (and for every code outside an open).
RescueIdRegistry* RegistryFor(const RescueIOContext& context, int typeCode) {
    switch (typeCode) {
    case RescueTypeBlockUnitSide:
        return context.BlockUnitSideRegistry;
    case RescueTypeProperty:
        return context.PropertyRegistry;
    case RescueTypePropertyGroup:
        return context.PropertyGroupRegistry;
    case RescueTypeWellboreProperty:
        return context.WellborePropertyRegistry;
    case RescueTypeGrid:
        return context.GridRegistry;
    case RescueTypeGeometry:
        return context.GeometryRegistry;
    case RescueTypeMacroVolume:
        return context.MacroVolumeRegistry;
    case RescueTypeModelPropertyGroup:
        return context.ModelPropertyGroupRegistry;
    case RescueTypeTimeStepGroup:
        return context.TimeStepGroupRegistry;
    case RescueTypeGeobodyPart:
        return context.GeobodyPartRegistry;
    case RescueTypeGeobodyVolume:
        return context.GeobodyVolumeRegistry;
    default:
        return nullptr;
    }
}

} // namespace

RescueModel::RescueModel(RescueIOContext& context) : RescueHistoryObject(context, RescueTypeModel) {
    ModelName = new RescueString("Unnamed");
    Units = new RescueObjectList();
    Blocks = new RescueObjectList();
    Horizons = new RescueObjectList();
    Wellbores = new RescueObjectList();
    Sections = new RescueObjectList();
    WireframeSet = new cSetRescueWireframe();
    ReferenceSurfaces = new RescueObjectList();
    Lookups = new RescueObjectList();
    NameValueTable = new RescueNameValueTable();
    ModelPropertyGroups = new RescueObjectList();
    Histories = new RescueObjectList();
    Geobodies = new RescueObjectList();
    EventDescriptions = new RescueObjectList();
    FaultIntersections = new RescueObjectList();
    Reservoirs = new RescueObjectList();
    GlobalGeometries = new RescueObjectList();
    GlobalGeometryPropertyGroups = new RescueObjectList();
    RegisteredObjects = new RescueObjectSet();
    IOContext = &context;
    const int16_t swap = context.SwapOnWrite ? 1 : 0;
    UnsignedWidth = 4;
    UnsignedSwap = swap;
    IntWidth = 4;
    IntSwap = swap;
    context.NextId = 1;
}

RescueModel::~RescueModel() {
    DeleteList(GlobalGeometries);
    delete ModelName;
    ModelName = nullptr;
    DeleteList(Units);
    DeleteList(Blocks);
    DeleteList(Wellbores);
    DeleteList(Horizons);
    DeleteList(Sections);
    DeleteList(ReferenceSurfaces);
    DeleteList(Lookups);
    delete NameValueTable;
    NameValueTable = nullptr;
    std::free(BasePath);
    BasePath = nullptr;
    std::free(SourcePath);
    SourcePath = nullptr;
    DeleteList(ModelPropertyGroups);

    // Registered objects unregister themselves when destroyed; each is taken
    // out of the set before it is deleted, so one that does not unregister
    // is still deleted exactly once and the loop always ends.
    if (RegisteredObjects) {
        while (RegisteredObjects->Count > 0) {
            RescueObject* object = RegisteredObjects->GetItem(0);
            if (!object || !RegisteredObjects->Remove(object)) break;
            delete object;
        }
        delete RegisteredObjects;
        RegisteredObjects = nullptr;
    }
    CoordinateSystem = nullptr;

    DeleteList(Histories);
    delete ColorTables;
    ColorTables = nullptr;
    DeleteList(Geobodies);
    DeleteList(EventDescriptions);
    DeleteList(FaultIntersections);
    DeleteList(Reservoirs);
    DeleteList(GlobalGeometryPropertyGroups);
    // After every owner, whose end detaches it from its wireframe.
    delete WireframeSet;
    WireframeSet = nullptr;
    delete LogicalOrder;
    LogicalOrder = nullptr;
}

int16_t RescueModel::IsA(int code) {
    return code == RescueTypeModel ? 1 : RescueHistoryObject::IsA(code);
}

RescueLogicalOrder* RescueModel::GetLogicalOrder() {
    if (!LogicalOrder && IOContext) LogicalOrder = new RescueLogicalOrder(*IOContext);
    return LogicalOrder;
}

void RescueModel::RegisterObject(RescueObject* object) {
    if (RegisteredObjects && object) RegisteredObjects->Add(object);
}

void RescueModel::UnregisterObject(RescueObject* object) {
    if (RegisteredObjects && object) RegisteredObjects->Remove(object);
}

void RescueModel::SetBasePath(const char* path) {
    char* copy = CopyPath(path);
    std::free(BasePath);
    BasePath = copy;
}

void RescueModel::SetSourcePath(const char* path) {
    char* copy = CopyPath(path);
    std::free(SourcePath);
    SourcePath = copy;
}

// --- finders -------------------------------------------------------------

RescueObject* RescueModel::FindRegisteredObject(int id) {
    if (!RegisteredObjects) return nullptr;
    for (int i = 0; i < RegisteredObjects->Count; ++i) {
        RescueObject* object = RegisteredObjects->GetItem(i);
        if (object && object->id == id) return object;
    }
    return nullptr;
}

// Blocks, horizons, sections and global geometries are held as plain objects
// until their classes carry the nested lists these finders walk; until then
// nothing nested is found.
RescueObject* RescueModel::FindBlockUnit(int) {
    return nullptr;
}
RescueObject* RescueModel::FindBlockUnitHorizonSurface(int) {
    return nullptr;
}
RescueObject* RescueModel::FindHorizonIJSurface(int) {
    return nullptr;
}
RescueObject* RescueModel::FindSectionIJSurface(int) {
    return nullptr;
}
RescueObject* RescueModel::FindGeometryProperty(int) {
    return nullptr;
}

RescueObject* RescueModel::FindReferenceSurface(int id) {
    if (RescueObject* found = FindInList(ReferenceSurfaces, id)) return found;
    return FindBlockUnitHorizonSurface(id);
}

RescueObject* RescueModel::FindIJSurface(int id) {
    if (RescueObject* found = FindHorizonIJSurface(id)) return found;
    return FindSectionIJSurface(id);
}

RescueObject* RescueModel::FindSurface(int id) {
    if (RescueObject* found = FindBlockUnitHorizonSurface(id)) return found;
    return FindInList(Sections, id);
}

// The geometries of block units and geobody parts join the search once
// those classes carry them; the global geometries are searched last.
RescueObject* RescueModel::FindGeometry(int id) {
    return FindInList(GlobalGeometries, id);
}

RescueObject* RescueModel::FindObject(int typeCode, int id) {
    switch (typeCode) {
    case RescueTypeModel:
        return this;
    case RescueTypeBlock:
        return FindInList(Blocks, id);
    case RescueTypeUnit:
        return FindInList(Units, id);
    case RescueTypeHorizon:
        return FindInList(Horizons, id);
    case RescueTypeSection:
        return FindInList(Sections, id);
    case RescueTypeWellbore:
        return FindInList(Wellbores, id);
    case RescueTypeLookup:
        return FindInList(Lookups, id);
    case RescueTypeHistory:
        return FindInList(Histories, id);
    case RescueTypeGeobody:
        return FindInList(Geobodies, id);
    case RescueTypeEventDescr:
        return FindInList(EventDescriptions, id);
    case RescueTypeFaultIntersection:
        return FindInList(FaultIntersections, id);
    case RescueTypeBlockUnit:
        return FindBlockUnit(id);
    case RescueTypeBlockUnitHorizonSurface:
        return FindBlockUnitHorizonSurface(id);
    case RescueTypeCoordinateSystem:
        // The registered set also holds vertices, whose ids may equal a
        // coordinate system's: only a coordinate system answers.
        if (!RegisteredObjects) return nullptr;
        for (int i = 0; i < RegisteredObjects->Count; ++i) {
            RescueObject* object = RegisteredObjects->GetItem(i);
            if (object && object->id == id && object->IsA(RescueTypeCoordinateSystem)) {
                return object;
            }
        }
        return nullptr;
    case RescueTypeSurface:
        return FindSurface(id);
    case RescueTypeReferenceSurface:
        return FindReferenceSurface(id);
    case RescueTypeIJSurface:
        return FindIJSurface(id);
    case RescueTypeWireframe:
        return WireframeSet ? WireframeSet->FindWireframe(id) : nullptr;
    default:
        break;
    }
    if (!IOContext) return nullptr;
    RescueIdRegistry* registry = RegistryFor(*IOContext, typeCode);
    return registry ? registry->Find(id) : nullptr;
}

// --- side files ---------------------------------------------------------------

void RescueModel::ApplyReadFormat() {
    if (!IOContext) return;
    IOContext->UnsignedWidth = UnsignedWidth;
    IOContext->UnsignedSwap = UnsignedSwap;
    IOContext->IntWidth = IntWidth;
    IOContext->IntSwap = IntSwap;
}

int16_t RescueModel::BackupFile(const char* name) {
    if (!IOContext || IOContext->MakeBackups != 1 || !name) return 0;
    const std::string backup = std::string(name) + ".bak";
    // Anything already standing under the backup's name is the oldest
    // version and stays, readable or not: rename would replace it.
    if (RescueNameTaken(backup.c_str())) return 0;
    return RescueSideFileCalls().Rename(name, backup.c_str()) == 0 ? 1 : 0;
}
