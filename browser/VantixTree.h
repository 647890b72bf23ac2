#pragma once

#include "core/RescueProgressReporter.h"

#include <wx/string.h>
#include <wx/treectrl.h>

#include <functional>

class PropertyListCtrl;
class PropertySet;
class RescueArray;
class RescueArray2dVector;
class RescueArray3dVector;
class RescueArrayByte;
class RescueArrayFloat;
class RescueArrayInt;
class RescueArrayShort;
class RescueBlock;
class RescueBlockUnit;
class RescueBlockUnitHorizonSurface;
class RescueBlockUnitSide;
class RescueCoordinateSystem;
class RescueCoordinateSystemAxis;
class RescueEdgeSet;
class RescueEventDescr;
class RescueFaultIntersection;
class RescueGeobody;
class RescueGeometry;
class RescueGeometryUnit;
class RescueGrid;
class RescueGridAxis;
class RescueHistory;
class RescueHorizon;
class RescueIJSurface;
class RescueIOContext;
class RescueLookup;
class RescueLookupString;
class RescueLookupTable;
class RescueMacroVolume;
class RescueModel;
class RescueModelPropertyGroup;
class RescueObject;
class RescuePolyLine;
class RescueProperty;
class RescuePropertyGroup;
class RescueQuadrupletArray;
class RescueRadialGrid;
class RescueReferenceSurface;
class RescueReservoir;
class RescueSection;
class RescueStairSteppedFault;
class RescueString;
class RescueSurface;
class RescueTimeStepGroup;
class RescueTripletArray;
class RescueUnit;
class RescueTrimLoop;
class RescueTrimVertex;
class RescueVertex;
class RescueWellbore;
class RescueWireframe;
struct RescueIJKCellPair;
class wxProgressDialog;

// The three doubles added to shown and drawn coordinates: the origin vertex
// of the model's coordinate system while the tree's add-vertex-coordinates
// switch is on and that vertex exists, zeros otherwise.
struct VertexOffset {
    double X0 = 0;
    double Y0 = 0;
    double Z0 = 0;
};

// The payload of one tree item: its type label, the object's name (may be
// empty) and exactly one of four payloads, none of them owned.
class VantixTreeItemData : public wxTreeItemData {
public:
    VantixTreeItemData(const wxString& label, const wxString& name, RescueObject* object);
    VantixTreeItemData(const wxString& label, RescueIOContext* context);
    VantixTreeItemData(const wxString& label, const wxString& name, RescueRadialGrid* grid);
    VantixTreeItemData(const wxString& label, const wxString& name, RescueIJKCellPair* pair);
    ~VantixTreeItemData() override;

    wxString GetLabel() const;
    const wxString& GetName() const { return name; }
    RescueIOContext* GetContext() const { return context; }
    RescueObject* GetObject() const { return object; }
    RescueRadialGrid* GetRadialGrid() const { return radialGrid; }
    RescueIJKCellPair* GetCellPair() const { return cellPair; }

private:
    wxString label;
    wxString name;
    RescueIOContext* context = nullptr;
    RescueObject* object = nullptr;
    RescueRadialGrid* radialGrid = nullptr;
    RescueIJKCellPair* cellPair = nullptr;
};

// The library's progress texts shown in a progress dialog while a model
// opens. The gauge cycles 1 to 99 and back to 0, so it never reaches its
// maximum (and never hides the dialog) before the open has finished.
class ProgressMonitor : public RescueProgressReporter {
public:
    // Takes ownership of the dialog.
    explicit ProgressMonitor(wxProgressDialog* dialog);
    ~ProgressMonitor() override;
    ProgressMonitor(const ProgressMonitor&) = delete;
    ProgressMonitor& operator=(const ProgressMonitor&) = delete;

    void ReportProgress(const char* text) override;
    // Brings the gauge to 100 and deletes the dialog; later reports do
    // nothing.
    void FinishProgress();

    int GetCounter() const { return counter; }
    wxProgressDialog* GetDialog() const { return dialog; }

private:
    wxProgressDialog* dialog = nullptr; // owned
    int counter = 0;
};

