#pragma once

#include <wx/app.h>
#include <wx/cmdline.h>

// The browser's application object. Its start-up reads the command line,
// optionally opens a console and prints the version, changes to the start
// directory, takes the model path from the command line or a file dialog
// and opens one main window for it.
class Vantix : public wxApp {
public:
    // The program's version text and build date.
    static constexpr const char* kVersion = "2.3 v37.2";
    static constexpr const char* kBuildDate = "Feb 21 2007";

    // The start-up over the process's arguments: false ends the program.
    bool OnInit() override;

    // The start-up over the given arguments: false (help, a bad command
    // line, a cancelled file dialog) when no window was opened; true once
    // a main window is shown. The version switch ends the process with
    // status 0 after its message box.
    static bool StartUp(int argc, wxChar** argv);

    // Makes the directory the working directory. A directory that cannot
    // be entered leaves the working directory as it is and logs the error
    // "Could not enter the start directory DIR (REASON)", shown at once in
    // a box of its own; answers whether the directory was entered.
    static bool EnterStartDirectory(const wxString& directory);

    // The command-line description.
    static const wxCmdLineEntryDesc* CommandLine();
    // "<program>: Version 2.3 v37.2, Feb 21 2007", the program being the
    // last component of argv[0].
    static wxString VersionLine(const wxString& argv0);
};
