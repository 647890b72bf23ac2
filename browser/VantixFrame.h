#pragma once

#include <wx/frame.h>

class VantixTree;
class wxSashEvent;
class wxSashLayoutWindow;

// The main window of one model: the model tree in a pane on the left, the
// Name/Value property list in a pane on the right, a draggable sash
// between them, a File and a View menu and a status bar.
class VantixFrame : public wxFrame {
public:
    enum {
        ID_OPEN_FILE = 16000,
        ID_RELOAD_FILE = 16001,
        ID_CLOSE = 16002,
        ID_SHOW_VIEWER = 16003,
        ID_ADD_VERTEX_COORDINATES = 16004,
        ID_LEFT_LAYOUT_WINDOW = 16005,
        ID_RIGHT_LAYOUT_WINDOW = 16006,
    };

    // For creation by class name only: an empty frame without children.
    VantixFrame();
    // The window of one model path; its tree loads the model before the
    // constructor returns. The caller shows the frame.
    VantixFrame(wxWindow* parent, const wxString& path);

    void OnOpenFile(wxCommandEvent& event);
    void OnReloadFile(wxCommandEvent& event);
    void OnCloseWindow(wxCommandEvent& event);
    void OnShowViewer(wxCommandEvent& event);
    void OnToggleVertexCoordinates(wxCommandEvent& event);
    void OnSashDragged(wxSashEvent& event);
    void OnSize(wxSizeEvent& event);

    VantixTree* GetTree() const { return tree; }
    wxSashLayoutWindow* GetLeftLayoutWindow() const { return leftLayoutWindow; }
    wxSashLayoutWindow* GetRightLayoutWindow() const { return rightLayoutWindow; }

    // How File > Open asks for a model: a modal file dialog. It answers
    // false when the user cancels, else true with the chosen path.
    static bool AskForModelPath(wxWindow* parent, wxString& path);

private:
    VantixTree* tree = nullptr;
    wxSashLayoutWindow* leftLayoutWindow = nullptr;
    wxSashLayoutWindow* rightLayoutWindow = nullptr;

    wxDECLARE_DYNAMIC_CLASS(VantixFrame);
    wxDECLARE_EVENT_TABLE();
};
