#include "config/column_tree.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

ColumnTree sampleTree() {
    return {
        {"新闻中心[1]", 1, -1, false, ColumnNode::kNotTickable},
        {"国内新闻[2]", 2, 0, true, ColumnNode::kTicked},
        {"国际|新闻[3]", 3, 0, true, ColumnNode::kUnticked},
        {"体育[7]", 7, -1, true, ColumnNode::kTicked},
    };
}

TEST(ColumnTree, SerializedFormRoundTrips) {
    const ColumnTree tree = sampleTree();
    EXPECT_EQ(parseColumnTree(serializeColumnTree(tree)), tree);
    EXPECT_TRUE(parseColumnTree("").empty());
}

TEST(ColumnTree, DamagedSideFileNeverYieldsABrokenTree) {
    const ColumnTree tree = parseColumnTree("5|1|0|2|forward parent\r\nbad line\r\n0|2|0|1|folder ticked\r\n");
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].parent, -1);
    EXPECT_EQ(tree[1].tick, ColumnNode::kNotTickable);
}

TEST(ColumnTree, TickedIdsInTreeOrder) {
    EXPECT_EQ(tickedColumnIds(sampleTree()), "2,7");
    EXPECT_EQ(tickedColumnIds({}), "");
}

} // namespace
} // namespace vesk
