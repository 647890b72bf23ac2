/*
 * Tests a two-column tree-list control that shows a set of named properties: one row per property,
 * numbered element rows under array properties, and range rows that split long element lists so no
 * row holds more than a thousand children and that fill only when unfolded. The helpers walk the
 * control's items recursively into plain Row values, so a test can compare a whole tree at once.
 * Each fixture test gets a fresh control on the fixture's frame from SetUp, calls SetProperties,
 * and reads the rows back. Tests that expand, collapse or resize pump pending events first, so the
 * control's handlers have run before anything is checked.
 */
#include "PropertyListCtrl.h"

#include "GuiTestSupport.h"
#include "PropertySet.h"
#include "core/RescueString.h"

#include <gtest/gtest.h>
#include <wx/dataview.h>

#include <memory>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

namespace {

// One shown row: its two column texts, whether it is unfolded, and the
// rows under it.
struct Row {
    std::string name;
    std::string value;
    bool expanded = false;
    std::vector<Row> children;
};

// Walks depth first over every child of parent, whether or not it is expanded, so a collapsed row
// still reports the rows it holds. Texts are read as UTF-8 so they compare directly with
// std::string literals.
std::vector<Row> RowsUnder(const wxTreeListCtrl& list, wxTreeListItem parent) {
    std::vector<Row> rows;
    for (wxTreeListItem item = list.GetFirstChild(parent); item.IsOk();
         item = list.GetNextSibling(item)) {
        Row row;
        row.name = list.GetItemText(item, 0).utf8_string();
        row.value = list.GetItemText(item, 1).utf8_string();
        row.expanded = list.IsExpanded(item);
        row.children = RowsUnder(list, item);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The root item is never shown itself; the top-level rows are its children.
std::vector<Row> ShownRows(const wxTreeListCtrl& list) {
    return RowsUnder(list, list.GetRootItem());
}

// The row under parent whose name is the given text; not ok when none is.
wxTreeListItem ChildNamed(const wxTreeListCtrl& list, wxTreeListItem parent,
                          const std::string& name) {
    for (wxTreeListItem item = list.GetFirstChild(parent); item.IsOk();
         item = list.GetNextSibling(item)) {
        if (list.GetItemText(item, 0).utf8_string() == name) return item;
    }
    // A default-made item is not ok, which callers test with IsOk.
    return wxTreeListItem();
}

// The names of the rows right under parent.
std::vector<std::string> ChildNames(const wxTreeListCtrl& list, wxTreeListItem parent) {
    std::vector<std::string> names;
    for (wxTreeListItem item = list.GetFirstChild(parent); item.IsOk();
         item = list.GetNextSibling(item)) {
        names.push_back(list.GetItemText(item, 0).utf8_string());
    }
    return names;
}

// Bounds are inclusive, as in the range rows' names: RangeName(2499000, 2499999) gives
// "2499000-2499999".
std::string RangeName(size_t first, size_t last) {
    return std::to_string(first) + "-" + std::to_string(last);
}

// Element i's text is derived from i, so that any number of elements
// costs nothing to hold.
class IndexElements : public PropertyElements {
public:
    explicit IndexElements(size_t count) : count(count) {}
    size_t GetCount() const override { return count; }
    wxString GetText(size_t i) const override { return Text(i); }
    // Seven times the index, so neighbouring texts differ and a wrong index shows up: Text(3) is
    // "v21".
    static wxString Text(size_t i) { return wxString::Format("v%llu", 7ULL * i); }

private:
    size_t count;
};

class PropertyListCtrlTest : public vtest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The control is made as a child of the fixture's frame, so the test never deletes it.
        list = new PropertyListCtrl(frame, wxID_ANY, wxDefaultPosition, wxSize(400, 300));
    }

    PropertyListCtrl* list = nullptr;
};

TEST_F(PropertyListCtrlTest, HasNameAndValueColumns) {
    ASSERT_EQ(list->GetColumnCount(), 2u);
    wxDataViewCtrl* view = list->GetDataView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetColumn(0)->GetTitle(), "Name");
    EXPECT_EQ(view->GetColumn(1)->GetTitle(), "Value");
    for (unsigned col = 0; col < 2; ++col) {
        EXPECT_EQ(view->GetColumn(col)->GetAlignment(), wxALIGN_LEFT);
        EXPECT_FALSE(view->GetColumn(col)->IsHidden());
    }
    // The control keeps the tree-list control's default window name and plain single-selection
    // style.
    EXPECT_EQ(list->GetName(), "treelistctrl");
    EXPECT_FALSE(list->HasFlag(wxTL_CHECKBOX));
    EXPECT_FALSE(list->HasFlag(wxTL_MULTIPLE));
    EXPECT_TRUE(ShownRows(*list).empty());
}

