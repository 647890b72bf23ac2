#pragma once

#include "core/RescueProgressReporter.h"

#include <wx/string.h>
#include <wx/treectrl.h>

class PropertyListCtrl;
class PropertySet;
class RescueIOContext;
class RescueModel;
class RescueObject;
class RescueString;
class RescueRadialGrid;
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
class VantixTree : public wxTreeCtrl {
public:
    // For creation by class name only: an empty tree with an empty path.
    VantixTree();
    VantixTree(wxWindow* parent, PropertyListCtrl* list, const wxString& path, wxWindowID id,
               const wxPoint& pos, const wxSize& size, long style, const wxValidator& validator,
               const wxString& name);
    ~VantixTree() override;

    // Opens the model at path and rebuilds the tree. Expects no model and
    // no context to be held.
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
    // The offset of a model's coordinates under the current switch.
    VertexOffset GetVertexOffset(RescueModel* of) const;

    // The fixed names of the browser's enumerations.
    static wxString SurfaceTypeName(int type);
    static wxString OrientationName(int orientation);
    static wxString AxisName(int axis);

private:
    // The one call into the library that opens a model: null when it
    // cannot be opened. A message thrown by the library counts as a failed
    // open.
    RescueModel* OpenModel(const char* path);

    // --- builders: one item for the object, then its parts ----------------
    void AddContextItem(const wxTreeItemId& parent, RescueIOContext* of);
    void AddModelItem(const wxTreeItemId& parent, RescueModel* of);

    // --- describers: the object's Name/Value rows --------------------------
    void DescribeContext(RescueIOContext* of);
    void DescribeModel(RescueModel* of);

    RescueIOContext* context = nullptr; // owned
    RescueModel* model = nullptr;       // owned
    PropertyListCtrl* propertyList = nullptr;
    bool addVertexCoordinates = false;
    wxString path;

    wxDECLARE_DYNAMIC_CLASS(VantixTree);
    wxDECLARE_EVENT_TABLE();
};
