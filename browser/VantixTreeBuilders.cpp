/*
 * Builds the tree's items from the context and model the tree holds. RebuildTree clears every
 * item, refills the bound on items without an object, adds the root, then the Context item and the
 * model subtree. The builders reach each part through ForEach, which skips null entries and
 * elements of other classes. An object reached by two paths, such as a section under the model and
 * under a block-unit side, gets an item under each. Items hold pointers into the model that they
 * do not own, so they must go before the model does.
 */
#include "VantixTree.h"

#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueString.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueIJSurface.h"
#include "geometry/RescueLGR.h"
#include "geometry/RescueProperty.h"
#include "geometry/RescueTripletArray.h"
#include "geometry/RescueTypedArray.h"
#include "model/RescueBlock.h"
#include "model/RescueBlockUnit.h"
#include "model/RescueCoordinateSystem.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueFaultIntersection.h"
#include "model/RescueGeobody.h"
#include "model/RescueHistory.h"
#include "model/RescueLogicalOrder.h"
#include "model/RescueLookup.h"
#include "model/RescueModel.h"
#include "model/RescuePolyLine.h"
#include "model/RescuePropertyGroup.h"
#include "model/RescueStairSteppedFault.h"
#include "model/RescueSurface.h"
#include "model/RescueTimeStepGroup.h"
#include "model/RescueWellbore.h"
#include "model/RescueWireframe.h"
#include "model/cSetRescueWireframe.h"

// Every builder appends one item for its object under the parent, then the
// items of the object's parts, depth-first. Only the model item is expanded.

namespace {

// The elements of a list that are of class T, in list order; a list that
// does not exist adds nothing.
template <class T, class Add> void ForEach(const RescueObjectList* list, Add&& add) {
    // A null list is an absent part, not an error; the count is read again on each pass, and a
    // null element fails the cast like a foreign one and is skipped.
    if (list == nullptr) return;
    for (int i = 0; i < list->Count(); ++i) {
        if (auto* element = dynamic_cast<T*>(list->GetItem(i))) add(element);
    }
}

// The same walk for typed sets: overload resolution picks the walk from the container's type, so
// the builders call ForEach the same way for both.
template <class T, class Add> void ForEach(RescueTypedSet* set, Add&& add) {
    if (set == nullptr) return;
    for (int i = 0; i < set->Count(); ++i) {
        if (auto* element = dynamic_cast<T*>(set->GetItem(i))) add(element);
    }
}

} // namespace

// Callers set context and model before calling, since the build reads both; after a failed open
// both are null and the tree ends with only the root.
void VantixTree::RebuildTree() {
    // Nothing is drawn or laid out while the items go in: the tree places
    // them once at the end.
    Freeze();
    // Clearing first drops every pointer into an earlier model before new items go in; the item
    // data owns nothing, so this frees no model objects.
    DeleteAllItems();
    // The bound is per build: without this reset a second build would start with what the first
    // left over, possibly nothing.
    absentItemsLeft = MaxAbsentItems;
    // The tree control holds a single root, so this must follow DeleteAllItems.
    const wxTreeItemId root = AddRoot("Root");
    // The catch-all takes any exception, not only library messages, so nothing thrown by a builder
    // reaches the event loop; Thaw is called on both exits to keep Freeze paired.
    try {
        // Context comes first, so it sits above the model under the root; each is skipped when
        // null.
        if (context != nullptr) AddContextItem(root, context);
        if (model != nullptr) AddModelItem(root, model);
    } catch (...) {
        // A library message out of a query (a wireframe file read while the
        // blocks are listed, for one) ends the build: the items built so far
        // stay.
        Thaw();
        return;
    }
    Thaw();
}

// The only builder for the I/O context: its item data uses the context constructor, so GetObject
// on this item answers null.
void VantixTree::AddContextItem(const wxTreeItemId& parent, RescueIOContext* of) {
    AppendItem(parent, "Context", -1, -1, new VantixTreeItemData("Context", of));
}

