/*
 * Exercises the model tree and its property list end to end: each test builds a model in memory
 * from hand-laid records, or writes main and side files into a temporary directory, then hands it
 * to the tree through SetModel or LoadModel. It selects items by their text and compares the rows,
 * element lists, log messages and status text that follow. The TreeTest fixture puts a
 * RecordingLog in place in SetUp and restores the previous target in TearDown, so errors, warnings
 * and statuses land in vectors instead of message boxes. Tests that hand the tree a model they own
 * call SetModel(nullptr, nullptr, wxString()) before that model leaves scope, so the tree is
 * emptied while the objects its items refer to still exist. Helpers such as Elements,
 * KeysStartingWith, ValueOf and CubeKeys turn the list into plain strings, and the later tests
 * check the bounds the tree keeps on huge counts, long element lists and long message texts.
 */
#include "VantixTree.h"

#include "GuiTestSupport.h"
#include "MainModelFile.h"
#include "PropertyListCtrl.h"
#include "PropertySet.h"
#include "RecordBytes.h"
#include "SampleModel.h"
#include "TestFiles.h"
#include "TreeTestSupport.h"
#include "core/RescueException.h"
#include "core/RescueIOContext.h"
#include "core/RescueKeyedBlock.h"
#include "core/RescueObjectList.h"
#include "core/RescueObjectSet.h"
#include "core/RescueString.h"
#include "geometry/RescueBitArray.h"
#include "geometry/RescueBulkMemory.h"
#include "geometry/RescueGeometry.h"
#include "geometry/RescueGeometryObject.h"
#include "geometry/RescueGrid.h"
#include "geometry/RescueIJSurface.h"
#include "geometry/RescueLGR.h"
#include "geometry/RescueProperty.h"
#include "geometry/RescueTripletArray.h"
#include "geometry/RescueTypedArray.h"
#include "model/RescueBlock.h"
#include "model/RescueBlockUnit.h"
#include "model/RescueCoordinateSystem.h"
#include "model/RescueEdgeSet.h"
#include "model/RescueFaultIntersection.h"
#include "model/RescueGeobody.h"
#include "model/RescueHistory.h"
#include "model/RescueLogicalOrder.h"
#include "model/RescueLookup.h"
#include "model/RescueModel.h"
#include "model/RescueOpenModel.h"
#include "model/RescuePropertyGroup.h"
#include "model/RescueStairSteppedFault.h"
#include "model/RescueSurface.h"
#include "model/RescueTimeStepGroup.h"
#include "model/RescueWellbore.h"
#include "model/RescueWireframe.h"
#include "model/cSetRescueWireframe.h"

#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace vtest::treetest;

namespace {

using vtest::RecordBytes;

// --- hand-laid records of a text file of version 37 -------------------------------

// A property of a geometry holding an array of the given kind named
// "Porosity".
RecordBytes Property(int arrayCode) {
    // The record opens with a comment line, then the property's header integers and flag; the last
    // of them picks the array kind, so 43 gives the ArrayFloat that the tree lists under Property
    // (Porosity).
    RecordBytes r = Bytes();
    r.Comment("; Property").Int(9).Flag(0).Int(1).Int(0).Int(arrayCode);
    // The three strings come back as the PropertyName, PropertyType and UnitOfMeasure rows, and
    // Flag(0) comes back as CellCentered "false".
    r.String("Porosity").String("porosity").String("fraction").Flag(0).Int(300).Eod();
    // The float after the header is the array's null value and shows as the NullValue row "-999";
    // other array kinds lay a different number of values here, as EveryTypedArrayShowsItsRowForms
    // does.
    r.Float(-999);
    return r.Int(0).Int(0).Eod();
}

// A wireframe whose contents are not loaded: its record counts three poly
// lines and one edge set.
RecordBytes Wireframe() {
    RecordBytes r = Bytes();
    // Only the counts matter to the tree here: with the contents not loaded, the builder lists one
    // item per counted element, which kRichTree shows as three PolyLine items and one EdgeSet
    // under Wireframe.
    r.Int(73).Int(RescueTypeSection).Int(6).Int(0).Int(3).Int(1).Int(0);
    for (int i = 0; i < 10; ++i) r.Float(0);
    return r.Eod();
}

RecordBytes StairSteppedFault(int pairs) {
    RecordBytes r = Bytes();
    r.Int(80).Int(0).Int(pairs);
    // For pair p the record holds 10p+1 to 10p+8, so pair 1 reads 11 to 18; the cell-pair test
    // shows them as i1 11, j1 12, k1 13, i2 14, j2 15, k2 16, face1 17 and face2 18.
    for (int p = 0; p < pairs; ++p) {
        for (int v = 1; v <= 8; ++v) r.Int(10 * p + v);
    }
    return r.Eod();
}

// --- a model in memory ---------------------------------------------------------

template <class T> T* CopyOf(const std::vector<T>& values) {
    // Copies the vector into a malloc'd block of the same size; the caller hands the block on to a
    // library object and never frees it here. An empty vector asks malloc for zero bytes and
    // copies nothing.
    T* copy = static_cast<T*>(std::malloc(values.size() * sizeof(T)));
    std::memcpy(copy, values.data(), values.size() * sizeof(T));
    return copy;
}

// Gives the triplet array values in memory, as a load would.
void FillTriplet(RescueTripletArray* triplet, const std::vector<float>& x,
                 const std::vector<float>& y, const std::vector<float>& z) {
    // Each pointer is set together with its count from the same vector, so the describer's length
    // rows and the element lists agree, and Loaded is set last, as a load leaves it.
    triplet->X = CopyOf(x);
    triplet->XCount = static_cast<int>(x.size());
    triplet->Y = CopyOf(y);
    triplet->YCount = static_cast<int>(y.size());
    triplet->Z = CopyOf(z);
    triplet->ZCount = static_cast<int>(z.size());
    triplet->Loaded = 1;
}

// --- the log ------------------------------------------------------------------

// Records error and status texts instead of showing message boxes; status
// texts still reach the test frame's status bar.
class RecordingLog : public wxLog {
public:
    // Keeps only a pointer to the frame; TreeTest deletes the log in TearDown before the base
    // TearDown runs, so the frame is still there while the log can be called.
    explicit RecordingLog(wxFrame* frame) : frame(frame) {}

    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::vector<std::string> statuses;

protected:
    // wxLogLevel runs from most to least severe, so level <= wxLOG_Error takes fatal errors and
    // errors; warnings get a vector of their own, and info, message and debug records are dropped.
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo&) override {
        if (level == wxLOG_Status) {
            statuses.push_back(text.utf8_string());
            // The status is written straight to the frame, and only when it has a status bar, so a
            // frame without one never gets SetStatusText called on it.
            if (frame->GetStatusBar() != nullptr) frame->SetStatusText(text);
        } else if (level <= wxLOG_Error) {
            errors.push_back(text.utf8_string());
        } else if (level == wxLOG_Warning) {
            warnings.push_back(text.utf8_string());
        }
    }

private:
    wxFrame* frame;
};

// --- what the windows show --------------------------------------------------------

// The element texts under the row of the given name (element lists of up
// to a thousand are made when they are shown).
std::vector<std::string> Elements(const PropertyListCtrl& list, const std::string& name) {
    // Walks only the top level of the list; for each row whose column 0 equals name it gathers
    // column 1 of that row's children, so several rows of one name would run together. No such
    // row, or a row without children, gives an empty vector, which the tests read as no elements
    // made.
    std::vector<std::string> texts;
    for (wxTreeListItem item = list.GetFirstChild(list.GetRootItem()); item.IsOk();
         item = list.GetNextSibling(item)) {
        if (list.GetItemText(item, 0).utf8_string() != name) continue;
        for (wxTreeListItem e = list.GetFirstChild(item); e.IsOk(); e = list.GetNextSibling(e))
            texts.push_back(list.GetItemText(e, 1).utf8_string());
    }
    return texts;
}

// A frame holding a property list and an empty tree, with a recording log.
class TreeTest : public TreeFrameTest {
protected:
    // The base builds the frame, tree and list first, since the log needs the frame for its status
    // bar.
    void SetUp() override {
        TreeFrameTest::SetUp();
        log = new RecordingLog(frame);
        // SetActiveTarget answers the target it replaces; it is kept so TearDown can put it back.
        previousLog = wxLog::SetActiveTarget(log);
        // Events left over from building the frame are handled now, with the recording log already
        // active.
        vtest::ProcessPendingEvents();
    }

    void TearDown() override {
        // The previous target goes back before the log is deleted, so wxWidgets never holds a
        // deleted target as its active one.
        wxLog::SetActiveTarget(previousLog);
        delete log;
        TreeFrameTest::TearDown();
    }

    // nth counts matching items in tree order from 0, so Select("PolyLine", 1) picks the second
    // item with that text.
    void Select(const std::string& text, int nth = 0) { vtest::treetest::Select(*tree, text, nth); }

    RecordingLog* log = nullptr;
    wxLog* previousLog = nullptr;
};

// --- a model of every kind the library reads so far ----------------------------

// The model below, with the parts that it does not own (properties live in
// their geometries, which this model has none of) kept by the test.
struct RichModel {
    RichModel() {
        RescueModel* model = m.model;
        model->ModelName->Assign("Demo");
        model->Rotation = 1.5f;
        auto* system = m.Read<RescueCoordinateSystem>(CoordinateSystem());
        // The coordinate system is told its model before the model points at it; its origin
        // vertex, (10, 20, 0) in the Vertex (Origin) rows, is what SetAddVertexCoordinates adds
        // later.
        system->SetModel(model);
        model->CoordinateSystem = system;

        wellbore = m.Read<RescueWellbore>(Wellbore());
        model->Wellbores->Append(wellbore);
        wellbore->QuadrupletArray->Model = model;
        // X {5, 6}, Y {5, 7}, Z {1, 2} and MD {100, 200}: the vertex test expects 15, 16 and 25,
        // 27 once the origin is added, with Z and MD as stored.
        FillTriplet(wellbore->QuadrupletArray, {5, 6}, {5, 7}, {1, 2});
        wellbore->QuadrupletArray->MD = CopyOf(std::vector<float>{100, 200});
        wellbore->QuadrupletArray->MDCount = 2;

        auto* group = m.Read<RescuePropertyGroup>(PropertyGroup());
        model->GlobalGeometryPropertyGroups->Append(group);
        property = std::unique_ptr<RescueProperty>(m.Read<RescueProperty>(Property(43)));
        // The property goes into the first time-step group of the global group read above, the
        // group whose children list it in kRichTree.
        static_cast<RescueTimeStepGroup*>(group->TimeStepGroups->GetItem(0))
            ->AddProperty(property.get());
        auto* modelGroup = m.Read<RescueModelPropertyGroup>(ModelPropertyGroup());
        // Members gets the same group that is appended as a global group, not a copy, which is why
        // Property (Porosity) shows both under ModelPropertyGroup (All) and under the model's
        // PropertyGroup (Initial).
        modelGroup->Members->Add(group);
        model->ModelPropertyGroups->Append(modelGroup);

        // The unit's record carries a property group of its own that holds no property; in tree
        // order it is the first "PropertyGroup (Initial)", since Unit (Upper) comes before the
        // global groups.
        unit = m.Read<RescueUnit>(Unit());
        model->Units->Append(unit);
        model->Blocks->Append(m.Read<RescueBlock>(Block()));
        model->Horizons->Append(m.Read<RescueHorizon>(Horizon()));
        model->Geobodies->Append(m.Read<RescueGeobody>(Geobody()));
        model->EventDescriptions->Append(m.Read<RescueEventDescr>(EventDescr()));
        model->Histories->Append(m.Read<RescueHistory>(History()));
        model->Lookups->Append(m.Read<RescueLookup>(Lookup()));
        model->FaultIntersections->Append(m.Read<RescueFaultIntersection>(FaultIntersection()));
        model->Reservoirs->Append(m.Read<RescueReservoir>(Reservoir()));
        // The wireframe is added with its contents not loaded, so its children come from the
        // record's counts alone and carry no object.
        model->WireframeSet->AddWireframe(m.Read<RescueWireframe>(Wireframe()));
    }

    TestModel m;
    // Kept so tests can ask the wellbore's grid for NodeCount and Vertices when they build the
    // expected Grid rows.
    RescueWellbore* wellbore = nullptr;
    // Kept so a test can reach the unit's property group and set its ParentUnit.
    RescueUnit* unit = nullptr;
    std::unique_ptr<RescueProperty> property;
};

// The model's subtree in the builders' order, with the hidden root's two
// items first.
const std::vector<std::string> kRichTree = {
    "Context",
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
    "        Property (Porosity)",
    "          ArrayFloat",
    "  PropertyGroup (Initial)",
    "    TimeStepGroup (t0)",
    "      Property (Porosity)",
    "        ArrayFloat",
    "  History",
    "  Geobody (Channel)",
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
    "    EdgeSet",
};

