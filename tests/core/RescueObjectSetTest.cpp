/*
 * Checks RescueObjectSet, an insertion-ordered set of object pointers kept in chunks, against a
 * reference that keeps order in a vector and membership in a std::set. A parameterised
 * differential test feeds ten thousand objects in ascending, descending or shuffled address order.
 * It mixes adds, removals found through GetItem, re-adds and removals of non-members, and compares
 * counts, indexed walks and membership along the way. Smaller tests pin chunk growth, the
 * unlinking of emptied chunks, indexed access after edits, duplicates and null, bulk AppendNew,
 * and the RescueTypedSet wrapper. ObjectPool owns every object and their shared context, so the
 * raw pointers stay valid for each test's whole run.
 */
#include "core/RescueObjectSet.h"
#include "core/RescueIOContext.h"
#include "core/RescueObject.h"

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
    // Makes n objects, each with type code 1, all in one context; owned_ keeps them alive while
    // objects exposes raw pointers the tests can copy and reorder without touching ownership.
    explicit ObjectPool(int n) {
        for (int i = 0; i < n; ++i) owned_.push_back(std::make_unique<RescueObject>(context_, 1));
        for (auto& o : owned_) objects.push_back(o.get());
    }
    // Raw pointers in creation order; tests sort or shuffle copies of this vector, never the
    // owners.
    std::vector<RescueObject*> objects;

private:
    // Declared before owned_, so it is constructed first and destroyed last, outliving every
    // object made from it.
    RescueIOContext context_;
    std::vector<std::unique_ptr<RescueObject>> owned_;
};

// The reference: insertion order in a vector, membership in a std::set.
struct Reference {
    std::vector<RescueObject*> order;
    std::set<RescueObject*> members;

    // insert reports true only for a new member, so a duplicate neither grows the order nor moves
    // its entry to the end.
    void Add(RescueObject* o) {
        if (members.insert(o).second) order.push_back(o);
    }
    // Returns 1 or 0 like RescueObjectSet::Remove, so the two results compare directly; the find
    // cannot miss because order and members always hold the same pointers.
    int Remove(RescueObject* o) {
        if (!members.erase(o)) return 0;
        order.erase(std::find(order.begin(), order.end(), o));
        return 1;
    }
};

