/*
 * Fills the property panel for the selected tree item. ShowItemProperties reads the item's data.
 * DescribeObject then checks the object's type code and downcasts it to reach one describer per
 * class. Each describer passes a lambda of rows to ShowRows, which builds a fresh PropertySet,
 * runs the lambda and shows the result. Shared helpers add the rows common to arrays, surfaces and
 * triplet arrays, and three name tables turn stored integer codes into display text. Items with no
 * object go to the context, radial grid or cell-pair describers, and an item with none of these
 * shows an empty set.
 */
#include "VantixTree.h"

#include "PropertySet.h"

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

#include <wx/log.h>

#include <algorithm>
#include <cstdint>
#include <exception>

// Every describer fills a new property set with its object's rows, in a
// fixed order, and shows it. A library message thrown by one of the
// queries ends the rows there: what was gathered so far is shown.

namespace {

// A library text: a missing string shows as one without text.
void AddText(PropertySet& set, const wxString& key, const RescueString* text) {
    // A missing string still produces a row, so the row order and count stay the same whether or
    // not the library filled the field.
    if (text == nullptr) {
        // The cast gives the null a char-pointer type, so the text form of AddProperty is chosen
        // and the row appears with no text.
        set.AddProperty(key, static_cast<const char*>(nullptr));
    } else {
        set.AddProperty(key, *text);
    }
}

// An absent list counts as zero, so describers can add a count row without testing the pointer
// first.
int CountOf(const RescueObjectList* list) {
    return list == nullptr ? 0 : list->Count();
}
int CountOf(const RescueTypedSet* set) {
    return set == nullptr ? 0 : set->Count();
}

// An integer row of a 64-bit count, in the form of an int row.
void AddInteger(PropertySet& set, const wxString& key, int64_t value) {
    // Formatting through long long with %lld prints the full 64-bit value, for example 5000000000,
    // where an int row would wrap.
    set.AddProperty(key, wxString::Format("%lld", static_cast<long long>(value)));
}

// An array row: count elements of values, none when the values are absent.
template <class T> int Shown(const T* values, int count) {
    // Guards every array row: a null pointer or a negative length shows no elements. For example,
    // Value null with ValueLength 12 shows 0 elements while the length row still reads 12.
    return values == nullptr || count < 0 ? 0 : count;
}

// The value rows of a byte, 16-bit or int array: the null value, the
// values and their range, each shown as an int.
template <class Array> void AddIntegerValueRows(PropertySet& set, Array* of) {
    // The null, minimum and maximum values are cast to int, so byte, 16-bit and int arrays share
    // one row form. Only Value keeps its element type.
    set.AddProperty("NullValue", static_cast<int>(of->NullValue));
    set.AddProperty("ValueLength", of->ValueLength);
    set.AddProperty("Value", of->Value, Shown(of->Value, of->ValueLength));
    set.AddProperty("MinValue", static_cast<int>(of->MinValue));
    set.AddProperty("MaxValue", static_cast<int>(of->MaxValue));
}

} // namespace

// --- the three name tables -----------------------------------------------------

wxString VantixTree::SurfaceTypeName(int type) {
    // Codes 5, 6 and 7 all give CONTACT, and any code outside 0 to 8 gives "unknown". The spelling
    // of case 0 is kept as the text shown.
    switch (type) {
    case 0:
        return "AUXILLIARY";
    case 1:
        return "FAULT";
    case 2:
        return "UNCONFORMITY";
    case 3:
        return "BOUNDARY";
    case 4:
        return "HORIZON";
    case 5:
    case 6:
    case 7:
        return "CONTACT";
    case 8:
        return "DOME";
    default:
        return "unknown";
    }
}

wxString VantixTree::OrientationName(int orientation) {
    static const char* const names[] = {"LUF", "LUB", "LDF", "LDB", "RUF", "RUB", "RDF", "RDB"};
    // The bounds check comes before the table lookup, so the index stays inside the eight entries.
    // For example, 3 gives "LDB", and 8 or -1 gives "Unknown".
    if (orientation < 0 || orientation > 7) return "Unknown";
    return names[orientation];
}

wxString VantixTree::AxisName(int axis) {
    // Only codes 0, 1 and 2 have names; every other value shows as UNKNOWN.
    switch (axis) {
    case 0:
        return "I_AXIS";
    case 1:
        return "J_AXIS";
    case 2:
        return "K_AXIS";
    default:
        return "UNKNOWN";
    }
}

