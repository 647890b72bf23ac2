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

    // How the program asks for a model, at start-up and for File > Open:
    // false when the user cancels, else true with the chosen path. It is
    // the file dialog "Select RESCUE file" unless another prompt was set.
    using PathPrompt = bool (*)(wxWindow* parent, wxString& path);
    static bool AskForModelPath(wxWindow* parent, wxString& path);
    // The modal file dialog for *.bin files that must exist.
    static bool ShowFileDialog(wxWindow* parent, wxString& path);
    // Replaces the prompt (null restores the file dialog) and answers the
    // one it replaces; the tests answer without a user this way.
    static PathPrompt SetPathPrompt(PathPrompt prompt);

private:
    VantixTree* tree = nullptr;
    wxSashLayoutWindow* leftLayoutWindow = nullptr;
    wxSashLayoutWindow* rightLayoutWindow = nullptr;

    wxDECLARE_DYNAMIC_CLASS(VantixFrame);
    wxDECLARE_EVENT_TABLE();
};