// The walk runs forward and then backward, so a set that remembers its last position is checked
// stepping both ways; one past either end must give null. An ASSERT failing here returns from this
// helper only.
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
    // 500 objects more than are ever added, kept as strangers that must never become members.
    ObjectPool pool(kObjects + 500);
    std::vector<RescueObject*> objects = pool.objects;
    // Taken from the tail before the resize below drops them from objects.
    std::vector<RescueObject*> strangers(objects.end() - 500, objects.end());
    objects.resize(kObjects);
    // The seed is 1234 plus the enumerator's value, so each order gets its own reproducible
    // stream.
    std::mt19937 random(1234 + static_cast<int>(GetParam()));
    switch (GetParam()) {
    case Order::Ascending:
        // Sorting raw pointers gives ascending address order; the reverse iterators below give
        // descending order.
        std::sort(objects.begin(), objects.end());
        break;
    case Order::Descending:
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
        // Rolls 0 to 19 remove a member (20%), 20 to 24 add an earlier object again (5%), 25 to 27
        // remove a stranger (3%), and the rest do nothing extra.
        int roll = percent(random);
        if (roll < 20 && !ref.order.empty()) {
            // Remove a random member, found through indexed access.
            int index = std::uniform_int_distribution<int>(0, set.Count - 1)(random);
            RescueObject* member = set.GetItem(index);
            ASSERT_EQ(member, ref.order[index]);
            ASSERT_EQ(set.Remove(member), ref.Remove(member));
        } else if (roll < 25) {
            // Add again something seen before: a member or a removed one.
            RescueObject* again = objects[std::uniform_int_distribution<int>(0, i)(random)];
            set.Add(again);
            ref.Add(again);
        } else if (roll < 28) {
            // Cycles through the 500 strangers by i modulo their count; removing one must return 0
            // and change nothing.
            RescueObject* stranger = strangers[static_cast<size_t>(i) % strangers.size()];
            ASSERT_EQ(set.Remove(stranger), 0);
        }
        // Membership is probed every 97th step, the full walk runs every 1000th step, and the
        // count is compared on every step.
        if (i % 97 == 0) {
            RescueObject* probe =
                objects[std::uniform_int_distribution<int>(0, kObjects - 1)(random)];
            ASSERT_EQ(set.Contains(probe), ref.members.count(probe) == 1);
        }
        if (i % 1000 == 999) ExpectSameWalks(set, ref);
        ASSERT_EQ(set.Count, static_cast<int>(ref.order.size()));
    }
    ExpectSameWalks(set, ref);
    // Every object, member or not, must agree with the reference, and no stranger may ever be
    // found.
    for (RescueObject* o : objects) ASSERT_EQ(set.Contains(o), ref.members.count(o) == 1);
    for (RescueObject* o : strangers) ASSERT_FALSE(set.Contains(o));

    // Random access after removals, and around the cursor.
    for (int k = 0; k < 2000; ++k) {
        // Each random index is followed by its neighbours on both sides, so access is checked
        // right after a jump as well as one step away from it.
        int index = std::uniform_int_distribution<int>(0, set.Count - 1)(random);
        ASSERT_EQ(set.GetItem(index), ref.order[index]);
        if (index + 1 < set.Count) {
            ASSERT_EQ(set.GetItem(index + 1), ref.order[index + 1]);
        }
        if (index > 0) {
            ASSERT_EQ(set.GetItem(index - 1), ref.order[index - 1]);
        }
    }

    // Drain the set from the middle outwards; every walk stays in order.
    while (!ref.order.empty()) {
        // Always takes the reference's middle element, so removals land inside chunks rather than
        // at either end.
        RescueObject* member = ref.order[ref.order.size() / 2];
        ASSERT_EQ(set.Remove(member), 1);
        ref.Remove(member);
        // A full walk runs whenever the remaining size is a multiple of 1500, including the final
        // 0.
        if (ref.order.size() % 1500 == 0) ExpectSameWalks(set, ref);
    }
    EXPECT_EQ(set.Count, 0);
    EXPECT_EQ(set.GetItem(0), nullptr);
    EXPECT_EQ(set.ChunkCount(), 1); // the only chunk stays, empty
}

// Gives each instantiation a readable name; the return after the switch covers a value outside the
// three enumerators.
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

// Index of the first member of chunk k in a set filled by appends only:
// chunks hold 8, 16, 32 and then 64 members.
int ChunkStart(int k) {
    // Worked sizes: k = 0 gives 0, 1 gives 8, 2 gives 24, 3 gives 56, and each later chunk adds
    // 64, so k = 79 starts at 56 + 76 × 64 = 4920.
    int start = 0;
    int size = RescueObjectSet::kFirstChunkSize;
    for (int i = 0; i < k; ++i) {
        start += size;
        size = std::min(2 * size, RescueObjectSet::kLargestChunkSize);
    }
    return start;
}