// --- dispatch ------------------------------------------------------------------

namespace {

// Calls describe with the object as a T when it is one; false otherwise.
template <class T, class Describe> bool As(RescueObject* object, Describe&& describe) {
    // The checked cast catches an object whose type code names a class it is not. The caller then
    // gets false instead of a describer running on the wrong type.
    auto* typed = dynamic_cast<T*>(object);
    if (typed == nullptr) return false;
    describe(typed);
    return true;
}

} // namespace

bool VantixTree::DescribeObject(RescueObject* object) {
    // The type code picks the case and As confirms the class. A code with no case, or a failed
    // cast, returns false so the caller can clear the panel.
    switch (object->TypeCode()) {
    case RescueTypeModel:
        return As<RescueModel>(object, [&](auto* o) { DescribeModel(o); });
    case RescueTypeBlock:
        return As<RescueBlock>(object, [&](auto* o) { DescribeBlock(o); });
    case RescueTypeUnit:
        return As<RescueUnit>(object, [&](auto* o) { DescribeUnit(o); });
    case RescueTypeHorizon:
        return As<RescueHorizon>(object, [&](auto* o) { DescribeHorizon(o); });
    case RescueTypeSection:
        return As<RescueSection>(object, [&](auto* o) { DescribeSection(o); });
    case RescueTypeBlockUnit:
        return As<RescueBlockUnit>(object, [&](auto* o) { DescribeBlockUnit(o); });
    case RescueTypeBlockUnitSide:
        return As<RescueBlockUnitSide>(object, [&](auto* o) { DescribeBlockUnitSide(o); });
    case RescueTypeBlockUnitHorizonSurface:
        return As<RescueBlockUnitHorizonSurface>(
            object, [&](auto* o) { DescribeBlockUnitHorizonSurface(o); });
    case RescueTypeGeometry:
        return As<RescueGeometry>(object, [&](auto* o) { DescribeGeometry(o); });
    case RescueTypeReferenceSurface:
        return As<RescueReferenceSurface>(object, [&](auto* o) { DescribeReferenceSurface(o); });
    case RescueTypeMacroVolume:
        return As<RescueMacroVolume>(object, [&](auto* o) { DescribeMacroVolume(o); });
    case RescueTypeProperty:
        return As<RescueProperty>(object, [&](auto* o) { DescribeProperty(o); });
    case RescueTypePropertyGroup:
        return As<RescuePropertyGroup>(object, [&](auto* o) { DescribePropertyGroup(o); });
    case RescueTypeWellbore:
        return As<RescueWellbore>(object, [&](auto* o) { DescribeWellbore(o); });
    case RescueTypeGrid:
        return As<RescueGrid>(object, [&](auto* o) { DescribeGrid(o); });
    case RescueTypeGridAxis:
        return As<RescueGridAxis>(object, [&](auto* o) { DescribeGridAxis(o); });
    case RescueTypeTripletArray:
        return As<RescueTripletArray>(object, [&](auto* o) { DescribeTripletArray(o); });
    case RescueTypeCoordinateSystemAxis:
        return As<RescueCoordinateSystemAxis>(object,
                                              [&](auto* o) { DescribeCoordinateSystemAxis(o); });
    case RescueTypeVertex:
        return As<RescueVertex>(object, [&](auto* o) { DescribeVertex(o); });
    case RescueTypeCoordinateSystem:
        return As<RescueCoordinateSystem>(object, [&](auto* o) { DescribeCoordinateSystem(o); });
    case RescueTypeTrimVertex:
        return As<RescueTrimVertex>(object, [&](auto* o) { DescribeTrimVertex(o); });
    case RescueTypeEdgeSet:
        return As<RescueEdgeSet>(object, [&](auto* o) { DescribeEdgeSet(o); });
    case RescueTypePolyLine:
        return As<RescuePolyLine>(object, [&](auto* o) { DescribePolyLine(o); });
    case RescueTypeLookup:
        return As<RescueLookup>(object, [&](auto* o) { DescribeLookup(o); });
    case RescueTypeLookupString:
        return As<RescueLookupString>(object, [&](auto* o) { DescribeLookupString(o); });
    case RescueTypeLookupTable:
        return As<RescueLookupTable>(object, [&](auto* o) { DescribeLookupTable(o); });
    case RescueTypeArrayByte:
        return As<RescueArrayByte>(object, [&](auto* o) { DescribeArrayByte(o); });
    case RescueTypeArrayShort:
        return As<RescueArrayShort>(object, [&](auto* o) { DescribeArrayShort(o); });
    case RescueTypeTrimLoop:
        return As<RescueTrimLoop>(object, [&](auto* o) { DescribeTrimLoop(o); });
    case RescueTypeArrayFloat:
        return As<RescueArrayFloat>(object, [&](auto* o) { DescribeArrayFloat(o); });
    case RescueTypeModelPropertyGroup:
        return As<RescueModelPropertyGroup>(object,
                                            [&](auto* o) { DescribeModelPropertyGroup(o); });
    case RescueTypeTimeStepGroup:
        return As<RescueTimeStepGroup>(object, [&](auto* o) { DescribeTimeStepGroup(o); });
    case RescueTypeHistory:
        return As<RescueHistory>(object, [&](auto* o) { DescribeHistory(o); });
    case RescueTypeArray2dVector:
        return As<RescueArray2dVector>(object, [&](auto* o) { DescribeArray2dVector(o); });
    case RescueTypeArray3dVector:
        return As<RescueArray3dVector>(object, [&](auto* o) { DescribeArray3dVector(o); });
    case RescueTypeGeobody:
        return As<RescueGeobody>(object, [&](auto* o) { DescribeGeobody(o); });
    case RescueTypeIJSurface:
        return As<RescueIJSurface>(object, [&](auto* o) { DescribeIJSurface(o); });
    case RescueTypeEventDescr:
        return As<RescueEventDescr>(object, [&](auto* o) { DescribeEventDescr(o); });
    case RescueTypeFaultIntersection:
        return As<RescueFaultIntersection>(object, [&](auto* o) { DescribeFaultIntersection(o); });
    case RescueTypeWireframe:
        return As<RescueWireframe>(object, [&](auto* o) { DescribeWireframe(o); });
    case RescueTypeArrayInt:
        return As<RescueArrayInt>(object, [&](auto* o) { DescribeArrayInt(o); });
    case RescueTypeGeometryUnit:
        return As<RescueGeometryUnit>(object, [&](auto* o) { DescribeGeometryUnit(o); });
    case RescueTypeReservoir:
        return As<RescueReservoir>(object, [&](auto* o) { DescribeReservoir(o); });
    case RescueTypeQuadrupletArray:
        return As<RescueQuadrupletArray>(object, [&](auto* o) { DescribeQuadrupletArray(o); });
    case RescueTypeStairSteppedFault:
        return As<RescueStairSteppedFault>(object, [&](auto* o) { DescribeStairSteppedFault(o); });
    default:
        return false;
    }
}

