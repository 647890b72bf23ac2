// The model tree's rules that only show over a whole build or a whole
// open: a library message thrown while the tree is built, the empty tree
// while a reload runs, where status texts go when two main windows are
// open, and the selections that empty the list without a word.

#include "VantixTree.h"

#include "FileCallsGuard.h"
#include "MainModelFile.h"
#include "PropertyListCtrl.h"
#include "RecordBytes.h"
#include "TestFiles.h"
#include "TreeTestSupport.h"
#include "VantixFrame.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "core/RescueString.h"
#include "model/RescueBlock.h"
#include "model/RescueBlockUnit.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueFaultIntersection.h"
#include "model/RescueModel.h"
#include "model/RescuePropertyGroup.h"
#include "model/RescueSurface.h"
#include "model/RescueWireframe.h"
#include "model/RescueWireframeStub.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/log.h>
#include <wx/progdlg.h>
#include <wx/statusbr.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace vtest::treetest;

namespace {

using vtest::RecordBytes;

// --- hand-laid text records of version 37 ------------------------------------------

// A trim vertex at (1, 2, 3): no UV, BUG or UVT nodes, no poly lines.
RecordBytes TrimVertex(int id) {
    RecordBytes r = Bytes();
    r.Double(1).Double(2).Double(3).Int(0).Int(0).Int(0).Eod();
    return r.Int(id).Int(0).Eod();
}

// An edge-set stub: the wireframe's id and the edge set's id in it.
RecordBytes EdgeSetStub(int wireframe, int edgeSet) {
    RecordBytes r = Bytes();
    return r.Int(wireframe).Int(edgeSet);
}

// A list of one record.
std::string One(const RecordBytes& record) {
    return Bytes().Int(1).Append(record).Bytes();
}

// --- binary files of version 37 -------------------------------------------------

// Writes the directory "field" of a model: its main file "field.bin" and
// the model wireframe file. The model has one reference surface (id 500)
// whose wireframe (id 800) is not loaded and counts two poly lines.
std::string WriteModel(const vtest::TempDir& dir, const std::string& name) {
    RecordBytes references(true, kVersion);
    references.Int(1).Int(4).Int(0).Int(0).Int(0).Int(0).Int(0).Eod().Int(500).Eod();
    RecordBytes wireframes(true, kVersion);
    wireframes.Int(1);
    WireframeRecord(wireframes, 800, 500, 0, 2, 0, 0);
    vtest::MainFileSpec spec;
    spec.name = name;
    spec.payloads[vtest::MainSection::ReferenceSurfaces] = references.Bytes();
    return WriteModelWith(dir, spec, WireframeFileOf(wireframes, 0, 1));
}

// The items of the model written above, after "Context".
const std::vector<std::string> kWrittenTree = {
    "Context",
    "Model (North)",
    "  CoordinateSystem (Local)",
    "    CoordinateSystemAxis (X)",
    "    CoordinateSystemAxis (Y)",
    "    CoordinateSystemAxis (Z)",
    "  ReferenceSurface",
    "  Wireframe",
    "    PolyLine",
    "    PolyLine",
};

// --- what the windows show --------------------------------------------------------

// The texts of the expanded items.
std::vector<std::string> Expanded(const wxTreeCtrl& tree) {
    std::vector<std::string> texts;
    for (const Item& item : Items(tree))
        if (item.expanded) texts.push_back(item.text);
    return texts;
}

// --- the log ------------------------------------------------------------------

// Records every message. Status texts also take the toolkit's own way, to
// the status bar of the application's top window; errors go no further,
// so that no message box waits for a user.
class StatusRoutingLog : public wxLogGui {
public:
    StatusRoutingLog() : previous(wxLog::SetActiveTarget(this)) {}
    ~StatusRoutingLog() override { wxLog::SetActiveTarget(previous); }

    std::vector<std::string> errors;
    std::vector<std::string> statuses;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo& info) override {
        if (level == wxLOG_Status) {
            statuses.push_back(text.utf8_string());
            wxLogGui::DoLogRecord(level, text, info);
        } else if (level <= wxLOG_Error) {
            errors.push_back(text.utf8_string());
        }
    }

private:
    wxLog* previous;
};

// A frame with a status bar, holding a property list and an empty tree.
class TreeRulesTest : public TreeFrameTest {};

