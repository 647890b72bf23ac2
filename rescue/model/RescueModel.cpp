#include "model/RescueModel.h"

#include "core/RescueCountCheck.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueIdRegistry.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueNameValueTable.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescuePropertyValue.h"
#include "core/RescueSideFile.h"
#include "core/RescueSideFileCalls.h"
#include "core/RescueString.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueIJSurface.h"
#include "geometry/RescueProperty.h"
#include "model/RescueBlock.h"
#include "model/RescueBlockUnit.h"
#include "model/RescueColorTable.h"
#include "model/RescueCoordinateSystem.h"
#include "model/RescueFaultIntersection.h"
#include "model/RescueGeobody.h"
#include "model/RescueLogicalOrder.h"
#include "model/RescueSurface.h"
#include "model/RescueWireframe.h"
#include "model/cSetRescueWireframe.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

// The block units of a block and the block-unit horizon surfaces of a
// horizon, as the model's lists hold them; null for anything else.
RescueObjectList* BlockUnitsOf(RescueObject* object) {
    auto* block = dynamic_cast<RescueBlock*>(object);
    return block ? block->BlockUnits : nullptr;
}

RescueObjectList* HorizonSurfacesOf(RescueObject* object) {
    auto* horizon = dynamic_cast<RescueHorizon*>(object);
    return horizon ? horizon->BlockUnitHorizonSurfaces : nullptr;
}

void UnloadSurfaceWireframe(RescueObject* surface) {
    static_cast<RescueSurface*>(surface)->UnloadWireframe();
}