void VantixTree::ShowItemProperties(const wxTreeItemId& item) {
    // An invalid id, such as no selection, leaves the panel as it was.
    if (!item.IsOk()) return;
    // Item data of any other class also leaves the panel untouched.
    const auto* data = dynamic_cast<VantixTreeItemData*>(GetItemData(item));
    if (data == nullptr) return;
    const wxString label = data->GetLabel();
    // The checks run in a fixed order (object, context, radial grid, cell pair), and only the
    // first one present is described.
    if (RescueObject* object = data->GetObject()) {
        // When no describer accepts the object, the panel is cleared under the item's label
        // instead of showing the previous item's rows.
        if (!DescribeObject(object)) ClearProperties(label);
    } else if (data->GetContext() != nullptr) {
        DescribeContext(data->GetContext());
    } else if (data->GetRadialGrid() != nullptr) {
        DescribeRadialGrid(data->GetRadialGrid());
    } else if (data->GetCellPair() != nullptr) {
        DescribeIJKCellPair(data->GetCellPair());
    } else {
        // An item with nothing attached logs a status line and still replaces the panel with an
        // empty set.
        wxLogStatus("No object found for this %s", label);
        ShowProperties(PropertySet());
    }
}

void VantixTree::ShowRows(const std::function<void(PropertySet&)>& rows) {
    // A new set per call keeps rows from the previous selection out of the panel.
    PropertySet set;
    try {
        rows(set);
    } catch (const std::exception&) {
        // The library's messages (and a failed allocation) end the rows:
        // the ones gathered so far are shown.
    }
    // Showing the set outside the try block makes partial rows appear after an exception.
    // Exceptions not derived from std::exception are not caught here.
    ShowProperties(set);
}

// --- shared row groups ---------------------------------------------------------

