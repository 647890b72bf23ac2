#include "Vantix.h"
#include "GuiRecorders.h"
#include "GuiTestSupport.h"
#include "SampleModel.h"
#include "TestFiles.h"
#include "VantixFrame.h"
#include "VantixTree.h"
#include "core/RescueObjectList.h"
#include "model/RescueModel.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/toplevel.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Start-up over a command line given as texts.
bool StartUp(std::vector<std::wstring> arguments) {
    std::vector<wxChar*> argv;
    for (std::wstring& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    return Vantix::StartUp(static_cast<int>(arguments.size()), argv.data());
}

std::vector<VantixFrame*> MainWindows() {
    std::vector<VantixFrame*> frames;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* frame = dynamic_cast<VantixFrame*>(window);
        if (frame && !wxTheApp->IsScheduledForDestruction(frame)) frames.push_back(frame);
    }
    return frames;
}

class VantixStartUpTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (VantixFrame* frame : MainWindows()) frame->Destroy();
        vtest::ProcessPendingEvents();
    }

    vtest::LogRecorder log;
    vtest::DialogRecorder dialogs;
};

// The program's own output: its standard error stream and exit status,
// with the standard output stream dropped.
struct ProgramRun {
    int status;
    std::string errors;
};

// Runs the program once for each command line, all at once (each run
// starts the toolkit, which takes seconds under the sanitizers), and
// answers the runs in the order of the command lines.
std::vector<ProgramRun> RunVantix(const std::vector<std::string>& commandLines) {
    std::vector<FILE*> pipes;
    for (const std::string& arguments : commandLines) {
        const std::string command =
            std::string(VANTIX_EXECUTABLE) + " " + arguments + " 2>&1 >/dev/null";
        pipes.push_back(popen(command.c_str(), "r"));
    }
    std::vector<ProgramRun> runs;
    for (FILE* pipe : pipes) {
        ProgramRun& run = runs.emplace_back(ProgramRun{-1, ""});
        if (!pipe) continue;
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.errors.append(buffer, n);
        const int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return runs;
}

TEST(VantixProgram, HelpListsTheSwitchesAndEndsWithoutAWindow) {
    const std::vector<std::string> helps = {"--help", "-h"};
    const std::vector<ProgramRun> runs = RunVantix(helps);
    for (size_t i = 0; i < helps.size(); ++i) {
        const std::string& help = helps[i];
        const ProgramRun& run = runs[i];
        EXPECT_NE(run.status, 0) << help;
        for (const char* text :
             {"-c, --console", "Open console window", "-d, --directory", "Startup directory",
              "-h, --help", "Provide help", "-V, --version", "Print version", "[RESCUE file]"})
            EXPECT_NE(run.errors.find(text), std::string::npos) << help << ": " << text;
    }
}

TEST(VantixProgram, BadCommandLinesEndWithAMessage) {
    struct Case {
        const char* arguments;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"--bogus", "Unknown long option 'bogus'"},
        {"-x", "Unknown option 'x'"},
        {"first.bin second.bin", "Unexpected parameter 'second.bin'"},
        {"--directory", "directory"},
    };
    std::vector<std::string> commandLines;
    for (const Case& c : cases) commandLines.emplace_back(c.arguments);
    const std::vector<ProgramRun> runs = RunVantix(commandLines);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const ProgramRun& run = runs[i];
        EXPECT_NE(run.status, 0) << c.arguments;
        EXPECT_NE(run.errors.find(c.message), std::string::npos)
            << c.arguments << ": " << run.errors;
        EXPECT_NE(run.errors.find("Usage:"), std::string::npos) << c.arguments;
    }
}

