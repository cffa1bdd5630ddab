/*
 * Presents a flat list of column nodes to Qt views as a tree. setTree cleans the nodes and derives
 * child lists and row numbers from them, so index(), parent() and rowCount() answer by lookup
 * instead of searching. Each model index carries its node's position as internal id, which nodeOf
 * reads back. Tick changes pass through applyTick, which reports the single item, while its
 * callers emit ticksChanged once for the whole change.
 */
#include "ui/main_window/column_tree_model.h"

#include <QApplication>
#include <QStyle>

#include "ui/shared/qt_text.h"

namespace vesk::ui {

namespace {

// A folder shows closed, and open while it is the selected item.
QIcon folderIcon(QStyle* style) {
    QIcon icon;
    const QIcon closed = style->standardIcon(QStyle::SP_DirClosedIcon);
    const QIcon open = style->standardIcon(QStyle::SP_DirOpenIcon);
    for (const QSize& size : {QSize(16, 16), QSize(32, 32)}) {
        icon.addPixmap(closed.pixmap(size), QIcon::Normal);
        icon.addPixmap(open.pixmap(size), QIcon::Selected);
    }
    return icon;
}

} // namespace

// children_ starts with one empty list, the top level, so that rowCount() and index() work before
// the first setTree.
ColumnTreeModel::ColumnTreeModel(QObject* parent) : QAbstractItemModel(parent), children_(1) {
    // Styles exist only with a QApplication; under a plain QCoreApplication the icons stay empty
    // and the model still works.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QStyle* style = QApplication::style();
        fileIcon_ = style->standardIcon(QStyle::SP_FileIcon);
        folderIcon_ = folderIcon(style);
    }
}

void ColumnTreeModel::setTree(ColumnTree tree) {
    beginResetModel();
    nodes_ = std::move(tree);
    // The view lays out nested levels recursively: no tree may be deeper than a site's.
    limitColumnDepth(nodes_);
    texts_.clear();
    // One list more than there are nodes, as slot 0 is the top level. Parents -1, 0, 0, -1 give
    // children_[0] = {0, 3}, children_[1] = {1, 2} and rows 0, 0, 1, 1.
    children_.assign(nodes_.size() + 1, {});
    rowOf_.assign(nodes_.size(), 0);
    for (size_t i = 0; i < nodes_.size(); ++i) {
        ColumnNode& node = nodes_[i];
        // A parent has to stand before its child, which rules out cycles: node 2 with parent 2 or
        // 5 becomes top level, so going up from a node always ends.
        if (node.parent < -1 || node.parent >= static_cast<int>(i)) node.parent = -1;
        if (!node.terminal) node.tick = ColumnNode::kNotTickable;
        else if (node.tick != ColumnNode::kTicked) node.tick = ColumnNode::kUnticked;
        std::vector<int>& siblings = children_[static_cast<size_t>(node.parent + 1)];
        rowOf_[i] = static_cast<int>(siblings.size());
        siblings.push_back(static_cast<int>(i));
        // Converted once here, as data() is asked for the text again and again while painting.
        texts_.push_back(fromGbk(node.text));
    }
    endResetModel();
}

QModelIndex ColumnTreeModel::indexOfNode(int node) const {
    if (node < 0 || node >= nodeCount()) return {};
    return createIndex(rowOf_[static_cast<size_t>(node)], 0, static_cast<quintptr>(node));
}

int ColumnTreeModel::nodeOf(const QModelIndex& index) const {
    // The internal id means a node only in this model's own indexes.
    if (!index.isValid() || index.model() != this) return -1;
    return static_cast<int>(index.internalId());
}