void VantixTree::AddArrayProperties(PropertySet& set, RescueArray* of) {
    // These four rows come first for every array class. Any nonzero CellCentered shows as true.
    AddText(set, "PropertyName", of->PropertyName);
    AddText(set, "PropertyType", of->PropertyType);
    AddText(set, "UnitOfMeasure", of->UnitOfMeasure);
    set.AddProperty("CellCentered", of->CellCentered != 0);
}

void VantixTree::AddSurfaceTypeProperty(PropertySet& set, RescueSurface* of) {
    set.AddProperty("SurfaceType", SurfaceTypeName(of->SurfaceType));
}

void VantixTree::AddTripletProperties(PropertySet& set, RescueTripletArray* of) {
    // The model's vertex offset is fetched once. Each axis's values are then shown with the
    // matching X0, Y0 or Z0 offset.
    const VertexOffset offset = GetVertexOffset(of->Model);
    set.AddProperty("MissingValue", of->MissingValue);
    const int xLength = of->GetXValueLength();
    // The length row comes straight from the library, while the values row uses Shown. A null X
    // with length 50 therefore reads 50 and lists nothing.
    set.AddProperty("RescueGetXValueLength", xLength);
    const float* x = of->GetXValue();
    set.AddProperty("RescueGetXValue", x, Shown(x, xLength), offset.X0);
    const int yLength = of->GetYValueLength();
    set.AddProperty("RescueGetYValueLength", yLength);
    const float* y = of->GetYValue();
    set.AddProperty("RescueGetYValue", y, Shown(y, yLength), offset.Y0);
    const int zLength = of->GetZValueLength();
    set.AddProperty("RescueGetZValueLength", zLength);
    const float* z = of->GetZValue();
    set.AddProperty("RescueGetZValue", z, Shown(z, zLength), offset.Z0);
}

// --- describers by class ---------------------------------------------------------

void VantixTree::DescribeModel(RescueModel* of) {
    // A null ModelName still gives a ModelName row with no text.
    ShowRows([&](PropertySet& set) {
        AddText(set, "ModelName", of->ModelName);
        set.AddProperty("Rotation", of->Rotation);
    });
}

void VantixTree::DescribeBlock(RescueBlock* of) {
    ShowRows([&](PropertySet& set) {
        AddText(set, "BlockName", of->BlockName);
        // A block with no unit list shows a count of 0.
        set.AddProperty("BlockUnitCount", CountOf(of->BlockUnits));
    });
}

void VantixTree::DescribeUnit(RescueUnit* of) {
    ShowRows([&](PropertySet& set) {
        AddText(set, "UnitName", of->UnitName);
        set.AddProperty("PropertyGroupCount", CountOf(of->PropertyGroups));
    });
}

void VantixTree::DescribeHorizon(RescueHorizon* of) {
    ShowRows([&](PropertySet& set) {
        AddText(set, "HorizonName", of->HorizonName);
        set.AddProperty("BlockUnitHorizonSurfaceCount", CountOf(of->BlockUnitHorizonSurfaces));
    });
}

void VantixTree::DescribeSection(RescueSection* of) {
    ShowRows([&](PropertySet& set) {
        AddText(set, "SectionName", of->SectionName);
        AddSurfaceTypeProperty(set, of);
    });
}

void VantixTree::DescribeBlockUnitHorizonSurface(RescueBlockUnitHorizonSurface* of) {
    ShowRows([&](PropertySet& set) { AddSurfaceTypeProperty(set, of); });
}

void VantixTree::DescribeReferenceSurface(RescueReferenceSurface* of) {
    ShowRows([&](PropertySet& set) { AddSurfaceTypeProperty(set, of); });
}

void VantixTree::DescribeBlockUnit(RescueBlockUnit* of) {
    ShowRows([&](PropertySet& set) {
        // A unit or block that relinking did not find shows as a name
        // without text.
        AddText(set, "(Unit->UnitName)", UnitNameOfUnit(of->Unit));
        // Block may hold an object that is not a RescueBlock; the row is then added with no text
        // rather than skipped.
        auto* block = dynamic_cast<RescueBlock*>(of->Block);
        AddText(set, "(Block->BlockName)", block == nullptr ? nullptr : block->BlockName);
        set.AddProperty("PropertyCount", of->PropertyCount());
        set.AddProperty("CountOfPropertyGroup", CountOf(of->PropertyGroups));
        set.AddProperty("CountOfVolumes", CountOf(of->MacroVolumes));
        set.AddProperty("CountOfGeobodies", CountOf(of->Geobodies));
    });
}

