#include "Vantix.h"

#include "VantixConsole.h"
#include "VantixFrame.h"

#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Long names are given with "--", short ones with "-"; the parser keeps
// its default switch characters.
const wxCmdLineEntryDesc commandLine[] = {
    {wxCMD_LINE_SWITCH, "c", "console", "Open console window", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "d", "directory", "Startup directory", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "h", "help", "Provide help", wxCMD_LINE_VAL_NONE, wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_SWITCH, "V", "version", "Print version", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "RESCUE file", wxCMD_LINE_VAL_STRING,
     wxCMD_LINE_PARAM_OPTIONAL},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

} // namespace

const wxCmdLineEntryDesc* Vantix::CommandLine() {
    return commandLine;
}

wxString Vantix::VersionLine(const wxString& argv0) {
    return wxString::Format("%s: Version %s, %s", wxFileNameFromPath(argv0), kVersion, kBuildDate);
}

bool Vantix::EnterStartDirectory(const wxString& directory) {
    // The toolkit's own message on a failure names no directory: it is
    // kept out of the log, and the failure told with the directory.
    bool entered;
    int error;
    {
        wxLogNull quiet;
        entered = wxSetWorkingDirectory(directory);
        error = static_cast<int>(wxSysErrorCode());
    }
    if (entered) return true;
    wxLogError("Could not enter the start directory %s (%s)", directory, wxSysErrorMsgStr(error));
    // Shown now, in a box of its own: the messages of the open that follows
    // (a relative path then names no file) get a box of their own too,
    // instead of this one hiding them under its details.
    wxLog::FlushActive();
    return false;
}

bool Vantix::OnInit() {
    return StartUp(argc, argv);
}

bool Vantix::StartUp(int argc, wxChar** argv) {
    wxCmdLineParser parser(commandLine, argc, argv);
    if (parser.Parse(true) != 0) return false;

    if (parser.Found("c")) VantixOpenConsole();

    if (parser.Found("V")) {
        const wxString line = VersionLine(argc > 0 ? wxString(argv[0]) : wxString());
        std::fprintf(stderr, "%s\n", static_cast<const char*>(line.utf8_str()));
        std::fflush(stderr);
        wxMessageDialog box(nullptr, line, "Version", wxOK | wxCENTRE | wxICON_INFORMATION);
        box.ShowModal();
        std::exit(0);
    }

    wxString directory;
    if (parser.Found("d", &directory)) EnterStartDirectory(directory);

    wxString path;
    if (parser.GetParamCount() > 0)
        path = parser.GetParam(0);
    else if (!VantixFrame::AskForModelPath(nullptr, path))
        return false;

    auto* frame = new VantixFrame(nullptr, path);
    frame->Show(true);
    return true;
}