// With chunks of 8, 16, 32 and then 64, 10000 appends make 159 chunks: the last starts at 9976 and
// holds 24 members.
TEST(RescueObjectSet, RemovingEveryMemberOfAMiddleChunkUnlinksIt) {
    ObjectPool pool(10000);
    RescueObjectSet set;
    Reference ref;
    for (RescueObject* o : pool.objects) {
        set.Add(o);
        ref.Add(o);
    }
    const int chunks = set.ChunkCount();
    // Together these two asserts tie ChunkCount to the append-only layout that ChunkStart
    // computes.
    ASSERT_GE(ChunkStart(chunks), 10000);
    ASSERT_LT(ChunkStart(chunks - 1), 10000);
    // Empty a full chunk in the middle, in a shuffled order.
    const int k = chunks / 2;
    const int begin = ChunkStart(k);
    const int end = ChunkStart(k + 1);
    std::vector<RescueObject*> chunk(ref.order.begin() + begin, ref.order.begin() + end);
    // Removing in shuffled order means the chunk empties in an arbitrary order; only the last of
    // its removals should unlink it, which the chunk count then shows.
    std::shuffle(chunk.begin(), chunk.end(), std::mt19937(7));
    for (RescueObject* o : chunk) {
        ASSERT_EQ(set.Remove(o), 1);
        ref.Remove(o);
    }
    EXPECT_EQ(set.ChunkCount(), chunks - 1);
    ExpectSameWalks(set, ref);
    // Across the gap: begin now maps to the first member of the next chunk, and asking for begin -
    // 1 again after begin checks stepping back over the unlinked chunk.
    EXPECT_EQ(set.GetItem(begin - 1), pool.objects[begin - 1]);
    EXPECT_EQ(set.GetItem(begin), pool.objects[end]);
    EXPECT_EQ(set.GetItem(begin - 1), pool.objects[begin - 1]);
}

TEST(RescueObjectSet, ChunksGrowAndTheEndsAreReachedDirectly) {
    // 45 members fill chunks of 8 and 16 and leave 21 in a third.
    ObjectPool pool(45);
    RescueObjectSet set;
    EXPECT_EQ(set.GetItem(0), nullptr);
    EXPECT_EQ(set.GetItem(-1), nullptr);
    EXPECT_EQ(set.ChunkCount(), 0);
    for (RescueObject* o : pool.objects) set.Add(o);
    EXPECT_EQ(set.ChunkCount(), 3); // 8, 16, 21
    // The last index and then the first are asked for before anything in between, so both ends
    // must be reachable without a walk from the other.
    EXPECT_EQ(set.GetItem(44), pool.objects[44]);
    EXPECT_EQ(set.GetItem(0), pool.objects[0]);
    // Indices 23 and 24 lie either side of the boundary between the second and third chunks,
    // checked in both directions.
    EXPECT_EQ(set.GetItem(23), pool.objects[23]);
    EXPECT_EQ(set.GetItem(24), pool.objects[24]);
    EXPECT_EQ(set.GetItem(23), pool.objects[23]);
    EXPECT_EQ(set.GetItem(45), nullptr);

    // The middle chunk emptied: the walk goes straight from 7 to 24.
    for (int i = 8; i < 24; ++i) ASSERT_EQ(set.Remove(pool.objects[i]), 1);
    EXPECT_EQ(set.ChunkCount(), 2);
    ASSERT_EQ(set.Count, 29);
    EXPECT_EQ(set.GetItem(7), pool.objects[7]);
    EXPECT_EQ(set.GetItem(8), pool.objects[24]);
    EXPECT_EQ(set.GetItem(7), pool.objects[7]);
    EXPECT_EQ(set.GetItem(28), pool.objects[44]);
}

TEST(RescueObjectSet, SmallSetsAndTheirGrowthPastOneChunk) {
    ObjectPool pool(12);
    RescueObjectSet set;
    // Each object is added twice per round; the second round refills a set the first round
    // drained, so an emptied set must work as a fresh one.
    for (int round = 0; round < 2; ++round) {
        for (RescueObject* o : pool.objects) {
            set.Add(o);
            set.Add(o);
        }
        ASSERT_EQ(set.Count, 12);
        for (int i = 0; i < 12; ++i) {
            EXPECT_TRUE(set.Contains(pool.objects[i]));
            EXPECT_EQ(set.GetItem(i), pool.objects[i]);
        }
        for (RescueObject* o : pool.objects) EXPECT_EQ(set.Remove(o), 1);
        EXPECT_EQ(set.Count, 0);
        EXPECT_FALSE(set.Contains(pool.objects[0]));
    }
    // A set that never grew past its first chunk.
    RescueObjectSet small;
    // Two members only; removing the first shifts the remaining one to index 0.
    small.Add(pool.objects[3]);
    small.Add(pool.objects[1]);
    EXPECT_TRUE(small.Contains(pool.objects[1]));
    EXPECT_FALSE(small.Contains(pool.objects[2]));
    EXPECT_EQ(small.Remove(pool.objects[2]), 0);
    EXPECT_EQ(small.Remove(pool.objects[3]), 1);
    EXPECT_EQ(small.GetItem(0), pool.objects[1]);
    EXPECT_EQ(small.ChunkCount(), 1);
}