TEST_F(TreeTest, BuildsEveryItemKindInOrderWithOnlyTheModelExpanded) {
    RichModel rich;
    tree->SetModel(rich.m.context, rich.m.model, "demo");
    vtest::ProcessPendingEvents();
    // The expected texts indent two spaces per level below the hidden root's two items.
    const std::vector<Item> items = Items(*tree);
    EXPECT_EQ(Texts(items), kRichTree);
    // Every item but the model is collapsed; the stream message names the item that breaks this.
    for (const Item& item : items)
        EXPECT_EQ(item.expanded, item.text == "Model (Demo)") << item.text;
    // The model's own rows are shown without selecting anything.
    EXPECT_EQ(Shown(*list), (Rows{{"ModelName", "Demo"}, {"Rotation", "1.5"}}));
    tree->SetModel(nullptr, nullptr, wxString());
}

TEST_F(TreeTest, SelectingAnItemShowsItsKeysAndValues) {
    RichModel rich;
    tree->SetModel(rich.m.context, rich.m.model, "demo");
    // Each case names an item and the rows, in order, that selecting it must show.
    struct Case {
        std::string item;
        Rows rows;
    };
    // The Grid rows take their numbers from the wellbore's own grid, so here only their keys and
    // order are fixed, not the counts.
    const std::vector<Case> cases = {
        {"Context",
         {{"BinaryFlag", "false"},
          {"ReadFileVersion", "37"},
          {"FileVersion", "37"},
          {"LibraryVersion", "37"},
          {"LibrarySubVersion", "3"}}},
        {"Model (Demo)", {{"ModelName", "Demo"}, {"Rotation", "1.5"}}},
        {"CoordinateSystem (Local)",
         {{"Name", "Local"},
          {"Orientation", "RUF"},
          {"InSys", "1"},
          {"InZone", "31"},
          {"InUnit", "2"},
          {"InSpheroid", "7"},
          {"SemiMajorAxis", "6378137.000000"},
          {"EccentricityOrSemiMinorAxis", "0.500000"},
          {"StandardLat", "60.500000"},
          {"SecondLat", "61.250000"},
          {"CentralLong", "-3.000000"},
          {"LatOrigin", "58.000000"},
          {"FalseEasting", "500000.000000"},
          {"FalseNorthing", "0.250000"}}},
        {"Vertex (Origin)",
         {{"VertexName", "Origin"}, {"X", "10.000000"}, {"Y", "20.000000"}, {"Z", "0.000000"}}},
        {"CoordinateSystemAxis (Depth)", {{"Name", "Depth"}, {"UnitOfMeasure", "ft"}}},
        {"Wellbore (Well A)", {{"WellboreName", "Well A"}}},
        {"Grid",
         {{"Dimensions", "1"},
          {"NodeCount (true)", std::to_string(rich.wellbore->Grid->NodeCount(1))},
          {"NodeCount (false)", std::to_string(rich.wellbore->Grid->NodeCount(0))},
          {"Vertices", std::to_string(rich.wellbore->Grid->Vertices())},
          {"Orientation", "LUF"},
          {"IsRegular (0)", "1"}}},
        {"GridAxis (I_AXIS)",
         {{"AxisIndex", "I_AXIS"},
          {"LowBound", "1"},
          {"Count", "3"},
          {"IsRegular", "1"},
          {"Origin", "0"},
          {"Step", "1"}}},
        {"QuadrupletArray",
         {{"MissingValue", "-999"},
          {"RescueGetXValueLength", "2"},
          {"RescueGetXValue", "<float array>"},
          {"RescueGetYValueLength", "2"},
          {"RescueGetYValue", "<float array>"},
          {"RescueGetZValueLength", "2"},
          {"RescueGetZValue", "<float array>"},
          {"MDValueLength", "2"},
          {"MDValue", "<float array>"}}},
        {"PropertyGroup (Initial)",
         {{"GroupName", "Initial"}, {"(ParentUnit)", "0"}, {"(ParentBlockUnit)", "0"}}},
        {"TimeStepGroup (t0)", {{"TimeStepName", "t0"}}},
        {"Property (Porosity)", {{"(ParentBlockUnit)", "0"}, {"TriangulatedSurface", "false"}}},
        {"ArrayFloat",
         {{"PropertyName", "Porosity"},
          {"PropertyType", "porosity"},
          {"UnitOfMeasure", "fraction"},
          {"CellCentered", "false"},
          {"NullValue", "-999"},
          {"ValueLength", "0"},
          {"Value", "<float array>"},
          {"MinValue", "0"},
          {"MaxValue", "0"}}},
        {"History",
         {{"ChangeDescription", "Moved"}, {"ParsableDescription", "move"}, {"TimeStamp", "2024"}}},
        {"Lookup (Facies)", {{"LookupName", "Facies"}}},
        {"LookupString", {{"Translation", "Sand"}}},
        {"LookupTable", {{"TranslationLength", "8"}, {"Rows", "4"}}},
        {"Reservoir (North)", {{"ReservoirName", "North"}}},
        {"Unit (Upper)", {{"UnitName", "Upper"}, {"PropertyGroupCount", "1"}}},
        {"Block (B1)", {{"BlockName", "B1"}, {"BlockUnitCount", "0"}}},
        {"Horizon (H1)", {{"HorizonName", "H1"}, {"BlockUnitHorizonSurfaceCount", "0"}}},
        {"Geobody (Channel)", {{"BodyName", "Channel"}}},
        {"EventDescr (Uplift)", {{"EventDescrName", "Uplift"}}},
    };
    // The stream message names the item whose rows differ.
    for (const Case& c : cases) {
        Select(c.item);
        const Rows rows = Shown(*list);
        EXPECT_EQ(rows, c.rows) << c.item;
    }
    // None of these describers leaves a status text.
    EXPECT_TRUE(log->statuses.empty());
    // A group whose parent is a unit names it.
    auto* group = static_cast<RescuePropertyGroup*>(rich.unit->PropertyGroups->GetItem(0));
    group->ParentUnit = rich.unit;
    // With ParentUnit set the row key names the unit's name field and the value is "Upper" instead
    // of 0.
    Select("PropertyGroup (Initial)");
    EXPECT_EQ(Shown(*list), (Rows{{"GroupName", "Initial"},
                                  {"(ParentUnit->UnitName)", "Upper"},
                                  {"(ParentBlockUnit)", "0"}}));
    // Rows with elements: the values as they are, without offset.
    Select("QuadrupletArray");
    // The vertex switch is off, so the elements are the stored values 5, 6 and 100, 200.
    EXPECT_EQ(Elements(*list, "RescueGetXValue"), (std::vector<std::string>{"5", "6"}));
    EXPECT_EQ(Elements(*list, "MDValue"), (std::vector<std::string>{"100", "200"}));
    tree->SetModel(nullptr, nullptr, wxString());
}

TEST_F(TreeTest, ItemsWithoutRowsEmptyTheListAndOnlyMissingOnesSayWhy) {
    RichModel rich;
    tree->SetModel(rich.m.context, rich.m.model, "demo");
    // Silent: the describers that have no rows.
    for (const char* item : {"ModelPropertyGroup (All)", "FaultIntersection", "Wireframe"}) {
        // The model is selected before each silent item, so every one of them is reached from a
        // list that has rows and the emptying can be seen.
        Select("Model (Demo)");
        Select(item);
        EXPECT_TRUE(Shown(*list).empty()) << item;
    }
    EXPECT_TRUE(log->statuses.empty());
    // An element of a wireframe that is not loaded has no object.
    Select("PolyLine", 1);
    EXPECT_TRUE(Shown(*list).empty());
    ASSERT_EQ(log->statuses.size(), 1u);
    EXPECT_EQ(log->statuses[0], "No object found for this PolyLine");
    EXPECT_EQ(StatusText(), "No object found for this PolyLine");
    // An object whose code has no describer.
    RescueHistory* history = static_cast<RescueHistory*>(rich.m.model->Histories->GetItem(0));
    // The type code is swapped only around the Select and restored right after; the describer is
    // chosen by this code, and RescueTypeColorTable has none, which gives "No properties for
    // History".
    const int code = history->typeCode;
    history->typeCode = RescueTypeColorTable;
    Select("History");
    history->typeCode = code;
    EXPECT_TRUE(Shown(*list).empty());
    EXPECT_EQ(log->statuses.back(), "No properties for History");
    EXPECT_EQ(StatusText(), "No properties for History");
    // A code that names a class the object is not of counts the same.
    history->typeCode = RescueTypeLookup;
    // History is still selected from above, so the model goes first and the next Select is a
    // change of selection.
    Select("Model (Demo)");
    Select("History");
    history->typeCode = code;
    EXPECT_EQ(log->statuses.back(), "No properties for History");
    tree->SetModel(nullptr, nullptr, wxString());
}

TEST_F(TreeTest, TheVertexSwitchReshowsATripletArrayWithTheOriginAdded) {
    RichModel rich;
    tree->SetModel(rich.m.context, rich.m.model, "demo");
    Select("QuadrupletArray");
    EXPECT_EQ(Elements(*list, "RescueGetXValue"), (std::vector<std::string>{"5", "6"}));
    // Turning the switch on reshows the selected item at once: X 5 + 10 = 15 and 6 + 10 = 16, Y 5
    // + 20 = 25 and 7 + 20 = 27, Z adds the origin's 0, and MD is not shifted.
    tree->SetAddVertexCoordinates(true);
    vtest::ProcessPendingEvents();
    EXPECT_EQ(Elements(*list, "RescueGetXValue"), (std::vector<std::string>{"15", "16"}));
    EXPECT_EQ(Elements(*list, "RescueGetYValue"), (std::vector<std::string>{"25", "27"}));
    EXPECT_EQ(Elements(*list, "RescueGetZValue"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Elements(*list, "MDValue"), (std::vector<std::string>{"100", "200"}));
    // Rows without elements keep their place; MissingValue is still the first row.
    EXPECT_EQ(Shown(*list)[0], (std::pair<std::string, std::string>{"MissingValue", "-999"}));
    // Switching off reshows the stored values without the origin.
    tree->SetAddVertexCoordinates(false);
    EXPECT_EQ(Elements(*list, "RescueGetXValue"), (std::vector<std::string>{"5", "6"}));
    // Without an origin vertex nothing is added.
    tree->SetAddVertexCoordinates(true);
    RescueVertex* origin =
        static_cast<RescueCoordinateSystem*>(rich.m.model->CoordinateSystem)->originVertex;
    static_cast<RescueCoordinateSystem*>(rich.m.model->CoordinateSystem)->originVertex = nullptr;
    tree->SetAddVertexCoordinates(true);
    EXPECT_EQ(Elements(*list, "RescueGetXValue"), (std::vector<std::string>{"5", "6"}));
    // The origin is put back before the model is destroyed.
    static_cast<RescueCoordinateSystem*>(rich.m.model->CoordinateSystem)->originVertex = origin;
    tree->SetModel(nullptr, nullptr, wxString());
}

TEST_F(TreeTest, APathThatNamesNoModelLogsItsFailureAndReloadFailsAgain) {
    vtest::TempDir dir;
    // A path inside a fresh temporary directory that nothing creates.
    const std::string path = dir.File("missing");
    tree->LoadModel(path);
    vtest::ProcessPendingEvents();
    // One error: a header line naming the path, followed by the library's messages, one per line.
    ASSERT_EQ(log->errors.size(), 1u);
    EXPECT_EQ(log->errors[0], "Unable to open RESCUE model " + path +
                                  "\nNo such file or directory: " + path +
                                  "\nModel version number is out of range.");
    EXPECT_TRUE(log->warnings.empty());
    // A failed open leaves no item, no context and no model, but it keeps the path, which
    // ReloadModel uses.
    EXPECT_TRUE(Items(*tree).empty());
    EXPECT_EQ(tree->GetContext(), nullptr);
    EXPECT_EQ(tree->GetModel(), nullptr);
    // The path stays for a reload, which tries it again.
    EXPECT_EQ(tree->GetPath(), path);
    EXPECT_TRUE(Shown(*list).empty());
    EXPECT_TRUE(log->statuses.empty());
    // Reload tries the same path and logs the identical error a second time.
    tree->ReloadModel();
    ASSERT_EQ(log->errors.size(), 2u);
    EXPECT_EQ(log->errors[1], log->errors[0]);
    EXPECT_EQ(tree->GetPath(), path);
    EXPECT_TRUE(Items(*tree).empty());
}

TEST_F(TreeTest, ItemTextsAreTheLabelWithTheNameInParentheses) {
    RichModel rich;
    tree->SetModel(rich.m.context, rich.m.model, "demo");
    // The builder functions are called directly on the hidden root, so their items follow the
    // model's own.
    const wxTreeItemId root = tree->GetRootItem();
    // A RescueString without text counts as no name, like the empty wxString.
    RescueString none;
    const wxTreeItemId a = tree->AppendObjectItem(root, "Block", wxString(), nullptr);
    const wxTreeItemId b = tree->AppendObjectItem(root, "Block", wxString("B1"), nullptr);
    const wxTreeItemId c = tree->AppendObjectItem(root, "Unit", &none, nullptr);
    EXPECT_EQ(tree->GetItemText(a), "Block");
    EXPECT_EQ(tree->GetItemText(b), "Block (B1)");
    EXPECT_EQ(tree->GetItemText(c), "Unit");
    // The item data keeps label and name apart, though the item text joins them.
    const auto* data = static_cast<VantixTreeItemData*>(tree->GetItemData(b));
    EXPECT_EQ(data->GetLabel(), "Block");
    EXPECT_EQ(data->GetName(), "B1");
    // A property without an array, and one whose array name has no text.
    RescueProperty* p = rich.property.get();
    RescueArray* array = p->array;
    // With the array pointer cleared the builder labels the property "(no data)" and adds no array
    // child; the pointer is restored at once so the property stays whole for the next call.
    p->array = nullptr;
    tree->AddPropertyItem(root, p);
    p->array = array;
    RescueString* name = array->PropertyName;
    // An array name without text leaves the bare label, and this time the ArrayFloat child
    // follows.
    array->PropertyName = &none;
    tree->AddPropertyItem(root, p);
    array->PropertyName = name;
    std::vector<Item> items = Items(*tree);
    // The three new items are last in tree order: the first call's item, then the second call's
    // item and its child.
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[items.size() - 3].text, "Property ((no data))");
    EXPECT_EQ(items[items.size() - 2].text, "Property");
    EXPECT_EQ(items[items.size() - 1].text, "ArrayFloat");
    tree->SetModel(nullptr, nullptr, wxString());
}

