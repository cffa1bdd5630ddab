#include "config/column_tree.h"

#include <gtest/gtest.h>

#include "config/site_config.h"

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