void VantixTree::DescribeBlockUnitSide(RescueBlockUnitSide* /*of*/) {
    // No rows are shown for this class. The empty set still replaces the previous item's rows.
    ShowProperties(PropertySet());
}

void VantixTree::DescribeMacroVolume(RescueMacroVolume* of) {
    // Sides may be absent, which shows as 0.
    ShowRows([&](PropertySet& set) { set.AddProperty("CountOfSides", CountOf(of->Sides)); });
}

void VantixTree::DescribeRadialGrid(RescueRadialGrid* of) {
    ShowRows([&](PropertySet& set) {
        // In 64 bits: a record refused for its dimensions still holds them,
        // and its counts may pass an int (the node count then shows as the
        // largest 64-bit value).
        AddInteger(set, "MaxI", of->MaxI());
        AddInteger(set, "MaxJ", of->MaxJ());
        AddInteger(set, "MaxK", of->MaxK());
        // A negative vertex count is clamped to 0, so the Nodes row and the length rows are never
        // negative.
        const int64_t nodes = std::max<int64_t>(of->VertexCount(), 0);
        AddInteger(set, "Nodes", nodes);
        // Only as many vertices as were read: a product that does not
        // match the count the arrays were read with lists none of them.
        const int held = nodes == of->Nodes ? of->Nodes : 0;
        const auto vertices = [&](const char* lengthKey, const char* key, const float* values) {
            // The length row reports the node count for a present array and 0 for an absent one,
            // independent of held.
            AddInteger(set, lengthKey, values == nullptr ? 0 : nodes);
            // Radial grid vertices are shown with a zero offset instead of the model's vertex
            // offset.
            set.AddProperty(key, values, Shown(values, held), 0.0);
        };
        vertices("VertexXLength", "VertexX", of->VertexX);
        vertices("VertexYLength", "VertexY", of->VertexY);
        vertices("VertexZLength", "VertexZ", of->VertexZ);
    });
}

void VantixTree::DescribeGeobody(RescueGeobody* of) {
    ShowRows([&](PropertySet& set) { AddText(set, "BodyName", of->BodyName); });
}

void VantixTree::DescribeEventDescr(RescueEventDescr* of) {
    ShowRows([&](PropertySet& set) { AddText(set, "EventDescrName", of->EventDescrName); });
}

void VantixTree::DescribeProperty(RescueProperty* of) {
    ShowRows([&](PropertySet& set) {
        AddParentBlockUnitRow(set, of->ParentBlockUnit);
        // Only a stored value of exactly 1 shows as true; 2 or -1 show as false.
        set.AddProperty("TriangulatedSurface", of->TriangulatedSurface == 1);
    });
}

void VantixTree::DescribePropertyGroup(RescuePropertyGroup* of) {
    ShowRows([&](PropertySet& set) {
        AddText(set, "GroupName", of->GroupName);
        // Both parent rows are always added. An absent parent gives a 0 row under a different key
        // instead of a name row.
        AddParentUnitRow(set, of->ParentUnit);
        AddParentBlockUnitRow(set, of->ParentBlockUnit);
    });
}

void VantixTree::DescribeWellbore(RescueWellbore* of) {
    ShowRows([&](PropertySet& set) { AddText(set, "WellboreName", of->WellboreName); });
}

void VantixTree::DescribeGrid(RescueGrid* of) {
    ShowRows([&](PropertySet& set) {
        // The axis count feeds both the Dimensions row and the loop below. For example, 3 axes
        // give rows IsRegular (0), (1) and (2).
        const int axes = of->Axes.Count();
        set.AddProperty("Dimensions", axes);
        // Both forms of NodeCount are shown side by side, keyed by the argument passed.
        set.AddProperty("NodeCount (true)", of->NodeCount(1));
        set.AddProperty("NodeCount (false)", of->NodeCount(0));
        set.AddProperty("Vertices", of->Vertices());
        set.AddProperty("Orientation", OrientationName(of->Orientation));
        for (int n = 0; n < axes; ++n)
            set.AddProperty(wxString::Format("IsRegular (%d)", n), of->IsRegular(n) ? 1 : 0);
    });
}

