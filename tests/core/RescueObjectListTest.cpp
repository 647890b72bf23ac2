/*
 * Exercises RescueObjectList, a growable array of untyped pointers with its own count and
 * capacity. Clear and ClearStrings delete the items but keep the array for reuse, DeleteAll and
 * DeleteAllStrings also free the array, and Forget only drops the pointers. ReadElements<T>
 * deletes what the list held, reads a count and constructs one T per element from the stream. The
 * Write templates emit a count followed by each element's record. Element counts its live
 * instances and writes scaled values, so a test can tell which elements were deleted and which
 * write overload ran.
 */
#include "core/RescueObjectList.h"
#include "TestFiles.h"
#include "core/RescueIOContext.h"
#include "core/RescueObject.h"
#include "core/RescueString.h"

#include <gtest/gtest.h>

#include <string>

using vtest::BE32;
using vtest::Contents;
using vtest::EmptyStream;
using vtest::StreamOf;

namespace {

// Raised by each Element constructor and lowered by its destructor. Tests reset it before
// counting.
int liveElements = 0;

// A record of one int, read by its reading constructor.
class Element : public RescueObject {
public:
    Element(RescueIOContext& context, FILE* stream)
        : RescueObject(context, RescueTypeObject), context_(context) {
        // The counter rises even when this read fails, so an element cut short by the stream still
        // counts as live.
        value = context.ReadInt(stream);
        ++liveElements;
    }
    ~Element() override { --liveElements; }
    // The two overloads scale by 10 and by 100, so the output shows which one a writer called.
    void Write(FILE* stream) { context_.WriteInt(value * 10, stream); }
    void Write(RescueIOContext& context, FILE* stream) { context.WriteInt(value * 100, stream); }
    // Odd values write no record.
    bool WritesRecord() const { return value % 2 == 0; }
    int value;

private:
    // Context stored at construction and used by the one-argument Write.
    RescueIOContext& context_;
};

// A record of no bytes at all.
class EmptyRecord : public RescueObject {
public:
    // Reads no bytes, so a read of this type can never fail and end a list reader's loop.
    EmptyRecord(RescueIOContext& context, FILE*) : RescueObject(context, RescueTypeObject) {}
};

// Capacity grows in steps of ten: the 11th append takes 10 to 20 and the 21st takes 20 to 30.
TEST(RescueObjectList, GrowsByTenAndKeepsItsArrayOnClear) {
    RescueIOContext context;
    RescueObjectList list;
    EXPECT_EQ(list.capacity, 10);
    EXPECT_EQ(list.Count(), 0);
    for (int i = 0; i < 10; ++i) list.Append(new RescueObject(context, RescueTypeObject));
    EXPECT_EQ(list.capacity, 10);
    list.Append(new RescueObject(context, RescueTypeObject));
    EXPECT_EQ(list.capacity, 20);
    for (int i = 11; i < 21; ++i) list.Append(new RescueObject(context, RescueTypeObject));
    EXPECT_EQ(list.capacity, 30);
    EXPECT_EQ(list.Count(), 21);

    // Kept to check that Clear leaves the same array in place.
    void** array = list.items;
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.capacity, 30);
    for (int i = 0; i < 30; ++i) list.Append(new RescueObject(context, RescueTypeObject));
    // Thirty appends after Clear fit in the kept array without reallocating.
    EXPECT_EQ(list.items, array);
    EXPECT_EQ(list.capacity, 30);
    list.DeleteAll();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.items, nullptr);
}

TEST(RescueObjectList, AccessFindAndRemove) {
    RescueIOContext context;
    // Ids come from NextId in construction order, so a, b and c get 100, 101 and 102.
    context.NextId = 100;
    RescueObject a(context, RescueTypeObject); // 100
    RescueObject b(context, RescueTypeObject); // 101
    RescueObject c(context, RescueTypeObject); // 102
    RescueObjectList list;
    list.Append(&a);
    list.Append(&b);
    list.Append(&a);
    list.Append(&c);
    EXPECT_EQ(list.GetItem(-1), nullptr);
    EXPECT_EQ(list.GetItem(4), nullptr);
    EXPECT_EQ(list.GetItem(3), &c);
    EXPECT_EQ(list.GetSlot(1), &b);
    EXPECT_EQ(list.FindById(102), &c);
    EXPECT_EQ(list.FindById(103), nullptr);

    list.Remove(&a); // only the first occurrence
    ASSERT_EQ(list.Count(), 3);
    // The items after the removed one shift down to fill the gap.
    EXPECT_EQ(list.GetItem(0), &b);
    EXPECT_EQ(list.GetItem(1), &a);
    EXPECT_EQ(list.GetItem(2), &c);
    list.Remove(&list); // absent: nothing
    EXPECT_EQ(list.Count(), 3);
    // Forget is needed here because a, b and c live on the stack and must not be deleted.
    list.Forget(); // not owned: nothing deleted
    EXPECT_EQ(list.Count(), 0);
}