// --- a message thrown while a side file is read --------------------------------

// A model whose block unit has a macro volume whose first edge set lies in
// a wireframe that is not loaded; its per-object file is damaged, so that
// loading it (which the edge-set accessor does) meets a value the library
// throws for. A horizon follows the block in the build's order.
struct DamagedWireframeModel {
    explicit DamagedWireframeModel(const vtest::TempDir& dir) {
        RescueModel* model = m.model;
        model->ModelName->Assign("Damaged");
        model->SetBasePath(dir.File("field.bin").c_str());
        // Eight-byte integers: the file's first one does not fit in 32 bits.
        model->IntWidth = 8;
        auto* block = m.Read<RescueBlock>(Block());
        block->model = model;
        model->Blocks->Append(block);
        auto* unit = m.Read<RescueBlockUnit>(BlockUnit());
        unit->Block = block;
        block->BlockUnits->Append(unit);
        volume = new RescueMacroVolume(unit);
        unit->MacroVolumes->Append(volume);
        model->Horizons->Append(m.Read<RescueHorizon>(Horizon()));

        auto* section = new RescueSection(*m.context);
        section->SectionName->Assign("F1");
        model->Sections->Append(section);
        auto* wireframe = new RescueWireframe(model, section);
        wireframe->Unload();
        wireframeId = wireframe->id;
        volume->FirstEdgeSetStub = m.Read<RescueEdgeSetStub>(EdgeSetStub(wireframe->id, 1));
        vtest::WriteFile(dir.File("field.bin." + std::to_string(wireframe->id)),
                         std::string(1, '\x25') + "Rescue Wireframe File" + std::string(8, '\x7f'));
    }

    TestModel m;
    RescueMacroVolume* volume = nullptr;
    int wireframeId = 0;
};

// A message thrown while a wireframe file is read fails that file alone:
// the library reports it, the edge set stays unresolved, and the whole tree
// is built, the objects after the block too.
TEST_F(TreeRulesTest, AMessageThrownWhileAWireframeFileIsReadFailsOnlyThatFile) {
    vtest::TempDir dir;
    DamagedWireframeModel damaged(dir);
    EXPECT_EQ(damaged.volume->GetFirstEdgeSet(), nullptr);
    const std::string file = dir.File("field.bin." + std::to_string(damaged.wireframeId));
    EXPECT_EQ(std::string(damaged.m.context->GetErrorText()),
              std::string(kRescue64BitMessage) + "\nTruncated Rescue Wireframe File:" + file);
    StatusRoutingLog log;
    const std::vector<std::string> built = {"Context",        "Model (Damaged)",   "  Block (B1)",
                                            "    BlockUnit",  "      MacroVolume", "  Horizon (H1)",
                                            "  Section (F1)", "  Wireframe"};
    EXPECT_NO_THROW(tree->SetModel(damaged.m.context, damaged.m.model, "damaged"));
    vtest::ProcessPendingEvents();
    EXPECT_EQ(Texts(*tree), built);
    EXPECT_EQ(Expanded(*tree), (std::vector<std::string>{"Model (Damaged)"}));
    EXPECT_EQ(Shown(*list), (Rows{{"ModelName", "Damaged"}, {"Rotation", "0"}}));
    // Every build gives the same tree, and its items work.
    EXPECT_NO_THROW(tree->RebuildTree());
    EXPECT_EQ(Texts(*tree), built);
    Select(*tree, "MacroVolume");
    EXPECT_EQ(Shown(*list), (Rows{{"CountOfSides", "0"}}));
    EXPECT_TRUE(log.errors.empty());
    EXPECT_TRUE(log.statuses.empty());
    tree->SetModel(nullptr, nullptr, wxString());
}

// --- the tree while a reload runs ----------------------------------------------

// What one file opened by the library during a reload saw of the tree.
struct Seen {
    bool root;
    bool model;
    size_t rows;
    bool dialog;
    std::string title;
};

std::vector<Seen> seen;
const VantixTree* watched = nullptr;

