/*
 * Tests of the main window: the fixture opens a frame on a path and waits until it is on screen,
 * and `Menu` sends menu commands straight to the frame's event handler, so no menu has to be
 * opened. Each test then checks what the window, its tree, its panes, its status bar, the log or
 * the single viewer window shows. The tests cover a failed open, the menus, the sash layout,
 * opening a second window, reloading, the vertex switch, closing, and how one viewer is shared by
 * all main windows. `TearDown` destroys every main and viewer window and then processes pending
 * events, so no test inherits windows from another.
 */
#include "VantixFrame.h"
#include "GuiRecorders.h"
#include "GuiTestSupport.h"
#include "OrbelleCanvas.h"
#include "OrbelleFrame.h"
#include "SampleModel.h"
#include "TestFiles.h"
#include "VantixTree.h"
#include "core/RescueObjectList.h"
#include "model/RescueModel.h"

#include <gtest/gtest.h>
#include <wx/accel.h>
#include <wx/app.h>
#include <wx/laywin.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toplevel.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// The main windows that are open and not closing.
std::vector<VantixFrame*> OpenMainWindows() {
    // Only `VantixFrame` top-level windows count, and one that is being deleted or is queued for
    // destruction is left out, so a window whose close has run no longer counts.
    std::vector<VantixFrame*> frames;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* frame = dynamic_cast<VantixFrame*>(window);
        if (frame && !frame->IsBeingDeleted() && !wxTheApp->IsScheduledForDestruction(frame))
            frames.push_back(frame);
    }
    return frames;
}

// The destroyed windows are only deleted once pending events are processed, which is why that step
// comes last: the next test starts with none left.
void CloseEveryWindow() {
    for (wxWindow* window : wxTopLevelWindows)
        if (dynamic_cast<VantixFrame*>(window) || dynamic_cast<OrbelleFrame*>(window))
            window->Destroy();
    vtest::ProcessPendingEvents();
}

class VantixFrameTest : public ::testing::Test {
protected:
    void TearDown() override { CloseEveryWindow(); }

    // The window has no parent; if it never reaches the screen, the expectation records the
    // failure but the frame is still returned.
    VantixFrame* Open(const wxString& path) {
        auto* frame = new VantixFrame(nullptr, path);
        frame->Show(true);
        EXPECT_TRUE(vtest::ProcessEventsUntil([&] { return frame->IsShownOnScreen(); }));
        return frame;
    }

    // `checked` goes into the event's int, which is where a check item's handler reads its new
    // state from (1 for on, 0 for off).
    static void Menu(wxFrame* frame, int id, int checked = 0) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetInt(checked);
        event.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(event);
    }

    // Records every log message during the test; tests clear `log.messages` before each step whose
    // messages they compare.
    vtest::LogRecorder log;
};

TEST_F(VantixFrameTest, MissingModelIsLoggedAndTheWindowStays) {
    // A path that cannot exist: the window gets its title and size, the error is logged with its
    // reasons, and the window stays open without a model.
    VantixFrame* frame = Open("/nonexistent/model.bin");
    EXPECT_EQ(frame->GetTitle(), "Vantix - /nonexistent/model.bin");
    EXPECT_EQ(frame->GetSize(), wxSize(600, 600));
    EXPECT_TRUE(log.Has(wxLOG_Error, "Unable to open RESCUE model /nonexistent/model.bin\n"
                                     "No such file or directory: /nonexistent/model.bin\n"
                                     "Model version number is out of range."));
    EXPECT_EQ(OpenMainWindows(), std::vector<VantixFrame*>{frame});
    ASSERT_NE(frame->GetTree(), nullptr);
    EXPECT_EQ(frame->GetTree()->GetModel(), nullptr);
    EXPECT_EQ(frame->GetTree()->GetName(), "treeCtrl");
    ASSERT_NE(frame->GetStatusBar(), nullptr);
    EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 1);
}

