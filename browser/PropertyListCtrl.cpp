#include "PropertyListCtrl.h"

#include "PropertySet.h"

#include <wx/dataview.h>

#include <string>
#include <utility>

// The tree-list control of this wxWidgets generation registers no class
// information of its own; the nearest base that does is wxWindow.
wxIMPLEMENT_DYNAMIC_CLASS(PropertyListCtrl, wxWindow);

namespace {

wxString IndexText(size_t index) {
    return wxString::FromAscii(std::to_string(index).c_str());
}

// The payload of a range row: the elements it stands for, until its child
// rows have been made.
class ElementRange : public wxClientData {
public:
    ElementRange(std::shared_ptr<const PropertyElements> source, size_t first, size_t end)
        : source(std::move(source)), first(first), end(end) {}

    std::shared_ptr<const PropertyElements> source; // null once the rows exist
    const size_t first;
    const size_t end;
};

// Takes the view's model away for the life of the object and gives it
// back after. A view without a model ignores the model's change
// notifications, which on GTK cost a look at every sibling of each new row.
class DetachedModel {
public:
    explicit DetachedModel(wxDataViewCtrl* view) : view(view), model(view->GetModel()) {
        if (model != nullptr) model->IncRef();
        view->AssociateModel(nullptr);
    }
    DetachedModel(const DetachedModel&) = delete;
    DetachedModel& operator=(const DetachedModel&) = delete;
    ~DetachedModel() {
        view->AssociateModel(model);
        if (model != nullptr) model->DecRef();
    }

private:
    wxDataViewCtrl* const view;
    wxDataViewModel* const model;
};

} // namespace

PropertyListCtrl::PropertyListCtrl() = default;

PropertyListCtrl::PropertyListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                   const wxSize& size)
    : wxTreeListCtrl(parent, id, pos, size, wxTL_SINGLE, "treelistctrl") {
    AppendColumn("Name", 100, wxALIGN_LEFT, wxCOL_RESIZABLE);
    AppendColumn("Value", 100, wxALIGN_LEFT, wxCOL_RESIZABLE);
}

void PropertyListCtrl::SetProperties(const PropertySet& set) {
    wxCHECK_RET(GetDataView() != nullptr, "the property list has no window");
    // The rows are made while the view has no model and read by it once,
    // when the model comes back: linear in the rows.
    const DetachedModel detached(GetDataView());
    // The control's one hidden root stays; every row under it goes.
    DeleteAllItems();
    const wxTreeListItem root = GetRootItem();
    wxTreeListItem previous = wxTLI_LAST;
    for (size_t i = 0; i < set.GetCount(); ++i) {
        const wxTreeListItem row = InsertItem(root, previous, set.GetName(i));
        previous = row;
        SetItemText(row, 1, set.GetValue(i));
        const std::shared_ptr<const PropertyElements> source = set.GetElementSource(i);
        if (source != nullptr) AddElementRows(row, wxTreeListItem(), source, 0, source->GetCount());
    }
}

void PropertyListCtrl::AddElementRows(wxTreeListItem parent, wxTreeListItem reuse,
                                      const std::shared_ptr<const PropertyElements>& source,
                                      size_t first, size_t end) {
    // Elements per row: 1, or the smallest power of kMaxChildRows that
    // needs no more than kMaxChildRows rows.
    size_t span = 1;
    while ((end - first - 1) / span >= kMaxChildRows) span *= kMaxChildRows;
    const size_t rowCount = (end - first - 1) / span + 1;
    // The rows are made from the last to the first, each put before the
    // others. The GTK view treats every row of a tree-list control as a
    // node that may have children and finds a new node's place by looking
    // up its node siblings one by one until one lies at or after it: cheap
    // for the first place, quadratic in the siblings for the last. The
    // reused row, so far the only child, becomes the last row.
    for (size_t k = rowCount; k-- > 0;) {
        const size_t a = first + k * span;
        const size_t b = end - a > span ? a + span : end;
        const wxString name = span == 1 ? IndexText(a) : IndexText(a) + "-" + IndexText(b - 1);
        wxTreeListItem row;
        if (k == rowCount - 1 && reuse.IsOk()) {
            row = reuse;
            SetItemText(row, 0, name);
        } else {
            row = InsertItem(parent, wxTLI_FIRST, name);
        }
        if (span == 1) {
            SetItemText(row, 1, source->GetText(a));
        } else {
            SetItemData(row, new ElementRange(source, a, b));
            // An empty child gives the row its expand button; it becomes
            // the last real row when the range unfolds.
            AppendItem(row, wxString());
        }
    }
}

void PropertyListCtrl::OnItemExpanding(wxTreeListEvent& event) {
    const wxTreeListItem row = event.GetItem();
    auto* range = row.IsOk() ? dynamic_cast<ElementRange*>(GetItemData(row)) : nullptr;
    if (range != nullptr && range->source != nullptr) {
        const std::shared_ptr<const PropertyElements> source = std::move(range->source);
        AddElementRows(row, GetFirstChild(row), source, range->first, range->end);
    }
    event.Skip();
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
    EVT_TREELIST_ITEM_EXPANDING(wxID_ANY, PropertyListCtrl::OnItemExpanding)
wxEND_EVENT_TABLE()
