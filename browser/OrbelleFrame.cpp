/*
 * Implements the viewer frame. Both window constructors go through Construct, which creates the
 * top-level window, its File menu with a close item, and one canvas drawing from the given source.
 * Construct then records the frame as the program-wide viewer that Viewer returns. The destructor
 * and IsClosing let callers tell a live viewer from one being torn down.
 */
#include "OrbelleFrame.h"

#include "OrbelleCanvas.h"

#include <wx/app.h>
#include <wx/menu.h>

namespace {

OrbelleFrame* theViewer = nullptr;

} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(OrbelleFrame, wxFrame);

OrbelleFrame::OrbelleFrame() = default;

OrbelleFrame::OrbelleFrame(wxWindow* parent, VantixTree* tree) {
    Construct(parent, OrbelleTreeSource(tree));
}

OrbelleFrame::OrbelleFrame(wxWindow* parent, std::unique_ptr<OrbelleDrawingSource> source) {
    Construct(parent, std::move(source));
}

void OrbelleFrame::Construct(wxWindow* parent, std::unique_ptr<OrbelleDrawingSource> source) {
    Create(parent, wxID_ANY, "Vantix Viewer", wxDefaultPosition, wxSize(500, 500),
           wxDEFAULT_FRAME_STYLE, "frame");
    auto* file = new wxMenu;
    file->Append(ID_VIEWER_CLOSE, "&Close\tCtrl+Q", "");
    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    SetMenuBar(bar);
    canvas = new OrbelleCanvas(this, std::move(source), nullptr);
    canvas->MakeCurrent();
    // A newer frame replaces an earlier one here without closing it, so the destructor clears the
    // pointer only for the frame still held.
    theViewer = this;
}

OrbelleFrame::~OrbelleFrame() {
    // A frame being deleted may already have been replaced as the viewer by
    // a newer one: only the frame that is the viewer clears the pointer.
    if (theViewer == this) theViewer = nullptr;
}

bool OrbelleFrame::IsClosing() const {
    // IsBeingDeleted covers a deletion in progress. The application check covers a frame that
    // Close has queued for deferred destruction but not yet deleted.
    return IsBeingDeleted() ||
           (wxTheApp && wxTheApp->IsScheduledForDestruction(const_cast<OrbelleFrame*>(this)));
}

OrbelleFrame* OrbelleFrame::Viewer() {
    return theViewer;
}

void OrbelleFrame::OnCloseWindow(wxCommandEvent&) {
    // Passing false lets a close handler veto the close.
    Close(false);
}

void OrbelleFrame::OnSize(wxSizeEvent& event) {
    // Skipping lets the frame's default size handling resize its child canvas.
    event.Skip();
}

// clang-format off
wxBEGIN_EVENT_TABLE(OrbelleFrame, wxFrame)
    EVT_MENU(OrbelleFrame::ID_VIEWER_CLOSE, OrbelleFrame::OnCloseWindow)
    EVT_SIZE(OrbelleFrame::OnSize)
wxEND_EVENT_TABLE()
