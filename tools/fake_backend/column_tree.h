#pragma once

// The site's columns: kept in the order they were added (the flat menu draws them so)
// and walked as a tree for every other page.

#include "fake_backend/fake_backend.h"

#include <set>
#include <string>
#include <vector>

namespace vesk::fake {

class ColumnTree {
public:
    // id 0 takes the next free id; an empty path becomes the parent's path + "/c" + id.
    // Returns the id, 0 when that id is taken.
    int add(Column column);
    const Column* find(int id) const;
    bool hasPath(const std::string& path) const;
    // Removes the column with every column below it; returns the ids that went.
    std::set<int> removeWithChildren(int id);

    const std::vector<Column>& inAddedOrder() const { return columns_; }
    // Each parent before its children, siblings in the order they were added. A column
    // whose parent is missing, or that is caught in a parent loop, stands at top level;
    // with orphansToTop its parent then reads 0. `depths`, when given, gets each level.
    std::vector<Column> treeOrder(std::vector<int>* depths = nullptr, bool orphansToTop = false) const;

private:
    std::vector<Column> columns_;
    int nextId_ = 1;
};

} // namespace vesk::fake
