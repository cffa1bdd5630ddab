/*
 * Checks that a bag hands out each number of a range once before refilling, and that RandomBetween
 * keeps to its bounds.
 */
#include "article/random_bag.h"

#include <gtest/gtest.h>
#include <set>

#include "text/random_source.h"

namespace vesk {
namespace {

TEST(RandomBag, EveryNumberOnceBeforeAnyRepeats) {
    RandomBag bag;
    for (int round = 0; round < 3; ++round) {
        std::set<int> seen;
        for (int i = 0; i < 7; ++i) seen.insert(bag.draw(3, 9));
        EXPECT_EQ(seen, (std::set<int>{3, 4, 5, 6, 7, 8, 9}));
        EXPECT_TRUE(bag.empty());
    }
}

TEST(RandomBag, RangeMattersOnlyWhenEmpty) {
    RandomBag bag;
    const int first = bag.draw(1, 2);
    const int second = bag.draw(100, 200);  // the pool still holds the other of 1 and 2
    // Whichever number came first, the other one was left, and 1 + 2 is 3.
    EXPECT_EQ(first + second, 3);
}

TEST(RandomSource, InclusiveBoundsSwappedWhenReversed) {
    std::set<int> seen;
    // With 400 draws over four values, missing one of them is practically impossible.
    for (int i = 0; i < 400; ++i) {
        const int v = RandomBetween(5, 2);
        ASSERT_GE(v, 2);
        ASSERT_LE(v, 5);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(RandomBetween(3, 3), 3);
}

} // namespace
} // namespace vesk