FILE* WatchingOpen(const char* name, const char* mode) {
    Seen now{watched->GetRootItem().IsOk(), watched->GetModel() != nullptr,
             Shown(*watched->GetPropertyList()).size(), false, ""};
    const RescueIOContext* context = watched->GetContext();
    const auto* monitor =
        context == nullptr ? nullptr : dynamic_cast<ProgressMonitor*>(context->ProgressReporter);
    if (monitor != nullptr && monitor->GetDialog() != nullptr) {
        now.dialog = true;
        now.title = monitor->GetDialog()->GetTitle().utf8_string();
    }
    seen.push_back(now);
    return std::fopen(name, mode);
}

TEST_F(TreeRulesTest, TheTreeAndTheListAreEmptyWhileAReloadRuns) {
    vtest::TempDir dir;
    StatusRoutingLog log;
    const std::string path = WriteModel(dir, "North");
    tree->LoadModel(path);
    vtest::ProcessPendingEvents();
    ASSERT_NE(tree->GetModel(), nullptr);
    ASSERT_EQ(Texts(*tree), kWrittenTree);
    Select(*tree, "Context");
    ASSERT_FALSE(Shown(*list).empty());

    seen.clear();
    watched = tree;
    {
        RescueFileCalls calls = RescueStandardFileCalls();
        calls.Open = &WatchingOpen;
        vtest::FileCallsGuard guard(calls);
        tree->ReloadModel();
    }
    watched = nullptr;
    // The library opened its side files while the progress dialog was up:
    // nothing was left in the tree or the list for an event to reach.
    ASSERT_FALSE(seen.empty());
    for (const Seen& s : seen) {
        EXPECT_FALSE(s.root);
        EXPECT_FALSE(s.model);
        EXPECT_EQ(s.rows, 0u);
        EXPECT_TRUE(s.dialog);
        EXPECT_EQ(s.title, "Loading " + path);
    }
    vtest::ProcessPendingEvents();
    EXPECT_EQ(Texts(*tree), kWrittenTree);
    EXPECT_EQ(Shown(*list), (Rows{{"ModelName", "North"}, {"Rotation", "12.5"}}));
    EXPECT_TRUE(log.errors.empty());
}

// Records the title and message of the progress dialog at the first event
// it takes part in: what it showed before the library reported anything.
class FirstProgressSeen : public wxEventFilter {
public:
    FirstProgressSeen() { wxEvtHandler::AddFilter(this); }
    ~FirstProgressSeen() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override {
        auto* dialog = dynamic_cast<wxProgressDialog*>(event.GetEventObject());
        if (dialog != nullptr && !seen) {
            seen = true;
            title = dialog->GetTitle().utf8_string();
            message = dialog->GetMessage().utf8_string();
        }
        return Event_Skip;
    }

    bool seen = false;
    std::string title, message;
};

TEST_F(TreeRulesTest, TheProgressDialogStartsByNamingThePathItReads) {
    vtest::TempDir dir;
    const std::string path = WriteModel(dir, "North");
    FirstProgressSeen first;
    tree->LoadModel(path);
    ASSERT_NE(tree->GetModel(), nullptr);
    ASSERT_TRUE(first.seen);
    EXPECT_EQ(first.title, "Loading " + path);
    EXPECT_EQ(first.message, "Starting to read " + path);
}

// --- the selections without rows ------------------------------------------------

// A model holding one object of each class whose describer has no rows: a
// block-unit side, a trim vertex (in a loaded wireframe of a section), a
// model property group, a fault intersection and the wireframe itself.
struct SilentModel {
    SilentModel() {
        RescueModel* model = m.model;
        model->ModelName->Assign("Silent");
        auto* block = m.Read<RescueBlock>(Block());
        model->Blocks->Append(block);
        auto* unit = m.Read<RescueBlockUnit>(BlockUnit());
        unit->Block = block;
        block->BlockUnits->Append(unit);
        auto* volume = new RescueMacroVolume(unit);
        unit->MacroVolumes->Append(volume);
        auto* side = m.Read<RescueBlockUnitSide>(BlockUnitSide(710));
        side->MacroVolume = volume;
        volume->Sides->Append(side);
        model->ModelPropertyGroups->Append(m.Read<RescueModelPropertyGroup>(ModelPropertyGroup()));
        model->FaultIntersections->Append(m.Read<RescueFaultIntersection>(FaultIntersection()));
        auto* section = new RescueSection(*m.context);
        model->Sections->Append(section);
        auto* wireframe = new RescueWireframe(model, section);
        wireframe->AddTrimVertex(m.Read<RescueTrimVertex>(TrimVertex(23)));
    }

