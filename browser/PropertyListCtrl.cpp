#include "PropertyListCtrl.h"

#include "PropertySet.h"

wxIMPLEMENT_DYNAMIC_CLASS(PropertyListCtrl, wxTreeListCtrl);

PropertyListCtrl::PropertyListCtrl() = default;

PropertyListCtrl::PropertyListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                   const wxSize& size)
    : wxTreeListCtrl(parent, id, pos, size, wxTL_SINGLE, "treelistctrl") {
    AppendColumn("Name", 100, wxALIGN_LEFT, wxCOL_RESIZABLE);
    AppendColumn("Value", 100, wxALIGN_LEFT, wxCOL_RESIZABLE);
}

void PropertyListCtrl::SetProperties(const PropertySet& set) {
    DeleteAllItems();
    const wxTreeListItem root = GetRootItem();
    for (size_t i = 0; i < set.GetCount(); ++i) {
        const wxTreeListItem row = AppendItem(root, set.GetName(i));
        SetItemText(row, 1, set.GetValue(i));
        if (!set.HasElements(i)) continue;
        const wxArrayString elements = set.GetElements(i);
        for (size_t j = 0; j < elements.GetCount(); ++j) {
            const wxTreeListItem element =
                AppendItem(row, wxString::Format("%d", static_cast<int>(j)));
            SetItemText(element, 1, elements[j]);
        }
    }
}

void PropertyListCtrl::OnSize(wxSizeEvent& event) {
    // A control made by class name has no columns until its owner adds them.
    if (GetColumnCount() >= 2) {
        const int half = GetClientSize().GetWidth() / 2;
        SetColumnWidth(0, half);
        SetColumnWidth(1, half);
    }
    event.Skip();
}

// clang-format off
wxBEGIN_EVENT_TABLE(PropertyListCtrl, wxTreeListCtrl)
    EVT_SIZE(PropertyListCtrl::OnSize)
wxEND_EVENT_TABLE()
