#pragma once

#include <wx/treelist.h>

#include <cstddef>
#include <memory>

class PropertyElements;
class PropertySet;

// The two-column Name/Value list of a main window's right pane. Each
// property of the shown set is one row; an array value's elements are
// numbered child rows under it, collapsed until the user unfolds them.
//
// No row has more than kMaxChildRows children: a longer element list is
// shown in range rows ("0-999", "1000-1999", ...), which hold ranges of
// ranges above a million elements ("0-999999", ...). A range row makes its
// child rows only when it is first unfolded, so showing an array costs the
// same whatever its length.
class PropertyListCtrl : public wxTreeListCtrl {
public:
    static constexpr size_t kMaxChildRows = 1000;

    // For creation by class name only: no window and no columns.
    PropertyListCtrl();
    PropertyListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    // Replaces every shown row by the rows of the set. The list keeps what
    // it needs of the set's elements, so the set may go right after.
    void SetProperties(const PropertySet& set);

    // Splits the client width evenly between the two columns.
    void OnSize(wxSizeEvent& event);
    // Makes a range row's child rows the first time it unfolds.
    void OnItemExpanding(wxTreeListEvent& event);

private:
    // Adds the rows of elements [first, end), element rows or range rows,
    // under a parent that has no other child than reuse. When reuse names
    // a row it becomes the last of them.
    void AddElementRows(wxTreeListItem parent, wxTreeListItem reuse,
                        const std::shared_ptr<const PropertyElements>& source, size_t first,
                        size_t end);

    wxDECLARE_DYNAMIC_CLASS(PropertyListCtrl);
    wxDECLARE_EVENT_TABLE();
};