TEST_F(TreeTest, AStairSteppedFaultListsOneItemPerCellPair) {
    TestModel m;
    // The fault belongs to the unique_ptr; the tree only gets its pointer, and is emptied at the
    // end while the fault still exists.
    std::unique_ptr<RescueStairSteppedFault> fault(
        m.Read<RescueStairSteppedFault>(StairSteppedFault(2)));
    tree->SetModel(m.context, m.model, "m");
    const wxTreeItemId root = tree->GetRootItem();
    // Its two pairs become two IJKCellPair children.
    tree->AddStairSteppedFaultItem(root, fault.get());
    // A fault whose records are gone still lists its count.
    RescueIJKCellPair* pairs = fault->CellPairs;
    // Without the records the children still follow the stored pair count: two of them again, now
    // with no object.
    fault->CellPairs = nullptr;
    tree->AddStairSteppedFaultItem(root, fault.get());
    fault->CellPairs = pairs;
    EXPECT_EQ(Texts(Items(*tree)),
              (std::vector<std::string>{"Context", "Model (Unnamed)", "StairSteppedFault",
                                        "  IJKCellPair", "  IJKCellPair", "StairSteppedFault",
                                        "  IJKCellPair", "  IJKCellPair"}));
    Select("StairSteppedFault");
    EXPECT_EQ(Shown(*list), (Rows{{"CellPairCount", "2"}}));
    // nth 1 is the second pair of the first fault, laid as 11 to 18 by StairSteppedFault; both
    // lgrid fields show -1.
    Select("IJKCellPair", 1);
    EXPECT_EQ(Shown(*list), (Rows{{"i1", "11"},
                                  {"j1", "12"},
                                  {"k1", "13"},
                                  {"face1", "17"},
                                  {"lgrid1", "-1"},
                                  {"i2", "14"},
                                  {"j2", "15"},
                                  {"k2", "16"},
                                  {"face2", "18"},
                                  {"lgrid2", "-1"}}));
    // nth 2 is the first pair of the second fault, built while CellPairs was null, so it has no
    // object even though the pointer is back.
    Select("IJKCellPair", 2);
    EXPECT_EQ(log->statuses.back(), "No object found for this IJKCellPair");
    tree->SetModel(nullptr, nullptr, wxString());
}

