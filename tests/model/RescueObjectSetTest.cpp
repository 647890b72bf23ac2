/*
 * Checks RescueObjectSet against a reference that keeps insertion order in a vector and membership
 * in a std::set. A parameterized test adds ten thousand objects in ascending, descending or
 * shuffled address order and mixes in removals, re-adds and removals of non-members. Along the way
 * it compares counts, membership, and forward, backward and random indexed reads, then drains the
 * set from the middle. Smaller tests cover chunks of twenty, unlinking of an emptied middle chunk,
 * rejection of duplicates and null, index shifts after removal, and RescueTypedSet's forwarding
 * and Reset.
 */
#include "RescueObjectSet.h"
#include "RescueIOContext.h"
#include "RescueObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// A pool of objects whose addresses the tests order as they need.
class ObjectPool {
public:
    // Every object is built on the one shared context_, and the pool keeps ownership, so the raw
    // pointers in objects stay valid for the whole test.
    explicit ObjectPool(int n) {
        for (int i = 0; i < n; ++i) owned_.push_back(std::make_unique<RescueObject>(context_, 1));
        for (auto& o : owned_) objects.push_back(o.get());
    }
    std::vector<RescueObject*> objects;

private:
    // Declared before owned_, so it is constructed first and destroyed after every object that was
    // built on it.
    RescueIOContext context_;
    std::vector<std::unique_ptr<RescueObject>> owned_;
};

// The reference: insertion order in a vector, membership in a std::set.
struct Reference {
    std::vector<RescueObject*> order;
    std::set<RescueObject*> members;

    // insert reports false for a current member, so re-adding a member keeps its old position; an
    // object removed earlier is appended at the end again.
    void Add(RescueObject* o) {
        if (members.insert(o).second) order.push_back(o);
    }
    // Returns 0 or 1, the same values set.Remove is expected to give; find runs only after erase
    // confirmed membership, so it never returns end.
    int Remove(RescueObject* o) {
        if (!members.erase(o)) return 0;
        order.erase(std::find(order.begin(), order.end(), o));
        return 1;
    }
};

// Reading every index upwards and then downwards makes the set step its position both ways; -1 and
// n lie outside the range and must give nullptr.
void ExpectSameWalks(RescueObjectSet& set, const Reference& ref) {
    const int n = static_cast<int>(ref.order.size());
    ASSERT_EQ(set.Count, n);
    for (int i = 0; i < n; ++i) ASSERT_EQ(set.GetItem(i), ref.order[i]) << "forward " << i;
    for (int i = n - 1; i >= 0; --i) ASSERT_EQ(set.GetItem(i), ref.order[i]) << "backward " << i;
    EXPECT_EQ(set.GetItem(-1), nullptr);
    EXPECT_EQ(set.GetItem(n), nullptr);
}

enum class Order { Ascending, Descending, Random };

class ObjectSetDifferential : public ::testing::TestWithParam<Order> {};