    TestModel m;
};

TEST_F(TreeRulesTest, SelectingAnObjectWhoseDescriberHasNoRowsEmptiesTheListSilently) {
    SilentModel silent;
    StatusRoutingLog log;
    tree->SetModel(silent.m.context, silent.m.model, "silent");
    vtest::ProcessPendingEvents();
    ASSERT_EQ(Texts(*tree),
              (std::vector<std::string>{
                  "Context", "Model (Silent)", "  Block (B1)", "    BlockUnit", "      MacroVolume",
                  "        BlockUnitSide", "  Section", "  ModelPropertyGroup (All)",
                  "  FaultIntersection", "  Wireframe", "    TrimVertex"}));
    struct Case {
        const char* item;
        int code;
    };
    const std::vector<Case> cases = {
        {"BlockUnitSide", RescueTypeBlockUnitSide},
        {"TrimVertex", RescueTypeTrimVertex},
        {"ModelPropertyGroup (All)", RescueTypeModelPropertyGroup},
        {"FaultIntersection", RescueTypeFaultIntersection},
        {"Wireframe", RescueTypeWireframe},
    };
    for (const Case& c : cases) {
        // The model's rows first, so that emptying the list shows.
        Select(*tree, "Model (Silent)");
        ASSERT_FALSE(Shown(*list).empty()) << c.item;
        frame->SetStatusText("before");
        const wxTreeItemId item = Find(*tree, c.item);
        ASSERT_TRUE(item.IsOk()) << c.item;
        const auto* data = static_cast<VantixTreeItemData*>(tree->GetItemData(item));
        ASSERT_NE(data->GetObject(), nullptr) << c.item;
        EXPECT_EQ(data->GetObject()->TypeCode(), c.code) << c.item;
        Select(*tree, c.item);
        EXPECT_TRUE(Shown(*list).empty()) << c.item;
        EXPECT_EQ(StatusText(), "before") << c.item;
    }
    EXPECT_TRUE(log.statuses.empty());
    EXPECT_TRUE(log.errors.empty());
    tree->SetModel(nullptr, nullptr, wxString());
}

// --- a written model of every kind -------------------------------------------------