void VantixTree::AddModelItem(const wxTreeItemId& parent, RescueModel* of) {
    const wxTreeItemId item = AppendObjectItem(parent, "Model", of->ModelName, of);
    // The model item is expanded even when a later part of the build fails.
    struct ExpandAtEnd {
        VantixTree* tree;
        wxTreeItemId item;
        // The destructor also runs during stack unwinding, so the expand happens before
        // RebuildTree's catch is reached.
        ~ExpandAtEnd() { tree->Expand(item); }
    } expand{this, item};
    // Only an object of the coordinate-system class gets an item; anything else in that slot is
    // left out.
    if (auto* system = dynamic_cast<RescueCoordinateSystem*>(of->CoordinateSystem))
        AddCoordinateSystemItem(item, system);
    // The lists are listed in this fixed order, which becomes the order of the items under the
    // model; moving these lines reorders the tree.
    ForEach<RescueUnit>(of->Units, [&](auto* u) { AddUnitItem(item, u); });
    ForEach<RescueBlock>(of->Blocks, [&](auto* b) { AddBlockItem(item, b); });
    ForEach<RescueHorizon>(of->Horizons, [&](auto* h) { AddHorizonItem(item, h); });
    ForEach<RescueWellbore>(of->Wellbores, [&](auto* w) { AddWellboreItem(item, w); });
    ForEach<RescueSection>(of->Sections, [&](auto* s) { AddSectionItem(item, s); });
    ForEach<RescueGeometry>(of->GlobalGeometries, [&](auto* g) { AddGeometryItem(item, g); });
    ForEach<RescueModelPropertyGroup>(of->ModelPropertyGroups,
                                      [&](auto* g) { AddModelPropertyGroupItem(item, g); });
    ForEach<RescuePropertyGroup>(of->GlobalGeometryPropertyGroups,
                                 [&](auto* g) { AddPropertyGroupItem(item, g); });
    ForEach<RescueHistory>(of->Histories, [&](auto* h) { AddHistoryItem(item, h); });
    ForEach<RescueGeobody>(of->Geobodies, [&](auto* g) { AddGeobodyItem(item, g); });
    ForEach<RescueReferenceSurface>(of->ReferenceSurfaces,
                                    [&](auto* r) { AddReferenceSurfaceItem(item, r); });
    ForEach<RescueLookup>(of->Lookups, [&](auto* l) { AddLookupItem(item, l); });
    ForEach<RescueEventDescr>(of->EventDescriptions, [&](auto* e) { AddEventDescrItem(item, e); });
    ForEach<RescueFaultIntersection>(of->FaultIntersections,
                                     [&](auto* f) { AddFaultIntersectionItem(item, f); });
    ForEach<RescueReservoir>(of->Reservoirs, [&](auto* r) { AddReservoirItem(item, r); });
    // Wireframes come from their own set by index rather than through ForEach; null entries are
    // skipped.
    if (of->WireframeSet != nullptr) {
        for (int i = 0; i < of->WireframeSet->WireframeCount(); ++i) {
            if (RescueWireframe* w = of->WireframeSet->GetWireframe(i)) AddWireframeItem(item, w);
        }
    }
}

// --- coordinate systems ------------------------------------------------------

void VantixTree::AddCoordinateSystemItem(const wxTreeItemId& parent, RescueCoordinateSystem* of) {
    const wxTreeItemId item = AppendObjectItem(parent, "CoordinateSystem", of->name, of);
    // The origin vertex is listed before the axes.
    if (RescueVertex* origin = of->OriginVertex()) AddVertexItem(item, origin);
    // Indices 0 to 2 are asked for; an axis the system does not answer is left out with no
    // placeholder.
    for (unsigned axis = 0; axis < 3; ++axis) {
        if (RescueCoordinateSystemAxis* a = of->GetAxis(axis)) AddCoordinateSystemAxisItem(item, a);
    }
}