TEST_F(TreeTest, AnIJSurfaceListsItsGridAndTripletArray) {
    TestModel m;
    RecordBytes r = Bytes();
    // The grid and triplet records are laid one after the other in one stream and read back in
    // that order.
    GridRecord(r, 70, {2, 3});
    TripletRecord(r, 71);
    tree->SetModel(m.context, m.model, "m");
    // The IJ surface's own record needs a surface; the builder only reads
    // its grid and triplet array, so they are read and attached here.
    vtest::File stream = vtest::StreamOf(r.Bytes());
    // Both are read straight from the stream and owned by the test, which deletes them after the
    // tree lets go.
    auto* grid = new RescueGrid(*m.context, stream.get());
    auto* triplet = new RescueTripletArray(*m.context, stream.get());
    // Six values per coordinate, as many as the 2 x 3 grid has nodes.
    FillTriplet(triplet, {1, 2, 3, 4, 5, 6}, {0, 0, 0, 1, 1, 1}, {9, 9, 9, 9, 9, 9});
    tree->AddGridItem(tree->GetRootItem(), grid);
    tree->AddTripletArrayItem(tree->GetRootItem(), triplet);
    EXPECT_EQ(Texts(Items(*tree)),
              (std::vector<std::string>{"Context", "Model (Unnamed)", "Grid", "  GridAxis (I_AXIS)",
                                        "  GridAxis (J_AXIS)", "TripletArray"}));
    Select("Grid");
    EXPECT_EQ(Shown(*list)[0], (std::pair<std::string, std::string>{"Dimensions", "2"}));
    // One IsRegular row per dimension; with two axes the last is index 1.
    EXPECT_EQ(Shown(*list).back(), (std::pair<std::string, std::string>{"IsRegular (1)", "1"}));
    Select("TripletArray");
    EXPECT_EQ(Elements(*list, "RescueGetXValue"),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    tree->SetModel(nullptr, nullptr, wxString());
    // Deleted only after the tree is emptied.
    delete triplet;
    delete grid;
}

TEST_F(TreeTest, AGridAxisPastTheThirdIsUnknown) {
    TestModel m;
    RecordBytes r = Bytes();
    // Four axis counts give four GridAxis items; AxisName names 0 to 2 only, so the fourth is
    // UNKNOWN.
    GridRecord(r, 70, {2, 3, 4, 5});
    tree->SetModel(m.context, m.model, "m");
    vtest::File stream = vtest::StreamOf(r.Bytes());
    auto* grid = new RescueGrid(*m.context, stream.get());
    tree->AddGridItem(tree->GetRootItem(), grid);
    EXPECT_EQ(Texts(Items(*tree)),
              (std::vector<std::string>{"Context", "Model (Unnamed)", "Grid", "  GridAxis (I_AXIS)",
                                        "  GridAxis (J_AXIS)", "  GridAxis (K_AXIS)",
                                        "  GridAxis (UNKNOWN)"}));
    tree->SetModel(nullptr, nullptr, wxString());
    delete grid;
}

// --- describers of arrays --------------------------------------------------------

TEST_F(TreeTest, ArraysWithoutValuesInMemoryShowTheirLengthAndNoElements) {
    TestModel m;
    std::unique_ptr<RescueProperty> property(m.Read<RescueProperty>(Property(43)));
    tree->SetModel(m.context, m.model, "m");
    auto* array = static_cast<RescueArrayFloat*>(property->array);
    // ValueLength 5 while Value stays null: the length row shows the stored count and the element
    // list stays empty.
    array->ValueLength = 5; // a stored count whose values are absent
    tree->AddPropertyItem(tree->GetRootItem(), property.get());
    Select("ArrayFloat");
    const Rows rows = Shown(*list);
    // Row 5 follows PropertyName, PropertyType, UnitOfMeasure, CellCentered and NullValue.
    EXPECT_EQ(rows[5], (std::pair<std::string, std::string>{"ValueLength", "5"}));
    EXPECT_TRUE(Elements(*list, "Value").empty());
    // The count goes back to 0 before the property is destroyed.
    array->ValueLength = 0;
    tree->SetModel(nullptr, nullptr, wxString());
}

TEST_F(TreeTest, ATripletArrayWithoutValuesShowsItsLengthsAndNoElements) {
    TestModel m;
    RecordBytes r = Bytes();
    TripletRecord(r, 71);
    std::unique_ptr<RescueTripletArray> triplet(m.Read<RescueTripletArray>(r));
    // Counts of 4 with null X, Y and Z: unlike ArrayFloat's ValueLength, the triplet length rows
    // show 0, so they follow the values present and not the stored counts.
    triplet->Loaded = 1;
    triplet->XCount = 4; // counts without values
    triplet->YCount = 4;
    triplet->ZCount = 4;
    tree->SetModel(m.context, m.model, "m");
    tree->AddTripletArrayItem(tree->GetRootItem(), triplet.get());
    Select("TripletArray");
    EXPECT_EQ(Shown(*list), (Rows{{"MissingValue", "-999"},
                                  {"RescueGetXValueLength", "0"},
                                  {"RescueGetXValue", "<float array>"},
                                  {"RescueGetYValueLength", "0"},
                                  {"RescueGetYValue", "<float array>"},
                                  {"RescueGetZValueLength", "0"},
                                  {"RescueGetZValue", "<float array>"}}));
    EXPECT_TRUE(Elements(*list, "RescueGetXValue").empty());
    tree->SetModel(nullptr, nullptr, wxString());
}

TEST_F(TreeTest, EveryTypedArrayShowsItsRowForms) {
    TestModel m;
    std::vector<std::unique_ptr<RescueProperty>> properties;
    // In this order the codes give ArrayByte, ArrayShort, ArrayInt, Array2dVector and
    // Array3dVector, as the selections below show; properties[n] keeps that order.
    for (int code : {40, 41, 75, 51, 52}) {
        RecordBytes r = Bytes();
        r.Comment("; Property").Int(9).Flag(0).Int(1).Int(0).Int(code);
        // Flag(1) makes each one cell-centered, and the header integer differs per code.
        r.String("P").String("t").String("u").Flag(1).Int(300 + code).Eod();
        // The null value's layout depends on the kind: two ints for bytes and shorts, one int, two
        // floats for a 2d vector and three for a 3d vector; the NullValue rows read "200",
        // "65535", "-1", "-1,-2" and "-1,-2,-3".
        switch (code) {
        case 40:
            r.Int(200).Int(0);
            break;
        case 41:
            r.Int(65535).Int(0);
            break;
        case 75:
            r.Int(-1);
            break;
        case 51:
            r.Float(-1).Float(-2);
            break;
        default:
            r.Float(-1).Float(-2).Float(-3);
            break;
        }
        r.Int(0).Int(0).Eod();
        properties.emplace_back(m.Read<RescueProperty>(r));
    }
    tree->SetModel(m.context, m.model, "m");
    for (auto& p : properties) tree->AddPropertyItem(tree->GetRootItem(), p.get());
    auto* bytes = static_cast<RescueArrayByte*>(properties[0]->array);
    // Values are put in after the items are built; the describer reads them when the item is
    // selected, so they still show.
    bytes->Value = static_cast<uint8_t*>(RescueAllocateBulk(2));
    bytes->Value[0] = 250;
    bytes->Value[1] = 3;
    bytes->ValueLength = 2;
    // MaxValue is set by hand; MinValue stays 0, which is what the rows show.
    bytes->MaxValue = 250;
    auto* shorts = static_cast<RescueArrayShort*>(properties[1]->array);
    shorts->Value = static_cast<uint16_t*>(RescueAllocateBulk(2 * sizeof(uint16_t)));
    shorts->Value[0] = 65535;
    shorts->Value[1] = 1;
    shorts->ValueLength = 2;
    // The 2d vector array gets a count of 7 and no values; its rows show the length but no Value
    // row at all.
    auto* vectors = static_cast<RescueArray2dVector*>(properties[3]->array);
    vectors->ValueLength = 7;
    // A vector's extreme values are tuples, shown joined by a comma as "1.5,2".
    vectors->MaxValue = {1.5f, 2};

    Select("ArrayByte");
    EXPECT_EQ(Shown(*list), (Rows{{"PropertyName", "P"},
                                  {"PropertyType", "t"},
                                  {"UnitOfMeasure", "u"},
                                  {"CellCentered", "true"},
                                  {"NullValue", "200"},
                                  {"ValueLength", "2"},
                                  {"Value", "<unsigned char array>"},
                                  {"MinValue", "0"},
                                  {"MaxValue", "250"}}));
    // The byte 250 shows as a number, not a character, though the Value row names an unsigned char
    // array.
    EXPECT_EQ(Elements(*list, "Value"), (std::vector<std::string>{"250", "3"}));
    Select("ArrayShort");
    EXPECT_EQ(Shown(*list)[4], (std::pair<std::string, std::string>{"NullValue", "65535"}));
    EXPECT_EQ(Elements(*list, "Value"), (std::vector<std::string>{"65535", "1"}));
    Select("ArrayInt");
    EXPECT_EQ(Shown(*list)[4], (std::pair<std::string, std::string>{"NullValue", "-1"}));
    Select("Array2dVector");
    EXPECT_EQ(Shown(*list), (Rows{{"PropertyName", "P"},
                                  {"PropertyType", "t"},
                                  {"UnitOfMeasure", "u"},
                                  {"CellCentered", "true"},
                                  {"NullValue", "-1,-2"},
                                  {"ValueLength", "7"},
                                  {"MinValue", "0,0"},
                                  {"MaxValue", "1.5,2"}}));
    // The count is cleared before teardown, as with the float array above.
    vectors->ValueLength = 0;
    Select("Array3dVector");
    EXPECT_EQ(Shown(*list)[4], (std::pair<std::string, std::string>{"NullValue", "-1,-2,-3"}));
    tree->SetModel(nullptr, nullptr, wxString());
}

TEST_F(TreeTest, LargeArraysReachTheListAsValuesNotTexts) {
    TestModel m;
    std::unique_ptr<RescueProperty> property(m.Read<RescueProperty>(Property(43)));
    tree->SetModel(m.context, m.model, "m");
    auto* array = static_cast<RescueArrayFloat*>(property->array);
    // Ten million floats, each i % 1000.
    constexpr int kValues = 10000000;
    array->Value = static_cast<float*>(RescueAllocateBulk(sizeof(float) * kValues));
    for (int i = 0; i < kValues; ++i) array->Value[i] = static_cast<float>(i % 1000);
    array->ValueLength = kValues;
    tree->AddPropertyItem(tree->GetRootItem(), property.get());
    Select("ArrayFloat");
    // The element list is ranges of ranges: no element text is made until
    // a range is unfolded.
    wxTreeListItem value;
    // Scans the top-level rows for "Value"; if several matched, the last would win.
    for (wxTreeListItem item = list->GetFirstChild(list->GetRootItem()); item.IsOk();
         item = list->GetNextSibling(item)) {
        if (list->GetItemText(item, 0) == "Value") value = item;
    }
    ASSERT_TRUE(value.IsOk());
    const wxTreeListItem first = list->GetFirstChild(value);
    ASSERT_TRUE(first.IsOk());
    // The first range covers a million elements, 0 to 999999, so the top level under Value holds
    // ranges, not element texts.
    EXPECT_EQ(list->GetItemText(first, 0), "0-999999");
    EXPECT_EQ(Shown(*list)[5], (std::pair<std::string, std::string>{"ValueLength", "10000000"}));
    tree->SetModel(nullptr, nullptr, wxString());
}

// --- name tables ----------------------------------------------------------------

TEST(VantixTreeNames, TablesGiveTheirLastTextForEveryOtherValue) {
    struct Case {
        int value;
        const char* surface;
        const char* orientation;
        const char* axis;
    };
    // -1 and 9 lie outside every table; surface types 5 to 7 all name CONTACT and 8 is DOME, while
    // orientations past 7 and axes past 2 fall to the table's last text.
    const Case cases[] = {
        {-1, "unknown", "Unknown", "UNKNOWN"}, {0, "AUXILLIARY", "LUF", "I_AXIS"},
        {1, "FAULT", "LUB", "J_AXIS"},         {2, "UNCONFORMITY", "LDF", "K_AXIS"},
        {3, "BOUNDARY", "LDB", "UNKNOWN"},     {4, "HORIZON", "RUF", "UNKNOWN"},
        {5, "CONTACT", "RUB", "UNKNOWN"},      {6, "CONTACT", "RDF", "UNKNOWN"},
        {7, "CONTACT", "RDB", "UNKNOWN"},      {8, "DOME", "Unknown", "UNKNOWN"},
        {9, "unknown", "Unknown", "UNKNOWN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VantixTree::SurfaceTypeName(c.value), c.surface) << c.value;
        EXPECT_EQ(VantixTree::OrientationName(c.value), c.orientation) << c.value;
        EXPECT_EQ(VantixTree::AxisName(c.value), c.axis) << c.value;
    }
}

// --- progress ----------------------------------------------------------------------

TEST_F(TreeTest, ProgressWrapsFrom99To0AndTheDialogStaysUntilTheEnd) {
    // A range of 100 with wxPD_AUTO_HIDE; since the counter wraps at 99 it never reaches 100, so
    // the dialog stays up until FinishProgress.
    auto* dialog = new wxProgressDialog("Loading x", "Starting to read x", 100, nullptr,
                                        wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    ProgressMonitor monitor(dialog);
    std::vector<int> counters;
    // 150 reports, alternating between no message and a message; after report n, counting from 1,
    // the counter is n mod 100: report 99 gives 99, report 100 gives 0 and report 150 gives 50.
    for (int i = 0; i < 150; ++i) {
        monitor.ReportProgress(i % 2 ? "Reading units" : nullptr);
        counters.push_back(monitor.GetCounter());
        // The dialog's gauge always equals the counter.
        EXPECT_EQ(dialog->GetValue(), monitor.GetCounter());
    }
    EXPECT_EQ(counters[0], 1);
    EXPECT_EQ(counters[98], 99);
    EXPECT_EQ(counters[99], 0);
    EXPECT_EQ(counters[100], 1);
    EXPECT_EQ(counters[149], 50);
    EXPECT_TRUE(dialog->IsShown());
    // FinishProgress lets go of the dialog, and a later report leaves the counter at 50.
    monitor.FinishProgress();
    EXPECT_EQ(monitor.GetDialog(), nullptr);
    monitor.ReportProgress("after the end");
    EXPECT_EQ(monitor.GetCounter(), 50);
}

} // namespace

namespace {

TEST_F(TreeTest, ALibraryMessageThrownWhileRowsAreGatheredLeavesTheRowsBeforeIt) {
    // ShowRows hands a PropertySet to the lambda and shows what was gathered; the RescueException
    // after the first row leaves that row in the list and logs nothing.
    tree->ShowRows([](PropertySet& set) {
        set.AddProperty("First", 1);
        throw RescueException("Off the grid");
    });
    EXPECT_EQ(Shown(*list), (Rows{{"First", "1"}}));
    EXPECT_TRUE(log->errors.empty());
}

} // namespace

// --- opening models written by the test writer -----------------------------------

namespace {

// Writes a model directory "field" holding a binary main file (and the
// model wireframe file that version 37 reads); answers the directory.
std::string WriteModel(const vtest::TempDir& dir, const vtest::MainFileSpec& spec) {
    // The main file carries the directory's name, the form in which a directory path is opened.
    mkdir(dir.File("field").c_str(), 0755);
    vtest::WriteFile(dir.File("field/field.bin"), vtest::MainModelFile(spec));
    // Version 37 reads a model wireframe file beside the main file, so one is written with the
    // spec's version.
    vtest::WriteFile(dir.File("field/field.bin.wireframe"),
                     vtest::ModelWireframeFile(true, spec.version, 1));
    // The directory, not the main file, is the path handed to LoadModel.
    return dir.File("field");
}

TEST_F(TreeTest, AnOpenedModelShowsItsTreeAndLeavesNoReporterBehind) {
    vtest::TempDir dir;
    vtest::MainFileSpec spec;
    spec.name = "North Field";
    const std::string path = WriteModel(dir, spec);
    tree->LoadModel(path);
    vtest::ProcessPendingEvents();
    EXPECT_TRUE(log->errors.empty());
    // If the open failed, the stream message shows the library's errors.
    ASSERT_NE(tree->GetModel(), nullptr) << tree->GetContext()->GetErrorText();
    // The progress reporter is removed from the context once the load ends.
    EXPECT_EQ(tree->GetContext()->ProgressReporter, nullptr);
    // GetPath answers the directory as given.
    EXPECT_EQ(tree->GetPath(), path);
    const std::vector<Item> items = Items(*tree);
    EXPECT_EQ(Texts(items), (std::vector<std::string>{
                                "Context", "Model (North Field)", "  CoordinateSystem (Local)",
                                "    CoordinateSystemAxis (X)", "    CoordinateSystemAxis (Y)",
                                "    CoordinateSystemAxis (Z)"}));
    // The spec sets no rotation; 12.5 is what the written main file carries.
    EXPECT_EQ(Shown(*list), (Rows{{"ModelName", "North Field"}, {"Rotation", "12.5"}}));
    Select("Context");
    // The written file is binary, of version 37.
    EXPECT_EQ(Shown(*list)[0], (std::pair<std::string, std::string>{"BinaryFlag", "true"}));
    EXPECT_EQ(Shown(*list)[1], (std::pair<std::string, std::string>{"ReadFileVersion", "37"}));
    // Reload opens the same path again.
    tree->ReloadModel();
    vtest::ProcessPendingEvents();
    EXPECT_TRUE(log->errors.empty());
    ASSERT_NE(tree->GetModel(), nullptr);
    EXPECT_EQ(
        Texts(Items(*tree)),
        (std::vector<std::string>{"Context", "Model (North Field)", "  CoordinateSystem (Local)",
                                  "    CoordinateSystemAxis (X)", "    CoordinateSystemAxis (Y)",
                                  "    CoordinateSystemAxis (Z)"}));
}

TEST_F(TreeTest, AMainFileThatThrowsIsAFailedOpen) {
    vtest::TempDir dir;
    vtest::MainFileSpec spec;
    // Eight-byte integers, announced by the trailer, with a unit count
    // that does not fit in 32 bits: the reader throws.
    spec.intWidth = 8;
    // The trailer announces the eight-byte integers.
    spec.trailer = vtest::CodeVersionTrailer(37, 0, 0, 0, 0);
    // 2^40 as the unit count, more than any 32-bit int holds.
    spec.payloads[vtest::MainSection::Units] =
        vtest::ValueWriter(true, 37, 8).Int(int64_t{1} << 40).Bytes();
    const std::string path = WriteModel(dir, spec);
    std::string thrown;
    {
        // A context of its own, scoped to this block.
        RescueIOContext context;
        try {
            // The open is expected to throw; if it returned, the model would be deleted at once.
            delete RescueOpenModel(context, path.c_str());
        } catch (const RescueException& e) {
            thrown = e.Text();
        }
        // The thrown text does not reach the context's error text; it exists only in the
        // exception.
        EXPECT_EQ(context.GetErrorText(), std::string());
    }
    ASSERT_FALSE(thrown.empty());
    tree->LoadModel(path);
    vtest::ProcessPendingEvents();
    // Exactly one error: the header line, then the exception's text.
    ASSERT_EQ(log->errors.size(), 1u);
    // The thrown text is the reason shown.
    EXPECT_EQ(log->errors[0], "Unable to open RESCUE model " + path + "\n" + thrown);
    EXPECT_TRUE(Items(*tree).empty());
    EXPECT_EQ(tree->GetContext(), nullptr);
    EXPECT_EQ(tree->GetPath(), path);
}

// The error text of an open of the path with a context of its own, the
// side data read with the model as the tree reads it.
std::string LibraryMessages(const std::string& path) {
    // With DeferGeometryData and DeferPropertyData off the geometry and property data are read
    // during the open, so the same side-file messages come up as in the tree's load.
    RescueIOContext context;
    context.DeferGeometryData = 0;
    context.DeferPropertyData = 0;
    try {
        delete RescueOpenModel(context, path.c_str());
    } catch (const RescueException& e) {
        // A thrown message is appended to the context's errors, giving one text in the form the
        // tree shows.
        context.AppendError(e.Text());
    }
    return context.GetErrorText();
}

TEST_F(TreeTest, AFailedOpenShowsTheLibrarysReasonBelowItsLine) {
    struct Case {
        const char* name;
        // Lays the case out; answers the path to open and the reason the
        // library gives first.
        std::function<std::pair<std::string, std::string>(const vtest::TempDir&)> make;
    };
    // The library's last line for the missing path and the bare directory, checked in full at the
    // end.
    const std::string range = "Model version number is out of range.";
    const std::vector<Case> cases = {
        {"missing path",
         [](const vtest::TempDir& dir) {
             const std::string path = dir.File("missing.bin");
             return std::pair{path, "No such file or directory: " + path};
         }},
        {"directory without a model",
         [](const vtest::TempDir& dir) {
             mkdir(dir.File("photos").c_str(), 0755);
             const std::string path = dir.File("photos");
             return std::pair{path, "A directory without a model file of its name: " + path};
         }},
        {"empty main file",
         [](const vtest::TempDir& dir) {
             vtest::WriteFile(dir.File("empty.bin"), "");
             return std::pair{dir.File("empty.bin"), "Empty file: " + dir.File("empty.bin")};
         }},
        {"truncated main file",
         [](const vtest::TempDir& dir) {
             // The sample model is written, then its main file is cut to half its bytes.
             EXPECT_EQ(vtest::WriteSampleModel(dir.Path()), "");
             const std::string path = dir.File(vtest::kSampleMainFile);
             const std::string bytes = vtest::ReadFile(path);
             vtest::WriteFile(path, bytes.substr(0, bytes.size() / 2));
             return std::pair{path, "Truncated or damaged main model file:" + path};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vtest::TempDir dir;
        // Each case lays its files in its own temporary directory.
        const auto [path, reason] = c.make(dir);
        // The library's messages for this path from an open of its own: the text the tree must
        // repeat.
        const std::string messages = LibraryMessages(path);
        // The library's own reason is among its messages.
        EXPECT_NE(messages.find(reason), std::string::npos) << messages;
        // Errors are cleared per case so that each load is counted alone.
        log->errors.clear();
        tree->LoadModel(path);
        vtest::ProcessPendingEvents();
        ASSERT_EQ(log->errors.size(), 1u);
        // The tree's error is the header line with the whole message text below it, not only the
        // first reason.
        EXPECT_EQ(log->errors[0], "Unable to open RESCUE model " + path + "\n" + messages);
        EXPECT_TRUE(log->warnings.empty());
        EXPECT_EQ(tree->GetModel(), nullptr);
        EXPECT_TRUE(Items(*tree).empty());
    }
    // The reasons of the two paths a user most often mistypes, in full.
    vtest::TempDir dir;
    mkdir(dir.File("photos").c_str(), 0755);
    // Both texts end with the version line after the reason.
    EXPECT_EQ(LibraryMessages(dir.File("missing.bin")),
              "No such file or directory: " + dir.File("missing.bin") + "\n" + range);
    EXPECT_EQ(LibraryMessages(dir.File("photos")),
              "A directory without a model file of its name: " + dir.File("photos") + "\n" + range);
}

// The sample model with one of its side files damaged or missing.
struct DamageCase {
    const char* name;
    // Damages the sample at base (its main file's path) and answers a text
    // the library's messages hold for it.
    std::function<std::string(const std::string& base, int geometryId)> damage;
};

TEST_F(TreeTest, AModelOpenedWithDamagedPartsIsShownAndTheLibrarysMessagesAreAWarning) {
    const std::vector<DamageCase> cases = {
        {"geometry file with a flipped byte",
         [](const std::string& base, int geometryId) {
             // The body's node counts, 21 x 21 x 11 big-endian: the last
             // byte of the K count flipped makes it 244.
             const std::string file = base + "." + std::to_string(geometryId);
             std::string bytes = vtest::ReadFile(file);
             const std::string counts("\0\0\0\x15\0\0\0\x15\0\0\0\x0b", 12);
             const size_t at = bytes.find(counts);
             EXPECT_NE(at, std::string::npos);
             // Only the last of the twelve bytes is inverted; if the pattern is not found the
             // EXPECT above reports it and the file is written back unchanged.
             if (at != std::string::npos) bytes[at + 11] = static_cast<char>(~bytes[at + 11]);
             vtest::WriteFile(file, bytes);
             return std::string("Geometry body dimensions 21 x 21 x 244 do not match its grid");
         }},
        {"geometry file missing",
         [](const std::string& base, int geometryId) {
             const std::string file = base + "." + std::to_string(geometryId);
             EXPECT_EQ(std::remove(file.c_str()), 0);
             // std::remove answers 0 on success; the expected reason names the file.
             return "Unable to open Rescue Geometry File:" + file;
         }},
        {"property file missing",
         [](const std::string& base, int) {
             // kSampleFirstArrayId names the property array's side file.
             const std::string file = base + "." + std::to_string(vtest::kSampleFirstArrayId);
             EXPECT_EQ(std::remove(file.c_str()), 0);
             return "Unable to open " + file;
         }},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        vtest::TempDir dir;
        ASSERT_EQ(vtest::WriteSampleModel(dir.Path()), "");
        const std::string path = dir.File(vtest::kSampleMainFile);
        // The intact sample opens without a message.
        log->warnings.clear();
        tree->LoadModel(path);
        vtest::ProcessPendingEvents();
        ASSERT_NE(tree->GetModel(), nullptr);
        EXPECT_TRUE(log->warnings.empty());
        // The first global geometry's id names its side file, base plus "." plus the id.
        const int geometryId = tree->GetModel()->GlobalGeometries->GetItem(0)->Id();
        // The tree lets go of the intact model before its files are damaged.
        tree->SetModel(nullptr, nullptr, wxString());

        const std::string held = c.damage(path, geometryId);
        // The damaged model's messages come from a separate open and must hold the case's text.
        const std::string messages = LibraryMessages(path);
        EXPECT_NE(messages.find(held), std::string::npos) << messages;
        // The warning is a header naming the path, then those messages.
        const std::string warning =
            "Parts of RESCUE model " + path + " could not be read:\n" + messages;
        tree->LoadModel(path);
        vtest::ProcessPendingEvents();
        // The model is shown, and the warning lists what went wrong.
        ASSERT_NE(tree->GetModel(), nullptr);
        EXPECT_EQ(Texts(Items(*tree))[1], "Model (Sample)");
        EXPECT_TRUE(log->errors.empty());
        // A damaged side file is a warning, not an error: the model still opens and is shown.
        EXPECT_EQ(log->warnings, std::vector<std::string>{warning});
        // A reload tells again.
        tree->ReloadModel();
        vtest::ProcessPendingEvents();
        ASSERT_NE(tree->GetModel(), nullptr);
        // Reload appends the same warning again; nothing clears the vector between the two loads.
        EXPECT_EQ(log->warnings, (std::vector<std::string>{warning, warning}));
        tree->SetModel(nullptr, nullptr, wxString());
    }
}

// Lines "m1" to "mN" of an error text.
std::string NumberedLines(int count) {
    std::string text;
    // Lines are joined by newlines with none at the end: NumberedLines(3) is "m1\nm2\nm3".
    for (int n = 1; n <= count; ++n) text += (n > 1 ? "\n" : "") + ("m" + std::to_string(n));
    return text;
}

TEST(VantixTreeMessages, ManyMessagesAreShortenedToTheFirstTenAndACount) {
    // The cases below depend on this bound of ten.
    ASSERT_EQ(VantixTree::MaxShownMessages, 10u);
    // A trailing newline adds no line, so two lines show as they are; eleven lines keep the first
    // ten and add "... and 1 more", twenty-five add "... and 15 more".
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"", ""},
        {"Unable to open a.7", "Unable to open a.7"},
        {"one\ntwo\n", "one\ntwo"},
        {NumberedLines(10), NumberedLines(10)},
        {NumberedLines(11), NumberedLines(10) + "\n... and 1 more"},
        {NumberedLines(25), NumberedLines(10) + "\n... and 15 more"},
        // Bytes that are no UTF-8 are taken one by one.
        {"Bad name \xe9t\xe9", "Bad name \xc3\xa9t\xc3\xa9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VantixTree::ShownMessages(c.text.c_str()).utf8_string(), c.shown) << c.text;
    }
    // A null text gives an empty string.
    EXPECT_EQ(VantixTree::ShownMessages(nullptr), wxString());
}

// --- blocks, surfaces and geometries ------------------------------------------

// A corner-point geometry on a new grid of the given node counts.
RescueGeometry* NewGeometry(TestModel& m, int ni, int nj, int nk) {
    // Node counts ni, nj and nk on a new grid; the geometry's missing value is -999.
    auto* grid = new RescueGrid(*m.context, 0, 0, ni, 0, nj, 0, nk);
    return new RescueGeometry(m.model, grid, -999.0f);
}

std::vector<std::string> KeysStartingWith(const Rows& rows, const std::string& prefix) {
    // rfind(prefix, 0) == 0 is a prefix test; the keys keep the list's order.
    std::vector<std::string> keys;
    for (const auto& [key, value] : rows) {
        if (key.rfind(prefix, 0) == 0) keys.push_back(key);
    }
    return keys;
}

std::string ValueOf(const Rows& rows, const std::string& key) {
    for (const auto& [k, v] : rows) {
        if (k == key) return v;
    }
    // A text no row can have, so a missing key fails the comparison with a readable value.
    return "<no row " + key + ">";
}

// The 1-based (cells) or 0-based (nodes) keys of a cube of band positions.
std::vector<std::string> CubeKeys(const char* form, const std::vector<int>& positions) {
    std::vector<std::string> keys;
    // k outermost and i innermost, the order the list uses: for {1, 2} the keys run cell(1,1,1),
    // cell(2,1,1), cell(1,2,1) and so on, eight in all.
    for (int k : positions) {
        for (int j : positions) {
            for (int i : positions) keys.push_back(wxString::Format(form, i, j, k).utf8_string());
        }
    }
    return keys;
}

// A model with a block holding a block unit (whose unit is not found) with
// two geometries and a macro volume; a horizon with a block-unit horizon
// surface; a section with a property; a global LGR geometry with a radial
// grid and a child; a reference surface.
struct SurfaceModel {
    SurfaceModel() {
        RescueModel* model = m.model;
        model->ModelName->Assign("Surfaces");
        auto* block = m.Read<RescueBlock>(Block());
        model->Blocks->Append(block);
        // The block unit's unit is not in the model, which the BlockUnit rows show as "(null)".
        unit = m.Read<RescueBlockUnit>(BlockUnit());
        unit->Block = block;
        block->BlockUnits->Append(unit);
        // 3 x 3 x 3 nodes give 2 cells per axis, the geometry the band test selects.
        first = NewGeometry(m, 3, 3, 3);
        first->ReferenceName = strdup("First");
        unit->Geometries->Append(first);
        unit->Geometries->Append(NewGeometry(m, 2, 2, 2));
        volume = new RescueMacroVolume(unit);
        unit->MacroVolumes->Append(volume);

        auto* horizon = m.Read<RescueHorizon>(Horizon());
        model->Horizons->Append(horizon);

        section = new RescueSection(*m.context);
        section->SectionName->Assign("Fault F1");
        // Surface type 1 shows as FAULT.
        section->SurfaceType = 1;
        section->Properties->Append(m.Read<RescueProperty>(Property(RescueTypeArrayFloat)));
        model->Sections->Append(section);
        // One side on the section, one whose section was not found.
        for (int id : {710, 711}) {
            auto* side = m.Read<RescueBlockUnitSide>(BlockUnitSide(id));
            side->MacroVolume = volume;
            side->Section = id == 710 ? section : nullptr;
            volume->Sides->Append(side);
        }

        global = NewGeometry(m, 2, 2, 2);
        // LGRType 1 and LGRGridType 1 show as RULE_BASED and STRUCTURED_RADIAL, and the item is
        // labelled Geometry (LGR).
        global->LGRType = 1;
        global->LGRGridType = 1;
        global->ReferenceName = strdup("Near well");
        model->GlobalGeometries->Append(global);
    }
    TestModel m;
    RescueBlockUnit* unit = nullptr;
    RescueGeometry* first = nullptr;
    RescueMacroVolume* volume = nullptr;
    RescueSection* section = nullptr;
    RescueGeometry* global = nullptr;
};

TEST_F(TreeTest, AGeometryListsItsRefinementsAfterItsParts) {
    TestModel m;
    RescueGeometry* parent = NewGeometry(m, 2, 2, 2);
    parent->ReferenceName = strdup("Parent");
    // Two refinements of LGRType 3, each on its own 3 x 3 x 3 grid.
    for (const char* name : {"Near well", "Far well"}) {
        RescueGeometry* child = NewGeometry(m, 3, 3, 3);
        child->LGRType = 3;
        child->ReferenceName = strdup(name);
        parent->LGRs->Append(child);
    }
    m.model->GlobalGeometries->Append(parent);
    tree->SetModel(m.context, m.model, "refined");
    vtest::ProcessPendingEvents();
    const std::vector<std::string> grid = {"Grid", "  GridAxis (I_AXIS)", "  GridAxis (J_AXIS)",
                                           "  GridAxis (K_AXIS)"};
    std::vector<std::string> expected = {"Context", "Model (Unnamed)", "  Geometry (Parent)"};
    for (const std::string& text : grid) expected.push_back("    " + text);
    for (const char* name : {"Near well", "Far well"}) {
        // Each refinement follows the parent's grid items, with "(LGR)" before its name, and lists
        // its own grid one level deeper.
        expected.push_back(std::string("    Geometry (LGR) (") + name + ")");
        for (const std::string& text : grid) expected.push_back("      " + text);
    }
    EXPECT_EQ(Texts(Items(*tree)), expected);
    tree->SetModel(nullptr, nullptr, wxString());
}

TEST_F(TreeTest, BlockUnitsSectionsAndGeometriesAreListedInOrder) {
    SurfaceModel s;
    tree->SetModel(s.m.context, s.m.model, "surfaces");
    vtest::ProcessPendingEvents();
    // The section appears twice: under side 710 and as the model's own section; side 711 has no
    // children.
    EXPECT_EQ(Texts(Items(*tree)), (std::vector<std::string>{"Context",
                                                             "Model (Surfaces)",
                                                             "  Block (B1)",
                                                             "    BlockUnit",
                                                             "      Geometry (First)",
                                                             "        Grid",
                                                             "          GridAxis (I_AXIS)",
                                                             "          GridAxis (J_AXIS)",
                                                             "          GridAxis (K_AXIS)",
                                                             "      Geometry",
                                                             "        Grid",
                                                             "          GridAxis (I_AXIS)",
                                                             "          GridAxis (J_AXIS)",
                                                             "          GridAxis (K_AXIS)",
                                                             "      MacroVolume",
                                                             "        BlockUnitSide",
                                                             "          Section (Fault F1)",
                                                             "            Property (Porosity)",
                                                             "              ArrayFloat",
                                                             "        BlockUnitSide",
                                                             "  Horizon (H1)",
                                                             "  Section (Fault F1)",
                                                             "    Property (Porosity)",
                                                             "      ArrayFloat",
                                                             "  Geometry (LGR) (Near well)",
                                                             "    Grid",
                                                             "      GridAxis (I_AXIS)",
                                                             "      GridAxis (J_AXIS)",
                                                             "      GridAxis (K_AXIS)"}));

    // The unit of the block unit was not found: its name shows as a
    // string without text.
    Select("BlockUnit");
    EXPECT_EQ(Shown(*list), (Rows{{"(Unit->UnitName)", "(null)"},
                                  {"(Block->BlockName)", "B1"},
                                  {"PropertyCount", "0"},
                                  {"CountOfPropertyGroup", "0"},
                                  {"CountOfVolumes", "1"},
                                  {"CountOfGeobodies", "0"}}));
    Select("MacroVolume");
    // Both sides are counted, the one without a section too.
    EXPECT_EQ(Shown(*list), (Rows{{"CountOfSides", "2"}}));
    // A side has no rows: the list empties without a status text.
    frame->SetStatusText("");
    // nth 1 is side 711, the one without a section.
    Select("BlockUnitSide", 1);
    EXPECT_TRUE(Shown(*list).empty());
    EXPECT_EQ(StatusText(), "");
    Select("Section (Fault F1)");
    EXPECT_EQ(Shown(*list), (Rows{{"SectionName", "Fault F1"}, {"SurfaceType", "FAULT"}}));
}

// A radial grid of stored dimensions 1, 1, 1 and flag 0 (8 nodes) with
// vertex values 0 to 23, written by the library's own writer (the vertex
// arrays are run-length coded) and read back.
RescueRadialGrid* ReadRadialGrid(TestModel& m) {
    RescueIOContext writer;
    // A text-mode writer of the test's version, the form in which the test context reads the grid
    // back.
    writer.BinaryFlag = 0;
    writer.ReadFileVersion = kVersion;
    writer.FileVersion = kVersion;
    vtest::File stream(std::tmpfile());
    // Three dimensions of 1 and a zero flag; MaxI, MaxJ and MaxK show each plus one, giving 2 x 2
    // x 2 = 8 nodes.
    for (int d : {1, 1, 1}) writer.WriteInt(d, stream.get());
    writer.WriteFlag(0, stream.get());
    std::vector<float> values(24);
    for (int n = 0; n < 24; ++n) values[n] = static_cast<float>(n);
    // Values 0 to 7 for X, 8 to 15 for Y and 16 to 23 for Z, written run-length coded.
    for (int axis = 0; axis < 3; ++axis)
        writer.WriteFloatArray(values.data() + 8 * axis, 8, 1, stream.get());
    writer.WriteInt(0, stream.get());
    RescueWriteRecordEnd(writer, stream.get());
    // Rewound so the grid reads from the first byte.
    std::rewind(stream.get());
    auto* grid = new RescueRadialGrid(*m.context, stream.get());
    EXPECT_FALSE(m.context->StreamFailed()) << m.context->GetErrorText();
    return grid;
}

TEST_F(TreeTest, ARadialGridShowsItsDimensionsAndVertices) {
    SurfaceModel s;
    s.global->RadialGrid = ReadRadialGrid(s.m);
    // The Y vertices are absent: their length shows 0 and no elements.
    std::free(s.global->RadialGrid->VertexY);
    s.global->RadialGrid->VertexY = nullptr;
    tree->SetModel(s.m.context, s.m.model, "radial");
    vtest::ProcessPendingEvents();
    Select("RadialGrid");
    EXPECT_EQ(Shown(*list), (Rows{{"MaxI", "2"},
                                  {"MaxJ", "2"},
                                  {"MaxK", "2"},
                                  {"Nodes", "8"},
                                  {"VertexXLength", "8"},
                                  {"VertexX", "<float array>"},
                                  {"VertexYLength", "0"},
                                  {"VertexY", "<float array>"},
                                  {"VertexZLength", "8"},
                                  {"VertexZ", "<float array>"}}));
    EXPECT_EQ(Elements(*list, "VertexX"),
              (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_TRUE(Elements(*list, "VertexY").empty());
    EXPECT_EQ(Elements(*list, "VertexZ").front(), "16");
}

TEST_F(TreeTest, ASideWithoutSectionHasNoEdgeSetOnceTheWireframeIsLoaded) {
    SurfaceModel s;
    auto* side = dynamic_cast<RescueBlockUnitSide*>(s.volume->Sides->GetItem(1));
    ASSERT_NE(side, nullptr);
    ASSERT_EQ(side->Section, nullptr);
    // With the wireframe marked loaded, a side without a section answers no edge set.
    s.m.model->WireframeLoaded = 1;
    EXPECT_EQ(side->GetEdgeSet(), nullptr);
    // The first side stays on its section; only the second is kept.
    RescueObject* onSection = s.volume->Sides->GetItem(0);
    // Once removed from the list the first side is deleted by the test.
    s.volume->Sides->Remove(onSection);
    delete onSection;
    tree->SetModel(s.m.context, s.m.model, "sides");
    vtest::ProcessPendingEvents();
    int skip = 0;
    // skip counts matches to pass over; 0 takes the first.
    const wxTreeItemId volume = Find(*tree, tree->GetRootItem(), "MacroVolume", skip);
    ASSERT_TRUE(volume.IsOk());
    wxTreeItemIdValue cookie;
    const wxTreeItemId only = tree->GetFirstChild(volume, cookie);
    ASSERT_TRUE(only.IsOk());
    EXPECT_EQ(tree->GetItemText(only), "BlockUnitSide");
    EXPECT_FALSE(tree->ItemHasChildren(only));
}

TEST_F(TreeTest, AMacroVolumeListsBothItsEdgeSetsBeforeItsSides) {
    SurfaceModel s;
    // The section is given its model and the wireframe marked loaded before the edge sets are made
    // on it.
    s.section->model = s.m.model;
    s.m.model->WireframeLoaded = 1;
    s.volume->SetFirstEdgeSet(new RescueEdgeSet(s.section));
    s.volume->SetSecondEdgeSet(new RescueEdgeSet(s.section));
    tree->SetModel(s.m.context, s.m.model, "edges");
    vtest::ProcessPendingEvents();
    int skip = 0;
    const wxTreeItemId volume = Find(*tree, tree->GetRootItem(), "MacroVolume", skip);
    ASSERT_TRUE(volume.IsOk());
    std::vector<std::string> children;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(volume, cookie); child.IsOk();
         child = tree->GetNextChild(volume, cookie))
        children.push_back(tree->GetItemText(child).utf8_string());
    // Both edge sets come first, then the two sides.
    EXPECT_EQ(children,
              (std::vector<std::string>{"EdgeSet", "EdgeSet", "BlockUnitSide", "BlockUnitSide"}));
}

TEST_F(TreeTest, AGeometryListsBandsOfCellsNodesAndStatuses) {
    SurfaceModel s;
    tree->SetModel(s.m.context, s.m.model, "surfaces");
    vtest::ProcessPendingEvents();
    Select("Geometry (First)");
    const Rows rows = Shown(*list);
    // 3 nodes per axis: cells 1 and 2 (1-based), nodes 0 to 2 (0-based), and one status per cell.
    EXPECT_EQ(KeysStartingWith(rows, "cell("), CubeKeys("cell(%d,%d,%d)", {1, 2}));
    EXPECT_EQ(KeysStartingWith(rows, "node("), CubeKeys("node(%d,%d,%d)", {0, 1, 2}));
    EXPECT_EQ(KeysStartingWith(rows, "status("), CubeKeys("status(%d,%d,%d)", {1, 2}));
    // Each cell lists its eight corners as elements.
    EXPECT_EQ(Elements(*list, "cell(1,1,1)").size(), 8u);
    EXPECT_EQ(ValueOf(rows, "cell(2,2,2)"), "<cell corners>");
    EXPECT_EQ(ValueOf(rows, "status(1,2,1)"), "ACTIVE");
    EXPECT_EQ(ValueOf(rows, "LGRType"), "NOT_LGR");
    EXPECT_EQ(ValueOf(rows, "LGRGridType"), "STRUCTURED_CPG");
    // 24 values per cell: eight corners of three coordinates each.
    EXPECT_EQ(ValueOf(rows, "AllCornerValuesLength"),
              std::to_string(24 * s.first->Grid->NodeCount(1)));
    EXPECT_EQ(ValueOf(rows, "SurfaceOffset"), ValueOf(rows, "TopOffset"));
    EXPECT_EQ(ValueOf(rows, "GeometryUnitCount"), "0");
    // The header rows come first, in order, and the band after MissingValue.
    const std::vector<std::string> head = {
        "ReferenceID",   "LGRCount",        "LGRType",       "LGRGridType",     "ParentILowBound",
        "ParentICount",  "ParentJLowBound", "ParentJCount",  "ParentKLowBound", "ParentKCount",
        "XWeightLength", "XWeight",         "YWeightLength", "YWeight",         "ZWeightLength",
        "ZWeight",       "MissingValue",    "cell(1,1,1)"};
    // The header rows and the first cell are fixed at the start; the fourteen tail rows end the
    // list.
    ASSERT_GE(rows.size(), head.size());
    for (size_t n = 0; n < head.size(); ++n) EXPECT_EQ(rows[n].first, head[n]) << n;
    const std::vector<std::string> tail = {"GeometryType",
                                           "CornerValuesLength",
                                           "NodeValuesLength",
                                           "AllCornerValuesLength",
                                           "LayerCornerValuesLength",
                                           "StairStepCount",
                                           "IsProportional",
                                           "TopOffset",
                                           "BottomOffset",
                                           "IsReferenced",
                                           "SurfaceOffset",
                                           "KLayerThickness",
                                           "LapType",
                                           "GeometryUnitCount"};
    for (size_t n = 0; n < tail.size(); ++n)
        EXPECT_EQ(rows[rows.size() - tail.size() + n].first, tail[n]) << n;

    // A radial LGR: statuses only, no layer corners.
    Select("Geometry (LGR) (Near well)");
    const Rows lgr = Shown(*list);
    EXPECT_TRUE(KeysStartingWith(lgr, "cell(").empty());
    EXPECT_TRUE(KeysStartingWith(lgr, "node(").empty());
    // A radial refinement of 2 x 2 x 2 nodes has one cell and so one status.
    EXPECT_EQ(KeysStartingWith(lgr, "status("), CubeKeys("status(%d,%d,%d)", {1}));
    EXPECT_EQ(ValueOf(lgr, "LGRType"), "RULE_BASED");
    EXPECT_EQ(ValueOf(lgr, "LGRGridType"), "STRUCTURED_RADIAL");
    EXPECT_EQ(ValueOf(lgr, "LayerCornerValuesLength"), "<no row LayerCornerValuesLength>");
}

TEST_F(TreeTest, AnAxisOfTwentyNodesGivesTwoBandsOfFive) {
    TestModel m;
    // 20 x 12 x 1 nodes: K has a node but no cell.
    RescueGeometry* geometry = NewGeometry(m, 20, 12, 1);
    m.model->GlobalGeometries->Append(geometry);
    tree->SetModel(m.context, m.model, "band");
    vtest::ProcessPendingEvents();
    Select("Geometry");
    const Rows rows = Shown(*list);
    // K has one node: no cells and no statuses, but its nodes.
    EXPECT_TRUE(KeysStartingWith(rows, "cell(").empty());
    EXPECT_TRUE(KeysStartingWith(rows, "status(").empty());
    std::vector<std::string> nodes;
    // Bands keep the first and last five nodes: on I 0 to 4 and 15 to 19 of 0..19, on J 0 to 4 and
    // 7 to 11 of 0..11.
    for (int j : {0, 1, 2, 3, 4, 7, 8, 9, 10, 11}) {
        for (int i : {0, 1, 2, 3, 4, 15, 16, 17, 18, 19})
            nodes.push_back(wxString::Format("node(%d,%d,0)", i, j).utf8_string());
    }
    EXPECT_EQ(KeysStartingWith(rows, "node("), nodes);
}

TEST_F(TreeTest, AMillionCellGeometryListsAtMostAThousandOfEach) {
    TestModel m;
    // 101 nodes per axis give 100 cells, so ten band positions per axis and 10 x 10 x 10 = 1000
    // keys of each kind.
    m.model->GlobalGeometries->Append(NewGeometry(m, 101, 101, 101));
    tree->SetModel(m.context, m.model, "large");
    vtest::ProcessPendingEvents();
    Select("Geometry");
    const Rows rows = Shown(*list);
    EXPECT_EQ(KeysStartingWith(rows, "cell(").size(), 1000u);
    EXPECT_EQ(KeysStartingWith(rows, "node(").size(), 1000u);
    EXPECT_EQ(KeysStartingWith(rows, "status(").size(), 1000u);
    // The last band ends on the last cell, 100 (1-based), and on the last node, 100 (0-based).
    EXPECT_EQ(KeysStartingWith(rows, "status(").back(), "status(100,100,100)");
    EXPECT_EQ(KeysStartingWith(rows, "node(").back(), "node(100,100,100)");
}

TEST_F(TreeTest, CellBandsLeaveOutTheMiddleCells) {
    TestModel m;
    RescueGeometry* geometry = NewGeometry(m, 20, 12, 2);
    m.model->GlobalGeometries->Append(geometry);
    tree->SetModel(m.context, m.model, "band");
    vtest::ProcessPendingEvents();
    Select("Geometry");
    std::vector<std::string> statuses;
    for (int j : {1, 2, 3, 4, 5, 7, 8, 9, 10, 11}) {
        for (int i : {1, 2, 3, 4, 5, 15, 16, 17, 18, 19})
            statuses.push_back(wxString::Format("status(%d,%d,1)", i, j).utf8_string());
    }
    EXPECT_EQ(KeysStartingWith(Shown(*list), "status("), statuses);
}

TEST_F(TreeTest, AxisCountsAtTheEndsOfAnIntGiveBandsWithoutOverflow) {
    // One flipped byte of a file can make an axis count INT_MIN or INT_MAX:
    // a negative count has no cells or nodes, and the cells of INT_MAX
    // nodes end at INT_MAX - 1 (a radial refinement lists statuses only,
    // which need no pillars there).
    TestModel m;
    // INT32_MIN nodes on I: a negative count gives no band.
    RescueGeometry* negative = NewGeometry(m, 3, 3, 3);
    negative->Grid->GetAxis(0)->Count = INT32_MIN;
    RescueGeometry* largest = NewGeometry(m, 3, 3, 2);
    largest->LGRGridType = 1;
    largest->Grid->GetAxis(0)->Count = INT32_MAX;
    m.model->GlobalGeometries->Append(negative);
    m.model->GlobalGeometries->Append(largest);
    tree->SetModel(m.context, m.model, "extreme counts");
    vtest::ProcessPendingEvents();
    Select("Geometry", 0);
    Rows rows = Shown(*list);
    for (const char* prefix : {"cell(", "node(", "status("})
        EXPECT_TRUE(KeysStartingWith(rows, prefix).empty()) << prefix;
    EXPECT_EQ(rows.back().first, "GeometryUnitCount");
    Select("Geometry", 1);
    rows = Shown(*list);
    std::vector<std::string> statuses;
    for (int j : {1, 2}) {
        for (int i : {1, 2, 3, 4, 5})
            statuses.push_back(wxString::Format("status(%d,%d,1)", i, j).utf8_string());
        // The bound stays below INT32_MAX, so ++i cannot overflow.
        for (int i = INT32_MAX - 5; i <= INT32_MAX - 1; ++i)
            statuses.push_back(wxString::Format("status(%d,%d,1)", i, j).utf8_string());
    }
    EXPECT_EQ(KeysStartingWith(rows, "status("), statuses);
    EXPECT_EQ(rows.back().first, "GeometryUnitCount");
}

TEST_F(TreeTest, ARadialGridOfTheLargestDimensionsShowsItsCountsIn64Bits) {
    SurfaceModel s;
    s.global->RadialGrid = ReadRadialGrid(s.m);
    RescueRadialGrid* radial = s.global->RadialGrid;
    // MaxI = D1 + 1 = 2147483648 needs 64 bits; Nodes = 2^31 x 1 x 2^31 = 2^62 =
    // 4611686018427387904.
    radial->D1 = radial->D3 = INT32_MAX;
    radial->D2 = 0;
    tree->SetModel(s.m.context, s.m.model, "radial");
    vtest::ProcessPendingEvents();
    Select("RadialGrid");
    Rows rows = Shown(*list);
    EXPECT_EQ(ValueOf(rows, "MaxI"), "2147483648");
    EXPECT_EQ(ValueOf(rows, "MaxJ"), "1");
    EXPECT_EQ(ValueOf(rows, "MaxK"), "2147483648");
    EXPECT_EQ(ValueOf(rows, "Nodes"), "4611686018427387904");
    // The arrays hold the 8 values they were read with, not that many.
    EXPECT_TRUE(Elements(*list, "VertexX").empty());
    // Beyond 64 bits the count stops at the largest one.
    radial->D2 = INT32_MAX;
    // Selecting another item first makes the RadialGrid selection a change, so its rows are
    // rebuilt with D2 = INT32_MAX: 2^93 nodes, which shows as the largest int64.
    Select("Geometry (First)");
    Select("RadialGrid");
    EXPECT_EQ(ValueOf(Shown(*list), "Nodes"), "9223372036854775807");
}

TEST_F(TreeTest, AGeometryWithoutGridOrWithTooFewAxesHasNoBand) {
    TestModel m;
    RescueGeometry* without = NewGeometry(m, 3, 3, 3);
    // The grid is deleted and cleared by the test, so the geometry has none.
    delete without->Grid;
    without->Grid = nullptr;
    RescueGeometry* flat = NewGeometry(m, 3, 3, 3);
    delete flat->Grid;
    // A grid of one axis replaces the three-axis one.
    flat->Grid = new RescueGrid(*m.context, 0, 0, 3);
    m.model->GlobalGeometries->Append(without);
    m.model->GlobalGeometries->Append(flat);
    tree->SetModel(m.context, m.model, "no grid");
    vtest::ProcessPendingEvents();
    for (int nth : {0, 1}) {
        Select("Geometry", nth);
        const Rows rows = Shown(*list);
        EXPECT_TRUE(KeysStartingWith(rows, "cell(").empty()) << nth;
        EXPECT_TRUE(KeysStartingWith(rows, "node(").empty()) << nth;
        EXPECT_TRUE(KeysStartingWith(rows, "status(").empty()) << nth;
        EXPECT_EQ(rows.back().first, "GeometryUnitCount") << nth;
    }
    Select("Geometry", 0);
    // Without a grid there are no cells, so there are no corner values.
    EXPECT_EQ(ValueOf(Shown(*list), "AllCornerValuesLength"), "0");
}

} // namespace

// --- models written with their side files, opened as the user opens them ----------

namespace {

// The origin vertex of CoordinateSystem(true), added to x and y when the vertex switch is on.
constexpr int kOriginX = 10;
constexpr int kOriginY = 20;

// A pillar read by the library's own reader from a binary record of
// version 37 (run-length coded floats).
template <class Pillar, class... Layers>
RescueGeometryObject* ReadPillar(RescueIOContext& context, const RecordBytes& r, Layers... layers) {
    // The record bytes become a stream that the Pillar's constructor reads after the layer
    // arguments.
    vtest::File in = vtest::StreamOf(r.Bytes());
    auto* pillar = new Pillar(context, layers..., in.get(), 1);
    // A failed read shows the context's errors.
    EXPECT_FALSE(context.StreamFailed()) << context.GetErrorText();
    return pillar;
}

// The geometry's cell statuses of the written file: 3 bits per cell, as a
// file written by another tool may hold them, so that values beyond the
// four named ones occur. Index (i, j, k) as the status array lays it out.
struct StatusCase {
    int i, j, k;
    uint32_t value;
    const char* shown;
};
// Values 5 and 7 lie past the four named statuses and must show "(unknown)".
const std::vector<StatusCase> kStatuses = {
    {0, 0, 0, 0, "ACTIVE"},    {1, 0, 0, 1, "INACTIVE"},
    {0, 1, 0, 2, "TRUNCATED"}, {1, 1, 0, 3, "INACTIVATED_BY_PILLAR"},
    {0, 0, 1, 5, "(unknown)"}, {1, 1, 1, 7, "(unknown)"},
};

// The main file of a model whose coordinate system has its origin vertex at
// (10, 20, 0) and whose one global geometry, on a grid of 3 x 3 x 3 nodes
// (origins 1000, 2000, 1500; steps 50, 50, 4), has a coordinate line on
// node column (0, 0) from (100, 200, 1000) to (100, 200, 1020), a split
// line on column (1, 1) whose split point p of node layer k is
// (500 + p, 600 + p, 2000 + 10 k), no pillar elsewhere, and the statuses
// above. The geometry's record and its geometry file come from the
// library's writer; answers the geometry's id.
int WriteGeometryModel(const vtest::TempDir& dir, vtest::MainFileSpec& spec) {
    mkdir(dir.File("field").c_str(), 0755);
    RescueIOContext context;
    // A binary context of the test's version, writing under the model directory's base path.
    context.ReadFileVersion = context.FileVersion = kVersion;
    context.BinaryFlag = 1;
    RescueModel model(context);
    model.SetBasePath(dir.File("field/field.bin").c_str());
    model.BinaryFlag = 1;
    model.ReadVersion = model.WriteVersion = kVersion;
    // Three axes of 3 nodes; the origins and steps place every node that has no pillar.
    auto* grid = new RescueGrid(context, 2, 0, 3, 0, 3, 0, 3);
    const float origins[3] = {1000, 2000, 1500};
    const float steps[3] = {50, 50, 4};
    for (int n = 0; n < 3; ++n) {
        grid->GetAxis(n)->Origin = origins[n];
        grid->GetAxis(n)->Step = steps[n];
    }
    auto* geometry = new RescueGeometry(&model, grid, -999.0f);
    model.GlobalGeometries->Append(geometry);

    RecordBytes line(true, kVersion);
    // Top and bottom points of the line at node column (0, 0); the literal 1010 gives the middle
    // layer's z, as node(0,0,1) shows.
    line.Float(100).Float(200).Float(1000).Float(100).Float(200).Float(1020).Int(1);
    line.LiteralGroup({1010}).Eod();
    *geometry->PillarSlot(0, 0) = ReadPillar<RescueCoordinateLine>(context, line);
    std::vector<float> points;
    // Eight split points per node layer for three layers, 72 floats in all.
    for (int k = 0; k < 3; ++k) {
        for (int p = 0; p < 8; ++p) {
            points.insert(points.end(), {500.0f + p, 600.0f + p, 2000.0f + 10 * k});
        }
    }
    RecordBytes split(true, kVersion);
    split.LiteralGroup(points).Eod();
    *geometry->PillarSlot(1, 1) = ReadPillar<RescueSplitLine>(context, split, 3);
    geometry->MaxPillarKind = RescueKindSplitLine;

    // A new status array of 3 bits per cell replaces the geometry's own.
    auto* statuses = new RescueBitArray(context, geometry->CellStatusArray->Count, 3);
    for (const StatusCase& c : kStatuses) {
        // The index runs k fastest, (i·J + j)·K + k; each value lands in word index /
        // ValuesPerWord at bit (index % ValuesPerWord)·Bits.
        const int index = (c.i * geometry->JDimension + c.j) * geometry->KDimension + c.k;
        statuses->Words[index / statuses->ValuesPerWord] |=
            c.value << ((index % statuses->ValuesPerWord) * statuses->Bits);
    }
    delete geometry->CellStatusArray;
    geometry->CellStatusArray = statuses;

    // The record stream begins with a count of one geometry.
    vtest::File records = vtest::EmptyStream();
    RecordBytes count(true, kVersion);
    count.Int(1);
    std::fwrite(count.Bytes().data(), 1, count.Bytes().size(), records.get());
    // The geometry's record follows the count, and the main file takes the whole stream as its
    // global geometries.
    geometry->Write(records.get());
    std::fflush(records.get());
    // Writing must leave no error in the context.
    EXPECT_STREQ(context.GetErrorText(), "");
    spec.payloads[vtest::MainSection::GlobalGeometries] = vtest::Contents(records.get());
    spec.payloads[vtest::MainSection::CoordinateSystem] = CoordinateSystem(true).Bytes();
    // The id lets a test remove the geometry's side file.
    return geometry->id;
}

TEST_F(TreeTest, AGeometryWithPillarsShowsSplitNodesUnknownStatusesAndTheOffset) {
    vtest::TempDir dir;
    vtest::MainFileSpec spec;
    WriteGeometryModel(dir, spec);
    // The model wireframe file holds no wireframe.
    tree->LoadModel(
        WriteModelWith(dir, spec, WireframeFileOf(RecordBytes(true, kVersion).Int(0), 0, 0)));
    vtest::ProcessPendingEvents();
    ASSERT_NE(tree->GetModel(), nullptr);
    EXPECT_TRUE(log->errors.empty());
    EXPECT_STREQ(tree->GetContext()->GetErrorText(), "");
    Select("Geometry");
    Rows rows = Shown(*list);
    for (const StatusCase& c : kStatuses) {
        // Case indices are 0-based, list keys 1-based.
        const std::string key =
            wxString::Format("status(%d,%d,%d)", c.i + 1, c.j + 1, c.k + 1).utf8_string();
        EXPECT_EQ(ValueOf(rows, key), c.shown) << key;
    }
    EXPECT_EQ(ValueOf(rows, "GeometryType"), "CONFORMABLE");

    // Node and corner texts, as the pillars and the grid place them, first
    // without, then with the origin vertex added; statuses stay as they are.
    struct Point {
        const char* key;
        int corner; // -1: the row's own value
        double x, y, z;
    };
    // Worked points: node(2,2,2) has no pillar and sits on the grid at 1000 + 2·50 = 1100, 2000 +
    // 2·50 = 2100 and 1500 + 2·4 = 1508; node(2,0,1) gives 1100, 2000 and 1504.
    const std::vector<Point> points = {
        {"node(0,0,0)", -1, 100, 200, 1000},   {"node(0,0,1)", -1, 100, 200, 1010},
        {"node(0,0,2)", -1, 100, 200, 1020},   {"node(2,2,2)", -1, 1100, 2100, 1508},
        {"node(2,0,1)", -1, 1100, 2000, 1504}, {"cell(1,1,1)", 0, 100, 200, 1000},
        {"cell(1,1,1)", 2, 503, 603, 2000},    {"cell(1,1,1)", 6, 507, 607, 2010},
        {"cell(2,2,2)", 6, 1100, 2100, 1508},  {"cell(2,2,1)", 0, 500, 600, 2000},
    };
    const std::vector<std::string> before = KeysStartingWith(rows, "status(");
    // shift 0, then 1: the expected x and y add the origin times shift, and z is left as is.
    for (double shift : {0, 1}) {
        // Each switch reshows the selected geometry.
        tree->SetAddVertexCoordinates(shift != 0);
        vtest::ProcessPendingEvents();
        rows = Shown(*list);
        for (const Point& p : points) {
            const std::string expected = wxString::Format("(%g, %g, %g)", p.x + shift * kOriginX,
                                                          p.y + shift * kOriginY, p.z)
                                             .utf8_string();
            const std::string shown =
                p.corner < 0 ? ValueOf(rows, p.key) : Elements(*list, p.key).at(p.corner);
            EXPECT_EQ(shown, expected) << p.key << " " << p.corner << " shift " << shift;
        }
        // The split column has no node of its own on any layer.
        for (int k = 0; k < 3; ++k) {
            const std::string key = wxString::Format("node(1,1,%d)", k).utf8_string();
            EXPECT_EQ(ValueOf(rows, key), "<split node>") << key;
        }
        EXPECT_EQ(KeysStartingWith(rows, "status("), before);
        EXPECT_EQ(ValueOf(rows, "status(2,2,2)"), "(unknown)");
    }
    tree->SetAddVertexCoordinates(false);
}

TEST_F(TreeTest, AGeometryWhoseFileIsMissingIsListedAndShownWithoutItsBody) {
    vtest::TempDir dir;
    vtest::MainFileSpec spec;
    const int id = WriteGeometryModel(dir, spec);
    const std::string path =
        WriteModelWith(dir, spec, WireframeFileOf(RecordBytes(true, kVersion).Int(0), 0, 0));
    // The geometry's side file is removed after writing, before the load.
    ASSERT_EQ(std::remove(dir.File("field/field.bin." + std::to_string(id)).c_str()), 0);
    tree->LoadModel(path);
    vtest::ProcessPendingEvents();
    // A side file that is missing does not fail the open.
    ASSERT_NE(tree->GetModel(), nullptr);
    EXPECT_TRUE(log->errors.empty());
    EXPECT_EQ(Texts(Items(*tree)),
              (std::vector<std::string>{"Context", "Model (Model)", "  CoordinateSystem (Local)",
                                        "    Vertex (Origin)", "    CoordinateSystemAxis (East)",
                                        "    CoordinateSystemAxis (North)",
                                        "    CoordinateSystemAxis (Depth)", "  Geometry",
                                        "    Grid", "      GridAxis (I_AXIS)",
                                        "      GridAxis (J_AXIS)", "      GridAxis (K_AXIS)"}));
    // The body could not be read: every cell answers status 0, no node has
    // a point, and every corner is missing (NaN) — with the offset too.
    for (bool offset : {false, true}) {
        tree->SetAddVertexCoordinates(offset);
        Select("Geometry");
        const Rows rows = Shown(*list);
        EXPECT_EQ(KeysStartingWith(rows, "cell("), CubeKeys("cell(%d,%d,%d)", {1, 2}));
        EXPECT_EQ(KeysStartingWith(rows, "node("), CubeKeys("node(%d,%d,%d)", {0, 1, 2}));
        for (const auto& [key, value] : rows) {
            if (key.rfind("status(", 0) == 0) {
                EXPECT_EQ(value, "ACTIVE") << key;
            }
            if (key.rfind("node(", 0) == 0) {
                EXPECT_EQ(value, "<split node>") << key;
            }
            if (key.rfind("cell(", 0) != 0) continue;
            EXPECT_EQ(Elements(*list, key), std::vector<std::string>(8, "(nan, nan, nan)")) << key;
        }
        // Without its body the geometry reports XY_ORTHOGONAL instead of CONFORMABLE.
        EXPECT_EQ(ValueOf(rows, "GeometryType"), "XY_ORTHOGONAL");
        // 24 values for each of the 2 x 2 x 2 cells.
        EXPECT_EQ(ValueOf(rows, "AllCornerValuesLength"), std::to_string(24 * 8));
        EXPECT_EQ(rows.back().first, "GeometryUnitCount");
    }
    tree->SetAddVertexCoordinates(false);
    // Its children show their own rows.
    Select("Grid");
    // The grid comes from the main file and keeps its three axes and the origins and steps
    // written.
    EXPECT_EQ(ValueOf(Shown(*list), "Dimensions"), "3");
    Select("GridAxis (K_AXIS)");
    EXPECT_EQ(Shown(*list), (Rows{{"AxisIndex", "K_AXIS"},
                                  {"LowBound", "0"},
                                  {"Count", "3"},
                                  {"IsRegular", "1"},
                                  {"Origin", "1500"},
                                  {"Step", "4"}}));
    EXPECT_TRUE(log->errors.empty());
    EXPECT_TRUE(log->statuses.empty());
}

TEST_F(TreeTest, TheSamplesPorosityShowsItsLeastAndGreatestValue) {
    vtest::TempDir dir;
    ASSERT_EQ(vtest::WriteSampleModel(dir.Path()), "");
    tree->LoadModel(dir.File(vtest::kSampleMainFile));
    vtest::ProcessPendingEvents();
    ASSERT_NE(tree->GetModel(), nullptr);
    EXPECT_TRUE(log->warnings.empty());
    // The first array of the tree is the porosity's.
    Select("ArrayFloat");
    const Rows rows = Shown(*list);
    EXPECT_EQ(ValueOf(rows, "PropertyName"), "Porosity");
    // The least and greatest values are parsed back from their row texts.
    const float low = std::stof(ValueOf(rows, "MinValue"));
    const float high = std::stof(ValueOf(rows, "MaxValue"));
    EXPECT_GT(low, 0.1f);
    EXPECT_LT(low, 0.2f);
    EXPECT_GT(high, 0.3f);
    EXPECT_LT(high, 0.35f);
    tree->SetModel(nullptr, nullptr, wxString());
}

} // namespace

namespace {

// The surface part of a binary record of version 37: the surface type, no
// colour, properties, property groups or triangulated surface, the IJ
// surfaces given (count and records) and the keyed block.
void SurfacePart(RecordBytes& r, int surfaceType,
                 const RecordBytes& ijSurfaces = RecordBytes(true, kVersion).Int(0)) {
    r.Int(surfaceType).Int(0).Int(0).Int(0).Int(0).Append(ijSurfaces).Eod();
}

TEST_F(TreeTest, ReferenceAndHorizonSurfacesShowTheirSurfaceType) {
    // Reference surfaces of the types below (the first with an IJ surface
    // on a 2 x 3 grid), and a horizon "Top" with block-unit horizon
    // surfaces of the types below (their block units are not in the model).
    struct Case {
        int type;
        const char* shown;
    };
    // Types 4 and 6 have names; 9 lies past the table.
    const std::vector<Case> references = {{4, "HORIZON"}, {6, "CONTACT"}, {9, "unknown"}};
    const std::vector<Case> pieces = {{2, "UNCONFORMITY"}, {8, "DOME"}, {-1, "unknown"}};

    RecordBytes referenceRecords(true, kVersion);
    referenceRecords.Int(static_cast<int>(references.size()));
    for (size_t n = 0; n < references.size(); ++n) {
        RecordBytes ij(true, kVersion);
        // Only the first reference surface gets an IJ surface: count 1, id 600, then its grid and
        // triplet records.
        if (n == 0) {
            ij.Int(1).Int(600);
            GridRecord(ij, 601, {2, 3});
            TripletRecord(ij, 602);
            ij.Eod();
        } else {
            ij.Int(0);
        }
        SurfacePart(referenceRecords, references[n].type, ij);
        // Each reference surface ends with its id, 500 onward.
        referenceRecords.Int(500 + static_cast<int>(n)).Eod();
    }
    RecordBytes horizons(true, kVersion);
    // One horizon, id 51, named Top, followed by its piece count.
    horizons.Int(1).Int(51).String("Top").Int(static_cast<int>(pieces.size()));
    for (size_t n = 0; n < pieces.size(); ++n) {
        SurfacePart(horizons, pieces[n].type);
        // Piece ids start at 520, each followed by two zeros.
        horizons.Int(520 + static_cast<int>(n)).Int(0).Int(0).Eod();
    }
    horizons.Eod();

    vtest::TempDir dir;
    vtest::MainFileSpec spec;
    spec.name = "Surfaces";
    spec.payloads[vtest::MainSection::ReferenceSurfaces] = referenceRecords.Bytes();
    spec.payloads[vtest::MainSection::Horizons] = horizons.Bytes();
    tree->LoadModel(WriteModelWith(dir, spec,
                                   WireframeFileOf(RecordBytes(true, kVersion).Int(0),
                                                   static_cast<int>(pieces.size()),
                                                   static_cast<int>(references.size()))));
    vtest::ProcessPendingEvents();
    ASSERT_NE(tree->GetModel(), nullptr);
    EXPECT_TRUE(log->errors.empty());
    // The model wireframe file was read; if not, the stream message shows why.
    EXPECT_EQ(tree->GetModel()->WireframeLoaded, 1) << tree->GetContext()->GetErrorText();
    EXPECT_EQ(
        Texts(Items(*tree)),
        (std::vector<std::string>{
            "Context", "Model (Surfaces)", "  CoordinateSystem (Local)",
            "    CoordinateSystemAxis (X)", "    CoordinateSystemAxis (Y)",
            "    CoordinateSystemAxis (Z)", "  Horizon (Top)", "    BlockUnitHorizonSurface",
            "    BlockUnitHorizonSurface", "    BlockUnitHorizonSurface", "  ReferenceSurface",
            "    IJSurface", "      Grid", "        GridAxis (I_AXIS)", "        GridAxis (J_AXIS)",
            "      TripletArray", "  ReferenceSurface", "  ReferenceSurface"}));
    for (size_t n = 0; n < references.size(); ++n) {
        Select("ReferenceSurface", static_cast<int>(n));
        EXPECT_EQ(Shown(*list), (Rows{{"SurfaceType", references[n].shown}})) << n;
    }
    for (size_t n = 0; n < pieces.size(); ++n) {
        Select("BlockUnitHorizonSurface", static_cast<int>(n));
        EXPECT_EQ(Shown(*list), (Rows{{"SurfaceType", pieces[n].shown}})) << n;
    }
    Select("Horizon (Top)");
    EXPECT_EQ(Shown(*list), (Rows{{"HorizonName", "Top"}, {"BlockUnitHorizonSurfaceCount", "3"}}));
    Select("IJSurface");
    // The IJ surface has no cells, grids or stair-stepped faults of its own.
    EXPECT_EQ(Shown(*list), (Rows{{"SurfaceCellCount", "0"},
                                  {"SurfaceGridCount", "0"},
                                  {"StairSteppedFaultCount", "0"}}));
    EXPECT_TRUE(log->statuses.empty());
}

} // namespace

namespace {

int ChildCount(const wxTreeCtrl& tree, const std::string& text, int nth = 0) {
    const wxTreeItemId item = Find(tree, text, nth);
    // Direct children only; -1 when no item has that text.
    return item.IsOk() ? static_cast<int>(tree.GetChildrenCount(item, false)) : -1;
}

TEST_F(TreeTest, WireframesClaimingHugeCountsListABoundedNumberOfItems) {
    // Three reference surfaces, each owning a wireframe whose contents are
    // not loaded: one of ordinary counts, two whose records claim the
    // largest counts a record can hold.
    RecordBytes references(true, kVersion);
    references.Int(3);
    for (int id : {500, 501, 502}) {
        SurfacePart(references, 4);
        references.Int(id).Eod();
    }
    RecordBytes wireframes(true, kVersion);
    wireframes.Int(3);
    // Counts 1, 3, 2 and 0: six children.
    WireframeRecord(wireframes, 800, 500, 1, 3, 2, 0);
    // Every count INT_MAX.
    WireframeRecord(wireframes, 801, 501, INT_MAX, INT_MAX, INT_MAX, INT_MAX);
    WireframeRecord(wireframes, 802, 502, 0, INT_MAX, 0, 0);
    vtest::TempDir dir;
    vtest::MainFileSpec spec;
    spec.payloads[vtest::MainSection::ReferenceSurfaces] = references.Bytes();
    tree->LoadModel(WriteModelWith(dir, spec, WireframeFileOf(wireframes, 0, 3)));
    vtest::ProcessPendingEvents();
    ASSERT_NE(tree->GetModel(), nullptr);
    ASSERT_EQ(tree->GetModel()->WireframeSet->WireframeCount(), 3)
        << tree->GetContext()->GetErrorText();
    // The ordinary wireframe lists one item per counted element; the
    // others share what is left of the tree's bound on items without an
    // object, in the order of the build. Every build starts afresh.
    for (int build = 0; build < 2; ++build) {
        EXPECT_EQ(ChildCount(*tree, "Wireframe", 0), 6) << build;
        // The second wireframe gets what remains of the bound after the first's six items; the
        // third gets none.
        EXPECT_EQ(ChildCount(*tree, "Wireframe", 1), VantixTree::MaxAbsentItems - 6) << build;
        EXPECT_EQ(ChildCount(*tree, "Wireframe", 2), 0) << build;
        // The reload comes after the first round, so the second round checks a fresh build against
        // the same counts.
        if (build == 0) tree->ReloadModel();
        vtest::ProcessPendingEvents();
    }
    // The items still say that their elements are not loaded.
    Select("TrimVertex");
    // The first TrimVertex item still has no object and says so.
    EXPECT_EQ(log->statuses.back(), "No object found for this TrimVertex");
    EXPECT_TRUE(log->errors.empty());
}

} // namespace
