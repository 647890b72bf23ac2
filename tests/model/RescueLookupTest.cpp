/*
 * Tests how RescueLookup reads a named lookup of typed items from text and binary records and
 * writes the same bytes back. The helpers build each record with RecordBytes for a Form, which
 * sets the binary flag and the version. A lookup is read through a RescueIOContext whose
 * BinaryFlag and ReadFileVersion must match the record. Writing needs a Relink to a model first,
 * because the lookup writes through its model's context. The other tests cover unknown item kinds,
 * tables of no rows, counts refused before any allocation, truncated input and reading through an
 * object list.
 */
#include "model/RescueLookup.h"
#include "RecordBytes.h"
#include "TestFiles.h"
#include "TestForms.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectList.h"
#include "core/RescueString.h"
#include "model/RescueModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

using vtest::Contents;
using vtest::EmptyStream;
using vtest::Form;
using vtest::RecordBytes;
using vtest::StreamOf;

namespace {

// A string item's record: its id, then its translation text.
RecordBytes LookupString(const Form& f, int id, const std::string& text) {
    RecordBytes r(f.binary, f.version);
    r.Comment("; Lookup String").Int(id).String(text).EodFrom37();
    return r;
}

// A table item's record: its id, its row count, then 2 * rows floats counting up by one from
// first; rows 3 with first 0.5 gives 0.5, 1.5, … 5.5.
RecordBytes LookupTable(const Form& f, int id, int rows, float first) {
    RecordBytes r(f.binary, f.version);
    r.Comment("; Lookup Table").Int(id).Int(rows);
    for (int i = 0; i < 2 * rows; ++i) r.Float(first + static_cast<float>(i));
    r.EodFrom37();
    return r;
}

// A lookup of three items: a string, an empty slot and a table of 3 rows.
RecordBytes ThreeItems(const Form& f) {
    // Each item in the lookup is preceded by its kind code, so the reader knows which item class
    // reads the bytes that follow.
    RecordBytes r(f.binary, f.version);
    r.Comment("; Lookup").Int(30).String("Facies").Int(3);
    r.Int(RescueTypeLookupString).Append(LookupString(f, 31, "Sand"));
    // Kind 0 stores no item; the slot is read back as a null item at index 1.
    r.Int(0);
    r.Int(RescueTypeLookupTable).Append(LookupTable(f, 32, 3, 0.5f));
    r.EodFrom37();
    return r;
}

class LookupRecord : public ::testing::TestWithParam<Form> {};

TEST_P(LookupRecord, ReadsItemsOfEachKindAndWritesTheSameBytes) {
    const Form form = GetParam();
    RecordBytes record = ThreeItems(form);
    RecordBytes next(form.binary, form.version);
    // A record placed after the lookup; reading -8 from it proves the lookup consumed exactly its
    // own bytes.
    next.Int(-8);
    auto stream = StreamOf(record.Bytes() + next.Bytes());

    RescueIOContext context;
    context.BinaryFlag = form.binary;
    context.ReadFileVersion = form.version;
    RescueLookup lookup(context, stream.get());
    EXPECT_EQ(lookup.Id(), 30);
    EXPECT_STREQ(lookup.LookupName->RawText(), "Facies");
    // The name comparison is case-sensitive: "facies" does not match "Facies".
    EXPECT_EQ(lookup.NameEquals("Facies"), 1);
    EXPECT_EQ(lookup.NameEquals("facies"), 0);
    ASSERT_EQ(lookup.itemCount, 3);

    RescueLookupItem* first = lookup.GetItem(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->TypeCode(), RescueTypeLookupString);
    EXPECT_EQ(first->Id(), 31);
    EXPECT_STREQ(static_cast<RescueLookupString*>(first)->Translation->RawText(), "Sand");
    EXPECT_EQ(lookup.GetItem(1), nullptr);
    RescueLookupItem* third = lookup.GetItem(2);
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(third->TypeCode(), RescueTypeLookupTable);
    auto* table = static_cast<RescueLookupTable*>(third);
    EXPECT_EQ(table->Rows, 3);
    // A table of 3 rows holds 6 values, read in the order they were laid.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(table->values[i], 0.5f + static_cast<float>(i));
    // Indexes past the end or below zero answer null rather than reading outside the slots.
    EXPECT_EQ(lookup.GetItem(3), nullptr);
    EXPECT_EQ(lookup.GetItem(-1), nullptr);
    EXPECT_EQ(context.ReadInt(stream.get()), -8);
    EXPECT_STREQ(context.GetErrorText(), "");

    // The lookup writes through its model's context.
    RescueModel model(context);
    // Write goes through the model's context, so the FileVersion set on that context chooses the
    // written form.
    lookup.Relink(&model);
    EXPECT_EQ(lookup.model, &model);
    context.FileVersion = form.version;
    auto out = EmptyStream();
    lookup.Write(out.get());
    EXPECT_EQ(Contents(out.get()), record.Bytes());
}

INSTANTIATE_TEST_SUITE_P(Forms, LookupRecord, ::testing::ValuesIn(vtest::Forms({20, 36, 37})),
                         vtest::FormName());

TEST(RescueLookup, AnUnknownKindIsAnEmptySlotAndTheNextIntIsTheNextKind) {
    // Kinds that match no item class (5 here, and -2 further on) read nothing more; the next int
    // is taken as the next slot's kind.
    const Form form{true, 37};
    RecordBytes r(form.binary, form.version);
    r.Int(30).String("L").Int(3);
    r.Int(5); // unknown: nothing follows
    r.Int(RescueTypeLookupString).Append(LookupString(form, 31, "x"));
    r.Int(-2);
    // Reading 1234 after the end marker shows that the lookup consumed its end marker.
    r.Eod().Int(1234);
    auto stream = StreamOf(r.Bytes());
    RescueIOContext context;
    context.BinaryFlag = 1;
    context.ReadFileVersion = 37;
    RescueLookup lookup(context, stream.get());
    EXPECT_EQ(lookup.GetItem(0), nullptr);
    ASSERT_NE(lookup.GetItem(1), nullptr);
    EXPECT_EQ(lookup.GetItem(1)->Id(), 31);
    EXPECT_EQ(lookup.GetItem(2), nullptr);
    EXPECT_EQ(context.ReadInt(stream.get()), 1234);

    // An empty slot is written as kind 0.
    RescueModel model(context);
    lookup.Relink(&model);
    // The lookup was read from version 37 binary but is written as version 36 text; both unknown
    // kinds come back as kind 0, and no end marker follows the lookup.
    context.BinaryFlag = 0;
    context.FileVersion = 36;
    auto out = EmptyStream();
    lookup.Write(out.get());
    EXPECT_EQ(Contents(out.get()), "; Lookup\n30\nL\n3\n0\n37\n; Lookup String\n31\nx\n0\n");
}

// A zero row count leaves values null instead of allocating an empty array; the table still writes
// back the bytes it was read from.
TEST(RescueLookup, ATableOfNoRowsHasNoValues) {
    for (bool binary : {false, true}) {
        const Form form{binary, 37};
        RecordBytes record = LookupTable(form, 12, 0, 0);
        auto stream = StreamOf(record.Bytes());
        RescueIOContext context;
        context.BinaryFlag = binary;
        context.ReadFileVersion = 37;
        RescueLookupTable table(context, stream.get());
        EXPECT_EQ(table.Rows, 0);
        EXPECT_EQ(table.values, nullptr);
        EXPECT_EQ(table.IsA(RescueTypeLookupTable), 1);
        EXPECT_EQ(table.IsA(RescueTypeLookupItem), 1);
        EXPECT_EQ(table.IsA(RescueTypeLookupString), 0);
        context.FileVersion = 37;
        auto out = EmptyStream();
        table.Write(context, out.get());
        EXPECT_EQ(Contents(out.get()), record.Bytes());
    }
}

// Each count is checked against what the remaining file can hold before any memory is allocated.
// The error names the lookup or table id and the count that was refused.
TEST(RescueLookup, HostileCountsAreRefusedBeforeAllocating) {
    struct Case {
        bool table; // the count is a table's Rows rather than the item count
        int count;
        const char* message;
    } cases[] = {
        {false, -1, "Lookup 30: item count -1 is negative or more than the file holds."},
        {false, 2147483647,
         "Lookup 30: item count 2147483647 is negative or more than the file holds."},
        {false, 100000, "Lookup 30: item count 100000 is negative or more than the file holds."},
        {true, -3, "Lookup table 31: row count -3 is negative or more than the file holds."},
        {true, 1073741824,
         "Lookup table 31: row count 1073741824 is negative or more than the file holds."},
        {true, 2147483647,
         "Lookup table 31: row count 2147483647 is negative or more than the file holds."},
    };
    for (bool binary : {false, true}) {
        for (const Case& c : cases) {
            RecordBytes r(binary, 37);
            r.Int(30).String("L");
            if (c.table) {
                // The table case wraps a single table item, id 31, in a lookup of one item, so the
                // refusal happens inside the item.
                r.Int(1).Int(RescueTypeLookupTable).Int(31).Int(c.count);
            } else {
                r.Int(c.count);
            }
            // A few floats and end markers follow the count, so the file is far too small for any
            // of the counts and the refusal depends on size.
            r.Float(1).Float(2).Eod().Eod();
            auto stream = StreamOf(r.Bytes());
            RescueIOContext context;
            context.BinaryFlag = binary;
            context.ReadFileVersion = 37;
            RescueLookup lookup(context, stream.get());
            SCOPED_TRACE(c.message);
            EXPECT_TRUE(context.StreamFailed());
            EXPECT_STREQ(context.GetErrorText(), c.message);
            // A refused row count leaves the table in place with no rows and no values. A refused
            // item count leaves the lookup with no items.
            if (c.table) {
                ASSERT_NE(lookup.GetItem(0), nullptr);
                auto* table = static_cast<RescueLookupTable*>(lookup.GetItem(0));
                EXPECT_EQ(table->Rows, 0);
                EXPECT_EQ(table->values, nullptr);
            } else {
                EXPECT_EQ(lookup.itemCount, 0);
                EXPECT_EQ(lookup.GetItem(0), nullptr);
            }
        }
    }
}

TEST(RescueLookup, ATruncatedLookupKeepsTheItemsRead) {
    const Form form{true, 37};
    std::string bytes = ThreeItems(form).Bytes();
    // Cutting 10 bytes from the end breaks the record inside the table item. The item count and
    // the string item read before the break are kept.
    auto stream = StreamOf(bytes.substr(0, bytes.size() - 10));
    RescueIOContext context;
    context.BinaryFlag = 1;
    context.ReadFileVersion = 37;
    RescueLookup lookup(context, stream.get());
    EXPECT_TRUE(context.StreamFailed());
    EXPECT_EQ(lookup.itemCount, 3);
    ASSERT_NE(lookup.GetItem(0), nullptr);
    EXPECT_STREQ(static_cast<RescueLookupString*>(lookup.GetItem(0))->Translation->RawText(),
                 "Sand");
}

// Without a Relink the lookup has no model, and Write writes nothing at all.
TEST(RescueLookup, AnUnrelinkedLookupWritesNothing) {
    const Form form{false, 30};
    auto stream = StreamOf(ThreeItems(form).Bytes());
    RescueIOContext context;
    context.ReadFileVersion = 30;
    RescueLookup lookup(context, stream.get());
    auto out = EmptyStream();
    lookup.Write(out.get());
    EXPECT_EQ(Contents(out.get()), "");
    // The lookup counts as a history object but not as a lookup item.
    EXPECT_EQ(lookup.IsA(RescueTypeLookup), 1);
    EXPECT_EQ(lookup.IsA(RescueTypeHistoryObject), 1);
    EXPECT_EQ(lookup.IsA(RescueTypeLookupItem), 0);
}

// ReadLookups reads a count, then that many lookup records; DeleteAll frees the two lookups the
// list holds.
TEST(RescueLookup, TheModelsListReaderReadsLookups) {
    const Form form{false, 37};
    RecordBytes r(false, 37);
    r.Int(2).Append(ThreeItems(form)).Append(ThreeItems(form));
    auto stream = StreamOf(r.Bytes());
    RescueIOContext context;
    context.ReadFileVersion = 37;
    RescueObjectList list;
    list.ReadLookups(context, stream.get());
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetItem(1)->TypeCode(), RescueTypeLookup);
    list.DeleteAll();
}

} // namespace