void VantixTree::AddCoordinateSystemAxisItem(const wxTreeItemId& parent,
                                             RescueCoordinateSystemAxis* of) {
    AppendObjectItem(parent, "CoordinateSystemAxis", of->name, of);
}

void VantixTree::AddVertexItem(const wxTreeItemId& parent, RescueVertex* of) {
    const wxTreeItemId item = AppendObjectItem(parent, "Vertex", of->VertexName, of);
    // The vertex lists its own coordinate system below it, so a system can appear both here and
    // directly under the model.
    if (of->coordinateSystem != nullptr) AddCoordinateSystemItem(item, of->coordinateSystem);
}

// --- units, blocks, horizons, geobodies, events ---------------------------------

void VantixTree::AddUnitItem(const wxTreeItemId& parent, RescueUnit* of) {
    const wxTreeItemId item = AppendObjectItem(parent, "Unit", of->UnitName, of);
    // A unit lists only its property groups; their time steps and properties hang below them.
    ForEach<RescuePropertyGroup>(of->PropertyGroups,
                                 [&](auto* g) { AddPropertyGroupItem(item, g); });
}

void VantixTree::AddBlockItem(const wxTreeItemId& parent, RescueBlock* of) {
    const wxTreeItemId item = AppendObjectItem(parent, "Block", of->BlockName, of);
    // Blocks hold block units, which in turn hold geometries and macro volumes.
    ForEach<RescueBlockUnit>(of->BlockUnits, [&](auto* u) { AddBlockUnitItem(item, u); });
}

void VantixTree::AddHorizonItem(const wxTreeItemId& parent, RescueHorizon* of) {
    const wxTreeItemId item = AppendObjectItem(parent, "Horizon", of->HorizonName, of);
    // Each of a horizon's block-unit horizon surfaces gets a full surface subtree.
    ForEach<RescueBlockUnitHorizonSurface>(
        of->BlockUnitHorizonSurfaces, [&](auto* s) { AddBlockUnitHorizonSurfaceItem(item, s); });
}

// --- block units, macro volumes, sides -----------------------------------------

void VantixTree::AddBlockUnitItem(const wxTreeItemId& parent, RescueBlockUnit* of) {
    // Block units carry no name, so the item reads just BlockUnit.
    const wxTreeItemId item = AppendObjectItem(parent, "BlockUnit", wxString(), of);
    ForEach<RescueGeometry>(of->Geometries, [&](auto* g) { AddGeometryItem(item, g); });
    ForEach<RescueMacroVolume>(of->MacroVolumes, [&](auto* v) { AddMacroVolumeItem(item, v); });
}

void VantixTree::AddMacroVolumeItem(const wxTreeItemId& parent, RescueMacroVolume* of) {
    const wxTreeItemId item = AppendObjectItem(parent, "MacroVolume", wxString(), of);
    // The edge-set accessors resolve their stubs, loading the owning
    // wireframe when the model's wireframe is loaded.
    if (RescueEdgeSet* first = of->GetFirstEdgeSet()) AddEdgeSetItem(item, first);
    // Each edge set is listed only when its accessor answers one; a library message thrown by that
    // load ends the whole build in RebuildTree's catch.
    if (RescueEdgeSet* second = of->GetSecondEdgeSet()) AddEdgeSetItem(item, second);
    ForEach<RescueBlockUnitSide>(of->Sides, [&](auto* s) { AddBlockUnitSideItem(item, s); });
}

void VantixTree::AddBlockUnitSideItem(const wxTreeItemId& parent, RescueBlockUnitSide* of) {
    const wxTreeItemId item = AppendObjectItem(parent, "BlockUnitSide", wxString(), of);
    // The section gets a full surface subtree here, as it does again under the model's section
    // list.
    if (of->Section != nullptr) AddSectionItem(item, of->Section);
    if (RescueEdgeSet* edgeSet = of->GetEdgeSet()) AddEdgeSetItem(item, edgeSet);
}