void VantixTree::DescribeGridAxis(RescueGridAxis* of) {
    ShowRows([&](PropertySet& set) {
        set.AddProperty("AxisIndex", AxisName(of->AxisIndex()));
        set.AddProperty("LowBound", of->LowBound);
        set.AddProperty("Count", of->Count);
        // Regularity is derived here from a nonzero Step, not asked of the axis. A Step of 0 shows
        // 0.
        set.AddProperty("IsRegular", of->Step != 0 ? 1 : 0);
        set.AddProperty("Origin", of->Origin);
        set.AddProperty("Step", of->Step);
    });
}

void VantixTree::DescribeTripletArray(RescueTripletArray* of) {
    ShowRows([&](PropertySet& set) { AddTripletProperties(set, of); });
}

void VantixTree::DescribeQuadrupletArray(RescueQuadrupletArray* of) {
    ShowRows([&](PropertySet& set) {
        // The triplet rows come first, then the MD rows, so X, Y and Z appear in the same place as
        // for a plain triplet array.
        AddTripletProperties(set, of);
        set.AddProperty("MDValueLength", of->MDCount);
        // MD values get a zero offset, unlike X, Y and Z, which use the model's offsets.
        set.AddProperty("MDValue", of->MD, Shown(of->MD, of->MDCount), 0.0);
    });
}

void VantixTree::DescribeCoordinateSystemAxis(RescueCoordinateSystemAxis* of) {
    ShowRows([&](PropertySet& set) {
        // This reads the lower-case name field, which the axis shares with the coordinate system
        // below.
        AddText(set, "Name", of->name);
        AddText(set, "UnitOfMeasure", of->UnitOfMeasure);
    });
}

void VantixTree::DescribeVertex(RescueVertex* of) {
    ShowRows([&](PropertySet& set) {
        AddText(set, "VertexName", of->VertexName);
        set.AddProperty("X", of->X);
        set.AddProperty("Y", of->Y);
        set.AddProperty("Z", of->Z);
    });
}

void VantixTree::DescribeCoordinateSystem(RescueCoordinateSystem* of) {
    ShowRows([&](PropertySet& set) {
        AddText(set, "Name", of->name);
        // Uses the same eight-entry table as grids, so codes outside 0 to 7 show as Unknown.
        set.AddProperty("Orientation", OrientationName(of->Orientation));
        set.AddProperty("InSys", of->InSys);
        set.AddProperty("InZone", of->InZone);
        set.AddProperty("InUnit", of->InUnit);
        set.AddProperty("InSpheroid", of->InSpheroid);
        set.AddProperty("SemiMajorAxis", of->SemiMajorAxis);
        set.AddProperty("EccentricityOrSemiMinorAxis", of->EccentricityOrSemiMinorAxis);
        set.AddProperty("StandardLat", of->StandardLat);
        set.AddProperty("SecondLat", of->SecondLat);
        set.AddProperty("CentralLong", of->CentralLong);
        set.AddProperty("LatOrigin", of->LatOrigin);
        set.AddProperty("FalseEasting", of->FalseEasting);
        set.AddProperty("FalseNorthing", of->FalseNorthing);
    });
}

void VantixTree::DescribeTrimVertex(RescueTrimVertex* /*of*/) {
    ShowProperties(PropertySet());
}

void VantixTree::DescribeEdgeSet(RescueEdgeSet* of) {
    ShowRows([&](PropertySet& set) {
        // Both counts come from method calls on the edge set, so a throw in the first ends the
        // rows before the second.
        set.AddProperty("CountOfBoundaryLoop", of->CountOfBoundaryLoop());
        set.AddProperty("CountOfInteriorLoop", of->CountOfInteriorLoop());
    });
}

void VantixTree::DescribePolyLine(RescuePolyLine* of) {
    ShowRows([&](PropertySet& set) { set.AddProperty("InnerNodeCount", of->InnerNodeCount()); });
}

void VantixTree::DescribeLookup(RescueLookup* of) {
    ShowRows([&](PropertySet& set) { AddText(set, "LookupName", of->LookupName); });
}

void VantixTree::DescribeLookupString(RescueLookupString* of) {
    ShowRows([&](PropertySet& set) { AddText(set, "Translation", of->Translation); });
}

void VantixTree::DescribeLookupTable(RescueLookupTable* of) {
    ShowRows([&](PropertySet& set) {
        // The length is twice Rows, computed in 64 bits. For example, Rows 1500000000 gives
        // 3000000000 instead of an overflowed int.
        AddInteger(set, "TranslationLength", 2 * int64_t{of->Rows});
        set.AddProperty("Rows", of->Rows);
    });
}

