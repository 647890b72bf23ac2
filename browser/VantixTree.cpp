#include "VantixTree.h"

#include "PropertyListCtrl.h"
#include "PropertySet.h"
#include "VantixMemory.h"

#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueObject.h"
#include "core/RescueString.h"
#include "model/RescueCoordinateSystem.h"
#include "model/RescueModel.h"
#include "model/RescueOpenModel.h"

#include <wx/log.h>
#include <wx/progdlg.h>

#include <memory>

wxIMPLEMENT_DYNAMIC_CLASS(VantixTree, wxTreeCtrl);

wxBEGIN_EVENT_TABLE(VantixTree, wxTreeCtrl)
    EVT_TREE_SEL_CHANGED(wxID_ANY, VantixTree::OnSelectionChanged) wxEND_EVENT_TABLE()

    // --- VantixTreeItemData ------------------------------------------------------

    VantixTreeItemData::VantixTreeItemData(const wxString& label, const wxString& name,
                                           RescueObject* object)
    : label(label), name(name), object(object) {}

VantixTreeItemData::VantixTreeItemData(const wxString& label, RescueIOContext* context)
    : label(label), context(context) {}

VantixTreeItemData::VantixTreeItemData(const wxString& label, const wxString& name,
                                       RescueRadialGrid* grid)
    : label(label), name(name), radialGrid(grid) {}

VantixTreeItemData::VantixTreeItemData(const wxString& label, const wxString& name,
                                       RescueIJKCellPair* pair)
    : label(label), name(name), cellPair(pair) {}

VantixTreeItemData::~VantixTreeItemData() = default;

wxString VantixTreeItemData::GetLabel() const {
    return label;
}

// --- ProgressMonitor ---------------------------------------------------------

ProgressMonitor::ProgressMonitor(wxProgressDialog* dialog) : dialog(dialog) {}

ProgressMonitor::~ProgressMonitor() {
    delete dialog;
}

void ProgressMonitor::ReportProgress(const char* text) {
    if (dialog == nullptr) return;
    counter = counter >= 99 ? 0 : counter + 1;
    dialog->Update(counter, text == nullptr ? wxString() : wxString::From8BitData(text));
}

void ProgressMonitor::FinishProgress() {
    if (dialog == nullptr) return;
    dialog->Update(100, "");
    delete dialog;
    dialog = nullptr;
}

// --- VantixTree --------------------------------------------------------------

VantixTree::VantixTree() = default;

VantixTree::VantixTree(wxWindow* parent, PropertyListCtrl* list, const wxString& path,
                       wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                       const wxValidator& validator, const wxString& name)
    : wxTreeCtrl(parent, id, pos, size, style, validator, name), propertyList(list) {
    if (!path.empty()) LoadModel(path);
}

VantixTree::~VantixTree() {
    // Items may refer to the model: they go first, then the model, then
    // the context it was read through.
    if (GetHandle() != nullptr) DeleteAllItems();
    delete model;
    model = nullptr;
    delete context;
    context = nullptr;
}