// The version switch writes its line, shows it in the "Version" box and
// ends the process with status 0; the box is answered by a hook that
// reports what it was shown on the standard error stream.
class ReportingHook : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        std::fprintf(stderr, "[box \"%s\": %s; style %ld]\n",
                     static_cast<const char*>(dialog->GetTitle().utf8_str()),
                     box ? static_cast<const char*>(box->GetMessage().utf8_str()) : "",
                     box ? box->GetMessageDialogStyle() : 0L);
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// The start-up of the version switch under the hook; it must not return.
void VersionStartUp(bool console) {
    ReportingHook hook;
    hook.Register();
    std::vector<std::wstring> arguments{L"/usr/local/bin/vantix", L"-V"};
    if (console) arguments.push_back(L"-c");
    StartUp(arguments);
    std::fprintf(stderr, "start-up returned\n");
    std::exit(3);
}

TEST(VantixVersionDeathTest, PrintsShowsAndExitsWithZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const long style = wxOK | wxCENTRE | wxICON_INFORMATION;
    const std::string expected = "^vantix: Version 2\\.3 v37\\.2, Feb 21 2007\n"
                                 "\\[box \"Version\": vantix: Version 2\\.3 v37\\.2, Feb 21 "
                                 "2007; style " +
                                 std::to_string(style) + "\\]";
    for (bool console : {false, true}) {
        EXPECT_EXIT(VersionStartUp(console), ::testing::ExitedWithCode(0), expected)
            << "console switch " << console;
    }
}

TEST_F(VantixStartUpTest, BadCommandLinesOpenNoWindow) {
    const std::vector<std::vector<std::wstring>> cases = {
        {L"vantix", L"--help"},
        {L"vantix", L"--bogus", L"model.bin"},
        {L"vantix", L"first.bin", L"second.bin"},
        {L"vantix", L"-d"},
    };
    for (const auto& arguments : cases) {
        EXPECT_FALSE(StartUp(arguments)) << wxString(arguments[1]).utf8_string();
        EXPECT_TRUE(MainWindows().empty());
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(VantixStartUpTest, MissingModelIsLoggedAndItsWindowShown) {
    ASSERT_TRUE(StartUp({L"vantix", L"/nonexistent/model.bin"}));
    std::vector<VantixFrame*> frames = MainWindows();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->GetTitle(), "Vantix - /nonexistent/model.bin");
    EXPECT_TRUE(frames[0]->IsShown());
    EXPECT_TRUE(log.Has(wxLOG_Error, "Unable to open RESCUE model /nonexistent/model.bin\n"
                                     "No such file or directory: /nonexistent/model.bin\n"
                                     "Model version number is out of range."));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(VantixStartUpTest, WithoutAModelTheFileDialogAsks) {
    dialogs.Answer(wxID_CANCEL);
    EXPECT_FALSE(StartUp({L"vantix"}));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].fileDialog);
    EXPECT_EQ(dialogs.shown[0].message, "Select RESCUE file");
    EXPECT_EQ(dialogs.shown[0].wildcard, "RESCUE files (*.bin)|*.bin");
    EXPECT_TRUE(dialogs.shown[0].style & wxFD_OPEN);
    EXPECT_TRUE(dialogs.shown[0].style & wxFD_FILE_MUST_EXIST);
    // (The GTK file dialog names its window "filedialog" whatever name it is
    // given.)
    EXPECT_TRUE(MainWindows().empty());

    vtest::PathPromptAnswer answer("/nonexistent/chosen.bin");
    ASSERT_TRUE(StartUp({L"vantix"}));
    EXPECT_EQ(answer.parents, std::vector<wxWindow*>{nullptr});
    std::vector<VantixFrame*> frames = MainWindows();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->GetTitle(), "Vantix - /nonexistent/chosen.bin");
}

TEST_F(VantixStartUpTest, DirectoryOptionComesBeforeTheModelPath) {
    const wxString before = wxGetCwd();
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / "vantix-start-directory";
    std::filesystem::create_directories(directory);
    ASSERT_TRUE(StartUp({L"vantix", L"-d", directory.wstring(), L"model.bin"}));
    const wxString now = wxGetCwd();
    wxSetWorkingDirectory(before);
    EXPECT_EQ(std::filesystem::path(now.utf8_string()), directory);
    std::vector<VantixFrame*> frames = MainWindows();
    ASSERT_EQ(frames.size(), 1u);
    // The path stays as typed; the open resolves it in the new directory.
    EXPECT_EQ(frames[0]->GetTitle(), "Vantix - model.bin");

    // A directory that does not exist leaves the working directory alone.
    ASSERT_TRUE(StartUp({L"vantix", L"--directory=/nonexistent/directory", L"model.bin"}));
    EXPECT_EQ(wxGetCwd(), before);
    std::filesystem::remove_all(directory);
}

