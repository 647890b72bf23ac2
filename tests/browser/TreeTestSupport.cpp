/*
 * Builds the record streams that the tree tests load, and reads back what the tree and the
 * property list show. Each builder starts a RecordBytes at kVersion and chains typed writes in a
 * fixed order. Every nested record is closed with its own Eod before its parent's closing Eod.
 * Items and Find walk the wxTreeCtrl depth first in child order. TreeFrameTest::SetUp places a
 * VantixTree and its PropertyListCtrl side by side in the test frame.
 */
#include "TreeTestSupport.h"

#include "core/RescueTypeCode.h"

#include <wx/sizer.h>
#include <wx/statusbr.h>

#include <sys/stat.h>

namespace vtest::treetest {

// Every single-record builder below starts here: a text stream, since binary is false, at
// kVersion.
RecordBytes Bytes() {
    return RecordBytes(false, kVersion);
}

// Writes one closed axis record, so callers can append several axes in a row.
void SystemAxis(RecordBytes& r, int id, const std::string& name, const std::string& unit) {
    r.Comment("; Coordinate system axis").Int(id).String(name).String(unit).Eod();
}

// The binary flag picks the stream form. Three axis records and one vertex record are nested, each
// closed by its own Eod, and the Eod on return closes the outer record.
RecordBytes CoordinateSystem(bool binary) {
    RecordBytes r(binary, kVersion);
    r.Comment("; Coordinate System").Int(900).String("Local").Int(4);
    SystemAxis(r, 901, "East", "m");
    SystemAxis(r, 902, "North", "m");
    SystemAxis(r, 903, "Depth", "ft");
    r.Int(1);
    r.Comment("; Vertex").String("Origin").Double(10).Double(20).Double(0).Int(0).Eod();
    r.Int(1).Int(31).Int(2).Int(7);
    for (double d : {6378137.0, 0.5, 60.5, 61.25, -3.0, 58.0, 500000.0, 0.25}) r.Double(d);
    return r.Eod();
}

// Writes one nested axis record per entry of counts, each carrying its count, so an empty counts
// writes only the header and the closing Eod.
void GridRecord(RecordBytes& r, int id, const std::vector<int>& counts) {
    r.Comment("; Grid").Int(id).Int(0).Int(static_cast<int>(counts.size()));
    for (int count : counts) {
        r.Comment("; Grid Axis").Int(0).Int(1).Int(count).Float(0).Float(1).Eod();
    }
    r.Eod();
}

void TripletRecord(RecordBytes& r, int id) {
    r.Comment("; Triplet Array").Float(-999).Int(id).Eod();
}

// A one-axis grid of three nodes and a triplet record each close themselves; the returned Eod
// closes the wellbore around them.
RecordBytes Wellbore() {
    RecordBytes r = Bytes();
    GridRecord(r, 200, {3});
    r.Int(120);
    TripletRecord(r, 250);
    r.String("Well A").Int(0).Int(0);
    return r.Eod();
}

// Writes the length first and the text only when it is non-empty, so an empty string becomes a
// lone 0.
void StringRecord(RecordBytes& r, const std::string& text) {
    r.Int(static_cast<int>(text.size()));
    if (!text.empty()) r.String(text);
}

RecordBytes History() {
    RecordBytes r = Bytes();
    r.Comment("; RescueHistory").Int(60);
    StringRecord(r, "Moved");
    StringRecord(r, "move");
    StringRecord(r, "2024");
    return r.Int(0).Int(0).Int(0).Eod();
}

// Two nested records of different kinds, each preceded by its type code from RescueTypeCode; the
// table record's Eod comes before the lookup's own Eod.
RecordBytes Lookup() {
    RecordBytes r = Bytes();
    r.Comment("; Lookup").Int(30).String("Facies").Int(3);
    r.Int(RescueTypeLookupString).Comment("; Lookup String").Int(31).String("Sand").Eod();
    r.Int(0);
    r.Int(RescueTypeLookupTable).Comment("; Lookup Table").Int(32).Int(4);
    for (int i = 0; i < 8; ++i) r.Float(static_cast<float>(i));
    r.Eod();
    return r.Eod();
}

RecordBytes FaultIntersection() {
    RecordBytes r = Bytes();
    return r.Comment("; FaultIntersection").Int(65).Int(0).Int(0).Eod();
}

RecordBytes Reservoir() {
    RecordBytes r = Bytes();
    r.Comment("; Reservoir").Int(77);
    StringRecord(r, "North");
    return r.Int(0).Eod();
}

RecordBytes ModelPropertyGroup() {
    RecordBytes r = Bytes();
    return r.Int(45).String("All").Flag(0).Int(0).Eod();
}

RecordBytes PropertyGroup() {
    RecordBytes r = Bytes();
    r.Comment("; Block Unit Property Group").Int(10).String("Initial").Flag(0).Int(0);
    r.Int(1).Comment("; RescueTimeStepGroup").Int(46).String("t0").Flag(0).Int(0);
    // The time-step group closes with this line's Eod; the one returned closes the property group.
    r.String("lgrBag").Int(1).Int(2).Raw("0\n").Eod();
    return r.Eod();
}

RecordBytes Unit() {
    RecordBytes r = Bytes();
    // Appends a whole PropertyGroup stream inside this record before closing it.
    r.Comment("; Unit").Int(41).String("Upper").Int(1).Append(PropertyGroup());
    return r.Eod();
}

RecordBytes Block() {
    RecordBytes r = Bytes();
    return r.Comment("; Block").Int(3).String("B1").Int(0).Eod();
}

RecordBytes Horizon() {
    RecordBytes r = Bytes();
    return r.Comment("; Horizon").Int(51).String("H1").Int(0).Eod();
}

RecordBytes Geobody() {
    RecordBytes r = Bytes();
    r.Comment("; RescueGeobody").Int(55);
    StringRecord(r, "Channel");
    return r.Int(0).Int(0).Eod();
}

RecordBytes EventDescr() {
    RecordBytes r = Bytes();
    r.Comment("; EventDescr").Int(70);
    StringRecord(r, "Uplift");
    return r.Int(0).Eod();
}

RecordBytes BlockUnit() {
    RecordBytes r = Bytes();
    return r.Int(700).Int(3).Int(41).Int(0).Int(0).Int(0).Int(0).Int(0).Int(0).Eod();
}

RecordBytes BlockUnitSide(int id) {
    RecordBytes r = Bytes();
    return r.Int(id).Int(0).Eod();
}

// A binary file: a 0x01 byte and a title, the given wireframe records, one empty record per
// horizon and reference surface, and a final empty record.
std::string WireframeFileOf(const RecordBytes& wireframes, int horizonSurfaces,
                            int referenceSurfaces) {
    RecordBytes r(true, kVersion);
    r.Raw(std::string(1, '\x01') + "Rescue Wireframe File").Int(1).Append(wireframes);
    for (int n = 0; n < horizonSurfaces + referenceSurfaces; ++n) r.Int(0).Eod();
    return r.Int(0).Eod().Bytes();
}

// Only the header is written: the four counts go out as given, followed by ten zero floats.
void WireframeRecord(RecordBytes& r, int id, int owner, int trimVertices, int polyLines,
                     int edgeSets, int trimLoops) {
    r.Int(id).Int(RescueTypeReferenceSurface).Int(owner);
    r.Int(trimVertices).Int(polyLines).Int(edgeSets).Int(trimLoops);
    for (int i = 0; i < 10; ++i) r.Float(0);
    r.Eod();
}

// If the folder already exists, mkdir fails and the files are still written into it; returns the
// folder path.
std::string WriteModelWith(const TempDir& dir, const MainFileSpec& spec,
                           const std::string& wireframeFile) {
    mkdir(dir.File("field").c_str(), 0755);
    WriteFile(dir.File("field/field.bin"), MainModelFile(spec));
    WriteFile(dir.File("field/field.bin.wireframe"), wireframeFile);
    return dir.File("field");
}

namespace {

// Records each item before its children, giving display order; expanded is true only for an open
// item that has children.
void Walk(const wxTreeCtrl& tree, const wxTreeItemId& parent, int depth, std::vector<Item>& out) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree.GetFirstChild(parent, cookie); item.IsOk();
         item = tree.GetNextChild(parent, cookie)) {
        out.push_back({tree.GetItemText(item).utf8_string(), depth,
                       tree.ItemHasChildren(item) && tree.IsExpanded(item)});
        Walk(tree, item, depth + 1, out);
    }
}

} // namespace