TEST_F(PropertyListCtrlTest, ShowsOneRowPerPropertyAndNumberedElementRows) {
    // The set mixes text, byte, bool, float, null-text and empty array properties, so each kind of
    // value text is checked in one pass.
    const unsigned char bytes[] = {1, 2, 255};
    const float coordinates[] = {0.5f, 0.1f};
    RescueString noText;
    PropertySet set;
    set.AddProperty("BlockName", "North");
    set.AddProperty("Values", bytes, 3);
    set.AddProperty("Active", true);
    // The last argument is added to each element, so 0.5f is shown as 1000.5.
    set.AddProperty("X", coordinates, 2, 1000.0);
    set.AddProperty("Comment", noText);
    set.AddProperty("Empty", bytes, 0);
    list->SetProperties(set);

    const std::vector<Row> rows = ShownRows(*list);
    ASSERT_EQ(rows.size(), 6u);
    const char* names[] = {"BlockName", "Values", "Active", "X", "Comment", "Empty"};
    // Array rows show a type label instead of a value. A zero-length array keeps its label but
    // gets no element rows, and a null text shows "(null)".
    const char* values[] = {"North",  "<unsigned char array>", "true", "<float array>",
                            "(null)", "<unsigned char array>"};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(rows[i].name, names[i]);
        EXPECT_EQ(rows[i].value, values[i]);
        EXPECT_FALSE(rows[i].expanded);
    }
    EXPECT_TRUE(rows[0].children.empty());
    EXPECT_TRUE(rows[2].children.empty());
    EXPECT_TRUE(rows[4].children.empty());
    EXPECT_TRUE(rows[5].children.empty());

    ASSERT_EQ(rows[1].children.size(), 3u);
    // Bytes are shown as numbers, so 255 reads "255" and not as a character.
    const char* byteTexts[] = {"1", "2", "255"};
    for (size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(rows[1].children[j].name, std::to_string(j));
        EXPECT_EQ(rows[1].children[j].value, byteTexts[j]);
        EXPECT_TRUE(rows[1].children[j].children.empty());
    }
    ASSERT_EQ(rows[3].children.size(), 2u);
    EXPECT_EQ(rows[3].children[0].name, "0");
    // 0.1f plus 1000.0 is not exactly 1000.1 in double, but the short format in use rounds it to
    // "1000.1".
    EXPECT_EQ(rows[3].children[0].value, "1000.5");
    EXPECT_EQ(rows[3].children[1].name, "1");
    EXPECT_EQ(rows[3].children[1].value, "1000.1");
}

TEST_F(PropertyListCtrlTest, ShowingAnotherSetReplacesEveryRow) {
    const int ints[] = {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    PropertySet first;
    first.AddProperty("Old", 1);
    first.AddProperty("OldArray", ints, 12);
    list->SetProperties(first);
    ASSERT_EQ(ShownRows(*list).size(), 2u);

    // The user unfolds the array before picking another object.
    wxTreeListItem array = list->GetNextSibling(list->GetFirstItem());
    list->Expand(array);
    vtest::ProcessPendingEvents();
    ASSERT_TRUE(list->IsExpanded(array));

    PropertySet second;
    second.AddProperty("New", 2.5);
    list->SetProperties(second);
    std::vector<Row> rows = ShownRows(*list);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "New");
    // A plain double property is shown with six decimals, unlike the shorter format used for array
    // elements.
    EXPECT_EQ(rows[0].value, "2.500000");
    EXPECT_TRUE(rows[0].children.empty());

    list->SetProperties(PropertySet());
    EXPECT_TRUE(ShownRows(*list).empty());
}