TEST_F(VantixFrameTest, MenusCarryTheirTextsAndAccelerators) {
    VantixFrame* frame = Open("/nonexistent/model.bin");
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 2u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    EXPECT_EQ(bar->GetMenuLabel(1), "&View");
    struct Item {
        int id;
        const char* label;
        // A key of 0 means the item has no accelerator; the others are all Ctrl plus that letter.
        int key; // 0: no accelerator
        bool checkable;
    };
    const Item items[] = {
        {VantixFrame::ID_OPEN_FILE, "&Open RESCUE file\tCtrl+O", 'O', false},
        {VantixFrame::ID_RELOAD_FILE, "&Reload current file\tCtrl+R", 'R', false},
        {VantixFrame::ID_CLOSE, "&Close\tCtrl+Q", 'Q', false},
        {VantixFrame::ID_SHOW_VIEWER, "&Show viewer window\tCtrl+V", 'V', false},
        {VantixFrame::ID_ADD_VERTEX_COORDINATES, "&Add vertex coordinates to X,Y,Z values", 0,
         true},
    };
    for (const Item& item : items) {
        wxMenuItem* menuItem = bar->FindItem(item.id);
        ASSERT_NE(menuItem, nullptr) << item.label;
        EXPECT_EQ(menuItem->GetItemLabel(), item.label);
        EXPECT_EQ(menuItem->GetHelp(), "");
        EXPECT_EQ(menuItem->IsCheckable(), item.checkable) << item.label;
        if (item.checkable) {
            EXPECT_FALSE(menuItem->IsChecked()) << item.label;
        }
        // `GetAccel` hands back a newly allocated entry, or null if there is none; the unique
        // pointer deletes it.
        std::unique_ptr<wxAcceleratorEntry> accel(menuItem->GetAccel());
        if (item.key == 0) {
            EXPECT_EQ(accel, nullptr) << item.label;
        } else {
            ASSERT_NE(accel, nullptr) << item.label;
            EXPECT_EQ(accel->GetFlags(), wxACCEL_CTRL) << item.label;
            EXPECT_EQ(accel->GetKeyCode(), item.key) << item.label;
        }
    }
    // File: Open, Reload, a separator, Close; View: Show viewer, a separator,
    // the check item.
    EXPECT_EQ(bar->GetMenu(0)->GetMenuItemCount(), 4u);
    EXPECT_TRUE(bar->GetMenu(0)->FindItemByPosition(2)->IsSeparator());
    EXPECT_EQ(bar->GetMenu(1)->GetMenuItemCount(), 3u);
    EXPECT_TRUE(bar->GetMenu(1)->FindItemByPosition(1)->IsSeparator());
}

TEST_F(VantixFrameTest, SashLayoutAfterResizeAndDrag) {
    VantixFrame* frame = Open("/nonexistent/model.bin");
    wxSashLayoutWindow* left = frame->GetLeftLayoutWindow();
    wxSashLayoutWindow* right = frame->GetRightLayoutWindow();
    EXPECT_EQ(left->GetId(), VantixFrame::ID_LEFT_LAYOUT_WINDOW);
    EXPECT_EQ(right->GetId(), VantixFrame::ID_RIGHT_LAYOUT_WINDOW);
    // Only the property pane has a sash, on its left edge, so drags come from that pane alone.
    EXPECT_TRUE(right->GetSashVisible(wxSASH_LEFT));
    EXPECT_FALSE(left->GetSashVisible(wxSASH_RIGHT));

    frame->SetSize(900, 600);
    ASSERT_TRUE(vtest::ProcessEventsUntil([&] { return frame->GetClientSize().x == 900; }));
    // `width` is taken once here, and every drag rectangle below is laid out against it.
    const int width = frame->GetClientSize().x;
    // The tree pane takes its 300 pixels, the property pane the rest.
    EXPECT_EQ(left->GetRect(), wxRect(0, 0, 300, frame->GetClientSize().y));
    EXPECT_EQ(right->GetPosition().x, 300);
    EXPECT_EQ(right->GetSize().x, width - 300);

    auto drag = [&](int dragWidth, int dragHeight, wxSashDragStatus status) {
        wxSashEvent event(VantixFrame::ID_RIGHT_LAYOUT_WINDOW, wxSASH_LEFT);
        event.SetEventObject(right);
        // The rectangle ends at the right edge: with a client width of 900 and dragWidth 200, it
        // starts at x 700.
        event.SetDragRect(wxRect(width - dragWidth, 0, dragWidth, dragHeight));
        event.SetDragStatus(status);
        right->GetEventHandler()->ProcessEvent(event);
    };
    // Out of range, too narrow, too low: nothing changes.
    drag(200, 500, wxSASH_STATUS_OUT_OF_RANGE);
    // A width of 49 or a height of 49 is refused, as is the out-of-range status, so the first
    // layout stays.
    drag(49, 500, wxSASH_STATUS_OK);
    drag(200, 49, wxSASH_STATUS_OK);
    EXPECT_EQ(left->GetSize().x, 300);
    EXPECT_EQ(right->GetSize().x, width - 300);

    // The property pane takes the dragged width, the tree pane the rest.
    drag(200, 500, wxSASH_STATUS_OK);
    // With width 900, the property pane becomes 200 wide at x 700, and the tree pane 700 wide.
    EXPECT_EQ(right->GetSize().x, 200);
    EXPECT_EQ(right->GetPosition().x, width - 200);
    EXPECT_EQ(left->GetSize().x, width - 200);

    // A resize lays the panes out the first way again.
    frame->SetSize(800, 600);
    // The resize goes back to the fixed 300-pixel tree pane, dropping the width that was dragged.
    ASSERT_TRUE(vtest::ProcessEventsUntil([&] { return frame->GetClientSize().x == 800; }));
    EXPECT_EQ(left->GetSize().x, 300);
    EXPECT_EQ(right->GetSize().x, frame->GetClientSize().x - 300);
}