TEST_F(TreeRulesTest, AWrittenModelOfEveryKindListsItsItemsInOrderWithOnlyTheModelExpanded) {
    vtest::MainFileSpec spec;
    spec.binary = false;
    spec.name = "Demo";
    spec.rotation = 1.5f;
    spec.payloads[vtest::MainSection::CoordinateSystem] = CoordinateSystem().Bytes();
    spec.payloads[vtest::MainSection::Units] = One(Unit());
    spec.payloads[vtest::MainSection::Blocks] = One(Block());
    spec.payloads[vtest::MainSection::Horizons] = One(Horizon());
    spec.payloads[vtest::MainSection::Wellbores] = One(Wellbore());
    // The model property group holds the global property group by its id.
    RecordBytes modelGroup = Bytes();
    modelGroup.Int(45).String("All").Flag(0).Int(1).Int(10).Eod();
    spec.payloads[vtest::MainSection::ModelPropertyGroups] = One(modelGroup);
    spec.payloads[vtest::MainSection::GlobalGeometryPropertyGroups] = One(PropertyGroup());
    spec.payloads[vtest::MainSection::Histories] = One(History());
    spec.payloads[vtest::MainSection::Geobodies] = One(Geobody());
    spec.payloads[vtest::MainSection::Lookups] = One(Lookup());
    spec.payloads[vtest::MainSection::EventDescriptions] = One(EventDescr());
    spec.payloads[vtest::MainSection::FaultIntersections] = One(FaultIntersection());
    spec.payloads[vtest::MainSection::Reservoirs] = One(Reservoir());
    RecordBytes references = Bytes();
    references.Int(1).Int(4).Int(0).Int(0).Int(0).Int(0).Int(0).Eod().Int(500).Eod();
    spec.payloads[vtest::MainSection::ReferenceSurfaces] = references.Bytes();
    RecordBytes wireframes(true, kVersion);
    wireframes.Int(1);
    WireframeRecord(wireframes, 800, 500, 1, 3, 1, 0);
    vtest::TempDir dir;
    const std::string path = WriteModelWith(dir, spec, WireframeFileOf(wireframes, 0, 1));

    StatusRoutingLog log;
    tree->LoadModel(path);
    vtest::ProcessPendingEvents();
    ASSERT_NE(tree->GetModel(), nullptr);
    // The fixture writes no triplet file for the section's IJ surface: the
    // relink that loads it reports it.
    EXPECT_EQ(tree->GetContext()->GetErrorText(),
              vtest::MissingSideFiles("Rescue Triplet File:", tree->GetModel()->BasePath, {250}));
    // The in-memory tree's labels, with the reference surface that owns
    // the wireframe; the wireframe is not loaded and lists what its record
    // counts. The time-step groups hold no property: the model has no
    // geometry for one to live in.
    EXPECT_EQ(Texts(*tree), (std::vector<std::string>{"Context",
                                                      "Model (Demo)",
                                                      "  CoordinateSystem (Local)",
                                                      "    Vertex (Origin)",
                                                      "    CoordinateSystemAxis (East)",
                                                      "    CoordinateSystemAxis (North)",
                                                      "    CoordinateSystemAxis (Depth)",
                                                      "  Unit (Upper)",
                                                      "    PropertyGroup (Initial)",
                                                      "      TimeStepGroup (t0)",
                                                      "  Block (B1)",
                                                      "  Horizon (H1)",
                                                      "  Wellbore (Well A)",
                                                      "    Grid",
                                                      "      GridAxis (I_AXIS)",
                                                      "    QuadrupletArray",
                                                      "  ModelPropertyGroup (All)",
                                                      "    PropertyGroup (Initial)",
                                                      "      TimeStepGroup (t0)",
                                                      "  PropertyGroup (Initial)",
                                                      "    TimeStepGroup (t0)",
                                                      "  History",
                                                      "  Geobody (Channel)",
                                                      "  ReferenceSurface",
                                                      "  Lookup (Facies)",
                                                      "    LookupString",
                                                      "    LookupTable",
                                                      "  EventDescr (Uplift)",
                                                      "  FaultIntersection",
                                                      "  Reservoir (North)",
                                                      "  Wireframe",
                                                      "    PolyLine",
                                                      "    PolyLine",
                                                      "    PolyLine",
                                                      "    TrimVertex",
                                                      "    EdgeSet"}));
    EXPECT_EQ(Expanded(*tree), (std::vector<std::string>{"Model (Demo)"}));
    EXPECT_EQ(Shown(*list), (Rows{{"ModelName", "Demo"}, {"Rotation", "1.5"}}));
    EXPECT_TRUE(log.errors.empty());
}

// --- two main windows ------------------------------------------------------------

TEST(VantixTreeTwoWindows, StatusTextsGoToTheFirstWindowsStatusBar) {
    vtest::TempDir dir;
    const std::string path = WriteModel(dir, "North");
    StatusRoutingLog log;
    auto* first = new VantixFrame(nullptr, path);
    first->Show(true);
    auto* second = new VantixFrame(nullptr, path);
    second->Show(true);
    EXPECT_TRUE(vtest::ProcessEventsUntil(
        [&] { return first->IsShownOnScreen() && second->IsShownOnScreen(); }));
    ASSERT_EQ(wxTheApp->GetTopWindow(), first);
    ASSERT_EQ(Texts(*second->GetTree()), kWrittenTree);
    const auto status = [](VantixFrame* frame) {
        return frame->GetStatusBar()->GetStatusText().utf8_string();
    };
    first->SetStatusText("");
    second->SetStatusText("");
    // A poly line of a wireframe that is not loaded carries no object.
    Select(*second->GetTree(), "PolyLine", 1);
    EXPECT_EQ(log.statuses, (std::vector<std::string>{"No object found for this PolyLine"}));
    EXPECT_EQ(status(first), "No object found for this PolyLine");
    EXPECT_EQ(status(second), "");
    first->SetStatusText("");
    Select(*first->GetTree(), "PolyLine");
    EXPECT_EQ(status(first), "No object found for this PolyLine");
    EXPECT_EQ(status(second), "");
    EXPECT_TRUE(log.errors.empty());
    second->Destroy();
    first->Destroy();
    vtest::ProcessPendingEvents();
}

} // namespace