// Properties are not merged by name; each AddProperty gives a row of its own, in order.
TEST_F(PropertyListCtrlTest, SameNameTwiceShowsTwoRows) {
    PropertySet set;
    set.AddProperty("Name", "a");
    set.AddProperty("Name", "b");
    list->SetProperties(set);
    const std::vector<Row> rows = ShownRows(*list);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].value, "a");
    EXPECT_EQ(rows[1].value, "b");
}

TEST_F(PropertyListCtrlTest, ColumnsShareTheClientWidth) {
    // Each column gets half the client width, rounded down: 301 gives 150 each, and 520 gives 260.
    // Resizing is handled through events, so the checks wait until they have run.
    const auto widthsAre = [this](int expected) {
        return list->GetColumnWidth(0) == expected && list->GetColumnWidth(1) == expected;
    };
    list->SetSize(301, 200);
    ASSERT_EQ(list->GetClientSize().GetWidth(), 301);
    EXPECT_TRUE(vtest::ProcessEventsUntil([&] { return widthsAre(150); }))
        << list->GetColumnWidth(0) << " " << list->GetColumnWidth(1);

    list->SetSize(520, 200);
    ASSERT_EQ(list->GetClientSize().GetWidth(), 520);
    EXPECT_TRUE(vtest::ProcessEventsUntil([&] { return widthsAre(260); }))
        << list->GetColumnWidth(0) << " " << list->GetColumnWidth(1);
}

// The user unfolds a row and reads what it now holds.
// The view itself must know the new rows: selecting the last one goes
// through the view's own row paths.
std::vector<Row> Unfold(PropertyListCtrl& list, wxTreeListItem row) {
    // Expanding is what fills a range row, so the events it posts must be processed before the
    // children are read.
    list.Expand(row);
    vtest::ProcessPendingEvents();
    EXPECT_TRUE(list.IsExpanded(row));
    wxTreeListItem last;
    for (wxTreeListItem item = list.GetFirstChild(row); item.IsOk();
         item = list.GetNextSibling(item)) {
        last = item;
    }
    // When the row has no children, nothing is selected and only the empty list is returned.
    if (last.IsOk()) {
        list.Select(last);
        EXPECT_EQ(list.GetSelection(), last) << "the view does not show the unfolded rows";
    }
    return RowsUnder(list, row);
}