TEST_P(ObjectSetDifferential, MatchesVectorAndSetReference) {
    constexpr int kObjects = 10000;
    // The last 500 objects are never added and serve as non-members.
    ObjectPool pool(kObjects + 500);
    std::vector<RescueObject*> objects = pool.objects;
    std::vector<RescueObject*> strangers(objects.end() - 500, objects.end());
    objects.resize(kObjects);
    // Each order gets its own seed: 1234, 1235 and 1236 for Ascending, Descending and Random.
    std::mt19937 random(1234 + static_cast<int>(GetParam()));
    switch (GetParam()) {
    case Order::Ascending:
        std::sort(objects.begin(), objects.end());
        break;
    case Order::Descending:
        // Sorting through reverse iterators leaves the addresses in descending order.
        std::sort(objects.rbegin(), objects.rend());
        break;
    case Order::Random:
        std::shuffle(objects.begin(), objects.end(), random);
        break;
    }

    RescueObjectSet set;
    Reference ref;
    std::uniform_int_distribution<int> percent(0, 99);
    for (int i = 0; i < kObjects; ++i) {
        set.Add(objects[i]);
        ref.Add(objects[i]);
        // Out of 100, rolls 0–19 remove a member, 20–24 add an object again, 25–27 try to remove a
        // non-member, and the rest do nothing.
        int roll = percent(random);
        if (roll < 20 && !ref.order.empty()) {
            // Remove a random member, found through indexed access.
            int index = std::uniform_int_distribution<int>(0, set.Count - 1)(random);
            // The member is found by index, so each removal also checks an indexed read against
            // the reference.
            RescueObject* member = set.GetItem(index);
            ASSERT_EQ(member, ref.order[index]);
            ASSERT_EQ(set.Remove(member), ref.Remove(member));
        } else if (roll < 25) {
            // Add again something seen before: a member or a removed one.
            RescueObject* again = objects[std::uniform_int_distribution<int>(0, i)(random)];
            // A current member must keep its place, while a removed one must go to the end.
            set.Add(again);
            ref.Add(again);
        } else if (roll < 28) {
            // The 500 non-members are cycled by the step number; removing any of them must return
            // 0.
            RescueObject* stranger = strangers[static_cast<size_t>(i) % strangers.size()];
            ASSERT_EQ(set.Remove(stranger), 0);
        }
        // Every 97th step probes any of the ten thousand objects, including ones not yet added.
        if (i % 97 == 0) {
            RescueObject* probe =
                objects[std::uniform_int_distribution<int>(0, kObjects - 1)(random)];
            ASSERT_EQ(set.Contains(probe), ref.members.count(probe) == 1);
        }
        // A full walk runs at steps 999, 1999 and so on.
        if (i % 1000 == 999) ExpectSameWalks(set, ref);
        ASSERT_EQ(set.Count, static_cast<int>(ref.order.size()));
    }
    ExpectSameWalks(set, ref);
    for (RescueObject* o : objects) ASSERT_EQ(set.Contains(o), ref.members.count(o) == 1);
    for (RescueObject* o : strangers) ASSERT_FALSE(set.Contains(o));

    // Random access after removals, and around the cursor.
    for (int k = 0; k < 2000; ++k) {
        int index = std::uniform_int_distribution<int>(0, set.Count - 1)(random);
        ASSERT_EQ(set.GetItem(index), ref.order[index]);
        // Reading the neighbours on either side checks single steps away from the position just
        // read.
        if (index + 1 < set.Count) {
            ASSERT_EQ(set.GetItem(index + 1), ref.order[index + 1]);
        }
        if (index > 0) {
            ASSERT_EQ(set.GetItem(index - 1), ref.order[index - 1]);
        }
    }

    // Drain the set from the middle outwards; every walk stays in order.
    while (!ref.order.empty()) {
        // Taking the middle element, for example index 2 of 5, removes from inside chunks rather
        // than only at the ends.
        RescueObject* member = ref.order[ref.order.size() / 2];
        ASSERT_EQ(set.Remove(member), 1);
        ref.Remove(member);
        // Walks run whenever the size is a multiple of 1500, including the final size of 0.
        if (ref.order.size() % 1500 == 0) ExpectSameWalks(set, ref);
    }
    EXPECT_EQ(set.Count, 0);
    EXPECT_EQ(set.GetItem(0), nullptr);
    EXPECT_EQ(set.ChunkCount(), 1); // the only chunk stays, empty
}

