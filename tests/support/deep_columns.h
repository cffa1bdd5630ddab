#pragma once

// Column trees nested far deeper than any site's, and the depth a tree reaches.

#include <algorithm>
#include <string>
#include <vector>

#include "config/column_tree.h"

namespace vesk::test {

// `levels` columns, each under the one before; the last one is terminal.
inline ColumnTree columnChain(int levels) {
    ColumnTree tree;
    for (int i = 0; i < levels; ++i) {
        const bool last = i + 1 == levels;
        tree.push_back({"c[" + std::to_string(i + 1) + "]", i + 1, i - 1, last,
                        last ? ColumnNode::kTicked : ColumnNode::kNotTickable});
    }
    return tree;
}

// The deepest level of the tree, the top level being 1; 0 for an empty tree. Parents
// must point backwards.
inline int columnDepth(const ColumnTree& tree) {
    std::vector<int> depth(tree.size(), 1);
    for (size_t i = 0; i < tree.size(); ++i)
        if (tree[i].parent >= 0) depth[i] = depth[static_cast<size_t>(tree[i].parent)] + 1;
    return tree.empty() ? 0 : *std::max_element(depth.begin(), depth.end());
}

} // namespace vesk::test