TEST_F(PropertyListCtrlTest, LongElementListsShowRangeRowsThatFillWhenUnfolded) {
    std::vector<int> ints(2500);
    // Element j holds j - 1200, so the first values are negative and each row's text shows which
    // index it came from.
    std::iota(ints.begin(), ints.end(), -1200);
    PropertySet set;
    set.AddProperty("Before", 1);
    set.AddProperty("Value", ints.data(), static_cast<int>(ints.size()));
    set.AddProperty("After", 2);
    // The model pointer is taken before SetProperties, so the check below shows the rows were
    // built into the same model and not into a new one.
    const wxDataViewModel* model = list->GetDataView()->GetModel();
    ASSERT_NE(model, nullptr);
    list->SetProperties(set);
    // The rows are made away from the view, which then shows the same model.
    EXPECT_EQ(list->GetDataView()->GetModel(), model);

    EXPECT_EQ(ChildNames(*list, list->GetRootItem()),
              (std::vector<std::string>{"Before", "Value", "After"}));
    const wxTreeListItem array = ChildNamed(*list, list->GetRootItem(), "Value");
    ASSERT_TRUE(array.IsOk());
    EXPECT_EQ(list->GetItemText(array, 1), "<int array>");
    EXPECT_EQ(ChildNames(*list, array),
              (std::vector<std::string>{"0-999", "1000-1999", "2000-2499"}));
    for (wxTreeListItem range = list->GetFirstChild(array); range.IsOk();
         range = list->GetNextSibling(range)) {
        EXPECT_FALSE(list->IsExpanded(range));
        // Before it is unfolded, a range row already holds a child; without one the view would
        // show no expand button.
        EXPECT_TRUE(list->GetFirstChild(range).IsOk()) << "no expand button";
    }

    const std::vector<Row> arrayRows = Unfold(*list, array);
    ASSERT_EQ(arrayRows.size(), 3u);
    for (const auto& [rangeName, first, end] :
         {std::tuple{"1000-1999", 1000, 2000}, std::tuple{"2000-2499", 2000, 2500}}) {
        SCOPED_TRACE(rangeName);
        const wxTreeListItem range = ChildNamed(*list, array, rangeName);
        ASSERT_TRUE(range.IsOk());
        // Folding and unfolding again shows the same rows, made once.
        for (int round = 0; round < 2; ++round) {
            const std::vector<Row> rows = Unfold(*list, range);
            ASSERT_EQ(rows.size(), static_cast<size_t>(end - first));
            for (int j = first; j < end; ++j) {
                const Row& row = rows[static_cast<size_t>(j - first)];
                ASSERT_EQ(row.name, std::to_string(j));
                ASSERT_EQ(row.value, std::to_string(ints[static_cast<size_t>(j)]));
                ASSERT_TRUE(row.children.empty());
            }
            list->Collapse(range);
            vtest::ProcessPendingEvents();
        }
    }

    // Another set replaces every row, unfolded range rows included.
    PropertySet next;
    next.AddProperty("Only", 3);
    list->SetProperties(next);
    const std::vector<Row> rows = ShownRows(*list);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "Only");
    EXPECT_TRUE(rows[0].children.empty());
}

struct RangeCase {
    size_t count;
    std::vector<std::string> topRows; // first, second and last names under the array row
    size_t topCount;
};

TEST_F(PropertyListCtrlTest, NoRowHasMoreThanAThousandChildren) {
    // The range width is the smallest power of a thousand that leaves at most a thousand rows. For
    // 1001 that width is 1000, giving two rows with the second being "1000-1000"; 1000000 still
    // fits a thousand rows of 1000. When there are only two rows, the second and last names are
    // the same.
    const RangeCase cases[] = {
        {1, {"0", "0", "0"}, 1},
        {1000, {"0", "1", "999"}, 1000},
        {1001, {"0-999", "1000-1000", "1000-1000"}, 2},
        {1000000, {"0-999", "1000-1999", "999000-999999"}, 1000},
        {1000001, {"0-999999", "1000000-1000000", "1000000-1000000"}, 2},
        {1000000000, {"0-999999", "1000000-1999999", "999000000-999999999"}, 1000},
        {1000000001, {"0-999999999", "1000000000-1000000000", "1000000000-1000000000"}, 2},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.count);
        PropertySet set;
        // Elements are given as a shared source with a label text, so counts up to a billion need
        // no storage.
        set.AddProperty("Value", wxString("<source>"), std::make_shared<IndexElements>(c.count));
        list->SetProperties(set);
        const wxTreeListItem array = list->GetFirstChild(list->GetRootItem());
        ASSERT_TRUE(array.IsOk());
        const std::vector<std::string> names = ChildNames(*list, array);
        ASSERT_EQ(names.size(), c.topCount);
        EXPECT_EQ(names[0], c.topRows[0]);
        // With a single row, the second name is read from index 0.
        EXPECT_EQ(names[names.size() > 1 ? 1 : 0], c.topRows[1]);
        EXPECT_EQ(names.back(), c.topRows[2]);
    }
}