// --- surfaces ------------------------------------------------------------------

void VantixTree::AddSurfaceChildren(const wxTreeItemId& item, RescueSurface* of) {
    // Each surface builder appends its own item and hands its id here, so all three kinds order
    // their children alike.
    ForEach<RescueProperty>(of->Properties, [&](auto* p) { AddPropertyItem(item, p); });
    ForEach<RescuePropertyGroup>(of->PropertyGroups,
                                 [&](auto* g) { AddPropertyGroupItem(item, g); });
    ForEach<RescueIJSurface>(of->IJSurfaces, [&](auto* s) { AddIJSurfaceItem(item, s); });
}

void VantixTree::AddBlockUnitHorizonSurfaceItem(const wxTreeItemId& parent,
                                                RescueBlockUnitHorizonSurface* of) {
    // The item is appended first and its id passed straight on to the shared children builder.
    AddSurfaceChildren(AppendObjectItem(parent, "BlockUnitHorizonSurface", wxString(), of), of);
}

void VantixTree::AddSectionItem(const wxTreeItemId& parent, RescueSection* of) {
    AddSurfaceChildren(AppendObjectItem(parent, "Section", of->SectionName, of), of);
}

void VantixTree::AddReferenceSurfaceItem(const wxTreeItemId& parent, RescueReferenceSurface* of) {
    AddSurfaceChildren(AppendObjectItem(parent, "ReferenceSurface", wxString(), of), of);
}

// --- geometries ----------------------------------------------------------------

void VantixTree::AddGeometryItem(const wxTreeItemId& parent, RescueGeometry* of) {
    // Any nonzero LGRType marks the label: LGRType 0 gives "Geometry", LGRType 2 gives "Geometry
    // (LGR)".
    const wxString label = wxString::Format("Geometry%s", of->LGRType != 0 ? " (LGR)" : "");
    // ReferenceName is a raw character pointer taken byte by byte; null gives an empty name, so
    // the item shows only the label.
    const wxString name =
        of->ReferenceName == nullptr ? wxString() : wxString::From8BitData(of->ReferenceName);
    const wxTreeItemId item = AppendObjectItem(parent, label, name, of);
    // Grid and radial grid are checked separately; a geometry holding both lists both.
    if (of->Grid != nullptr) AddGridItem(item, of->Grid);
    if (of->RadialGrid != nullptr) AddRadialGridItem(item, of->RadialGrid);
    ForEach<RescueGeometryUnit>(of->GeometryUnits, [&](auto* u) { AddGeometryUnitItem(item, u); });
    ForEach<RescueStairSteppedFault>(of->StairSteppedFaults,
                                     [&](auto* f) { AddStairSteppedFaultItem(item, f); });
    ForEach<RescueProperty>(of->Properties, [&](auto* p) { AddPropertyItem(item, p); });
    // LGR children go back through this same builder, so refinements nested inside refinements
    // nest in the tree as deep as the model goes.
    const int lgrs = of->LGRCount();
    for (int i = 0; i < lgrs; ++i) {
        if (RescueGeometry* child = of->GetLGR(i)) AddGeometryItem(item, child);
    }
}

void VantixTree::AddRadialGridItem(const wxTreeItemId& parent, RescueRadialGrid* of) {
    // The grid goes into the item data's own radial-grid slot, so GetObject on this item answers
    // null and the item has no children.
    AppendItem(parent, "RadialGrid", -1, -1, new VantixTreeItemData("RadialGrid", wxString(), of));
}

void VantixTree::AddGeobodyItem(const wxTreeItemId& parent, RescueGeobody* of) {
    AppendObjectItem(parent, "Geobody", of->BodyName, of);
}

void VantixTree::AddEventDescrItem(const wxTreeItemId& parent, RescueEventDescr* of) {
    AppendObjectItem(parent, "EventDescr", of->EventDescrName, of);
}

// --- wellbores, grids, arrays ---------------------------------------------------