// The model tree of a main window. It owns the window's I/O context and
// model, opens the model with a progress dialog, builds one item per object
// and shows the selected item's properties in the window's property list.
// After each open the library's messages reach the user through the log: a
// failed open is an error, "Unable to open RESCUE model PATH" with the
// library's reasons below it; a model opened with messages (side files
// that could not be read) is shown, and a warning lists them.
class VantixTree : public wxTreeCtrl {
public:
    // For creation by class name only: an empty tree with an empty path.
    VantixTree();
    VantixTree(wxWindow* parent, PropertyListCtrl* list, const wxString& path, wxWindowID id,
               const wxPoint& pos, const wxSize& size, long style, const wxValidator& validator,
               const wxString& name);
    ~VantixTree() override;

    // Opens the model at path and rebuilds the tree. Expects no model and
    // no context to be held. The tree keeps the path whether or not the
    // open succeeds, so that a reload tries it again.
    void LoadModel(const wxString& path);
    // Deletes the model and the context, then opens the tree's path again.
    void ReloadModel();
    // Replaces every item: the hidden root, "Context" and the model subtree.
    void RebuildTree();
    void ShowItemProperties(const wxTreeItemId& item);
    void ShowProperties(const PropertySet& set);
    // "No properties for %s" as a status text when the label is not empty,
    // then an empty list.
    void ClearProperties(const wxString& label);
    // Stores the switch and re-shows the selected item's properties.
    void SetAddVertexCoordinates(bool on);

    wxTreeItemId AppendObjectItem(const wxTreeItemId& parent, const wxString& label,
                                  const wxString& name, RescueObject* object);
    wxTreeItemId AppendObjectItem(const wxTreeItemId& parent, const wxString& label,
                                  RescueString* name, RescueObject* object);

    void OnSelectionChanged(wxTreeEvent& event);

    // --- what the main window and the viewer read -------------------------
    RescueIOContext* GetContext() const { return context; }
    RescueModel* GetModel() const { return model; }
    PropertyListCtrl* GetPropertyList() const { return propertyList; }
    bool GetAddVertexCoordinates() const { return addVertexCoordinates; }
    const wxString& GetPath() const { return path; }
    // Grows each time the tree's model is replaced (an open, a reload, a
    // model handed over): what draws the model keys its caches on it, never
    // on the model's address, which a new model may reuse.
    unsigned long GetLoadCount() const { return loadCount; }
    // The offset of a model's coordinates under the current switch.
    VertexOffset GetVertexOffset(RescueModel* of) const;

    // The library's messages as the user is shown them, one a line: the
    // first MaxShownMessages lines of the error text, then "... and N
    // more" for the N lines left out; empty for an empty text.
    static wxString ShownMessages(const char* errorText);
    static constexpr size_t MaxShownMessages = 10;

    // The fixed names of the browser's enumerations.
    static wxString SurfaceTypeName(int type);
    static wxString OrientationName(int orientation);
    static wxString AxisName(int axis);