TEST(RescueObjectList, DeletingFormsTolerateNullItems) {
    RescueIOContext context;
    liveElements = 0;
    auto file = StreamOf("1\n2\n");
    RescueObjectList list;
    list.Append(new Element(context, file.get()));
    // The null slot between the two elements is skipped when Clear deletes.
    list.Append(nullptr);
    list.Append(new Element(context, file.get()));
    EXPECT_EQ(liveElements, 2);
    list.Clear();
    EXPECT_EQ(liveElements, 0);

    RescueObjectList strings;
    strings.Append(new RescueString("one"));
    strings.Append(nullptr);
    strings.ClearStrings();
    EXPECT_EQ(strings.Count(), 0);
    strings.Append(new RescueString("two"));
    strings.DeleteAllStrings();
    EXPECT_EQ(strings.items, nullptr);
}

struct ReaderCase {
    const char* name;
    bool binary;
    std::string bytes;
    int expectedCount;
    bool failed;
};

// Negative counts read no elements. In "binary truncated" the count is 5, two whole records follow
// and one byte starts the third, so three elements are kept and the failure is set. In "count
// missing" the read fails before any element.
TEST(RescueObjectList, ReaderCounts) {
    const ReaderCase cases[] = {
        {"text zero", false, "0\n7\n", 0, false},
        {"text negative", false, "-3\n7\n", 0, false},
        {"text three", false, "3\n1\n2\n3\n", 3, false},
        {"binary zero", true, BE32(0), 0, false},
        {"binary negative", true, BE32(0xfffffffe) + BE32(5), 0, false},
        {"binary two", true, BE32(2) + BE32(4) + BE32(5), 2, false},
        // Two whole records, then the stream ends inside the third: the
        // record being read when it failed is kept (its constructor ran).
        {"binary truncated", true, BE32(5) + BE32(4) + BE32(5) + "\x01", 3, true},
        {"text truncated", false, "4\n1\n2\n", 3, true},
        {"count missing", true, "", 0, true},
    };
    for (const ReaderCase& c : cases) {
        RescueIOContext context;
        context.BinaryFlag = c.binary ? 1 : 0;
        liveElements = 0;
        RescueObjectList list;
        // A list reader replaces what the list held.
        auto old = StreamOf(c.binary ? BE32(9) : "9\n");
        // This preloaded element must be deleted by ReadElements; liveElements matching the
        // expected count shows that it was.
        list.Append(new Element(context, old.get()));
        auto file = StreamOf(c.bytes);
        list.ReadElements<Element>(context, file.get());
        EXPECT_EQ(list.Count(), c.expectedCount) << c.name;
        EXPECT_EQ(liveElements, c.expectedCount) << c.name;
        EXPECT_EQ(context.StreamFailed(), c.failed) << c.name;
        for (int i = 0; i < list.Count(); ++i) EXPECT_NE(list.GetItem(i), nullptr) << c.name;
        if (c.expectedCount >= 2 && !c.failed) {
            // The second element read is 5 in the binary cases and 2 in the text ones.
            EXPECT_EQ(static_cast<Element*>(list.GetItem(1))->value, c.binary ? 5 : 2) << c.name;
        }
        list.DeleteAll();
    }
}

TEST(RescueObjectList, ACountAboveWhatTheFileHoldsStopsAtItsEnd) {
    // Records of no bytes cannot end the loop by failing; the count is
    // bounded by the bytes left instead.
    RescueIOContext context;
    context.BinaryFlag = 1;
    // One element per byte left after the count gives the expected 100, and the failure is still
    // set.
    auto file = StreamOf(BE32(0x7fffffff) + std::string(100, 'x'));
    RescueObjectList list;
    list.ReadElements<EmptyRecord>(context, file.get());
    EXPECT_EQ(list.Count(), 100);
    EXPECT_TRUE(context.StreamFailed());
    list.DeleteAll();
}

TEST(RescueObjectList, WritingWalks) {
    RescueIOContext context;
    auto file = StreamOf("3\n1\n2\n4\n");
    RescueObjectList list;
    list.ReadElements<Element>(context, file.get());
    ASSERT_EQ(list.Count(), 3);

    auto all = EmptyStream();
    // WriteAll and WriteOwnerRecords call the one-argument Write (values times 10), while
    // WriteAllWithContext calls the context overload (times 100).
    list.WriteAll<Element>(context, all.get());
    EXPECT_EQ(Contents(all.get()), "3\n10\n20\n40\n");

    auto withContext = EmptyStream();
    list.WriteAllWithContext<Element>(context, withContext.get());
    EXPECT_EQ(Contents(withContext.get()), "3\n100\n200\n400\n");

    auto owners = EmptyStream();
    list.WriteOwnerRecords<Element>(context, owners.get());
    EXPECT_EQ(Contents(owners.get()), "3\n10\n20\n40\n");

    // The count names only the properties that write a record.
    auto properties = EmptyStream();
    list.WriteProperties<Element>(context, properties.get());
    // Of the values 1, 2 and 4, only the two even ones write a record, which gives the count of 2.
    EXPECT_EQ(Contents(properties.get()), "2\n10\n20\n40\n");

    // Switching to binary changes only the encoding: each int becomes a big-endian 32-bit value.
    context.BinaryFlag = 1;
    auto binary = EmptyStream();
    list.WriteAll<Element>(context, binary.get());
    EXPECT_EQ(Contents(binary.get()), BE32(3) + BE32(10) + BE32(20) + BE32(40));
    list.DeleteAll();
}

} // namespace
