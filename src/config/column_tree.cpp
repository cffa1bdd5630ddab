/*
 * Reads the ticked ids out of a column tree, changes its ticks, and converts it to side-file text
 * and back. Nodes name their parent by index and a parent comes before its children, so one
 * forward pass over the list is enough for each job. parseColumnTree corrects parents and ticks
 * line by line, then hands the whole list to limitColumnDepth.
 */
#include "config/column_tree.h"

#include "text/text_helpers.h"

namespace vesk {

std::string tickedColumnIds(const ColumnTree& tree) {
    std::string ids;
    for (const ColumnNode& node : tree) {
        if (!node.terminal || node.tick != ColumnNode::kTicked) continue;
        if (!ids.empty()) ids += ',';
        ids += IntToText(node.id);
    }
    return ids;
}

void changeTicks(ColumnTree& tree, TickChange change) {
    for (ColumnNode& node : tree) {
        if (!node.terminal) continue;
        // Invert takes a tick value other than kTicked as not ticked, so a terminal node ends up
        // as either kTicked or kUnticked.
        const bool ticked = change == TickChange::All    ? true
                            : change == TickChange::None ? false
                                                         : node.tick != ColumnNode::kTicked;
        node.tick = ticked ? ColumnNode::kTicked : ColumnNode::kUnticked;
    }
}

void limitColumnDepth(ColumnTree& tree) {
    // An entry is final once its node is passed, as the parent lies before it. In a chain of 34
    // nodes, node 31 has depth 32; node 32 moves from parent 31 to parent 30 and gets depth 32,
    // and node 33 then moves to parent 30 too.
    std::vector<int> depth(tree.size(), 1);
    for (size_t i = 0; i < tree.size(); ++i) {
        int& parent = tree[i].parent;
        if (parent < 0 || parent >= static_cast<int>(i)) {
            parent = -1;
            continue;
        }
        // The parent's own depth is already within the limit: one step up is enough.
        if (depth[static_cast<size_t>(parent)] >= kMaxColumnDepth) parent = tree[static_cast<size_t>(parent)].parent;
        depth[i] = parent < 0 ? 1 : depth[static_cast<size_t>(parent)] + 1;
    }
}

std::string serializeColumnTree(const ColumnTree& tree) {
    std::string out;
    for (const ColumnNode& node : tree) {
        out += IntToText(node.parent);
        out += '|';
        out += IntToText(node.id);
        out += '|';
        out += node.terminal ? '1' : '0';
        out += '|';
        out += IntToText(node.tick);
        out += '|';
        // Names never hold line breaks; keep the line structure whatever comes in.
        out += ReplaceAll(ReplaceAll(node.text, "\r", " "), "\n", " ");
        out += "\r\n";
    }
    return out;
}

ColumnTree parseColumnTree(std::string_view bytes) {
    ColumnTree tree;
    for (const std::string& line : SplitText(bytes, "\r\n")) {
        if (line.empty()) continue;
        const std::vector<std::string> f = SplitText(line, "|");
        if (f.size() < 5) continue;
        ColumnNode node;
        node.parent = TextToInt(f[0]);
        node.id = TextToInt(f[1]);
        node.terminal = f[2] == "1";
        node.tick = TextToInt(f[3]);
        // The name itself may hold "|".
        std::vector<std::string> rest(f.begin() + 4, f.end());
        // "0|7|1|1|A|B[7]" splits into six fields; the last two join back into "A|B[7]".
        node.text = JoinText(rest, "|");
        // tree.size() is the index this node is about to get, so a parent at or past it would not
        // point backwards.
        if (node.parent < -1 || node.parent >= static_cast<int>(tree.size())) node.parent = -1;
        if (!node.terminal) node.tick = ColumnNode::kNotTickable;
        else if (node.tick != ColumnNode::kTicked) node.tick = ColumnNode::kUnticked;
        tree.push_back(std::move(node));
    }
    limitColumnDepth(tree);
    return tree;
}

} // namespace vesk