void VantixTree::AddWellboreItem(const wxTreeItemId& parent, RescueWellbore* of) {
    const wxTreeItemId item = AppendObjectItem(parent, "Wellbore", of->WellboreName, of);
    if (of->Grid != nullptr) AddGridItem(item, of->Grid);
    // A wellbore's grid and quadruplet array each appear only when present.
    if (of->QuadrupletArray != nullptr) AddQuadrupletArrayItem(item, of->QuadrupletArray);
}

void VantixTree::AddGridItem(const wxTreeItemId& parent, RescueGrid* of) {
    const wxTreeItemId item = AppendObjectItem(parent, "Grid", wxString(), of);
    // Axes is a member of the grid, so its address is passed and ForEach's null check never fires
    // here.
    ForEach<RescueGridAxis>(&of->Axes, [&](auto* a) { AddGridAxisItem(item, a); });
}

void VantixTree::AddGridAxisItem(const wxTreeItemId& parent, RescueGridAxis* of) {
    // AxisName of the axis index becomes the item's name; an empty answer leaves just "GridAxis".
    const wxTreeItemId item = AppendObjectItem(parent, "GridAxis", AxisName(of->AxisIndex()), of);
    // The coordinate-system axis this grid axis refers to gets one more item here, besides its
    // item under the coordinate system.
    if (of->CoordinateSystemAxis != nullptr)
        AddCoordinateSystemAxisItem(item, of->CoordinateSystemAxis);
}

void VantixTree::AddTripletArrayItem(const wxTreeItemId& parent, RescueTripletArray* of) {
    AppendObjectItem(parent, "TripletArray", wxString(), of);
}

void VantixTree::AddQuadrupletArrayItem(const wxTreeItemId& parent, RescueQuadrupletArray* of) {
    AppendObjectItem(parent, "QuadrupletArray", wxString(), of);
}

void VantixTree::AddIJSurfaceItem(const wxTreeItemId& parent, RescueIJSurface* of) {
    const wxTreeItemId item = AppendObjectItem(parent, "IJSurface", wxString(), of);
    // Grid and triplet array are both optional and both listed when present.
    if (of->Grid != nullptr) AddGridItem(item, of->Grid);
    if (of->TripletArray != nullptr) AddTripletArrayItem(item, of->TripletArray);
}

void VantixTree::AddPropertyItem(const wxTreeItemId& parent, RescueProperty* of) {
    RescueArray* array = of->array;
    // A property without an array still gets a selectable item, named "(no data)", with no
    // children.
    if (array == nullptr) {
        AppendObjectItem(parent, "Property", wxString("(no data)"), of);
        return;
    }
    // The item is named after the array's PropertyName, not the property's.
    const wxTreeItemId item = AppendObjectItem(parent, "Property", array->PropertyName, of);
    // The array's item by its class; other kinds of array get none.
    switch (array->TypeCode()) {
    case RescueTypeArrayByte:
        if (auto* a = dynamic_cast<RescueArrayByte*>(array)) AddArrayByteItem(item, a);
        break;
    case RescueTypeArrayShort:
        if (auto* a = dynamic_cast<RescueArrayShort*>(array)) AddArrayShortItem(item, a);
        break;
    case RescueTypeArrayFloat:
        if (auto* a = dynamic_cast<RescueArrayFloat*>(array)) AddArrayFloatItem(item, a);
        break;
    case RescueTypeArray2dVector:
        if (auto* a = dynamic_cast<RescueArray2dVector*>(array)) AddArray2dVectorItem(item, a);
        break;
    case RescueTypeArray3dVector:
        if (auto* a = dynamic_cast<RescueArray3dVector*>(array)) AddArray3dVectorItem(item, a);
        break;
    case RescueTypeArrayInt:
        if (auto* a = dynamic_cast<RescueArrayInt*>(array)) AddArrayIntItem(item, a);
        break;
    // Other array kinds and unknown codes leave the property item without children.
    default:
        break;
    }
}