TEST_F(VantixFrameTest, OpenMakesASecondWindowWithItsOwnTree) {
    VantixFrame* first = Open("/nonexistent/first.bin");
    vtest::DialogRecorder dialogs;
    // The first open is cancelled, which makes no window; the recorder also holds what the file
    // dialog was asked to show.
    dialogs.Answer(wxID_CANCEL);
    Menu(first, VantixFrame::ID_OPEN_FILE);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].fileDialog);
    EXPECT_EQ(dialogs.shown[0].message, "Select RESCUE file");
    EXPECT_EQ(OpenMainWindows().size(), 1u);

    // The prompt now answers with a path, and `parents` records that it was asked with the first
    // window as its parent.
    vtest::PathPromptAnswer answer("/nonexistent/second.bin");
    Menu(first, VantixFrame::ID_OPEN_FILE);
    EXPECT_EQ(answer.parents, std::vector<wxWindow*>{first});
    std::vector<VantixFrame*> frames = OpenMainWindows();
    ASSERT_EQ(frames.size(), 2u);
    // The order of the top-level list isn't assumed: the second window is whichever one isn't the
    // first.
    VantixFrame* second = frames[0] == first ? frames[1] : frames[0];
    EXPECT_EQ(second->GetTitle(), "Vantix - /nonexistent/second.bin");
    EXPECT_NE(second->GetTree(), first->GetTree());
    EXPECT_TRUE(second->IsShown());
    EXPECT_EQ(first->GetTitle(), "Vantix - /nonexistent/first.bin");
}

// The error texts the log holds.
std::vector<std::string> Errors(const vtest::LogRecorder& log) {
    std::vector<std::string> errors;
    // Keeps only error-level texts, in the order they were logged, so that two runs can be
    // compared whole.
    for (const vtest::LogRecorder::Message& m : log.messages)
        if (m.level == wxLOG_Error) errors.push_back(m.text);
    return errors;
}

