#pragma once

#include <wx/treelist.h>

class PropertySet;

// The two-column Name/Value list of a main window's right pane. Each
// property of the shown set is one row; an array value's elements are
// numbered child rows under it, collapsed until the user unfolds them.
class PropertyListCtrl : public wxTreeListCtrl {
public:
    // For creation by class name only: no window and no columns.
    PropertyListCtrl();
    PropertyListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    // Replaces every shown row by the rows of the set.
    void SetProperties(const PropertySet& set);

    // Splits the client width evenly between the two columns.
    void OnSize(wxSizeEvent& event);

private:
    wxDECLARE_DYNAMIC_CLASS(PropertyListCtrl);
    wxDECLARE_EVENT_TABLE();
};
