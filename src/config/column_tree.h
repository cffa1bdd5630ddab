#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// One column of a site's column tree, kept in tree order (each parent before its
// children, in the order the back end lists them).
struct ColumnNode {
    enum Tick : int { kUnticked = 0, kTicked = 1, kNotTickable = 2 };

    std::string text;      // name + "[" + id + "]", GBK
    int id = 0;            // the back end's classid
    int parent = -1;       // index of the parent node in the same list, -1 at top level
    bool terminal = false; // holds articles (file icon); otherwise a folder
    int tick = kUnticked;  // folders are always kNotTickable

    bool operator==(const ColumnNode&) const = default;
};

using ColumnTree = std::vector<ColumnNode>;

// The ids of the ticked terminal columns in tree order, joined with ",".
std::string tickedColumnIds(const ColumnTree& tree);

// The tree's "+", "-" and "+ -": every terminal column ticked, unticked or flipped;
// folders are never ticked.
enum class TickChange { All, None, Invert };
void changeTicks(ColumnTree& tree, TickChange change);

// The deepest level a column may sit at, the top level being 1. A real site has a
// handful of levels; a tree view lays out nested levels recursively, so a tree of any
// depth from a back end or a file could exhaust the stack.
inline constexpr int kMaxColumnDepth = 32;

// Hangs every column that sits deeper than kMaxColumnDepth under its ancestor at the
// last level allowed; a parent that does not point backwards becomes the top level.
// Order, texts, ids and ticks stay.
void limitColumnDepth(ColumnTree& tree);

// The side-file form of a tree: one GBK line per node, "parent|id|terminal|tick|text"
// ended by CR LF. Parsing drops lines it cannot read and parents that do not point
// backwards, and limits the depth, so a damaged file never yields a broken tree.
std::string serializeColumnTree(const ColumnTree& tree);
ColumnTree parseColumnTree(std::string_view bytes);

} // namespace vesk