// A start directory that cannot be entered is named in the error, and the
// toolkit's own message, which names none, is not logged.
TEST_F(VantixStartUpTest, AMissingStartDirectoryNamesItself) {
    const wxString before = wxGetCwd();
    vtest::TempDir dir;
    const std::string file = dir.File("plain-file");
    vtest::WriteFile(file, "x");
    struct Case {
        std::string directory;
        std::string reason;
    };
    const Case cases[] = {
        {"/nonexistent/directory", "No such file or directory"},
        {file, "Not a directory"},
    };
    for (const Case& c : cases) {
        log.messages.clear();
        ASSERT_TRUE(StartUp({L"vantix", L"-d", wxString::FromUTF8(c.directory).ToStdWstring(),
                             L"/nonexistent/model.bin"}));
        EXPECT_EQ(wxGetCwd(), before);
        ASSERT_GE(log.messages.size(), 2u) << c.directory;
        EXPECT_EQ(log.messages[0].level, wxLOG_Error);
        EXPECT_EQ(log.messages[0].text,
                  "Could not enter the start directory " + c.directory + " (" + c.reason + ")");
        for (const vtest::LogRecorder::Message& m : log.messages)
            EXPECT_EQ(m.text.find("Could not set current working directory"), std::string::npos)
                << m.text;
        // The open's failure follows as a message of its own.
        EXPECT_TRUE(log.Has(wxLOG_Error, "Unable to open RESCUE model /nonexistent/model.bin\n"
                                         "No such file or directory: /nonexistent/model.bin\n"
                                         "Model version number is out of range."));
    }
}

// As the program shows its log: the directory's error in a box of its own,
// then the open's failure in a box that shows all of its reasons (not the
// collected box of several messages, which hides all but the last under
// its details).
TEST_F(VantixStartUpTest, AMissingStartDirectoryAndTheFailedOpenGetABoxEach) {
    wxLogGui boxes;
    wxLog* previous = wxLog::SetActiveTarget(&boxes);
    const wxString before = wxGetCwd();
    const bool started = StartUp({L"vantix", L"--directory=/nonexistent/directory", L"model.bin"});
    wxLog::FlushActive();
    wxLog::SetActiveTarget(previous);
    wxSetWorkingDirectory(before);
    ASSERT_TRUE(started);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].message,
              "Could not enter the start directory /nonexistent/directory "
              "(No such file or directory)");
    EXPECT_EQ(dialogs.shown[1].message, "Unable to open RESCUE model model.bin\n"
                                        "No such file or directory: model.bin\n"
                                        "Model version number is out of range.");
}

TEST_F(VantixStartUpTest, DirectoryOptionOpensARelativeModelPathFromThatDirectory) {
    vtest::TempDir dir;
    ASSERT_EQ(vtest::WriteSampleModel(dir.Path()), "");
    const wxString before = wxGetCwd();
    const bool started = StartUp({L"vantix", L"-d", wxString::FromUTF8(dir.Path()).ToStdWstring(),
                                  wxString(vtest::kSampleMainFile).ToStdWstring()});
    wxSetWorkingDirectory(before);
    ASSERT_TRUE(started);
    std::vector<VantixFrame*> frames = MainWindows();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->GetTitle(), wxString("Vantix - ") + vtest::kSampleMainFile);
    VantixTree* tree = frames[0]->GetTree();
    ASSERT_NE(tree->GetModel(), nullptr);
    EXPECT_EQ(tree->GetModel()->GlobalGeometries->Count(), 1);
    for (const vtest::LogRecorder::Message& m : log.messages)
        EXPECT_NE(m.level, wxLOG_Error) << m.text;
    EXPECT_TRUE(dialogs.shown.empty());
}

} // namespace
