#pragma once

// Ways past what waits for a user: modal dialogs are answered without
// being shown, and log messages are recorded instead of reaching a message
// box or a status bar. Each recorder is active for its own lifetime.

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "VantixFrame.h"

#include <deque>
#include <string>
#include <vector>

namespace vtest {

// Answers every modal dialog with the next queued answer (wxID_CANCEL once
// the queue is empty) and records its title and message; for a file
// dialog its message, wildcard and style.
class DialogRecorder : public wxModalDialogHook {
public:
    struct Shown {
        std::string title;
        std::string message;
        bool fileDialog;
        std::string wildcard;
        long style;
    };

    DialogRecorder() { Register(); }
    ~DialogRecorder() override { Unregister(); }

    void Answer(int id) { answers.push_back(id); }

    std::vector<Shown> shown;

protected:
    int Enter(wxDialog* dialog) override {
        Shown record{dialog->GetTitle().utf8_string(), "", false, "", 0};
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            record.message = box->GetMessage().utf8_string();
        auto* file = dynamic_cast<wxFileDialog*>(dialog);
        if (file) {
            record.fileDialog = true;
            record.message = file->GetMessage().utf8_string();
            record.wildcard = file->GetWildcard().utf8_string();
            record.style = file->GetWindowStyle();
        }
        shown.push_back(record);
        if (answers.empty()) return wxID_CANCEL;
        const int id = answers.front();
        answers.pop_front();
        return id;
    }
    void Exit(wxDialog*) override {}

private:
    std::deque<int> answers;
};

// Answers the program's model-path prompt with a chosen path, without the
// file dialog, for its lifetime, and records which window asked.
class PathPromptAnswer {
public:
    explicit PathPromptAnswer(const wxString& path) : previous(VantixFrame::SetPathPrompt(&Ask)) {
        answer = path;
        parents.clear();
    }
    ~PathPromptAnswer() { VantixFrame::SetPathPrompt(previous); }

    static inline std::vector<wxWindow*> parents;

private:
    static bool Ask(wxWindow* parent, wxString& path) {
        parents.push_back(parent);
        path = answer;
        return true;
    }

    static inline wxString answer;
    VantixFrame::PathPrompt previous;
};

// Records every log message with its level.
class LogRecorder : public wxLog {
public:
    struct Message {
        wxLogLevel level;
        std::string text;
    };

    LogRecorder() : previous(wxLog::SetActiveTarget(this)) {}
    ~LogRecorder() override { wxLog::SetActiveTarget(previous); }

    bool Has(wxLogLevel level, const std::string& text) const {
        for (const Message& m : messages)
            if (m.level == level && m.text == text) return true;
        return false;
    }

    std::vector<Message> messages;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo&) override {
        messages.push_back({level, text.utf8_string()});
    }

private:
    wxLog* previous;
};

} // namespace vtest