std::vector<Item> Items(const wxTreeCtrl& tree) {
    std::vector<Item> out;
    // With no root the list is empty; the root itself is never listed, so its children sit at
    // depth 0.
    if (tree.GetRootItem().IsOk()) Walk(tree, tree.GetRootItem(), 0, out);
    return out;
}

std::vector<std::string> Texts(const std::vector<Item>& items) {
    std::vector<std::string> texts;
    // Indents two spaces per depth, so a child of a top item reads with two leading spaces.
    for (const Item& item : items) texts.push_back(std::string(2 * item.depth, ' ') + item.text);
    return texts;
}

std::vector<std::string> Texts(const wxTreeCtrl& tree) {
    return Texts(Items(tree));
}

// Depth first in display order. skip is decremented only on a match and is shared through the
// recursion, so nth 1 returns the second match anywhere in the tree.
wxTreeItemId Find(const wxTreeCtrl& tree, const wxTreeItemId& parent, const std::string& text,
                  int& skip) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree.GetFirstChild(parent, cookie); item.IsOk();
         item = tree.GetNextChild(parent, cookie)) {
        if (tree.GetItemText(item).utf8_string() == text && skip-- == 0) return item;
        const wxTreeItemId below = Find(tree, item, text, skip);
        if (below.IsOk()) return below;
    }
    return wxTreeItemId();
}