TEST_F(PropertyListCtrlTest, NestedRangesUnfoldDownToElementRows) {
    // 2500000 elements make top ranges of a million; the last, 2000000-2499999, holds 500000
    // elements and so splits again into 500 ranges of a thousand.
    const size_t count = 2500000;
    PropertySet set;
    set.AddProperty("Value", wxString("<source>"), std::make_shared<IndexElements>(count));
    list->SetProperties(set);
    const wxTreeListItem array = list->GetFirstChild(list->GetRootItem());
    ASSERT_TRUE(array.IsOk());
    EXPECT_EQ(ChildNames(*list, array),
              (std::vector<std::string>{"0-999999", "1000000-1999999", "2000000-2499999"}));
    Unfold(*list, array);

    const wxTreeListItem outer = ChildNamed(*list, array, "2000000-2499999");
    ASSERT_TRUE(outer.IsOk());
    const std::vector<Row> inner = Unfold(*list, outer);
    ASSERT_EQ(inner.size(), 500u);
    for (size_t k = 0; k < inner.size(); ++k) {
        // For k = 499 this gives 2499000-2499999, the range unfolded below.
        const size_t first = 2000000 + 1000 * k;
        ASSERT_EQ(inner[k].name, RangeName(first, first + 999));
        // Range rows carry no value text.
        ASSERT_EQ(inner[k].value, "");
    }

    const wxTreeListItem range = ChildNamed(*list, outer, "2499000-2499999");
    ASSERT_TRUE(range.IsOk());
    const std::vector<Row> rows = Unfold(*list, range);
    ASSERT_EQ(rows.size(), 1000u);
    for (size_t j = 0; j < rows.size(); ++j) {
        ASSERT_EQ(rows[j].name, std::to_string(2499000 + j));
        // The first element row, 2499000, reads "v17493000".
        ASSERT_EQ(rows[j].value, IndexElements::Text(2499000 + j).utf8_string());
    }
}

TEST_F(PropertyListCtrlTest, ShownElementsOutliveTheSetAndTheCallersArray) {
    std::vector<float> floats(1500);
    // The set is destroyed, and the caller's array overwritten and freed, before any element row
    // is made. The rows must therefore come from data the control holds itself; shown keeps the
    // original values for the check.
    for (size_t i = 0; i < floats.size(); ++i) floats[i] = 0.25f * static_cast<float>(i);
    {
        PropertySet set;
        set.AddProperty("X", floats.data(), static_cast<int>(floats.size()), 10.0);
        list->SetProperties(set);
    }
    const std::vector<float> shown = floats;
    floats.assign(floats.size(), -1.0f);
    floats.clear();
    floats.shrink_to_fit();

    const wxTreeListItem array = list->GetFirstChild(list->GetRootItem());
    ASSERT_TRUE(array.IsOk());
    Unfold(*list, array);
    const wxTreeListItem range = ChildNamed(*list, array, "1000-1499");
    ASSERT_TRUE(range.IsOk());
    const std::vector<Row> rows = Unfold(*list, range);
    ASSERT_EQ(rows.size(), 500u);
    for (size_t j = 0; j < rows.size(); ++j) {
        // With the offset of 10.0, element 1000 (250.0) is shown as "260".
        const double value = static_cast<double>(shown[1000 + j]) + 10.0;
        ASSERT_EQ(rows[j].value, wxString::Format("%g", value).utf8_string());
    }
}

TEST(PropertyListCtrlClassTest, IsRegisteredByName) {
    // The class is looked up through wxWidgets run-time type information by its registered name.
    const wxClassInfo* info = wxClassInfo::FindClass("PropertyListCtrl");
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->IsKindOf(wxCLASSINFO(wxWindow)));
    // The tree-list control registers no class information of its own.
    EXPECT_EQ(info->GetBaseClass1(), wxCLASSINFO(wxWindow));
    EXPECT_STREQ(info->GetBaseClassName1(), L"wxWindow");
    // CreateObject makes the control with its default constructor and no parent, so the unique_ptr
    // is its only owner.
    std::unique_ptr<wxObject> made(info->CreateObject());
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<PropertyListCtrl*>(made.get()), nullptr);
    EXPECT_EQ(made->GetClassInfo(), info);
}

} // namespace
