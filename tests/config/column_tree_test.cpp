#include "config/column_tree.h"

#include <gtest/gtest.h>

#include "config/site_config.h"
#include "support/deep_columns.h"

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

// A side file nesting 60,000 columns each under the one before (a back end can draw
// that) loads as a tree no deeper than a site's: the columns past the last level hang
// under the column at the level before it, in order, with their ticks.
TEST(ColumnTree, ASideFileOfAnyDepthLoadsWithinTheLimit) {
    constexpr int kLevels = 60'000;
    const ColumnTree tree = parseColumnTree(serializeColumnTree(test::columnChain(kLevels)));
    ASSERT_EQ(tree.size(), size_t(kLevels));
    EXPECT_EQ(test::columnDepth(tree), kMaxColumnDepth);
    for (size_t i = 0; i < tree.size(); ++i) {
        ASSERT_EQ(tree[i].id, static_cast<int>(i) + 1);
        const int parent = i + 1 < kMaxColumnDepth ? static_cast<int>(i) - 1 : kMaxColumnDepth - 2;
        ASSERT_EQ(tree[i].parent, parent) << i;
    }
    EXPECT_EQ(tickedColumnIds(tree), std::to_string(kLevels));
}

// Trees within the limit keep their shape; a branch that goes deeper is cut at the
// limit on its own, the other branches untouched.
TEST(ColumnTree, LimitingTheDepthTouchesOnlyWhatIsTooDeep) {
    ColumnTree shallow = sampleTree();
    limitColumnDepth(shallow);
    EXPECT_EQ(shallow, sampleTree());

    ColumnTree exact = test::columnChain(kMaxColumnDepth);
    limitColumnDepth(exact);
    EXPECT_EQ(exact, test::columnChain(kMaxColumnDepth));

    ColumnTree branches = test::columnChain(kMaxColumnDepth + 2);
    branches.push_back({"side[900]", 900, 0, true, ColumnNode::kUnticked});   // under the top column
    branches.push_back({"forward[901]", 901, 50, true, ColumnNode::kUnticked});  // a parent that is not before it
    limitColumnDepth(branches);
    EXPECT_EQ(test::columnDepth(branches), kMaxColumnDepth);
    EXPECT_EQ(branches[kMaxColumnDepth].parent, kMaxColumnDepth - 2);
    EXPECT_EQ(branches[kMaxColumnDepth + 1].parent, kMaxColumnDepth - 2);
    EXPECT_EQ(branches[kMaxColumnDepth + 2].parent, 0);
    EXPECT_EQ(branches[kMaxColumnDepth + 3].parent, -1);
}

TEST(ColumnTree, TickedIdsInTreeOrder) {
    EXPECT_EQ(tickedColumnIds(sampleTree()), "2,7");
    EXPECT_EQ(tickedColumnIds({}), "");
}


// A tree read again: the selected column follows its id to its new place, or is gone
// with it; the ticked ids are the new tree's.
TEST(ColumnTree, ARecordTakingANewTreeKeepsItsSelectionById) {
    SiteConfig site;
    site.columnTree = sampleTree();
    site.columnTreeSelection = 2;  // 国际|新闻[3]
    ColumnTree read = sampleTree();
    std::swap(read[2], read[3]);
    takeColumnTree(site, read);
    EXPECT_EQ(site.columnTree, read);
    EXPECT_EQ(site.columnTreeSelection, 3);
    EXPECT_EQ(site.columnIds, "2,7");

    read.pop_back();
    takeColumnTree(site, read);
    EXPECT_EQ(site.columnTreeSelection, -1);
    site.columnTreeSelection = 9;  // out of the tree: nothing to follow
    takeColumnTree(site, sampleTree());
    EXPECT_EQ(site.columnTreeSelection, -1);
}

} // namespace
} // namespace vesk