// The caller has checked the range. An unchanged tick returns false before any signal, so views
// and listeners hear only of real changes.
bool ColumnTreeModel::applyTick(int node, bool ticked) {
    ColumnNode& n = nodes_[static_cast<size_t>(node)];
    if (!n.terminal) return false;
    const int tick = ticked ? ColumnNode::kTicked : ColumnNode::kUnticked;
    if (n.tick == tick) return false;
    n.tick = tick;
    const QModelIndex index = indexOfNode(node);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

bool ColumnTreeModel::setTicked(int node, bool ticked) {
    if (node < 0 || node >= nodeCount()) return false;
    if (!applyTick(node, ticked)) return false;
    emit ticksChanged();
    return true;
}

// The change is worked out on a copy and then applied node by node, so dataChanged goes out just
// for the nodes that differ.
bool ColumnTreeModel::changeTicks(TickChange change) {
    ColumnTree changed = nodes_;
    vesk::changeTicks(changed, change);
    bool any = false;
    // applyTick stands left of the ||, so it still runs for the remaining nodes once one has
    // changed.
    for (int i = 0; i < nodeCount(); ++i)
        any = applyTick(i, changed[static_cast<size_t>(i)].tick == ColumnNode::kTicked) || any;
    if (any) emit ticksChanged();
    return any;
}

// With only node 3 ticked, making terminal node 5 current unticks 3 and ticks 5, with one
// ticksChanged for both. With no tick at all, node 5 simply gets one.
bool ColumnTreeModel::moveSingleTick(int node) {
    if (node < 0 || node >= nodeCount() || !nodes_[static_cast<size_t>(node)].terminal) return false;
    int ticked = -1;
    for (int i = 0; i < nodeCount(); ++i) {
        if (nodes_[static_cast<size_t>(i)].tick != ColumnNode::kTicked) continue;
        if (ticked >= 0) return false;  // two or more: the user is ticking by hand
        ticked = i;
    }
    if (ticked == node) return false;
    if (ticked >= 0) applyTick(ticked, false);
    applyTick(node, true);
    emit ticksChanged();
    return true;
}

QModelIndex ColumnTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    const int parentNode = parent.isValid() ? nodeOf(parent) : -1;
    // nodeOf gives -1 for another model's index, which would otherwise pass for the top level.
    if (parent.isValid() && parentNode < 0) return {};
    const std::vector<int>& siblings = childrenOf(parentNode);
    if (row >= static_cast<int>(siblings.size())) return {};
    return createIndex(row, 0, static_cast<quintptr>(siblings[static_cast<size_t>(row)]));
}

// A top-level node has parent -1, which indexOfNode turns into the invalid index Qt expects for
// the root.
QModelIndex ColumnTreeModel::parent(const QModelIndex& child) const {
    const int node = nodeOf(child);
    if (node < 0) return {};
    return indexOfNode(nodes_[static_cast<size_t>(node)].parent);
}

int ColumnTreeModel::rowCount(const QModelIndex& parent) const {
    // By Qt's convention only column 0 has children.
    if (parent.column() > 0) return 0;
    if (!parent.isValid()) return static_cast<int>(childrenOf(-1).size());
    const int node = nodeOf(parent);
    return node < 0 ? 0 : static_cast<int>(childrenOf(node).size());
}

int ColumnTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant ColumnTreeModel::data(const QModelIndex& index, int role) const {
    const int n = nodeOf(index);
    if (n < 0) return {};
    const ColumnNode& node = nodes_[static_cast<size_t>(n)];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return texts_[static_cast<size_t>(n)];
    case Qt::DecorationRole:
        return node.terminal ? fileIcon_ : folderIcon_;
    case Qt::CheckStateRole:
        // An empty value, unlike Unchecked, makes the view draw no check box.
        if (!node.terminal) return {};
        return node.tick == ColumnNode::kTicked ? Qt::Checked : Qt::Unchecked;
    case ColumnIdRole:
        return node.id;
    case TerminalRole:
        return node.terminal;
    default:
        return {};
    }
}

// True means the request was valid, even if the tick already had that value; setTicked then sends
// no signal.
bool ColumnTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const int n = nodeOf(index);
    if (role != Qt::CheckStateRole || n < 0 || !nodes_[static_cast<size_t>(n)].terminal) return false;
    setTicked(n, value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags ColumnTreeModel::flags(const QModelIndex& index) const {
    const int n = nodeOf(index);
    if (n < 0) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (nodes_[static_cast<size_t>(n)].terminal) f |= Qt::ItemIsUserCheckable;
    // Spares the view from asking further; it holds until the next setTree, as nodes gain no
    // children in between.
    if (childrenOf(n).empty()) f |= Qt::ItemNeverHasChildren;
    return f;
}

} // namespace vesk::ui