void VantixTree::AddArrayByteItem(const wxTreeItemId& parent, RescueArrayByte* of) {
    // The typed-array builders all add a leaf with only the class label; the array's details are
    // left to its Name/Value rows.
    AppendObjectItem(parent, "ArrayByte", wxString(), of);
}

void VantixTree::AddArrayShortItem(const wxTreeItemId& parent, RescueArrayShort* of) {
    AppendObjectItem(parent, "ArrayShort", wxString(), of);
}

void VantixTree::AddArrayFloatItem(const wxTreeItemId& parent, RescueArrayFloat* of) {
    AppendObjectItem(parent, "ArrayFloat", wxString(), of);
}

void VantixTree::AddArray2dVectorItem(const wxTreeItemId& parent, RescueArray2dVector* of) {
    AppendObjectItem(parent, "Array2dVector", wxString(), of);
}

void VantixTree::AddArray3dVectorItem(const wxTreeItemId& parent, RescueArray3dVector* of) {
    AppendObjectItem(parent, "Array3dVector", wxString(), of);
}

void VantixTree::AddArrayIntItem(const wxTreeItemId& parent, RescueArrayInt* of) {
    AppendObjectItem(parent, "ArrayInt", wxString(), of);
}

// --- property groups, time steps, histories, lookups ------------------------

void VantixTree::AddPropertyGroupItem(const wxTreeItemId& parent, RescuePropertyGroup* of) {
    const wxTreeItemId item = AppendObjectItem(parent, "PropertyGroup", of->GroupName, of);
    // A group lists its time-step groups, which list properties, so a property can sit three
    // levels below a unit.
    ForEach<RescueTimeStepGroup>(of->TimeStepGroups,
                                 [&](auto* t) { AddTimeStepGroupItem(item, t); });
}

void VantixTree::AddTimeStepGroupItem(const wxTreeItemId& parent, RescueTimeStepGroup* of) {
    const wxTreeItemId item = AppendObjectItem(parent, "TimeStepGroup", of->TimeStepName, of);
    // Count and index come from the group's accessors; entries that are null or not properties are
    // skipped.
    const int count = of->PropertyCount();
    for (int i = 0; i < count; ++i) {
        if (auto* p = dynamic_cast<RescueProperty*>(of->GetProperty(i))) AddPropertyItem(item, p);
    }
}

void VantixTree::AddModelPropertyGroupItem(const wxTreeItemId& parent,
                                           RescueModelPropertyGroup* of) {
    const wxTreeItemId item = AppendObjectItem(parent, "ModelPropertyGroup", of->GroupName, of);
    // Member groups go through the same group builder, each with its own time steps below.
    ForEach<RescuePropertyGroup>(of->Members, [&](auto* g) { AddPropertyGroupItem(item, g); });
}

void VantixTree::AddHistoryItem(const wxTreeItemId& parent, RescueHistory* of) {
    // Histories are leaves with no name.
    AppendObjectItem(parent, "History", wxString(), of);
}

void VantixTree::AddLookupItem(const wxTreeItemId& parent, RescueLookup* of) {
    const wxTreeItemId item = AppendObjectItem(parent, "Lookup", of->LookupName, of);
    // itemCount is read directly and each element is fetched by index; null elements are skipped.
    for (int i = 0; i < of->itemCount; ++i) {
        RescueLookupItem* element = of->GetItem(i);
        if (element == nullptr) continue;
        // An element must both cast to the class and carry the matching type code, so a derived
        // class with another code gets no item; an element matching neither pair is left out.
        if (auto* s = dynamic_cast<RescueLookupString*>(element);
            s != nullptr && element->TypeCode() == RescueTypeLookupString) {
            AddLookupStringItem(item, s);
        } else if (auto* t = dynamic_cast<RescueLookupTable*>(element);
                   t != nullptr && element->TypeCode() == RescueTypeLookupTable) {
            AddLookupTableItem(item, t);
        }
    }
}