std::string OrderName(const ::testing::TestParamInfo<Order>& info) {
    switch (info.param) {
    case Order::Ascending:
        return "Ascending";
    case Order::Descending:
        return "Descending";
    case Order::Random:
        return "Random";
    }
    return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(InsertOrders, ObjectSetDifferential,
                         ::testing::Values(Order::Ascending, Order::Descending, Order::Random),
                         OrderName);

TEST(RescueObjectSet, RemovingEveryMemberOfAMiddleChunkUnlinksIt) {
    ObjectPool pool(10000);
    RescueObjectSet set;
    Reference ref;
    for (RescueObject* o : pool.objects) {
        set.Add(o);
        ref.Add(o);
    }
    // Adding in pool order fills 10000 / 20 = 500 full chunks, and ref.order matches pool.objects.
    ASSERT_EQ(set.ChunkCount(), 10000 / RescueObjectSet::kChunkSize);
    // Indices 5000..5019 fill chunk 250 exactly; remove them in a shuffled order.
    std::vector<RescueObject*> chunk(ref.order.begin() + 5000, ref.order.begin() + 5020);
    std::shuffle(chunk.begin(), chunk.end(), std::mt19937(7));
    for (RescueObject* o : chunk) {
        ASSERT_EQ(set.Remove(o), 1);
        ref.Remove(o);
    }
    // Emptying one chunk leaves 499.
    EXPECT_EQ(set.ChunkCount(), 10000 / RescueObjectSet::kChunkSize - 1);
    ExpectSameWalks(set, ref);
    EXPECT_EQ(set.GetItem(4999), pool.objects[4999]);
    // With twenty members gone, index 5000 now holds the pool's object 5020.
    EXPECT_EQ(set.GetItem(5000), pool.objects[5020]);
}

TEST(RescueObjectSet, ChunksOfTwentyAndDirectAccessToTheEnds) {
    ObjectPool pool(45);
    RescueObjectSet set;
    EXPECT_EQ(set.GetItem(0), nullptr);
    EXPECT_EQ(set.GetItem(-1), nullptr);
    for (RescueObject* o : pool.objects) set.Add(o);
    EXPECT_EQ(set.ChunkCount(), 3); // 20, 20, 5
    EXPECT_EQ(set.GetItem(44), pool.objects[44]);
    EXPECT_EQ(set.GetItem(0), pool.objects[0]);
    // Reading 23 and then 22 steps backwards inside the second chunk.
    EXPECT_EQ(set.GetItem(23), pool.objects[23]);
    EXPECT_EQ(set.GetItem(22), pool.objects[22]);
    EXPECT_EQ(set.GetItem(45), nullptr);

    // The middle chunk emptied: the walk skips straight from 19 to 40.
    for (int i = 20; i < 40; ++i) ASSERT_EQ(set.Remove(pool.objects[i]), 1);
    EXPECT_EQ(set.ChunkCount(), 2);
    ASSERT_EQ(set.Count, 25);
    EXPECT_EQ(set.GetItem(19), pool.objects[19]);
    // Index 20 crosses the gap left by the unlinked chunk, and reading 19 again steps back over
    // it.
    EXPECT_EQ(set.GetItem(20), pool.objects[40]);
    EXPECT_EQ(set.GetItem(19), pool.objects[19]);
}

TEST(RescueObjectSet, DuplicatesAndNullAreNotAdded) {
    ObjectPool pool(3);
    RescueObjectSet set;
    set.Add(pool.objects[0]);
    set.Add(pool.objects[1]);
    // A repeated member and nullptr both leave Count unchanged.
    set.Add(pool.objects[0]);
    set.Add(nullptr);
    EXPECT_EQ(set.Count, 2);
    EXPECT_EQ(set.GetItem(0), pool.objects[0]);
    EXPECT_EQ(set.GetItem(1), pool.objects[1]);
    EXPECT_EQ(set.GetItem(2), nullptr);
    EXPECT_EQ(set.Remove(nullptr), 0);
    EXPECT_EQ(set.Remove(pool.objects[2]), 0);
    EXPECT_EQ(set.Remove(pool.objects[0]), 1);
    EXPECT_EQ(set.Remove(pool.objects[0]), 0);
    EXPECT_EQ(set.GetItem(0), pool.objects[1]);
    // Re-added after removal: it goes to the end.
    set.Add(pool.objects[0]);
    EXPECT_EQ(set.GetItem(1), pool.objects[0]);
}

TEST(RescueObjectSet, AddingAndRemovingForgetTheCursor) {
    ObjectPool pool(30);
    RescueObjectSet set;
    for (int i = 0; i < 21; ++i) set.Add(pool.objects[i]);
    ASSERT_EQ(set.GetItem(18), pool.objects[18]);
    // The next member moves into the slot of a removed one.
    set.Remove(pool.objects[18]);
    // Before the removal, index 18 was read last; a read of 18 afterwards must see the shifted
    // member, not the removed one.
    EXPECT_EQ(set.GetItem(18), pool.objects[19]);
    EXPECT_EQ(set.GetItem(19), pool.objects[20]);
    set.Remove(pool.objects[0]);
    // Removing index 0 shifts every later member down, so the former index 20 is now at 18.
    EXPECT_EQ(set.GetItem(18), pool.objects[20]);
    set.Add(pool.objects[25]);
    // After two removals the count is 19, so the new member lands at index 19 and index 20 is out
    // of range.
    EXPECT_EQ(set.GetItem(19), pool.objects[25]);
    EXPECT_EQ(set.GetItem(20), nullptr);
}

// Here Count is a method call; after Reset the set is empty and can take new members.
TEST(RescueTypedSet, ForwardsAndResets) {
    ObjectPool pool(3);
    RescueTypedSet typed;
    typed.Add(pool.objects[0]);
    typed.Add(pool.objects[1]);
    EXPECT_EQ(typed.Count(), 2);
    EXPECT_EQ(typed.GetItem(1), pool.objects[1]);
    EXPECT_EQ(typed.Remove(pool.objects[0]), 1);
    EXPECT_EQ(typed.Count(), 1);
    typed.Reset();
    EXPECT_EQ(typed.Count(), 0);
    EXPECT_EQ(typed.GetItem(0), nullptr);
    typed.Add(pool.objects[2]);
    EXPECT_EQ(typed.GetItem(0), pool.objects[2]);
}

} // namespace