// A failed open keeps its path: Reload tries it again, failing with the
// same reasons while the file is still broken and opening it once it has
// been mended.
TEST_F(VantixFrameTest, ReloadOpensTheTreePathAgain) {
    struct Case {
        const char* name;
        // Breaks the sample's main file (given its bytes) before the
        // first open.
        std::function<void(const std::string& path, const std::string& bytes)> breakIt;
    };
    const Case cases[] = {
        {"missing", [](const std::string& path, const std::string&) { std::remove(path.c_str()); }},
        {"empty", [](const std::string& path, const std::string&) { vtest::WriteFile(path, ""); }},
        {"truncated",
         [](const std::string& path, const std::string& bytes) {
             vtest::WriteFile(path, bytes.substr(0, bytes.size() / 2));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vtest::TempDir dir;
        ASSERT_EQ(vtest::WriteSampleModel(dir.Path()), "");
        const std::string path = dir.File(vtest::kSampleMainFile);
        // The intact bytes are read before the file is broken, so they can be written back later;
        // "truncated" keeps the first half, for example 500 of 1000 bytes.
        const std::string bytes = vtest::ReadFile(path);
        c.breakIt(path, bytes);
        // Cleared so that only this open's messages are counted: exactly one error, which starts
        // with the path line and carries at least one more line.
        log.messages.clear();
        VantixFrame* frame = Open(path);
        VantixTree* tree = frame->GetTree();
        EXPECT_EQ(tree->GetModel(), nullptr);
        EXPECT_EQ(tree->GetPath(), path);
        const std::vector<std::string> first = Errors(log);
        ASSERT_EQ(first.size(), 1u);
        // The path and at least one reason.
        const std::string head = "Unable to open RESCUE model " + path + "\n";
        ASSERT_EQ(first[0].substr(0, head.size()), head);
        EXPECT_GT(first[0].size(), head.size());

        // Still broken: the same message with its reasons again.
        log.messages.clear();
        Menu(frame, VantixFrame::ID_RELOAD_FILE);
        // A reload of the still broken file logs the identical list of errors, and the tree keeps
        // its path without a model.
        EXPECT_EQ(Errors(log), first);
        EXPECT_EQ(tree->GetModel(), nullptr);
        EXPECT_EQ(tree->GetPath(), path);

        // Mended: the reload opens it, and nothing is logged as an error.
        vtest::WriteFile(path, bytes);
        log.messages.clear();
        Menu(frame, VantixFrame::ID_RELOAD_FILE);
        EXPECT_TRUE(Errors(log).empty());
        ASSERT_NE(tree->GetModel(), nullptr);
        EXPECT_EQ(tree->GetModel()->GlobalGeometries->Count(), 1);
        EXPECT_EQ(tree->GetPath(), path);
        EXPECT_EQ(frame->GetTitle(), "Vantix - " + path);
        // Closed inside the loop so that each case opens its own window; the case's temporary
        // directory goes away at the end of the iteration.
        CloseEveryWindow();
    }
}

TEST_F(VantixFrameTest, ToggleSetsTheTreeSwitch) {
    VantixFrame* frame = Open("/nonexistent/model.bin");
    // The event's int carries the check state: 1 turns the tree's switch on and 0 turns it off.
    Menu(frame, VantixFrame::ID_ADD_VERTEX_COORDINATES, 1);
    EXPECT_TRUE(frame->GetTree()->GetAddVertexCoordinates());
    Menu(frame, VantixFrame::ID_ADD_VERTEX_COORDINATES, 0);
    EXPECT_FALSE(frame->GetTree()->GetAddVertexCoordinates());
}

TEST_F(VantixFrameTest, CloseEndsTheWindowAndItsViewer) {
    VantixFrame* frame = Open("/nonexistent/model.bin");
    Menu(frame, VantixFrame::ID_SHOW_VIEWER);
    ASSERT_NE(OrbelleFrame::Viewer(), nullptr);
    Menu(frame, VantixFrame::ID_CLOSE);
    // Right after Close the window no longer counts as open, but the viewer is only cleared once
    // the pending events have run.
    EXPECT_TRUE(OpenMainWindows().empty());
    vtest::ProcessPendingEvents();
    EXPECT_EQ(OrbelleFrame::Viewer(), nullptr);
}

TEST_F(VantixFrameTest, AnotherWindowRaisesTheViewerWhichKeepsDrawingTheFirstModel) {
    vtest::TempDir dir;
    ASSERT_EQ(vtest::WriteSampleModel(dir.Path()), "");
    VantixFrame* first = Open(dir.File(vtest::kSampleMainFile));
    ASSERT_NE(first->GetTree()->GetModel(), nullptr);
    VantixFrame* second = Open("/nonexistent/second.bin");
    Menu(first, VantixFrame::ID_SHOW_VIEWER);
    OrbelleFrame* viewer = OrbelleFrame::Viewer();
    ASSERT_NE(viewer, nullptr);
    OrbelleCanvas* canvas = viewer->GetCanvas();
    size_t active = 0;
    // Counts the sample's cells that aren't inactive over all k, j and i; the canvas holds one
    // line-buffer cell for each of them.
    for (int k = 0; k < vtest::kSampleCellsK; ++k)
        for (int j = 0; j < vtest::kSampleCellsJ; ++j)
            for (int i = 0; i < vtest::kSampleCellsI; ++i)
                active += !vtest::SampleCellInactive(i, j, k);
    ASSERT_EQ(canvas->LineBufferCells(), active);
    const float minX = canvas->GetBoxMinimum()[0];
    EXPECT_EQ(minX, 1000.0f);

    // Hidden, then asked for from the window without a model: the same
    // viewer comes back, still drawing the first window's cells.
    viewer->Hide();
    Menu(second, VantixFrame::ID_SHOW_VIEWER);
    EXPECT_EQ(OrbelleFrame::Viewer(), viewer);
    EXPECT_TRUE(viewer->IsShown());
    ASSERT_TRUE(vtest::ProcessEventsUntil([&] { return canvas->IsShownOnScreen(); }));
    ASSERT_TRUE(canvas->MakeCurrent());
    canvas->Render();
    EXPECT_EQ(canvas->LineBufferCells(), active);
    // A build count of 1 means the render reused the buffer built for the first model, and the
    // second request didn't rebuild it.
    EXPECT_EQ(canvas->LineBufferBuilds(), 1u);
    EXPECT_EQ(canvas->GetBoxMinimum()[0], minX);
}

TEST_F(VantixFrameTest, OneViewerForTheProgramAndAFreshOneAfterEscape) {
    VantixFrame* first = Open("/nonexistent/first.bin");
    VantixFrame* second = Open("/nonexistent/second.bin");
    Menu(first, VantixFrame::ID_SHOW_VIEWER);
    OrbelleFrame* viewer = OrbelleFrame::Viewer();
    ASSERT_NE(viewer, nullptr);
    // The viewer's parent is the first window that asked for it, and a request from another window
    // leaves that parent as it is.
    EXPECT_EQ(viewer->GetParent(), first);
    EXPECT_EQ(viewer->GetTitle(), "Vantix Viewer");
    EXPECT_TRUE(viewer->IsShown());

    // Another main window raises the same viewer.
    Menu(second, VantixFrame::ID_SHOW_VIEWER);
    EXPECT_EQ(OrbelleFrame::Viewer(), viewer);
    EXPECT_EQ(viewer->GetParent(), first);

    // Turn the view, then Escape: the viewer closes.
    OrbelleCanvas* canvas = viewer->GetCanvas();
    // A right-arrow char turns the view, then Escape closes the viewer; both are sent straight to
    // the canvas's handler.
    for (int key : {WXK_RIGHT, WXK_ESCAPE}) {
        wxKeyEvent event(wxEVT_CHAR);
        event.m_keyCode = key;
        event.SetEventObject(canvas);
        canvas->GetEventHandler()->ProcessEvent(event);
    }
    EXPECT_TRUE(viewer->IsClosing());

    // A request before the closed viewer is deleted makes a fresh one, which
    // stays the viewer when the old one goes.
    Menu(second, VantixFrame::ID_SHOW_VIEWER);
    OrbelleFrame* fresh = OrbelleFrame::Viewer();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, viewer);
    EXPECT_EQ(fresh->GetParent(), second);
    // The fresh viewer is parented to the window that asked for it, and its azimuth of 0 shows
    // that the old viewer's turn wasn't carried over.
    EXPECT_EQ(fresh->GetCanvas()->GetAzimuth(), 0);
    vtest::ProcessPendingEvents();
    // Deleting the closed viewer once pending events run doesn't clear the fresh one as the
    // program's viewer.
    EXPECT_EQ(OrbelleFrame::Viewer(), fresh);
}

} // namespace
