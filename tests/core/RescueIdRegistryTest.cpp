/*
 * Tests the registry that maps object ids to the objects added to it. WithId builds a bare object
 * and sets its id; the tests add such objects and look them up with Find. They check that a
 * repeated id resolves to the object added first and that every id added in shuffled order is
 * found, extreme int values included.
 */
#include "core/RescueIdRegistry.h"
#include "core/RescueIOContext.h"
#include "core/RescueObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <vector>

namespace {

std::unique_ptr<RescueObject> WithId(RescueIOContext& context, int id) {
    auto object = std::make_unique<RescueObject>(context, 1);
    object->id = id;
    return object;
}

TEST(RescueIdRegistry, FirstObjectWithAnIdWins) {
    RescueIOContext context;
    auto first = WithId(context, 42);
    auto second = WithId(context, 42);
    RescueIdRegistry registry;
    registry.Add(first.get());
    registry.Add(second.get());
    EXPECT_EQ(registry.Find(42), first.get());
    EXPECT_EQ(registry.count, 2); // every Add counts, duplicates too
    EXPECT_EQ(registry.Find(41), nullptr);
}

TEST(RescueIdRegistry, FindsEveryIdInAnyOrder) {
    RescueIOContext context;
    std::vector<int> ids = {0, -1, INT_MIN, INT_MAX, 7};
    for (int i = 1; i <= 5000; ++i) ids.push_back(i * 3 + 100);
    // A fixed seed gives the same order on every run.
    std::shuffle(ids.begin(), ids.end(), std::mt19937(99));
    std::vector<std::unique_ptr<RescueObject>> objects;
    RescueIdRegistry registry;
    for (int id : ids) {
        objects.push_back(WithId(context, id));
        registry.Add(objects.back().get());
    }
    // The null entry is not counted, as the comparison with ids.size() below shows.
    registry.Add(nullptr);
    EXPECT_EQ(registry.count, static_cast<int>(ids.size()));
    for (const auto& object : objects) ASSERT_EQ(registry.Find(object->id), object.get());
    EXPECT_EQ(registry.Find(101), nullptr);
    EXPECT_EQ(registry.Find(-2), nullptr);
}

} // namespace