    // --- builders: one item for the object, then its parts ----------------
    void AddContextItem(const wxTreeItemId& parent, RescueIOContext* of);
    void AddModelItem(const wxTreeItemId& parent, RescueModel* of);
    void AddCoordinateSystemItem(const wxTreeItemId& parent, RescueCoordinateSystem* of);
    void AddCoordinateSystemAxisItem(const wxTreeItemId& parent, RescueCoordinateSystemAxis* of);
    void AddVertexItem(const wxTreeItemId& parent, RescueVertex* of);
    void AddUnitItem(const wxTreeItemId& parent, RescueUnit* of);
    void AddBlockItem(const wxTreeItemId& parent, RescueBlock* of);
    void AddBlockUnitItem(const wxTreeItemId& parent, RescueBlockUnit* of);
    void AddMacroVolumeItem(const wxTreeItemId& parent, RescueMacroVolume* of);
    void AddBlockUnitSideItem(const wxTreeItemId& parent, RescueBlockUnitSide* of);
    void AddHorizonItem(const wxTreeItemId& parent, RescueHorizon* of);
    void AddBlockUnitHorizonSurfaceItem(const wxTreeItemId& parent,
                                        RescueBlockUnitHorizonSurface* of);
    void AddSectionItem(const wxTreeItemId& parent, RescueSection* of);
    void AddReferenceSurfaceItem(const wxTreeItemId& parent, RescueReferenceSurface* of);
    // The parts every surface lists: properties, property groups, IJ surfaces.
    void AddSurfaceChildren(const wxTreeItemId& item, RescueSurface* of);
    void AddGeometryItem(const wxTreeItemId& parent, RescueGeometry* of);
    void AddRadialGridItem(const wxTreeItemId& parent, RescueRadialGrid* of);
    void AddGeobodyItem(const wxTreeItemId& parent, RescueGeobody* of);
    void AddEventDescrItem(const wxTreeItemId& parent, RescueEventDescr* of);
    void AddWellboreItem(const wxTreeItemId& parent, RescueWellbore* of);
    void AddGridItem(const wxTreeItemId& parent, RescueGrid* of);
    void AddGridAxisItem(const wxTreeItemId& parent, RescueGridAxis* of);
    void AddTripletArrayItem(const wxTreeItemId& parent, RescueTripletArray* of);
    void AddQuadrupletArrayItem(const wxTreeItemId& parent, RescueQuadrupletArray* of);
    void AddIJSurfaceItem(const wxTreeItemId& parent, RescueIJSurface* of);
    void AddPropertyItem(const wxTreeItemId& parent, RescueProperty* of);
    void AddArrayByteItem(const wxTreeItemId& parent, RescueArrayByte* of);
    void AddArrayShortItem(const wxTreeItemId& parent, RescueArrayShort* of);
    void AddArrayFloatItem(const wxTreeItemId& parent, RescueArrayFloat* of);
    void AddArray2dVectorItem(const wxTreeItemId& parent, RescueArray2dVector* of);
    void AddArray3dVectorItem(const wxTreeItemId& parent, RescueArray3dVector* of);
    void AddArrayIntItem(const wxTreeItemId& parent, RescueArrayInt* of);
    void AddPropertyGroupItem(const wxTreeItemId& parent, RescuePropertyGroup* of);
    void AddTimeStepGroupItem(const wxTreeItemId& parent, RescueTimeStepGroup* of);
    void AddModelPropertyGroupItem(const wxTreeItemId& parent, RescueModelPropertyGroup* of);
    void AddHistoryItem(const wxTreeItemId& parent, RescueHistory* of);
    void AddLookupItem(const wxTreeItemId& parent, RescueLookup* of);
    void AddLookupStringItem(const wxTreeItemId& parent, RescueLookupString* of);
    void AddLookupTableItem(const wxTreeItemId& parent, RescueLookupTable* of);
    void AddFaultIntersectionItem(const wxTreeItemId& parent, RescueFaultIntersection* of);
    void AddReservoirItem(const wxTreeItemId& parent, RescueReservoir* of);
    void AddGeometryUnitItem(const wxTreeItemId& parent, RescueGeometryUnit* of);
    void AddStairSteppedFaultItem(const wxTreeItemId& parent, RescueStairSteppedFault* of);
    void AddIJKCellPairItem(const wxTreeItemId& parent, RescueIJKCellPair* of);
    void AddWireframeItem(const wxTreeItemId& parent, RescueWireframe* of);
    void AddEdgeSetItem(const wxTreeItemId& parent, RescueEdgeSet* of);

    // --- describers: the object's Name/Value rows --------------------------
    // The describer of the object's class, by its type code; false when the
    // code has none or the object is not of the class the code names.
    bool DescribeObject(RescueObject* object);
    // Shows the rows that rows adds; a library message thrown while they
    // are gathered leaves the rows added before it.
    void ShowRows(const std::function<void(PropertySet&)>& rows);
    void AddArrayProperties(PropertySet& set, RescueArray* of);
    void AddTripletProperties(PropertySet& set, RescueTripletArray* of);
    void AddSurfaceTypeProperty(PropertySet& set, RescueSurface* of);
    // The geometry's band rows: cells, nodes and statuses at both ends of
    // every grid axis.
    void AddGeometryBandRows(PropertySet& set, RescueGeometry* of);
    void AddParentBlockUnitRow(PropertySet& set, RescueObject* blockUnit);
    void AddParentUnitRow(PropertySet& set, RescueObject* unit);
    static RescueString* BlockNameOfBlockUnit(RescueObject* blockUnit);
    static RescueString* UnitNameOfUnit(RescueObject* unit);

