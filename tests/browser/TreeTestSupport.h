#pragma once

// What the model tree's tests share: hand-laid text records of version 37
// for one object of each kind, binary model wireframe files, a model read
// record by record, the tree's items and the list's rows as texts, and a
// frame holding a property list beside an empty tree.

#include "GuiTestSupport.h"
#include "MainModelFile.h"
#include "PropertyListCtrl.h"
#include "RecordBytes.h"
#include "TestFiles.h"
#include "VantixTree.h"
#include "core/RescueIOContext.h"
#include "model/RescueModel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace vtest::treetest {

inline constexpr int kVersion = 37;

// --- hand-laid records of a text file of version 37 -------------------------------

RecordBytes Bytes();

void SystemAxis(RecordBytes& r, int id, const std::string& name, const std::string& unit);

// A coordinate system "Local" with its three axes and an origin vertex
// "Origin" at (10, 20, 0), in the text or the binary form.
RecordBytes CoordinateSystem(bool binary = false);

void GridRecord(RecordBytes& r, int id, const std::vector<int>& counts);
void TripletRecord(RecordBytes& r, int id);

// A wellbore "Well A" with a grid of 3 nodes and a quadruplet array.
RecordBytes Wellbore();

// A length-prefixed string record (texts without characters that need
// escaping).
void StringRecord(RecordBytes& r, const std::string& text);

RecordBytes History();
// A lookup "Facies": a string item, an absent one and a table of 4 rows.
RecordBytes Lookup();
RecordBytes FaultIntersection();
RecordBytes Reservoir();
RecordBytes ModelPropertyGroup();
// A property group "Initial" with one time-step group "t0".
RecordBytes PropertyGroup();
// A unit "Upper" holding the property group above.
RecordBytes Unit();
RecordBytes Block();
RecordBytes Horizon();
RecordBytes Geobody();
RecordBytes EventDescr();
// A block unit of block 3 in unit 41, without property groups, geometries,
// macro volumes or colour.
RecordBytes BlockUnit();
// A block-unit side of section 0 (resolved by the test).
RecordBytes BlockUnitSide(int id);

// --- binary model wireframe files of version 37 ------------------------------------

// The wireframe records given, then one empty part (no edge-set stub, no
// properties) for each of the block-unit horizon surfaces and then each of
// the reference surfaces, no fault-intersection parts.
std::string WireframeFileOf(const RecordBytes& wireframes, int horizonSurfaces,
                            int referenceSurfaces);

// A wireframe record of the model wireframe file: its id, its owner (a
// reference surface), and the counts of trim vertices, poly lines, edge
// sets and trim loops its contents hold.
void WireframeRecord(RecordBytes& r, int id, int owner, int trimVertices, int polyLines,
                     int edgeSets, int trimLoops);

// Writes the main file "field/field.bin" that `spec` describes, with the
// model wireframe file given; answers the model's directory.
std::string WriteModelWith(const TempDir& dir, const MainFileSpec& spec,
                           const std::string& wireframeFile);

// --- a model in memory ---------------------------------------------------------

// A context that reads text records of version 37 and a model read through
// it; both go to the tree, which then owns them.
struct TestModel {
    TestModel() : context(new RescueIOContext) {
        context->BinaryFlag = 0;
        context->ReadFileVersion = kVersion;
        context->FileVersion = kVersion;
        model = new RescueModel(*context);
        context->ReadFileVersion = kVersion;
    }

    template <class T> T* Read(const RecordBytes& r) {
        File stream = StreamOf(r.Bytes());
        T* object = new T(*context, stream.get());
        EXPECT_FALSE(context->StreamFailed()) << context->GetErrorText();
        EXPECT_EQ(std::fgetc(stream.get()), EOF) << "record not read to its end";
        return object;
    }

    RescueIOContext* context;
    RescueModel* model;
};

// --- what the windows show --------------------------------------------------------

struct Item {
    std::string text;
    int depth;
    bool expanded;
};

// Every item below the hidden root, in preorder.
std::vector<Item> Items(const wxTreeCtrl& tree);

// The items' texts, indented by depth.
std::vector<std::string> Texts(const std::vector<Item>& items);
std::vector<std::string> Texts(const wxTreeCtrl& tree);

// The item of that text below parent, in preorder, after skipping `skip`
// others of that text (counted down as they are passed).
wxTreeItemId Find(const wxTreeCtrl& tree, const wxTreeItemId& parent, const std::string& text,
                  int& skip);

// The n-th item of that text, in preorder.
wxTreeItemId Find(const wxTreeCtrl& tree, const std::string& text, int nth = 0);

using Rows = std::vector<std::pair<std::string, std::string>>;

Rows Shown(const PropertyListCtrl& list);

// Selects the n-th item of that text and lets the list follow.
void Select(wxTreeCtrl& tree, const std::string& text, int nth = 0);

// A frame with a status bar, holding a property list and an empty tree.
class TreeFrameTest : public FrameTest {
protected:
    void SetUp() override;

    std::string StatusText() const;

    PropertyListCtrl* list = nullptr;
    VantixTree* tree = nullptr;
};

} // namespace vtest::treetest
