#include "GuiTestSupport.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The application object of the test program. Failed toolkit assertions
// become test failures instead of message boxes, and log messages go to
// the standard error stream.
class GuiTestApp : public wxApp {
public:
    bool OnInit() override {
        delete wxLog::SetActiveTarget(new wxLogStderr);
        return true;
    }

    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                         const wxChar* msg) override {
        ADD_FAILURE_AT(wxString(file).utf8_str(), line)
            << "wxWidgets assertion failed in " << wxString(func).utf8_str() << ": "
            << wxString(cond).utf8_str() << " " << wxString(msg).utf8_str();
    }
};

class GuiEnvironment : public ::testing::Environment {
public:
    GuiEnvironment(int argc, char** argv) : arguments(argv, argv + argc) {}

    void SetUp() override {
        argv.clear();
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        argc = static_cast<int>(arguments.size());
        // No accessibility bus under Xvfb: keep GTK from looking for one.
        setenv("NO_AT_BRIDGE", "1", 0);
        // The software GL renders in the calling thread and keeps no shader
        // cache on disk: otherwise its rasteriser and cache threads are still
        // running, or ending, when the leak checker stops every thread at
        // exit, and a thread that ends while it is being stopped can crash
        // the checker's tracer. The pixels drawn are the same either way.
        setenv("LP_NUM_THREADS", "0", 0);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        wxApp::SetInstance(new GuiTestApp);
        if (!wxEntryStart(argc, argv.data())) {
            std::fprintf(stderr, "cannot start wxWidgets (is there a display?)\n");
            std::exit(2);
        }
        if (!wxTheApp->CallOnInit()) {
            std::fprintf(stderr, "the test application did not start\n");
            std::exit(2);
        }
        started = true;
    }

    void TearDown() override {
        if (!started) return;
        vtest::ProcessPendingEvents();
        wxTheApp->OnExit();
        wxEntryCleanup();
        started = false;
    }

private:
    std::vector<std::string> arguments;
    std::vector<char*> argv;
    int argc = 0;
    bool started = false;
};

} // namespace

namespace vtest {

void ProcessPendingEvents() {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
    wxTheApp->ProcessPendingEvents();
}

bool ProcessEventsUntil(const std::function<bool()>& condition) {
    // Up to ten seconds: GTK lays windows out asynchronously, and a loaded
    // machine (sanitizers, parallel tests) can take long.
    for (int round = 0; round < 1000; ++round) {
        ProcessPendingEvents();
        if (condition()) return true;
        wxMilliSleep(10);
    }
    return condition();
}

void FrameTest::SetUp() {
    frame = new wxFrame(nullptr, wxID_ANY, "test", wxDefaultPosition, wxSize(640, 480));
    frame->Show();
    ProcessPendingEvents();
}

void FrameTest::TearDown() {
    frame->Destroy();
    ProcessPendingEvents();
}

} // namespace vtest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment(argc, argv));
    return RUN_ALL_TESTS();
}
