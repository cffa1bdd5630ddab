/*
 * Keeps columns in one flat vector and works out the tree from their parent ids whenever it is
 * needed. add() settles a column's id and path before storing it, and find(), removal and the
 * ordering all scan that same vector. A child may be stored before its parent, so no method may
 * rely on storage order.
 */
#include "fake_backend/column_tree.h"

#include <algorithm>
#include <functional>

namespace vesk::fake {

int ColumnTree::add(Column c) {
    if (c.id <= 0) c.id = nextId_;
    if (find(c.id)) return 0;
    if (c.path.empty()) {
        const Column* parent = find(c.parent);
        c.path = (parent ? parent->path + "/" : std::string()) + "c" + std::to_string(c.id);
    }
    // Keeps nextId_ above every stored id, so an automatic id cannot collide. With ids 1 to 8
    // stored, a pathless column under "news" becomes 9 with path "news/c9".
    nextId_ = std::max(nextId_, c.id + 1);
    columns_.push_back(c);
    return c.id;
}

// The pointer leads into the vector, so the next add or removal can invalidate it.
const Column* ColumnTree::find(int id) const {
    for (const Column& c : columns_) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

bool ColumnTree::hasPath(const std::string& path) const {
    return std::any_of(columns_.begin(), columns_.end(), [&](const Column& c) { return c.path == path; });
}

std::set<int> ColumnTree::removeWithChildren(int id) {
    std::set<int> gone{id};
    // Repeats until a pass adds nothing, because a grandchild may be stored before the child that
    // links it to id.
    for (bool grew = true; grew;) {
        grew = false;
        for (const Column& c : columns_) {
            if (!gone.count(c.id) && gone.count(c.parent)) grew = gone.insert(c.id).second || grew;
        }
    }
    columns_.erase(std::remove_if(columns_.begin(), columns_.end(), [&](const Column& c) { return gone.count(c.id) > 0; }),
                   columns_.end());
    return gone;
}

std::vector<Column> ColumnTree::treeOrder(std::vector<int>* depths, bool orphansToTop) const {
    std::set<int> ids;
    for (const Column& c : columns_) ids.insert(c.id);
    std::vector<Column> out;
    std::set<int> placed;
    std::function<void(int, int)> walk = [&](int parent, int depth) {
        for (const Column& c : columns_) {
            // Marking a column as placed before descending ends the recursion even when parents
            // form a loop.
            if (c.parent != parent || c.id == parent || placed.count(c.id)) continue;
            placed.insert(c.id);
            out.push_back(c);
            if (depths) depths->push_back(depth);
            walk(c.id, depth + 1);
        }
    };
    // Resets the parent in the returned copy only; the stored column keeps its own.
    auto atTop = [&](const Column& c) {
        placed.insert(c.id);
        out.push_back(c);
        if (orphansToTop) out.back().parent = 0;
        if (depths) depths->push_back(0);
    };
    // For the demo columns this gives 1, 2, 3, 4, 7, 5, 6, 8 with depths 0, 1, 1, 0, 0, 1, 1, 0.
    for (const Column& c : columns_) {
        const bool root = c.parent == 0 || !ids.count(c.parent);
        if (!root || placed.count(c.id)) continue;
        atTop(c);
        walk(c.id, 1);
    }
    // Columns caught in a parent loop still show.
    for (const Column& c : columns_) {
        if (!placed.count(c.id)) atTop(c);
    }
    return out;
}

std::vector<Column> demoColumns() {
    std::vector<Column> c(8);
    c[0] = {1, 0, "新闻中心", false, "news"};
    c[1] = {2, 1, "国内新闻", true, "news/guonei"};
    c[2] = {3, 1, "国际新闻", true, "news/guoji"};
    c[3] = {4, 0, "体育", true, "tiyu"};
    c[4] = {5, 7, "手机", true, "keji/shouji"};
    c[5] = {6, 7, "电脑", true, "keji/diannao", "Y/m"};
    c[6] = {7, 0, "科技", false, "keji"};
    c[7] = {8, 0, "专题", false, "zhuanti"};
    return c;
}

} // namespace vesk::fake