char* CopyPath(const char* path) {
    if (!path) return nullptr;
    size_t size = std::strlen(path) + 1;
    char* copy = static_cast<char*>(RescueAllocateOrThrow(static_cast<int64_t>(size), 1));
    std::memcpy(copy, path, size);
    return copy;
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

// --- the main model file ------------------------------------------------------

// One section of the main model file: the versions that carry it (first and
// last, both included), the progress text reported just before it (null:
// none) and its reader.
struct MainFileSection {
    int from;
    int to;
    const char* progress;
    void (*read)(RescueModel& model, RescueIOContext& context, FILE* stream);
};

constexpr int kFirstVersion = 4;
constexpr int kLastVersion = 37;

void ReadCoordinateSystem(RescueModel& model, RescueIOContext& context, FILE* stream) {
    auto* system = new RescueCoordinateSystem(context, stream);
    // Attached even when the stream failed inside it: the model's
    // registered set then deletes it with everything below it.
    system->SetModel(&model);
    model.CoordinateSystem = system;
}

void ReadModelName(RescueModel& model, RescueIOContext& context, FILE* stream) {
    char name[255] = {};
    context.ReadString(name, sizeof name, stream);
    model.ModelName->Assign(name);
}

void ReadNameValueTable(RescueModel& model, RescueIOContext& context, FILE* stream) {
    auto* table = new RescueNameValueTable(context, stream);
    delete model.NameValueTable;
    model.NameValueTable = table;
}

void ReadColorTables(RescueModel& model, RescueIOContext& context, FILE* stream) {
    auto* tables = new RescueColorTableList(context, stream);
    delete model.ColorTables;
    model.ColorTables = tables;
}

void ReadModelKeyedBlock(RescueModel& model, RescueIOContext& context, FILE* stream) {
    RescueReadKeyedBlock(context, stream, [&](const char* key, RescuePropertyValue& value) {
        if (std::strcmp(key, "properties") == 0) model.PropertiesId = value.ReadInt();
    });
}

// The sections in file order. The wireframe set's flat sections are read
// by files before 14, which thereby carry the model's whole wireframe; the
// logical order is stored from version 30 on and built from the lists
// before.
const MainFileSection kMainFileSections[] = {
    {14, kLastVersion, nullptr,
     [](RescueModel&, RescueIOContext& c, FILE* s) { c.ReadInt(s); }}, // not used
    {kFirstVersion, kLastVersion, nullptr, ReadModelName},
    {kFirstVersion, kLastVersion, "Coordinate System", ReadCoordinateSystem},
    {kFirstVersion, kLastVersion, nullptr,
     [](RescueModel& m, RescueIOContext& c, FILE* s) { m.Units->ReadUnits(c, s); }},
    {kFirstVersion, kLastVersion, nullptr,
     [](RescueModel& m, RescueIOContext& c, FILE* s) { m.Blocks->ReadBlocks(c, s); }},
    {kFirstVersion, kLastVersion, nullptr,
     [](RescueModel& m, RescueIOContext& c, FILE* s) { m.Horizons->ReadHorizons(c, s); }},
    {kFirstVersion, kLastVersion, nullptr,
     [](RescueModel& m, RescueIOContext& c, FILE* s) { m.Wellbores->ReadWellbores(c, s); }},
    {kFirstVersion, kLastVersion, nullptr,
     [](RescueModel& m, RescueIOContext& c, FILE* s) { m.Sections->ReadSections(c, s); }},
    {kFirstVersion, 13, "Poly Lines",
     [](RescueModel& m, RescueIOContext& c, FILE* s) { m.WireframeSet->ReadPolyLines(c, s); }},
    {kFirstVersion, 13, "Trim Vertexes",
     [](RescueModel& m, RescueIOContext& c, FILE* s) {
         m.WireframeSet->ReadTrimVertices(c, s);
         m.WireframeLoaded = 1;
     }},
    {5, kLastVersion, nullptr,
     [](RescueModel& m, RescueIOContext& c, FILE* s) {
         m.ReferenceSurfaces->ReadReferenceSurfaces(c, s);
     }},
    {5, kLastVersion, "Lookup Tables",
     [](RescueModel& m, RescueIOContext& c, FILE* s) { m.Lookups->ReadLookups(c, s); }},
    {8, kLastVersion, "Name/Value Pairs", ReadNameValueTable},
    {11, kLastVersion, "Property Model Groups",
     [](RescueModel& m, RescueIOContext& c, FILE* s) {
         m.ModelPropertyGroups->ReadModelPropertyGroups(c, s);
     }},
    {20, kLastVersion, "Histories",
     [](RescueModel& m, RescueIOContext& c, FILE* s) { m.Histories->ReadHistories(c, s); }},
    {20, kLastVersion, "Color Tables", ReadColorTables},
    {20, kLastVersion, "GeoBodies",
     [](RescueModel& m, RescueIOContext& c, FILE* s) { m.Geobodies->ReadGeobodies(c, s); }},
    {24, kLastVersion, "Event Descriptions",
     [](RescueModel& m, RescueIOContext& c, FILE* s) {
         m.EventDescriptions->ReadEventDescrs(c, s);
     }},
    {24, kLastVersion, "Fault Intersections",
     [](RescueModel& m, RescueIOContext& c, FILE* s) {
         m.FaultIntersections->ReadFaultIntersections(c, s);
     }},
    {25, kLastVersion, nullptr,
     [](RescueModel& m, RescueIOContext& c, FILE* s) { m.Rotation = c.ReadFloat(s); }},
    {28, kLastVersion, "Global Geometries",
     [](RescueModel& m, RescueIOContext& c, FILE* s) { m.GlobalGeometries->ReadGeometries(c, s); }},
    {29, kLastVersion, "Global Geometry Property Groups",
     [](RescueModel& m, RescueIOContext& c, FILE* s) {
         m.GlobalGeometryPropertyGroups->ReadPropertyGroups(c, s);
     }},
    {29, kLastVersion, nullptr,
     [](RescueModel& m, RescueIOContext& c, FILE* s) { m.Reservoirs->ReadReservoirs(c, s); }},
    {kFirstVersion, 29, nullptr,
     [](RescueModel& m, RescueIOContext&, FILE*) {
         delete m.LogicalOrder;
         m.LogicalOrder = nullptr;
         m.GetLogicalOrder()->BuildFromModel(&m);
     }},
    {30, kLastVersion, nullptr,
     [](RescueModel& m, RescueIOContext&, FILE* s) {
         delete m.LogicalOrder;
         m.LogicalOrder = new RescueLogicalOrder(&m, s);
     }},
    {37, kLastVersion, nullptr, ReadModelKeyedBlock},
};

// The header: binary, the version byte and (from 12 on) the 17 bytes
// "Rescue Model File", skipped unchecked; text, one line holding either
// "Rescue Model File Version n" or "File Version n". 0 when no version
// could be read.
int ReadMainFileHeader(RescueIOContext& context, FILE* stream) {
    if (context.BinaryFlag) {
        const int version = context.ReadByte(stream);
        if (version >= 12) {
            char magic[17];
            if (std::fread(magic, 1, sizeof magic, stream) != sizeof magic) {
                context.SetStreamFailure();
            }
        }
        return context.StreamFailed() ? 0 : version;
    }
    char line[256] = {};
    if (!context.ReadString(line, sizeof line, stream)) return 0;
    int version = 0;
    const char* format = std::strncmp(line, "Rescue", 6) == 0 ? "Rescue Model File Version %d\n"
                                                              : "File Version %d\n";
    if (std::sscanf(line, format, &version) != 1) return 0;
    return version;
}

// --- the model wireframe file's walks ------------------------------------------

template <class Visit> void ForEach(RescueObjectList* list, Visit&& visit) {
    if (!list) return;
    for (int i = 0; i < list->Count(); ++i) {
        if (RescueObject* item = list->GetItem(i)) visit(item);
    }
}

// Every macro volume of every block unit of every block.
template <class Visit> void ForEachMacroVolume(RescueObjectList* blocks, Visit&& visit) {
    ForEach(blocks, [&](RescueObject* block) {
        ForEach(BlockUnitsOf(block), [&](RescueObject* unit) {
            ForEach(static_cast<RescueBlockUnit*>(unit)->MacroVolumes, visit);
        });
    });
}

// Every block-unit horizon surface of every horizon.
template <class Visit> void ForEachHorizonSurface(RescueObjectList* horizons, Visit&& visit) {
    ForEach(horizons, [&](RescueObject* horizon) { ForEach(HorizonSurfacesOf(horizon), visit); });
}

// Every volume of every part of every geobody.
template <class Visit> void ForEachGeobodyVolume(RescueObjectList* geobodies, Visit&& visit) {
    ForEach(geobodies, [&](RescueObject* geobody) {
        ForEach(static_cast<RescueGeobody*>(geobody)->Parts, [&](RescueObject* part) {
            ForEach(static_cast<RescueGeobodyPart*>(part)->Volumes, visit);
        });
    });
}

// The refinement with this object id below a geometry, depth first.
RescueGeometry* FindRefinement(RescueGeometry* geometry, int id) {
    for (int n = 0; n < geometry->LGRCount(); ++n) {
        RescueGeometry* child = geometry->GetLGR(n);
        if (!child) continue;
        if (child->id == id) return child;
        if (RescueGeometry* found = FindRefinement(child, id)) return found;
    }
    return nullptr;
}

// Adds every refinement below the geometry, in FindRefinement's order.
void IndexRefinements(std::unordered_map<int, RescueGeometry*>& index, RescueGeometry* geometry) {
    for (int n = 0; n < geometry->LGRCount(); ++n) {
        RescueGeometry* child = geometry->GetLGR(n);
        if (!child) continue;
        index.emplace(child->id, child);
        IndexRefinements(index, child);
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

// Delegating: once the preparing constructor has finished, a throw from
// the body runs the destructor, which releases whatever was read.
RescueModel::RescueModel(RescueIOContext& context, FILE* stream) : RescueModel(context) {
    context.CurrentModel = this;
    const int version = ReadMainFileHeader(context, stream);
    context.ReadFileVersion = version;
    context.FileVersion = version;
    ReadVersion = version;
    WriteVersion = version;
    if (version < kFirstVersion || version > kLastVersion) {
        ColorTables = new RescueColorTableList(context, 10);
        return;
    }
    for (const MainFileSection& section : kMainFileSections) {
        if (context.StreamFailed()) break;
        if (version < section.from || version > section.to) continue;
        if (section.progress) context.ReportProgress(section.progress);
        section.read(*this, context, stream);
    }
    if (!ColorTables) ColorTables = new RescueColorTableList(context, 10);
}

RescueModel::~RescueModel() {
    RescueDeleteList(GlobalGeometries);
    // The surface cells of block-unit geometries and the IJ surfaces they
    // refer to are deleted with different lists: the IJ surfaces forget
    // their cells first, so that neither reaches the other once gone.
    if (Blocks) {
        for (int b = 0; b < Blocks->Count(); ++b) {
            RescueObjectList* blockUnits = BlockUnitsOf(Blocks->GetItem(b));
            for (int i = 0; blockUnits && i < blockUnits->Count(); ++i) {
                if (RescueBlockUnit* blockUnit = RescueAsBlockUnit(blockUnits->GetItem(i))) {
                    blockUnit->ResetSurfaceCellSets();
                }
            }
        }
    }
    delete ModelName;
    ModelName = nullptr;
    RescueDeleteList(Units);
    RescueDeleteList(Blocks);
    RescueDeleteList(Wellbores);
    RescueDeleteList(Horizons);
    RescueDeleteList(Sections);
    RescueDeleteList(ReferenceSurfaces);
    RescueDeleteList(Lookups);
    delete NameValueTable;
    NameValueTable = nullptr;
    std::free(BasePath);
    BasePath = nullptr;
    std::free(SourcePath);
    SourcePath = nullptr;
    RescueDeleteList(ModelPropertyGroups);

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

    RescueDeleteList(Histories);
    delete ColorTables;
    ColorTables = nullptr;
    RescueDeleteList(Geobodies);
    RescueDeleteList(EventDescriptions);
    RescueDeleteList(FaultIntersections);
    RescueDeleteList(Reservoirs);
    RescueDeleteList(GlobalGeometryPropertyGroups);
    // After every owner, whose end detaches it from its wireframe.
    delete WireframeSet;
    WireframeSet = nullptr;
    delete LogicalOrder;
    LogicalOrder = nullptr;
    // The context outlives the model: it must not go on naming it, or the
    // next read through the context would reach the freed model.
    if (IOContext && IOContext->CurrentModel == this) IOContext->CurrentModel = nullptr;
}

int16_t RescueModel::IsA(int code) {
    return code == RescueTypeModel ? 1 : RescueHistoryObject::IsA(code);
}

RescueLogicalOrder* RescueModel::GetLogicalOrder() {
    if (!LogicalOrder && IOContext) LogicalOrder = new RescueLogicalOrder(*IOContext);
    return LogicalOrder;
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

// The finders' indexes, each built at its first question: for every id the
// object the walk would answer. A walk asks each list for its first item
// with the id and passes to the next list when that item is of another
// class, so only an id's first item in each list counts.
struct RescueModel::FinderIndex {
    template <class Found> struct Index {
        std::unordered_map<int, Found*> byId;
        bool built = false;

        // The answer for the id, building the index first when needed.
        template <class BuildIt> Found* Find(int id, BuildIt build) {
            try {
                if (!built) {
                    build(byId);
                    built = true;
                }
            } catch (const std::bad_alloc&) {
                throw RescueException(kRescueOutOfMemory);
            }
            auto found = byId.find(id);
            return found == byId.end() ? nullptr : found->second;
        }
    };
    Index<RescueObject> registered;
    Index<RescueObject> coordinateSystems;
    Index<RescueGeometry> geometries;
    Index<RescueProperty> geometryProperties;
    Index<RescueBlockUnit> blockUnits;
    Index<RescueBlockUnitHorizonSurface> horizonSurfaces;
    Index<RescueIJSurface> horizonIJSurfaces;
    Index<RescueIJSurface> sectionIJSurfaces;

    // The registered set changes while relinking reads side files: its
    // indexes are rebuilt at the first question after a change.
    bool registeredStale = false;
    Index<RescueObject>& Registered() {
        Forget();
        return registered;
    }
    Index<RescueObject>& CoordinateSystems() {
        Forget();
        return coordinateSystems;
    }
    void Forget() {
        if (!registeredStale) return;
        registered = {};
        coordinateSystems = {};
        registeredStale = false;
    }
    // The first member with each id (of the class when a code is given).
    static void BuildRegistered(std::unordered_map<int, RescueObject*>& index,
                                RescueObjectSet& members, const int* code) {
        for (int i = 0; i < members.Count; ++i) {
            RescueObject* object = members.GetItem(i);
            if (object && (!code || object->IsA(*code))) index.emplace(object->id, object);
        }
    }

    // Tells an id's first item in each of a run of lists, without a pass
    // over a table per list (clearing a hash set costs its bucket count,
    // which one long list leaves large for every short list after it).
    struct FirstInEachList {
        std::unordered_map<int, int> lastList;
        int list = 0;
        void NextList() { ++list; }
        bool First(int id) {
            auto [at, added] = lastList.try_emplace(id, list);
            if (added) return true;
            if (at->second == list) return false;
            at->second = list;
            return true;
        }
    };

    template <class Found, class Lists, class Answer>
    static void Build(std::unordered_map<int, Found*>& index, RescueObjectList* owners,
                      Lists listOf, Answer answer) {
        FirstInEachList seen;
        for (int o = 0; owners && o < owners->Count(); ++o) {
            RescueObjectList* list = listOf(owners->GetItem(o));
            seen.NextList();
            for (int i = 0; list && i < list->Count(); ++i) {
                RescueObject* item = list->GetItem(i);
                if (!item || !seen.First(item->id)) continue;
                if (Found* found = answer(item)) index.emplace(item->id, found);
            }
        }
    }
};

RescueModel::FinderPass::FinderPass(RescueModel& model) : model_(model) {
    if (model_.finderPasses_++ > 0) return;
    model_.finderIndex_ = new FinderIndex;
    // The wireframe set's list follows its own changes; a replaced set
    // hands the hold on to its successor (UnloadWireframe).
    if (model_.WireframeSet) model_.WireframeSet->Wireframes.HoldIdIndex();
}

RescueModel::FinderPass::~FinderPass() {
    if (--model_.finderPasses_ > 0) return;
    if (model_.WireframeSet) model_.WireframeSet->Wireframes.ReleaseIdIndex();
    delete model_.finderIndex_;
    model_.finderIndex_ = nullptr;
}

void RescueModel::RegisterObject(RescueObject* object) {
    if (RegisteredObjects && object) RegisteredObjects->Add(object);
    // A new member's id may still be read after it registers.
    if (finderIndex_) finderIndex_->registeredStale = true;
}

void RescueModel::UnregisterObject(RescueObject* object) {
    if (RegisteredObjects && object) RegisteredObjects->Remove(object);
    if (finderIndex_) finderIndex_->registeredStale = true;
}

RescueObject* RescueModel::FindRegisteredObject(int id) {
    if (!RegisteredObjects) return nullptr;
    if (finderIndex_)
        return finderIndex_->Registered().Find(id, [&](auto& index) {
            FinderIndex::BuildRegistered(index, *RegisteredObjects, nullptr);
        });
    for (int i = 0; i < RegisteredObjects->Count; ++i) {
        RescueObject* object = RegisteredObjects->GetItem(i);
        if (object && object->id == id) return object;
    }
    return nullptr;
}

RescueBlockUnit* RescueModel::FindBlockUnit(int id) {
    if (finderIndex_) {
        return finderIndex_->blockUnits.Find(id, [&](auto& index) {
            FinderIndex::Build(index, Blocks, BlockUnitsOf,
                               [](RescueObject* item) { return RescueAsBlockUnit(item); });
        });
    }
    for (int b = 0; Blocks && b < Blocks->Count(); ++b) {
        RescueObjectList* blockUnits = BlockUnitsOf(Blocks->GetItem(b));
        if (RescueBlockUnit* found = RescueAsBlockUnit(FindInList(blockUnits, id))) return found;
    }
    return nullptr;
}

namespace {

RescueBlockUnitHorizonSurface* AsHorizonSurface(RescueObject* found) {
    if (!found || !found->IsA(RescueTypeBlockUnitHorizonSurface)) return nullptr;
    return dynamic_cast<RescueBlockUnitHorizonSurface*>(found);
}

} // namespace

RescueBlockUnitHorizonSurface* RescueModel::FindBlockUnitHorizonSurface(int id) {
    if (finderIndex_) {
        return finderIndex_->horizonSurfaces.Find(id, [&](auto& index) {
            FinderIndex::Build(index, Horizons, HorizonSurfacesOf, AsHorizonSurface);
        });
    }
    for (int h = 0; Horizons && h < Horizons->Count(); ++h) {
        RescueObjectList* surfaces = HorizonSurfacesOf(Horizons->GetItem(h));
        if (RescueBlockUnitHorizonSurface* surface = AsHorizonSurface(FindInList(surfaces, id)))
            return surface;
    }
    return nullptr;
}

namespace {

// The IJ surface with this id in a surface's list of IJ surfaces, or null.
RescueIJSurface* FindIJSurfaceOf(RescueObject* object, int id) {
    RescueSurface* surface = RescueAsSurface(object);
    RescueObject* found = surface ? FindInList(surface->IJSurfaces, id) : nullptr;
    return found && found->IsA(RescueTypeIJSurface) ? dynamic_cast<RescueIJSurface*>(found)
                                                    : nullptr;
}

} // namespace

// RescueHorizon::FindIJSurface of each horizon: the IJ surfaces of its
// block-unit horizon surfaces, in list order.
RescueIJSurface* RescueModel::FindHorizonIJSurface(int id) {
    if (finderIndex_) {
        // RescueHorizon::FindIJSurface answers the first IJ surface with
        // the id among all its surfaces' lists.
        return finderIndex_->horizonIJSurfaces.Find(id, [&](auto& index) {
            ForEachHorizonSurface(Horizons, [&](RescueObject* object) {
                RescueSurface* surface = RescueAsSurface(object);
                RescueObjectList* ijSurfaces = surface ? surface->IJSurfaces : nullptr;
                for (int i = 0; ijSurfaces && i < ijSurfaces->Count(); ++i) {
                    RescueObject* item = ijSurfaces->GetItem(i);
                    if (!item || !item->IsA(RescueTypeIJSurface)) continue;
                    if (auto* found = dynamic_cast<RescueIJSurface*>(item))
                        index.emplace(item->id, found);
                }
            });
        });
    }
    for (int h = 0; Horizons && h < Horizons->Count(); ++h) {
        auto* horizon = dynamic_cast<RescueHorizon*>(Horizons->GetItem(h));
        if (RescueIJSurface* found = horizon ? horizon->FindIJSurface(id) : nullptr) return found;
    }
    return nullptr;
}

RescueIJSurface* RescueModel::FindSectionIJSurface(int id) {
    if (finderIndex_) {
        return finderIndex_->sectionIJSurfaces.Find(id, [&](auto& index) {
            FinderIndex::Build(
                index, Sections,
                [](RescueObject* object) {
                    RescueSurface* surface = RescueAsSurface(object);
                    return surface ? surface->IJSurfaces : nullptr;
                },
                [](RescueObject* item) -> RescueIJSurface* {
                    return item->IsA(RescueTypeIJSurface) ? dynamic_cast<RescueIJSurface*>(item)
                                                          : nullptr;
                });
        });
    }
    for (int s = 0; Sections && s < Sections->Count(); ++s) {
        if (RescueIJSurface* found = FindIJSurfaceOf(Sections->GetItem(s), id)) return found;
    }
    return nullptr;
}
namespace {

// Adds to the index what RescueGeometry::FindProperty answers for every id
// it knows: the first item with the id in the geometry's properties when
// that is a property, else the answer of its refinements in turn.
void IndexGeometryProperties(std::unordered_map<int, RescueProperty*>& index,
                             RescueGeometry* geometry) {
    std::unordered_set<int> seen;
    RescueObjectList* properties = geometry->Properties;
    for (int i = 0; properties && i < properties->Count(); ++i) {
        RescueObject* item = properties->GetItem(i);
        if (!item || !seen.insert(item->id).second) continue;
        if (item->IsA(RescueTypeProperty))
            index.emplace(item->id, static_cast<RescueProperty*>(item));
    }
    for (int n = 0; n < geometry->LGRCount(); ++n) {
        if (RescueGeometry* child = geometry->GetLGR(n)) IndexGeometryProperties(index, child);
    }
}

} // namespace

RescueProperty* RescueModel::FindGeometryProperty(int id) {
    if (finderIndex_) {
        return finderIndex_->geometryProperties.Find(id, [&](auto& index) {
            for (int n = 0; GlobalGeometries && n < GlobalGeometries->Count(); ++n) {
                if (RescueGeometry* geometry = RescueAsGeometry(GlobalGeometries->GetItem(n)))
                    IndexGeometryProperties(index, geometry);
            }
        });
    }
    for (int n = 0; GlobalGeometries && n < GlobalGeometries->Count(); ++n) {
        RescueGeometry* geometry = RescueAsGeometry(GlobalGeometries->GetItem(n));
        if (!geometry) continue;
        if (RescueProperty* property = geometry->FindProperty(id)) return property;
    }
    return nullptr;
}

RescueReferenceSurface* RescueModel::FindReferenceSurface(int id) {
    RescueObject* listed = FindInList(ReferenceSurfaces, id);
    if (listed && listed->IsA(RescueTypeReferenceSurface)) {
        if (auto* found = dynamic_cast<RescueReferenceSurface*>(listed)) return found;
    }
    return FindBlockUnitHorizonSurface(id);
}

RescueIJSurface* RescueModel::FindIJSurface(int id) {
    if (RescueIJSurface* found = FindHorizonIJSurface(id)) return found;
    return FindSectionIJSurface(id);
}

RescueSurface* RescueModel::FindSurface(int id) {
    if (RescueSurface* found = FindBlockUnitHorizonSurface(id)) return found;
    return RescueAsSurface(FindInList(Sections, id));
}

namespace {

// Offers each list of root geometries to visit in the finder's order (the
// geometries of every block unit of every block, of every part of every
// geobody, then the global geometries) until one answers a geometry.
template <typename Visit>
RescueGeometry* VisitGeometryLists(const RescueModel& model, Visit visit) {
    for (int b = 0; model.Blocks && b < model.Blocks->Count(); ++b) {
        RescueObjectList* blockUnits = BlockUnitsOf(model.Blocks->GetItem(b));
        for (int u = 0; blockUnits && u < blockUnits->Count(); ++u) {
            RescueBlockUnit* blockUnit = RescueAsBlockUnit(blockUnits->GetItem(u));
            if (RescueGeometry* found = blockUnit ? visit(blockUnit->Geometries) : nullptr)
                return found;
        }
    }
    for (int g = 0; model.Geobodies && g < model.Geobodies->Count(); ++g) {
        auto* geobody = dynamic_cast<RescueGeobody*>(model.Geobodies->GetItem(g));
        for (int p = 0; geobody && geobody->Parts && p < geobody->Parts->Count(); ++p) {
            auto* part = dynamic_cast<RescueGeobodyPart*>(geobody->Parts->GetItem(p));
            if (RescueGeometry* found = part ? visit(part->Geometries) : nullptr) return found;
        }
    }
    return visit(model.GlobalGeometries);
}

} // namespace

// The lists hold the root geometries; a refinement, which has an id and a
// geometry file of its own, is found below its root when no list names it.
// An object of another class with the id answers null.
RescueGeometry* RescueModel::FindGeometry(int id) {
    if (finderIndex_) {
        return finderIndex_->geometries.Find(id, [&](auto& index) {
            // The roots: each list's first item with an id, when a geometry.
            FinderIndex::FirstInEachList seen;
            VisitGeometryLists(*this, [&](RescueObjectList* list) -> RescueGeometry* {
                seen.NextList();
                for (int n = 0; list && n < list->Count(); ++n) {
                    RescueObject* item = list->GetItem(n);
                    if (!item || !seen.First(item->id)) continue;
                    if (RescueGeometry* root = RescueAsGeometry(item))
                        index.emplace(root->id, root);
                }
                return nullptr;
            });
            // Then the refinements below every root, depth first.
            VisitGeometryLists(*this, [&](RescueObjectList* list) -> RescueGeometry* {
                for (int n = 0; list && n < list->Count(); ++n) {
                    if (RescueGeometry* root = RescueAsGeometry(list->GetItem(n)))
                        IndexRefinements(index, root);
                }
                return nullptr;
            });
        });
    }
    auto inList = [id](RescueObjectList* list) { return RescueAsGeometry(FindInList(list, id)); };
    if (RescueGeometry* found = VisitGeometryLists(*this, inList)) return found;
    return VisitGeometryLists(*this, [id](RescueObjectList* list) -> RescueGeometry* {
        for (int n = 0; list && n < list->Count(); ++n) {
            RescueGeometry* root = RescueAsGeometry(list->GetItem(n));
            if (RescueGeometry* found = root ? FindRefinement(root, id) : nullptr) return found;
        }
        return nullptr;
    });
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
        if (finderIndex_) {
            return finderIndex_->CoordinateSystems().Find(id, [&](auto& index) {
                const int code = RescueTypeCoordinateSystem;
                FinderIndex::BuildRegistered(index, *RegisteredObjects, &code);
            });
        }
        for (int i = 0; i < RegisteredObjects->Count; ++i) {
            RescueObject* object = RegisteredObjects->GetItem(i);
            if (object && object->id == id && object->IsA(RescueTypeCoordinateSystem)) {
                return object;
            }
        }
        return nullptr;
    case RescueTypeSurface:
        return FindSurface(id);
    case RescueTypeReferenceSurface: {
        // Only a reference surface answers, never a block-unit horizon
        // surface (whose class derives from it) found by the fall-back.
        RescueObject* found = FindInList(ReferenceSurfaces, id);
        return found && found->typeCode == RescueTypeReferenceSurface
                   ? dynamic_cast<RescueReferenceSurface*>(found)
                   : nullptr;
    }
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
    if (IOContext) SideFileOwner().ApplyReadFormat(*IOContext);
}

int16_t RescueModel::BackupFile(const char* name) {
    return IOContext ? RescueSideFile::Backup(*IOContext, name) : 0;
}

RescueSideFileOwner RescueModel::SideFileOwner() const {
    return {IOContext, BinaryFlag, UnsignedWidth, UnsignedSwap, IntWidth, IntSwap};
}

const char* RescueModel::ReadBasePath() const {
    return SourcePath ? SourcePath : BasePath;
}

bool RescueModel::WritesElsewhere() const {
    return SourcePath && BasePath && std::strcmp(SourcePath, BasePath) != 0;
}

namespace {

// A relative name is kept with the working directory it was used in: after
// a change of directory the same text names another file, one this session
// did not write.
std::string WrittenKey(const std::string& name) {
    if (name.empty() || name[0] == '/') return name;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(name, error);
    return error ? name : absolute.string();
}

// Whether a file stands under the name: a name that cannot be looked at
// for another reason than its absence counts as taken.
bool StillThere(const std::string& name) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(name, error);
    if (error) return error != std::errc::no_such_file_or_directory;
    return status.type() != std::filesystem::file_type::not_found;
}

} // namespace

void RescueModel::NoteSideFileWritten(int id, int version) {
    if (!BasePath) return;
    writtenSideFiles_[WrittenKey(RescueSideFile::Name(BasePath, id))] = version;
    newestPlaces_[id] = WrittenKey(BasePath);
}

int RescueModel::SideFileVersion(const std::string& name) const {
    const auto found = writtenSideFiles_.find(WrittenKey(name));
    // A write outside every version a reader knows (a context whose write
    // version was never set) leaves the read version in force.
    if (found == writtenSideFiles_.end() || found->second < kFirstVersion ||
        found->second > kLastVersion) {
        return ReadVersion;
    }
    return found->second;
}

bool RescueModel::WroteHere(int id) const {
    if (!BasePath) return false;
    const auto found = newestPlaces_.find(id);
    return found != newestPlaces_.end() && found->second == WrittenKey(BasePath) &&
           StillThere(RescueSideFile::Name(BasePath, id));
}

bool RescueModel::WritesElsewhere(int id) const {
    if (WritesElsewhere()) return true;
    if (!BasePath) return false;
    const auto found = newestPlaces_.find(id);
    return found != newestPlaces_.end() && found->second != WrittenKey(BasePath) &&
           StillThere(RescueSideFile::Name(found->second.c_str(), id));
}

const char* RescueModel::DataBasePath(int id) const {
    const auto found = newestPlaces_.find(id);
    if (found != newestPlaces_.end() &&
        StillThere(RescueSideFile::Name(found->second.c_str(), id))) {
        return found->second.c_str();
    }
    return ReadBasePath();
}

// --- relinking -------------------------------------------------------------------

void RescueModel::RelinkObjects() {
    RescueIOContext& context = *IOContext;
    LoadPropertiesAtRelink = context.DeferPropertyData == 0 ? 1 : 0;
    LoadGeometryAtRelink = context.DeferGeometryData == 0 ? 1 : 0;

    // Relinks look objects of these lists up by id: each list answers
    // through an index while the pass runs, and so do the block units and
    // the block-unit horizon surfaces nested in the blocks and horizons.
    FinderPass finders(*this);
    RescueIdIndexPass units(Units), blocks(Blocks), horizons(Horizons), sections(Sections),
        wellbores(Wellbores), referenceSurfaces(ReferenceSurfaces), lookups(Lookups),
        modelPropertyGroups(ModelPropertyGroups), histories(Histories), geobodies(Geobodies),
        eventDescriptions(EventDescriptions), faultIntersections(FaultIntersections),
        globalGeometries(GlobalGeometries), propertyGroups(GlobalGeometryPropertyGroups);

    auto relink = [&](const char* progress, RescueObjectList* list) {
        context.ReportProgress(progress);
        if (list) list->RelinkAll(this);
    };
    relink("Relinking units", Units);
    relink("Relinking blocks", Blocks);
    relink("Relinking horizons", Horizons);
    relink("Relinking sections", Sections);
    relink("Relinking wellbores", Wellbores);
    relink("Relinking reference surfaces", ReferenceSurfaces);
    relink("Relinking lookup tables", Lookups);
    relink("Relinking property model groups", ModelPropertyGroups);
    relink("Relinking fault intersections", FaultIntersections);

    if (LoadGeometryAtRelink && !WireframeLoaded) {
        LoadWireframe();
    } else if (WireframeLoaded && WireframeSet) {
        // A main file before 14 carried the wireframe.
        WireframeSet->Relink(this);
    }

    relink("Relinking histories", Histories);
    context.ReportProgress("Relinking color tables");
    if (ColorTables) ColorTables->Relink(this);
    relink("Relinking geobodies", Geobodies);
    relink("Relinking event descriptions", EventDescriptions);
    relink("Relinking global geometries", GlobalGeometries);
    relink("Relinking global geometry property groups", GlobalGeometryPropertyGroups);
}

// --- the model wireframe file ------------------------------------------------------

int16_t RescueModel::LoadWireframe() {
    if (!BasePath || !IOContext) return 0;
    IOContext->ReadFileVersion = ReadVersion;
    return ReadWireframeFile(BasePath, 0);
}

int16_t RescueModel::ReadWireframeFile(const char* basePath, int16_t counterOnly) {
    if (!basePath || !IOContext) return 0;
    // The wireframe of a main file before 14 is no file's to replace.
    if (!counterOnly && WireframeLoaded && ReadVersion < 14) return 0;
    RescueIOContext& context = *IOContext;
    const std::string path = std::string(basePath) + ".wireframe";
    RescueSideFile file(SideFileOwner(), RescueSideFile::WireframeFile);
    if (!file.OpenForReading(path.c_str())) return 0;

    if (counterOnly) {
        int revision = WireframeRevision;
        const bool read = file.ReadBody([&] { revision = context.ReadInt(file.Stream()); });
        file.Close();
        if (!read) {
            context.AppendErrorFormat("Damaged Rescue Wireframe File:%s", path.c_str());
            return 0;
        }
        WireframeRevision = revision;
        return 1;
    }
    // The body is gated by the model's version, whatever the file's own.
    const int readVersion = context.ReadFileVersion;
    context.ReadFileVersion = ReadVersion;
    if (WireframeLoaded) UnloadWireframe();
    const bool whole = file.ReadBody([&] { ReadWireframeBody(file.Stream()); });
    const bool damaged = !whole || context.StreamFailed();
    context.ReadFileVersion = readVersion;
    file.Close();
    if (damaged) {
        context.AppendErrorFormat("Damaged Rescue Wireframe File:%s", path.c_str());
        UnloadWireframe();
        return 0;
    }
    WireframeLoaded = 1;
    return 1;
}

void RescueModel::ReadWireframeBody(FILE* stream) {
    RescueIOContext& context = *IOContext;
    const int version = ReadVersion;
    WireframeRevision = context.ReadInt(stream);
    if (version > 27 && !context.StreamFailed()) {
        context.ReportProgress("Wireframe files");
        WireframeSet->ReadWireframes(context, stream);
    }
    auto partsOf = [&](const char* progress, auto&& walk) {
        if (context.StreamFailed()) return;
        if (progress) context.ReportProgress(progress);
        walk();
    };
    auto readUntilFailure = [&](auto&& read) {
        return [&, read](RescueObject* object) {
            if (!context.StreamFailed()) read(object);
        };
    };
    partsOf("Blocks wireframe", [&] {
        ForEachMacroVolume(Blocks, readUntilFailure([&](RescueObject* volume) {
                               static_cast<RescueMacroVolume*>(volume)->ReadWireframePart(this,
                                                                                          stream);
                           }));
    });
    auto surfacePart = readUntilFailure([&](RescueObject* surface) {
        static_cast<RescueSurface*>(surface)->ReadWireframePart(this, stream);
    });
    partsOf("Horizons wireframe", [&] { ForEachHorizonSurface(Horizons, surfacePart); });
    partsOf("Sections wireframe", [&] { ForEach(Sections, surfacePart); });
    if (version < 28) {
        partsOf("Poly Lines", [&] { WireframeSet->ReadPolyLines(context, stream); });
        partsOf("Trim Vertexes", [&] { WireframeSet->ReadTrimVertices(context, stream); });
    }
    partsOf("Reference surfaces wire frame", [&] { ForEach(ReferenceSurfaces, surfacePart); });
    if (version >= 20) {
        partsOf(nullptr, [&] {
            ForEachGeobodyVolume(Geobodies, readUntilFailure([&](RescueObject* volume) {
                                     static_cast<RescueGeobodyVolume*>(volume)->ReadWireframePart(
                                         this, stream);
                                 }));
        });
    }
    if (version > 23) {
        partsOf(nullptr, [&] { RescueFaultIntersection::ReadWireframeParts(this, stream); });
    }
    if (version > 36) partsOf(nullptr, [&] { RescueSkipKeyedBlock(context, stream); });
    if (!context.StreamFailed()) RelinkWireframe();
}

void RescueModel::RelinkWireframe() {
    WireframeLoaded = 1;
    if (WireframeSet) WireframeSet->Relink(this);
    auto relink = [&](RescueObject* surface) {
        static_cast<RescueSurface*>(surface)->RelinkWireframe(this);
    };
    ForEachHorizonSurface(Horizons, relink);
    ForEach(Sections, relink);
    ForEach(ReferenceSurfaces, relink);
    ForEach(FaultIntersections, [&](RescueObject* object) {
        if (object->IsA(RescueTypeFaultIntersection)) {
            static_cast<RescueFaultIntersection*>(object)->RelinkWireframe(this);
        }
    });
}

void RescueModel::UnloadWireframe() {
    ForEachMacroVolume(Blocks, [](RescueObject* volume) {
        static_cast<RescueMacroVolume*>(volume)->UnloadWireframe();
    });
    ForEachHorizonSurface(Horizons, UnloadSurfaceWireframe);
    ForEach(Sections, UnloadSurfaceWireframe);
    auto* empty = new cSetRescueWireframe();
    if (finderIndex_) empty->Wireframes.HoldIdIndex();
    delete WireframeSet;
    WireframeSet = empty;
    ForEach(ReferenceSurfaces, UnloadSurfaceWireframe);
    ForEachGeobodyVolume(Geobodies, [](RescueObject* volume) {
        static_cast<RescueGeobodyVolume*>(volume)->UnloadWireframe();
    });
    WireframeLoaded = 0;
}

void RescueModel::AddFilePath(const char*) {}