void VantixTree::AddLookupStringItem(const wxTreeItemId& parent, RescueLookupString* of) {
    AppendObjectItem(parent, "LookupString", wxString(), of);
}

void VantixTree::AddLookupTableItem(const wxTreeItemId& parent, RescueLookupTable* of) {
    AppendObjectItem(parent, "LookupTable", wxString(), of);
}

// --- fault intersections, reservoirs, geometry parts -----------------------

void VantixTree::AddFaultIntersectionItem(const wxTreeItemId& parent, RescueFaultIntersection* of) {
    AppendObjectItem(parent, "FaultIntersection", wxString(), of);
}

void VantixTree::AddReservoirItem(const wxTreeItemId& parent, RescueReservoir* of) {
    // Reservoirs are leaves named by ReservoirName.
    AppendObjectItem(parent, "Reservoir", of->ReservoirName, of);
}

void VantixTree::AddGeometryUnitItem(const wxTreeItemId& parent, RescueGeometryUnit* of) {
    // Geometry units are leaves without a name.
    AppendObjectItem(parent, "GeometryUnit", wxString(), of);
}

void VantixTree::AddStairSteppedFaultItem(const wxTreeItemId& parent, RescueStairSteppedFault* of) {
    const wxTreeItemId item = AppendObjectItem(parent, "StairSteppedFault", wxString(), of);
    // One item per counted cell pair, in index order.
    for (int i = 0; i < of->CellPairCount; ++i) AddIJKCellPairItem(item, of->GetCellPair(i));
}

void VantixTree::AddIJKCellPairItem(const wxTreeItemId& parent, RescueIJKCellPair* of) {
    // A cell pair is a struct, not an object: its pointer goes into the pair slot of the item
    // data.
    AppendItem(parent, "IJKCellPair", -1, -1,
               new VantixTreeItemData("IJKCellPair", wxString(), of));
}

// --- wireframes ----------------------------------------------------------------

void VantixTree::AddWireframeItem(const wxTreeItemId& parent, RescueWireframe* of) {
    const wxTreeItemId item = AppendObjectItem(parent, "Wireframe", wxString(), of);
    // The counts are the wireframe's as it stands: one not yet loaded
    // answers its record's counts and lists nothing, and its items carry no
    // object. Listing never loads it. Those counts are only what the record
    // claims, so items without an object stop at the build's bound.
    const auto each = [&](int count, const RescueObjectList* list, const char* label) {
        // A present element always gets an item; only null ones draw on absentItemsLeft.
        for (int i = 0; i < count; ++i) {
            RescueObject* element = list == nullptr ? nullptr : list->GetItem(i);
            if (element == nullptr) {
                // Once the bound is spent, the rest of this kind is dropped, but the next kind
                // still runs and its present elements still get items. With 3 left and a record
                // claiming 5 unloaded polylines, 3 items go in, and then trim vertices are tried.
                if (absentItemsLeft <= 0) return;
                --absentItemsLeft;
            }
            // A null object still gets an item labelled by its kind, so the tree shows how many
            // elements the record claims.
            AppendObjectItem(item, label, wxString(), element);
        }
    };
    // The four kinds share one bound, in this order, so a large polyline count can leave none for
    // the later kinds and for later wireframes.
    each(of->PolyLineCount(), of->PolyLines, "PolyLine");
    each(of->TrimVertexCount(), of->TrimVertices, "TrimVertex");
    each(of->EdgeSetCount(), of->EdgeSets, "EdgeSet");
    each(of->TrimLoopCount(), of->TrimLoops, "TrimLoop");
}

void VantixTree::AddEdgeSetItem(const wxTreeItemId& parent, RescueEdgeSet* of) {
    // Edge sets reached from macro volumes and sides are leaves here, whether or not the same set
    // is also listed under its wireframe.
    AppendObjectItem(parent, "EdgeSet", wxString(), of);
}