// A null pointer is never a member: Add ignores it and Remove returns 0 for it.
TEST(RescueObjectSet, DuplicatesAndNullAreNotAdded) {
    ObjectPool pool(3);
    RescueObjectSet set;
    set.Add(pool.objects[0]);
    set.Add(pool.objects[1]);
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
    // 21 members fill a chunk of 8 and leave 13 in the second; asking for index 18 first places
    // the access inside the second chunk.
    for (int i = 0; i < 21; ++i) set.Add(pool.objects[i]);
    ASSERT_EQ(set.GetItem(18), pool.objects[18]);
    // The next member moves into the slot of a removed one.
    set.Remove(pool.objects[18]);
    EXPECT_EQ(set.GetItem(18), pool.objects[19]);
    EXPECT_EQ(set.GetItem(19), pool.objects[20]);
    // Removing index 0 shifts everyone down: with 18 already gone, index 18 now holds object 20.
    set.Remove(pool.objects[0]);
    EXPECT_EQ(set.GetItem(18), pool.objects[20]);
    // The set now has 19 members, so the new one takes index 19 and index 20 is past the end.
    set.Add(pool.objects[25]);
    EXPECT_EQ(set.GetItem(19), pool.objects[25]);
    EXPECT_EQ(set.GetItem(20), nullptr);
}

TEST(RescueObjectSet, AppendNewMatchesAddingOneByOne) {
    // Appended in bulk to sets that are empty, small, or past their first
    // chunk with their table, and then used as any set: the same members,
    // order and chunks as Add gives, and membership built when needed.
    ObjectPool pool(400);
    // before values 0, 3, 8 and 40 mean empty, inside the first chunk, exactly filling it, and
    // past it; 3 then 5 fills the first chunk exactly, while 3 then 6 spills one member into the
    // second.
    for (int before : {0, 3, 8, 40}) {
        for (int appended : {1, 5, 6, 150}) {
            SCOPED_TRACE(std::to_string(before) + " then " + std::to_string(appended));
            RescueObjectSet bulk;
            RescueObjectSet single;
            Reference ref;
            for (int i = 0; i < before; ++i) {
                bulk.Add(pool.objects[i]);
                single.Add(pool.objects[i]);
                ref.Add(pool.objects[i]);
            }
            // Passes a pointer into the pool and a count; none of these objects is a member yet.
            bulk.AppendNew(pool.objects.data() + before, appended);
            for (int i = before; i < before + appended; ++i) {
                single.Add(pool.objects[i]);
                ref.Add(pool.objects[i]);
            }
            ExpectSameWalks(bulk, ref);
            EXPECT_EQ(bulk.ChunkCount(), single.ChunkCount());
            const int last = before + appended - 1;
            EXPECT_TRUE(bulk.Contains(pool.objects[last]));
            // last + 1 is at most 40 + 150 = 190, still inside the pool of 400.
            EXPECT_FALSE(bulk.Contains(pool.objects[last + 1]));
            bulk.Add(pool.objects[0]); // a member already
            EXPECT_EQ(bulk.Count, before + appended);
            EXPECT_EQ(bulk.Remove(pool.objects[last]), 1);
            EXPECT_EQ(bulk.Remove(pool.objects[last]), 0);
            ref.Remove(pool.objects[last]);
            // A non-member added after the bulk append must go to the end, like any other Add.
            bulk.Add(pool.objects[last + 1]);
            ref.Add(pool.objects[last + 1]);
            ExpectSameWalks(bulk, ref);
        }
    }
}

// Count is a method here; after Reset the set is empty and can be filled again from index 0.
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
