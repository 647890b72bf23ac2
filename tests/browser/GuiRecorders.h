#pragma once

// Ways past what waits for a user: modal dialogs are answered without
// being shown, and log messages are recorded instead of reaching a message
// box or a status bar. Each recorder is active for its own lifetime.

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <deque>
#include <string>
#include <vector>

namespace vtest {

// Answers every modal dialog with the next queued answer (wxID_CANCEL once
// the queue is empty) and records its title and message. A file dialog
// answered with wxID_OK takes the queued path as the user's choice.
class DialogRecorder : public wxModalDialogHook {
public:
    struct Shown {
        std::string title;
        std::string message;
        bool fileDialog;
    };

    DialogRecorder() { Register(); }
    ~DialogRecorder() override { Unregister(); }

    void Answer(int id, const wxString& path = wxString()) { answers.push_back({id, path}); }

    std::vector<Shown> shown;

protected:
    int Enter(wxDialog* dialog) override {
        Shown record{dialog->GetTitle().utf8_string(), "", false};
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            record.message = box->GetMessage().utf8_string();
        auto* file = dynamic_cast<wxFileDialog*>(dialog);
        if (file) {
            record.fileDialog = true;
            record.message = file->GetMessage().utf8_string();
        }
        shown.push_back(record);
        if (answers.empty()) return wxID_CANCEL;
        const auto [id, path] = answers.front();
        answers.pop_front();
        if (file && id == wxID_OK) file->SetPath(path);
        return id;
    }
    void Exit(wxDialog*) override {}

private:
    struct Queued {
        int id;
        wxString path;
    };
    std::deque<Queued> answers;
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