RescueModel* VantixTree::OpenModel(const char* modelPath) {
    // A library message thrown out of the open (during relinking, for one)
    // is a failed open like any other, its text one more reason.
    try {
        return RescueOpenModel(*context, modelPath);
    } catch (const RescueException& e) {
        context->AppendError(e.Text());
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

wxString VantixTree::ShownMessages(const char* errorText) {
    if (errorText == nullptr || *errorText == '\0') return wxString();
    // The texts name paths in the file system's encoding and objects in the
    // files' own bytes: taken as UTF-8 when they are, byte by byte else.
    wxString text = wxString::FromUTF8(errorText);
    if (text.empty()) text = wxString::From8BitData(errorText);
    text.Trim(true);
    wxString shown;
    size_t lines = 0;
    size_t start = 0;
    while (start <= text.length()) {
        size_t end = text.find('\n', start);
        if (end == wxString::npos) end = text.length();
        if (lines < MaxShownMessages) {
            if (lines > 0) shown += '\n';
            shown += text.substr(start, end - start);
        }
        ++lines;
        start = end + 1;
    }
    if (lines > MaxShownMessages)
        shown += wxString::Format("\n... and %lu more",
                                  static_cast<unsigned long>(lines - MaxShownMessages));
    return shown;
}

void VantixTree::LoadModel(const wxString& modelPath) {
    path = modelPath;
    context = new RescueIOContext;
    context->DeferGeometryData = 0;
    context->DeferPropertyData = 0;
    // The open may hold what the machine has available now, not more.
    context->MaxReadBytes = VantixOpenReadBudget();

    ProgressMonitor monitor(new wxProgressDialog("Loading " + path, "Starting to read " + path, 100,
                                                 nullptr, wxPD_APP_MODAL | wxPD_AUTO_HIDE));
    context->SetProgressReporter(&monitor);
    model = OpenModel(path.fn_str());
    ++loadCount;
    monitor.FinishProgress();
    // The monitor ends with this call: nothing may report to it later.
    context->SetProgressReporter(nullptr);

    // What the library reported on the way: the reasons of a failed open,
    // or the parts of an opened model that could not be read (taken once
    // the tree and the model's properties are shown, so that whatever
    // showing them read is told too).
    if (model == nullptr) {
        const wxString messages = ShownMessages(context->GetErrorText());
        wxString text = wxString::Format("Unable to open RESCUE model %s", path);
        if (!messages.empty()) text << '\n' << messages;
        wxLogError("%s", text);
        // The path stays: a reload tries it again once the file is mended.
        delete context;
        context = nullptr;
    }
    RebuildTree();
    if (model != nullptr) {
        DescribeModel(model);
        const wxString messages = ShownMessages(context->GetErrorText());
        if (!messages.empty())
            wxLogWarning("Parts of RESCUE model %s could not be read:\n%s", path, messages);
    } else {
        ClearProperties(wxString());
    }
}

void VantixTree::SetModel(RescueIOContext* openedContext, RescueModel* openedModel,
                          const wxString& from) {
    DeleteAllItems();
    delete model;
    delete context;
    context = openedContext;
    model = openedModel;
    ++loadCount;
    path = from;
    RebuildTree();
    if (model != nullptr) {
        DescribeModel(model);
    } else {
        ClearProperties(wxString());
    }
}

void VantixTree::ReloadModel() {
    // No item may point into the model while it goes and while the
    // progress dialog of the next open lets events through.
    DeleteAllItems();
    ClearProperties(wxString());
    delete model;
    model = nullptr;
    ++loadCount;
    delete context;
    context = nullptr;
    const wxString again = path;
    LoadModel(again);
}

void VantixTree::ShowProperties(const PropertySet& set) {
    if (propertyList != nullptr) propertyList->SetProperties(set);
}

void VantixTree::ClearProperties(const wxString& label) {
    if (!label.empty()) wxLogStatus("No properties for %s", label);
    ShowProperties(PropertySet());
}

void VantixTree::SetAddVertexCoordinates(bool on) {
    addVertexCoordinates = on;
    ShowItemProperties(GetSelection());
}

wxTreeItemId VantixTree::AppendObjectItem(const wxTreeItemId& parent, const wxString& label,
                                          const wxString& name, RescueObject* object) {
    // "label (name)", joined in place: a model may hold 10^5 items.
    wxString text = label;
    if (!name.empty()) {
        text.reserve(label.length() + name.length() + 3);
        text += " (";
        text += name;
        text += ')';
    }
    return AppendItem(parent, text, -1, -1, new VantixTreeItemData(label, name, object));
}

wxTreeItemId VantixTree::AppendObjectItem(const wxTreeItemId& parent, const wxString& label,
                                          RescueString* name, RescueObject* object) {
    const char* text = name == nullptr ? nullptr : name->RawText();
    return AppendObjectItem(parent, label,
                            text == nullptr ? wxString() : wxString::From8BitData(text), object);
}

void VantixTree::OnSelectionChanged(wxTreeEvent& event) {
    const wxTreeItemId item = event.GetItem();
    if (item.IsOk()) ShowItemProperties(item);
}

VertexOffset VantixTree::GetVertexOffset(RescueModel* of) const {
    VertexOffset offset;
    if (!addVertexCoordinates || of == nullptr) return offset;
    const auto* system = dynamic_cast<RescueCoordinateSystem*>(of->CoordinateSystem);
    const RescueVertex* origin = system == nullptr ? nullptr : system->OriginVertex();
    if (origin == nullptr) return offset;
    offset.X0 = origin->X;
    offset.Y0 = origin->Y;
    offset.Z0 = origin->Z;
    return offset;
}
