/*
 * Builds a main window for one model file: File and View menus, two sash layout panes with the
 * VantixTree on the left and the PropertyListCtrl it fills on the right, and a status bar. Menu
 * events forward to the tree (reload, vertex coordinates) or open windows: another main window for
 * a newly chosen path, or the shared viewer. The path prompt is a replaceable function pointer;
 * while none is set, AskForModelPath uses the file dialog. wxLayoutAlgorithm redoes the layout on
 * every resize and sash drag.
 */
#include "VantixFrame.h"

#include "OrbelleFrame.h"
#include "PropertyListCtrl.h"
#include "VantixTree.h"

#include <wx/filedlg.h>
#include <wx/laywin.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>

wxIMPLEMENT_DYNAMIC_CLASS(VantixFrame, wxFrame);

namespace {

// A pane of the main window: a vertical layout window of default size
// 300 x 300 and minimum size 50 x 50.
wxSashLayoutWindow* MakePane(wxFrame* frame, int id, wxLayoutAlignment alignment) {
    // wxCLIP_CHILDREN keeps the pane's own painting off its panel.
    auto* pane = new wxSashLayoutWindow(frame, id, wxDefaultPosition, wxDefaultSize,
                                        wxSW_3D | wxCLIP_CHILDREN, "layoutWindow");
    pane->SetOrientation(wxLAYOUT_VERTICAL);
    pane->SetAlignment(alignment);
    // For a vertical pane the layout algorithm uses the default width, so 300 is the pane's
    // starting width.
    pane->SetDefaultSize(wxSize(300, 300));
    pane->SetMinimumSizeX(50);
    pane->SetMinimumSizeY(50);
    return pane;
}

// A panel filling a pane, with one child that fills the panel.
wxPanel* MakePanel(wxWindow* pane) {
    return new wxPanel(pane, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
}

void Fill(wxPanel* panel, wxWindow* child) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Proportion 1 with wxEXPAND makes the child take the panel's whole area.
    sizer->Add(child, 1, wxEXPAND, 0);
    panel->SetSizer(sizer);
}

} // namespace

VantixFrame::VantixFrame() = default;

VantixFrame::VantixFrame(wxWindow* parent, const wxString& path)
    : wxFrame(parent, wxID_ANY, "Vantix - " + path, wxDefaultPosition, wxSize(600, 600),
              wxDEFAULT_FRAME_STYLE, "frame") {
    auto* file = new wxMenu;
    file->Append(ID_OPEN_FILE, "&Open RESCUE file\tCtrl+O", "");
    file->Append(ID_RELOAD_FILE, "&Reload current file\tCtrl+R", "");
    file->AppendSeparator();
    file->Append(ID_CLOSE, "&Close\tCtrl+Q", "");
    auto* view = new wxMenu;
    view->Append(ID_SHOW_VIEWER, "&Show viewer window\tCtrl+V", "");
    view->AppendSeparator();
    view->AppendCheckItem(ID_ADD_VERTEX_COORDINATES, "&Add vertex coordinates to X,Y,Z values", "");
    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    bar->Append(view, "&View");
    SetMenuBar(bar);

    leftLayoutWindow = MakePane(this, ID_LEFT_LAYOUT_WINDOW, wxLAYOUT_LEFT);
    rightLayoutWindow = MakePane(this, ID_RIGHT_LAYOUT_WINDOW, wxLAYOUT_RIGHT);
    // Only the right pane gets a draggable sash, on its left edge; OnSashDragged handles its
    // drags.
    rightLayoutWindow->SetSashVisible(wxSASH_LEFT, true);

    wxPanel* right = MakePanel(rightLayoutWindow);
    // The list is made before the tree because the tree's constructor takes it.
    auto* list = new PropertyListCtrl(right, wxID_ANY, wxDefaultPosition, wxDefaultSize);
    Fill(right, list);

    wxPanel* left = MakePanel(leftLayoutWindow);
    tree = new VantixTree(left, list, path, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                          wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT,
                          wxDefaultValidator, "treeCtrl");
    Fill(left, tree);

    // Sizes the panes once now; OnSize repeats this on every resize.
    wxLayoutAlgorithm().LayoutFrame(this);
    CreateStatusBar(1);
}

