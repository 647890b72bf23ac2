/*
 * Tests RescueObject ids, type codes and IsA answers, and the history-link sets of
 * RescueHistoryObject. Ids come from the context's NextId counter: each new object takes it and
 * advances it. ReadId, in text or big-endian binary, stores the id read and raises the counter
 * past it, saturating at INT_MAX. MentionedThing derives from RescueHistoryObject with the unit
 * code and answers that code in its own IsA before deferring to the base chain, as the comment on
 * the class describes.
 */
#include "core/RescueObject.h"
#include "TestFiles.h"
#include "core/RescueIOContext.h"
#include "core/RescueObjectSet.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using vtest::BE32;
using vtest::StreamOf;

namespace {

// A history object with a code of its own, as the model classes derive.
class MentionedThing : public RescueHistoryObject {
public:
    // Passes RescueTypeUnit as the object's type code, which TypeCode then reports.
    explicit MentionedThing(RescueIOContext& context)
        : RescueHistoryObject(context, RescueTypeUnit) {}
    int16_t IsA(int code) override {
        // Answers its own code and leaves every other code to the base class.
        return code == RescueTypeUnit ? 1 : RescueHistoryObject::IsA(code);
    }
};

TEST(RescueObject, NewObjectsTakeTheNextId) {
    RescueIOContext context;
    // a takes 7 and b takes 8, leaving the counter at 9.
    context.NextId = 7;
    RescueObject a(context, RescueTypeObject);
    RescueObject b(context, RescueTypeBlock);
    EXPECT_EQ(a.Id(), 7);
    EXPECT_EQ(b.Id(), 8);
    EXPECT_EQ(b.TypeCode(), RescueTypeBlock);
    EXPECT_EQ(context.NextId, 9);
}

TEST(RescueObject, ReadIdKeepsTheCounterAboveEveryIdRead) {
    // counterAfter is the larger of counter and stored + 1, with stored + 1 held at INT_MAX: 3
    // keeps 5, 9 moves it to 10, -4 keeps 5.
    struct Case {
        int counter;
        int stored;
        int counterAfter;
    } cases[] = {
        {5, 5, 6},
        {5, 3, 5},
        {5, 9, 10},
        {5, -4, 5},
        {5, INT_MAX - 1, INT_MAX},
        {5, INT_MAX, INT_MAX}, // saturated, never negative
        {INT_MAX, INT_MAX, INT_MAX},
    };
    for (bool binary : {false, true}) {
        for (const Case& c : cases) {
            RescueIOContext context;
            context.BinaryFlag = binary ? 1 : 0;
            context.NextId = c.counter;
            RescueObject object(context, RescueTypeObject);
            // Building the object used up one id, so the counter is set back before the read to
            // test it as the case gives it.
            context.NextId = c.counter;
            // Binary form holds the id as four big-endian bytes of its two's-complement pattern;
            // text form holds it as a decimal line.
            auto file = StreamOf(binary ? BE32(static_cast<uint32_t>(c.stored))
                                        : std::to_string(c.stored) + "\n");
            object.ReadId(context, file.get());
            EXPECT_EQ(object.Id(), c.stored) << c.stored;
            EXPECT_EQ(context.NextId, c.counterAfter) << c.counter << " " << c.stored;
        }
    }
}

// At INT_MAX both objects get the same id and the counter never wraps to a negative value.
TEST(RescueObject, ASaturatedCounterRepeatsTheLargestId) {
    RescueIOContext context;
    context.NextId = INT_MAX;
    RescueObject a(context, RescueTypeObject);
    RescueObject b(context, RescueTypeObject);
    EXPECT_EQ(a.Id(), INT_MAX);
    EXPECT_EQ(b.Id(), INT_MAX);
    EXPECT_EQ(context.NextId, INT_MAX);
}

TEST(RescueObject, RootAnswersOnlyItsOwnCode) {
    RescueIOContext context;
    RescueObject object(context, RescueTypeObject);
    EXPECT_EQ(object.IsA(RescueTypeObject), 1);
    // Every code other than its own answers 0, including 0 and -1; NameEquals on the root answers
    // 0 for any name, even an empty one.
    for (int code : {0, 2, 50, 82, -1}) EXPECT_EQ(object.IsA(code), 0) << code;
    EXPECT_EQ(object.NameEquals("anything"), 0);
    EXPECT_EQ(object.NameEquals(""), 0);
}

TEST(RescueHistoryObject, AnswersItsCodeFiftyAndOne) {
    RescueIOContext context;
    MentionedThing thing(context);
    // Calls through a base reference reach the override.
    RescueObject& root = thing;
    EXPECT_EQ(root.IsA(RescueTypeUnit), 1);
    EXPECT_EQ(root.IsA(RescueTypeHistoryObject), 1);
    EXPECT_EQ(root.IsA(RescueTypeObject), 1);
    EXPECT_EQ(root.IsA(RescueTypeHorizon), 0);
    EXPECT_EQ(root.IsA(RescueTypeLogicalOrderEntry), 0);
    // The qualified call skips the override, and the base chain alone does not answer the unit
    // code.
    EXPECT_EQ(thing.RescueHistoryObject::IsA(RescueTypeUnit), 0);
    EXPECT_EQ(thing.TypeCode(), RescueTypeUnit);
}

// Both link sets stay null until something is added; removals from a null set do nothing and do
// not create it, and destruction works with them still null.
TEST(RescueHistoryObject, NeverLinkedHasNoSets) {
    RescueIOContext context;
    auto thing = std::make_unique<MentionedThing>(context);
    EXPECT_EQ(thing->FirstHistoryLinks, nullptr);
    EXPECT_EQ(thing->SecondHistoryLinks, nullptr);
    RescueObject history(context, RescueTypeHistory);
    thing->RemoveFirstHistoryLink(&history);
    thing->RemoveSecondHistoryLink(&history);
    EXPECT_EQ(thing->FirstHistoryLinks, nullptr);
    EXPECT_EQ(thing->SecondHistoryLinks, nullptr);
    thing.reset();
}

TEST(RescueHistoryObject, LinkSetsAreCreatedOnFirstUse) {
    RescueIOContext context;
    RescueObject first(context, RescueTypeHistory);
    RescueObject second(context, RescueTypeHistory);
    auto thing = std::make_unique<MentionedThing>(context);
    thing->AddSecondHistoryLink(&second);
    EXPECT_EQ(thing->FirstHistoryLinks, nullptr);
    ASSERT_NE(thing->SecondHistoryLinks, nullptr);
    // Adding the same history twice keeps one entry, so the count is 2 after three adds.
    thing->AddFirstHistoryLink(&first);
    thing->AddFirstHistoryLink(&first);
    thing->AddFirstHistoryLink(&second);
    ASSERT_NE(thing->FirstHistoryLinks, nullptr);
    EXPECT_EQ(thing->FirstHistoryLinks->Count(), 2);
    EXPECT_EQ(thing->FirstHistoryLinks->GetItem(0), &first);
    // Removing the first entry shifts the second to index 0.
    thing->RemoveFirstHistoryLink(&first);
    EXPECT_EQ(thing->FirstHistoryLinks->Count(), 1);
    EXPECT_EQ(thing->FirstHistoryLinks->GetItem(0), &second);
    // Destruction ends even though these stand-in histories never take
    // themselves out of the sets.
    thing.reset();
}

} // namespace
