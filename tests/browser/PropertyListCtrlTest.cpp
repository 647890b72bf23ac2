#include "PropertyListCtrl.h"

#include "GuiTestSupport.h"
#include "PropertySet.h"
#include "core/RescueString.h"

#include <gtest/gtest.h>
#include <wx/dataview.h>

#include <memory>
#include <string>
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

std::vector<Row> ShownRows(const wxTreeListCtrl& list) {
    return RowsUnder(list, list.GetRootItem());
}

class PropertyListCtrlTest : public vtest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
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
    EXPECT_EQ(list->GetName(), "treelistctrl");
    EXPECT_FALSE(list->HasFlag(wxTL_CHECKBOX));
    EXPECT_FALSE(list->HasFlag(wxTL_MULTIPLE));
    EXPECT_TRUE(ShownRows(*list).empty());
}

TEST_F(PropertyListCtrlTest, ShowsOneRowPerPropertyAndNumberedElementRows) {
    const unsigned char bytes[] = {1, 2, 255};
    const float coordinates[] = {0.5f, 0.1f};
    RescueString noText;
    PropertySet set;
    set.AddProperty("BlockName", "North");
    set.AddProperty("Values", bytes, 3);
    set.AddProperty("Active", true);
    set.AddProperty("X", coordinates, 2, 1000.0);
    set.AddProperty("Comment", noText);
    set.AddProperty("Empty", bytes, 0);
    list->SetProperties(set);

    const std::vector<Row> rows = ShownRows(*list);
    ASSERT_EQ(rows.size(), 6u);
    const char* names[] = {"BlockName", "Values", "Active", "X", "Comment", "Empty"};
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
    const char* byteTexts[] = {"1", "2", "255"};
    for (size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(rows[1].children[j].name, std::to_string(j));
        EXPECT_EQ(rows[1].children[j].value, byteTexts[j]);
        EXPECT_TRUE(rows[1].children[j].children.empty());
    }
    ASSERT_EQ(rows[3].children.size(), 2u);
    EXPECT_EQ(rows[3].children[0].name, "0");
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
    EXPECT_EQ(rows[0].value, "2.500000");
    EXPECT_TRUE(rows[0].children.empty());

    list->SetProperties(PropertySet());
    EXPECT_TRUE(ShownRows(*list).empty());
}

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

TEST(PropertyListCtrlClassTest, IsRegisteredByName) {
    const wxClassInfo* info = wxClassInfo::FindClass("PropertyListCtrl");
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->IsKindOf(wxCLASSINFO(wxWindow)));
    std::unique_ptr<wxObject> made(info->CreateObject());
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<PropertyListCtrl*>(made.get()), nullptr);
    EXPECT_EQ(made->GetClassInfo(), info);
}

} // namespace