wxTreeItemId Find(const wxTreeCtrl& tree, const std::string& text, int nth) {
    return tree.GetRootItem().IsOk() ? Find(tree, tree.GetRootItem(), text, nth) : wxTreeItemId();
}

// Reads only the top-level rows, as pairs of the texts in columns 0 and 1.
Rows Shown(const PropertyListCtrl& list) {
    Rows rows;
    for (wxTreeListItem item = list.GetFirstChild(list.GetRootItem()); item.IsOk();
         item = list.GetNextSibling(item)) {
        rows.emplace_back(list.GetItemText(item, 0).utf8_string(),
                          list.GetItemText(item, 1).utf8_string());
    }
    return rows;
}

// A failed ASSERT leaves only this helper, not the calling test. Pending events are processed so
// that anything the selection queued is handled before returning.
void Select(wxTreeCtrl& tree, const std::string& text, int nth) {
    const wxTreeItemId item = Find(tree, text, nth);
    ASSERT_TRUE(item.IsOk()) << text;
    tree.SelectItem(item);
    ProcessPendingEvents();
}

// The list is made before the tree because the tree is constructed with it. The root is hidden, so
// top items are what Items reports at depth 0. Layout and event processing finish before the test
// body runs.
void TreeFrameTest::SetUp() {
    FrameTest::SetUp();
    frame->CreateStatusBar(1);
    list = new PropertyListCtrl(frame, wxID_ANY, wxDefaultPosition, wxSize(300, 400));
    tree = new VantixTree(frame, list, wxString(), wxID_ANY, wxDefaultPosition, wxSize(300, 400),
                          wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT,
                          wxDefaultValidator, "treeCtrl");
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(tree, 1, wxEXPAND);
    sizer->Add(list, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Layout();
    ProcessPendingEvents();
}

// Reads the single field of the status bar that SetUp creates.
std::string TreeFrameTest::StatusText() const {
    return frame->GetStatusBar()->GetStatusText().utf8_string();
}

} // namespace vtest::treetest