namespace {

// Null by default, so the file dialog is used.
VantixFrame::PathPrompt pathPrompt = nullptr;

} // namespace

// Returns the previous prompt so a caller can restore it; setting null brings back the dialog.
VantixFrame::PathPrompt VantixFrame::SetPathPrompt(PathPrompt prompt) {
    PathPrompt previous = pathPrompt;
    pathPrompt = prompt;
    return previous;
}

bool VantixFrame::AskForModelPath(wxWindow* parent, wxString& path) {
    return pathPrompt ? pathPrompt(parent, path) : ShowFileDialog(parent, path);
}

bool VantixFrame::ShowFileDialog(wxWindow* parent, wxString& path) {
    wxFileDialog dialog(parent, "Select RESCUE file", "", "", "RESCUE files (*.bin)|*.bin",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize,
                        "filedlg");
    // Cancel leaves path unchanged and returns false. With wxFD_FILE_MUST_EXIST, an OK names an
    // existing file.
    if (dialog.ShowModal() != wxID_OK) return false;
    path = dialog.GetPath();
    return true;
}

void VantixFrame::OnOpenFile(wxCommandEvent&) {
    wxString path;
    // A cancelled prompt opens nothing. Otherwise a new parentless main window is shown, and this
    // one stays open.
    if (!AskForModelPath(this, path)) return;
    (new VantixFrame(nullptr, path))->Show(true);
}

void VantixFrame::OnReloadFile(wxCommandEvent&) {
    tree->ReloadModel();
}

void VantixFrame::OnCloseWindow(wxCommandEvent&) {
    Close(false);
}

void VantixFrame::OnShowViewer(wxCommandEvent&) {
    // A viewer closed a moment ago stays until the toolkit's deferred
    // deletion: it counts as gone.
    OrbelleFrame* viewer = OrbelleFrame::Viewer();
    // A new viewer takes this window as parent and this window's tree as its model, and becomes
    // the program's viewer. A live viewer is reused whichever main window made it.
    if (!viewer || viewer->IsClosing()) viewer = new OrbelleFrame(this, tree);
    // Raising first brings an already open viewer to the front.
    viewer->Raise();
    viewer->Show(true);
}

void VantixFrame::OnToggleVertexCoordinates(wxCommandEvent& event) {
    tree->SetAddVertexCoordinates(event.IsChecked());
}

void VantixFrame::OnSashDragged(wxSashEvent& event) {
    if (event.GetDragStatus() == wxSASH_STATUS_OUT_OF_RANGE) return;
    const wxRect rect = event.GetDragRect();
    // A drag is ignored if it would go below the 50 x 50 minimum set in MakePane; for example, a
    // drag to 40 pixels wide.
    if (rect.width < 50 || rect.height < 50) return;
    // Only the right pane's default size changes. Laying out with the left pane as main window
    // gives it whatever width remains.
    rightLayoutWindow->SetDefaultSize(wxSize(rect.width, rect.height));
    wxLayoutAlgorithm().LayoutFrame(this, leftLayoutWindow);
}

void VantixFrame::OnSize(wxSizeEvent& event) {
    wxLayoutAlgorithm().LayoutFrame(this);
    // Skipping lets the toolkit's default size handling run as well.
    event.Skip();
}

// clang-format off
wxBEGIN_EVENT_TABLE(VantixFrame, wxFrame)
    EVT_MENU(VantixFrame::ID_OPEN_FILE, VantixFrame::OnOpenFile)
    EVT_MENU(VantixFrame::ID_RELOAD_FILE, VantixFrame::OnReloadFile)
    EVT_MENU(VantixFrame::ID_CLOSE, VantixFrame::OnCloseWindow)
    EVT_MENU(VantixFrame::ID_SHOW_VIEWER, VantixFrame::OnShowViewer)
    EVT_MENU(VantixFrame::ID_ADD_VERTEX_COORDINATES, VantixFrame::OnToggleVertexCoordinates)
    EVT_SASH_DRAGGED(VantixFrame::ID_RIGHT_LAYOUT_WINDOW, VantixFrame::OnSashDragged)
    EVT_SIZE(VantixFrame::OnSize)
wxEND_EVENT_TABLE()