void VantixTree::DescribeArrayByte(RescueArrayByte* of) {
    ShowRows([&](PropertySet& set) {
        AddArrayProperties(set, of);
        // One template serves the byte, 16-bit and int arrays, so all three keep the same row keys
        // and order.
        AddIntegerValueRows(set, of);
    });
}

void VantixTree::DescribeArrayShort(RescueArrayShort* of) {
    ShowRows([&](PropertySet& set) {
        AddArrayProperties(set, of);
        AddIntegerValueRows(set, of);
    });
}

void VantixTree::DescribeArrayInt(RescueArrayInt* of) {
    ShowRows([&](PropertySet& set) {
        AddArrayProperties(set, of);
        AddIntegerValueRows(set, of);
    });
}

void VantixTree::DescribeArrayFloat(RescueArrayFloat* of) {
    ShowRows([&](PropertySet& set) {
        AddArrayProperties(set, of);
        // The float array keeps its null, minimum and maximum as floats instead of casting them to
        // int.
        set.AddProperty("NullValue", of->NullValue);
        set.AddProperty("ValueLength", of->ValueLength);
        // The values are shown with a zero offset.
        set.AddProperty("Value", of->Value, Shown(of->Value, of->ValueLength), 0.0);
        set.AddProperty("MinValue", of->MinValue);
        set.AddProperty("MaxValue", of->MaxValue);
    });
}

void VantixTree::DescribeArray2dVector(RescueArray2dVector* of) {
    // Each vector is joined as x,y with %g. For example, (1.5, 2) shows as "1.5,2".
    const auto text = [](const RescueFloat2& v) {
        return wxString::Format("%g,%g", static_cast<double>(v.x), static_cast<double>(v.y));
    };
    ShowRows([&](PropertySet& set) {
        AddArrayProperties(set, of);
        set.AddProperty("NullValue", text(of->NullValue));
        // Vector arrays show their length and range but no Value row.
        set.AddProperty("ValueLength", of->ValueLength);
        set.AddProperty("MinValue", text(of->MinValue));
        set.AddProperty("MaxValue", text(of->MaxValue));
    });
}

void VantixTree::DescribeArray3dVector(RescueArray3dVector* of) {
    const auto text = [](const RescueFloat3& v) {
        // The same joining with three parts. For example, (0, 1.25, -3) shows as "0,1.25,-3".
        return wxString::Format("%g,%g,%g", static_cast<double>(v.x), static_cast<double>(v.y),
                                static_cast<double>(v.z));
    };
    ShowRows([&](PropertySet& set) {
        AddArrayProperties(set, of);
        set.AddProperty("NullValue", text(of->NullValue));
        set.AddProperty("ValueLength", of->ValueLength);
        set.AddProperty("MinValue", text(of->MinValue));
        set.AddProperty("MaxValue", text(of->MaxValue));
    });
}

void VantixTree::DescribeTrimLoop(RescueTrimLoop* of) {
    ShowRows([&](PropertySet& set) {
        AddText(set, "LoopClass", of->LoopClass);
        set.AddProperty("FaceHint", of->FaceHint);
        // A loop with no edge list shows a count of 0.
        set.AddProperty("CountOfLoopEdge", CountOf(of->LoopEdges));
    });
}

void VantixTree::DescribeModelPropertyGroup(RescueModelPropertyGroup* /*of*/) {
    ShowProperties(PropertySet());
}

void VantixTree::DescribeTimeStepGroup(RescueTimeStepGroup* of) {
    ShowRows([&](PropertySet& set) { AddText(set, "TimeStepName", of->TimeStepName); });
}

void VantixTree::DescribeHistory(RescueHistory* of) {
    ShowRows([&](PropertySet& set) {
        AddText(set, "ChangeDescription", of->ChangeDescription);
        AddText(set, "ParsableDescription", of->ParsableDescription);
        AddText(set, "TimeStamp", of->TimeStamp);
    });
}

void VantixTree::DescribeIJSurface(RescueIJSurface* of) {
    ShowRows([&](PropertySet& set) {
        set.AddProperty("SurfaceCellCount", CountOf(of->SurfaceCells));
        set.AddProperty("SurfaceGridCount", CountOf(of->SurfaceToGrids));
        set.AddProperty("StairSteppedFaultCount", CountOf(of->StairSteppedFaults));
    });
}

