#pragma once

#include <wx/frame.h>

#include <memory>

class OrbelleCanvas;
class OrbelleDrawingSource;
class VantixTree;

// The viewer window: one for the whole program, a child of the main window
// that first asked for it, drawing that window's model on its canvas.
class OrbelleFrame : public wxFrame {
public:
    enum { ID_VIEWER_CLOSE = 17000 };

    // For creation by class name only: an empty frame without a canvas.
    OrbelleFrame();
    // The viewer of a main window's tree; it becomes the program's viewer.
    OrbelleFrame(wxWindow* parent, VantixTree* tree);
    // The same with the canvas drawing from the given source.
    OrbelleFrame(wxWindow* parent, std::unique_ptr<OrbelleDrawingSource> source);
    // The program's viewer stops being this frame, if it still is.
    ~OrbelleFrame() override;

    void OnCloseWindow(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);

    OrbelleCanvas* GetCanvas() const { return canvas; }
    // True once the frame has been closed: the toolkit deletes a closed
    // top-level window only after the events pending for it.
    bool IsClosing() const;

    // The program's one viewer; null while there is none.
    static OrbelleFrame* Viewer();

private:
    void Construct(wxWindow* parent, std::unique_ptr<OrbelleDrawingSource> source);

    OrbelleCanvas* canvas = nullptr;

    wxDECLARE_DYNAMIC_CLASS(OrbelleFrame);
    wxDECLARE_EVENT_TABLE();
};
