#include "VantixMemory.h"

#include "GuiTestSupport.h"
#include "SampleModel.h"
#include "TestFiles.h"
#include "TreeTestSupport.h"
#include "VantixTree.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "model/RescueModel.h"
#include "model/RescueOpenModel.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace vtest::treetest;

namespace {

// Points the browser at a memory report of the test's own for one scope.
struct MemoryReport {
    explicit MemoryReport(const std::string& path) : saved(VantixMemoryReport), path(path) {
        VantixMemoryReport = this->path.c_str();
    }
    ~MemoryReport() { VantixMemoryReport = saved; }
    MemoryReport(const MemoryReport&) = delete;
    MemoryReport& operator=(const MemoryReport&) = delete;
    const char* saved;
    std::string path;
};

// The kernel's report with the given MemAvailable line ("" for none).
std::string Report(const std::string& available) {
    return "MemTotal:       16318436 kB\nMemFree:         1203944 kB\n" + available +
           "Buffers:          402004 kB\nCached:          6020344 kB\n";
}

TEST(VantixMemory, TheAvailableMemoryIsTheReportsMemAvailableAndTheBudgetFallsBackToTheDefault) {
    struct Case {
        const char* name;
        const char* report; // null: no report at all
        int64_t available;  // -1: not known
    };
    const Case cases[] = {
        {"a report", "MemAvailable:   12345678 kB\n", int64_t{12345678} * 1024},
        {"little available", "MemAvailable:          1 kB\n", 1024},
        {"nothing available", "MemAvailable:          0 kB\n", 0},
        {"no such line", "", -1},
        {"a line without a number", "MemAvailable:   kB\n", -1},
        {"a number beyond 64 bits", "MemAvailable:   99999999999999999999 kB\n", -1},
        {"no report", nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vtest::TempDir dir;
        const std::string path = dir.File("meminfo");
        if (c.report) vtest::WriteFile(path, Report(c.report));
        MemoryReport report(path);
        EXPECT_EQ(VantixAvailableMemory(), c.available);
        EXPECT_EQ(VantixOpenReadBudget(),
                  c.available >= 0 ? c.available : kRescueDefaultMaxReadBytes);
    }
    // This machine's own report has the line.
    EXPECT_STREQ(VantixMemoryReport, "/proc/meminfo");
    EXPECT_GT(VantixAvailableMemory(), 0);
    // The library's default stays what it is.
    EXPECT_EQ(RescueIOContext().MaxReadBytes, kRescueDefaultMaxReadBytes);
}

// Records the warnings and errors of the tree's opens instead of showing
// message boxes.
class BudgetLog : public wxLog {
public:
    std::vector<std::string> errors;
    std::vector<std::string> warnings;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo&) override {
        if (level <= wxLOG_Error) errors.push_back(text.utf8_string());
        if (level == wxLOG_Warning) warnings.push_back(text.utf8_string());
    }
};

class BudgetTest : public TreeFrameTest {
protected:
    void SetUp() override {
        TreeFrameTest::SetUp();
        previousLog = wxLog::SetActiveTarget(&log);
    }
    void TearDown() override {
        wxLog::SetActiveTarget(previousLog);
        TreeFrameTest::TearDown();
    }
    BudgetLog log;
    wxLog* previousLog = nullptr;
};

// What an open as the browser's (nothing deferred) holds of the model, and
// its messages, under the given read budget.
struct LibraryOpen {
    int64_t held = 0;
    bool opened = false;
    std::string messages;
};
LibraryOpen OpenWithBudget(const std::string& path, int64_t maxReadBytes) {
    RescueIOContext context;
    context.DeferGeometryData = 0;
    context.DeferPropertyData = 0;
    context.MaxReadBytes = maxReadBytes;
    LibraryOpen open;
    try {
        RescueModel* model = RescueOpenModel(context, path.c_str());
        open.opened = model != nullptr;
        delete model;
    } catch (const RescueException& e) {
        context.AppendError(e.Text());
    }
    open.held = context.ReadBytes();
    open.messages = context.GetErrorText();
    return open;
}

TEST_F(BudgetTest, AModelWhoseSideFilesPassTheLibrarysBudgetOpensWithinTheMachinesMemory) {
    // The sample model, honest values throughout: its geometry and property
    // files together hold more than a budget just below what the whole
    // open holds (a scaled stand-in for 4 GiB), so the library refuses the
    // file that would pass it. The browser's budget is the memory the
    // machine has available when the open starts: with room for the model
    // it opens whole, without, it tells the library's refusal.
    vtest::TempDir dir;
    ASSERT_EQ(vtest::WriteSampleModel(dir.Path()), "");
    const std::string path = dir.File(vtest::kSampleMainFile);
    const LibraryOpen whole = OpenWithBudget(path, kRescueDefaultMaxReadBytes);
    ASSERT_TRUE(whole.opened) << whole.messages;
    EXPECT_EQ(whole.messages, "");
    // The side files hold nearly all of it: a budget of one file's share
    // less cannot hold them together.
    const int64_t scaled = whole.held / 2;
    const LibraryOpen refused = OpenWithBudget(path, scaled);
    ASSERT_TRUE(refused.opened) << refused.messages;
    char limit[200];
    std::snprintf(limit, sizeof limit, "pass the limit of %lld bytes decoded for one read.",
                  static_cast<long long>(scaled));
    EXPECT_NE(refused.messages.find(limit), std::string::npos) << refused.messages;

    struct Case {
        const char* name;
        int64_t kilobytes; // MemAvailable
        bool whole;
    };
    const Case cases[] = {
        {"room for the model", (whole.held + 1023) / 1024, true},
        {"the machine's memory far beyond the library's default", int64_t{64} << 20, true},
        {"the scaled budget", scaled / 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vtest::TempDir reports;
        const std::string report = reports.File("meminfo");
        vtest::WriteFile(report,
                         Report("MemAvailable:   " + std::to_string(c.kilobytes) + " kB\n"));
        MemoryReport pointed(report);
        log.errors.clear();
        log.warnings.clear();
        tree->LoadModel(path);
        vtest::ProcessPendingEvents();
        ASSERT_NE(tree->GetModel(), nullptr);
        EXPECT_TRUE(log.errors.empty());
        EXPECT_EQ(tree->GetContext()->MaxReadBytes, c.kilobytes * 1024);
        if (c.whole) {
            EXPECT_TRUE(log.warnings.empty()) << log.warnings[0];
            EXPECT_EQ(tree->GetContext()->GetErrorText(), std::string());
        } else {
            std::snprintf(limit, sizeof limit, "pass the limit of %lld bytes decoded for one read.",
                          static_cast<long long>(c.kilobytes * 1024));
            ASSERT_EQ(log.warnings.size(), 1u);
            EXPECT_NE(log.warnings[0].find(limit), std::string::npos) << log.warnings[0];
        }
        tree->SetModel(nullptr, nullptr, wxString());
    }
}

} // namespace