void VantixTree::DescribeFaultIntersection(RescueFaultIntersection* /*of*/) {
    ShowProperties(PropertySet());
}

void VantixTree::DescribeWireframe(RescueWireframe* /*of*/) {
    // Wireframes, like fault intersections, show no rows.
    ShowProperties(PropertySet());
}

void VantixTree::DescribeGeometryUnit(RescueGeometryUnit* of) {
    ShowRows([&](PropertySet& set) {
        // Both layer indices are shown as stored, with no check against a grid.
        set.AddProperty("TopLayerNdx", of->TopLayerNdx);
        set.AddProperty("BottomLayerNdx", of->BottomLayerNdx);
    });
}

void VantixTree::DescribeReservoir(RescueReservoir* of) {
    ShowRows([&](PropertySet& set) { AddText(set, "ReservoirName", of->ReservoirName); });
}

void VantixTree::DescribeStairSteppedFault(RescueStairSteppedFault* of) {
    // The pair count is read from the field, not counted from a list.
    ShowRows([&](PropertySet& set) { set.AddProperty("CellPairCount", of->CellPairCount); });
}

// --- the items without an object ---------------------------------------------

void VantixTree::DescribeContext(RescueIOContext* of) {
    ShowRows([&](PropertySet& set) {
        // Any nonzero BinaryFlag shows as true.
        set.AddProperty("BinaryFlag", of->BinaryFlag != 0);
        set.AddProperty("ReadFileVersion", of->ReadFileVersion);
        set.AddProperty("FileVersion", of->FileVersion);
        // The version rows come from library functions, not from the file, so they sit beside the
        // file's own versions for comparison.
        set.AddProperty("LibraryVersion", RescueLibraryVersion());
        set.AddProperty("LibrarySubVersion", RescueLibrarySubVersion());
    });
}

void VantixTree::DescribeIJKCellPair(RescueIJKCellPair* of) {
    ShowRows([&](PropertySet& set) {
        // Each of the two cells shows i, j, k, face and lgrid in the same order, first cell then
        // second.
        set.AddProperty("i1", of->i1);
        set.AddProperty("j1", of->j1);
        set.AddProperty("k1", of->k1);
        set.AddProperty("face1", of->face1);
        set.AddProperty("lgrid1", of->lgrid1);
        set.AddProperty("i2", of->i2);
        set.AddProperty("j2", of->j2);
        set.AddProperty("k2", of->k2);
        set.AddProperty("face2", of->face2);
        set.AddProperty("lgrid2", of->lgrid2);
    });
}

// --- rows that name a parent ---------------------------------------------------

void VantixTree::AddParentBlockUnitRow(PropertySet& set, RescueObject* blockUnit) {
    // No parent gives a row keyed "(ParentBlockUnit)" with 0. A parent whose block cannot be found
    // instead gives the name row with no text.
    if (blockUnit == nullptr) {
        set.AddProperty("(ParentBlockUnit)", 0);
        return;
    }
    // The lookup works through BlockNameOfBlockUnit, which gives no name for an object that is not
    // a block unit or whose block is missing.
    AddText(set, "(ParentBlockUnit->BlockName)", BlockNameOfBlockUnit(blockUnit));
}

void VantixTree::AddParentUnitRow(PropertySet& set, RescueObject* unit) {
    if (unit == nullptr) {
        // The same split as the block-unit row: 0 under one key for no parent, a name row for a
        // present one.
        set.AddProperty("(ParentUnit)", 0);
        return;
    }
    AddText(set, "(ParentUnit->UnitName)", UnitNameOfUnit(unit));
}

// The name of a block unit's block; absent when the object is no block
// unit or its block is not a block.
RescueString* VantixTree::BlockNameOfBlockUnit(RescueObject* blockUnit) {
    // The conversion returns null for an object that is not a block unit, which ends the lookup
    // with no name.
    RescueBlockUnit* typed = RescueAsBlockUnit(blockUnit);
    auto* block = typed == nullptr ? nullptr : dynamic_cast<RescueBlock*>(typed->Block);
    return block == nullptr ? nullptr : block->BlockName;
}

RescueString* VantixTree::UnitNameOfUnit(RescueObject* unit) {
    // A null or non-unit object gives a null result, which AddText shows as a row without text.
    auto* typed = dynamic_cast<RescueUnit*>(unit);
    return typed == nullptr ? nullptr : typed->UnitName;
}