    // The positions listed at each end of a grid axis by the geometry
    // describer.
    static constexpr int DescribeEdgeBand = 5;
    // The items without an object that one build of the tree lists at
    // most: the elements of wireframes whose contents are not loaded, one
    // item per element their records count. A record may claim any count,
    // and no file bounds it until the contents are read.
    static constexpr int MaxAbsentItems = 100000;

    void DescribeModel(RescueModel* of);
    void DescribeBlock(RescueBlock* of);
    void DescribeUnit(RescueUnit* of);
    void DescribeHorizon(RescueHorizon* of);
    void DescribeSection(RescueSection* of);
    void DescribeBlockUnit(RescueBlockUnit* of);
    void DescribeBlockUnitSide(RescueBlockUnitSide* of);
    void DescribeBlockUnitHorizonSurface(RescueBlockUnitHorizonSurface* of);
    void DescribeReferenceSurface(RescueReferenceSurface* of);
    void DescribeMacroVolume(RescueMacroVolume* of);
    void DescribeGeometry(RescueGeometry* of);
    void DescribeRadialGrid(RescueRadialGrid* of);
    void DescribeGeobody(RescueGeobody* of);
    void DescribeEventDescr(RescueEventDescr* of);
    void DescribeProperty(RescueProperty* of);
    void DescribePropertyGroup(RescuePropertyGroup* of);
    void DescribeWellbore(RescueWellbore* of);
    void DescribeGrid(RescueGrid* of);
    void DescribeGridAxis(RescueGridAxis* of);
    void DescribeTripletArray(RescueTripletArray* of);
    void DescribeQuadrupletArray(RescueQuadrupletArray* of);
    void DescribeCoordinateSystemAxis(RescueCoordinateSystemAxis* of);
    void DescribeVertex(RescueVertex* of);
    void DescribeCoordinateSystem(RescueCoordinateSystem* of);
    void DescribeTrimVertex(RescueTrimVertex* of);
    void DescribeEdgeSet(RescueEdgeSet* of);
    void DescribePolyLine(RescuePolyLine* of);
    void DescribeLookup(RescueLookup* of);
    void DescribeLookupString(RescueLookupString* of);
    void DescribeLookupTable(RescueLookupTable* of);
    void DescribeArrayByte(RescueArrayByte* of);
    void DescribeArrayShort(RescueArrayShort* of);
    void DescribeArrayInt(RescueArrayInt* of);
    void DescribeArrayFloat(RescueArrayFloat* of);
    void DescribeArray2dVector(RescueArray2dVector* of);
    void DescribeArray3dVector(RescueArray3dVector* of);
    void DescribeTrimLoop(RescueTrimLoop* of);
    void DescribeModelPropertyGroup(RescueModelPropertyGroup* of);
    void DescribeTimeStepGroup(RescueTimeStepGroup* of);
    void DescribeHistory(RescueHistory* of);
    void DescribeIJSurface(RescueIJSurface* of);
    void DescribeFaultIntersection(RescueFaultIntersection* of);
    void DescribeWireframe(RescueWireframe* of);
    void DescribeGeometryUnit(RescueGeometryUnit* of);
    void DescribeReservoir(RescueReservoir* of);
    void DescribeStairSteppedFault(RescueStairSteppedFault* of);
    void DescribeContext(RescueIOContext* of);
    void DescribeIJKCellPair(RescueIJKCellPair* of);

    // Takes a model opened elsewhere, with the context it was read through
    // (both owned from now on; any held before are deleted), rebuilds the
    // tree and shows the model's properties.
    void SetModel(RescueIOContext* openedContext, RescueModel* openedModel, const wxString& from);

private:
    // The one call into the library that opens a model: null when it
    // cannot be opened. A message thrown by the library counts as a failed
    // open, its text appended to the context's error text.
    RescueModel* OpenModel(const char* path);

    RescueIOContext* context = nullptr; // owned
    RescueModel* model = nullptr;       // owned
    PropertyListCtrl* propertyList = nullptr;
    bool addVertexCoordinates = false;
    wxString path;
    unsigned long loadCount = 0;
    // What the current build may still list of items without an object.
    int absentItemsLeft = MaxAbsentItems;

    wxDECLARE_DYNAMIC_CLASS(VantixTree);
    wxDECLARE_EVENT_TABLE();
};
