#pragma once

// The item model of a site's column tree: one item per column, nested by parent, in
// tree order. Only terminal columns carry a check box; a folder's tick stays
// kNotTickable whatever a view or a caller asks.

#include <QAbstractItemModel>
#include <QIcon>
#include <QString>
#include <vector>

#include "config/column_tree.h"

namespace vesk::ui {

class ColumnTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        ColumnIdRole = Qt::UserRole,  // the column id (int)
        TerminalRole,                 // holds articles (bool)
    };
    explicit ColumnTreeModel(QObject* parent = nullptr);

    // Replaces the whole tree. Parents that do not point backwards become top level,
    // folders get kNotTickable and terminal columns 0 or 1, so the model never holds a
    // tree it cannot show.
    void setTree(ColumnTree tree);
    const ColumnTree& tree() const { return nodes_; }
    int nodeCount() const { return static_cast<int>(nodes_.size()); }

    // Node index (position in tree order) <-> model index; -1 / invalid when none.
    QModelIndex indexOfNode(int node) const;
    int nodeOf(const QModelIndex& index) const;

    // Each returns whether a tick changed; ticksChanged() follows once when one did.
    bool setTicked(int node, bool ticked);          // false for folders
    bool changeTicks(TickChange change);            // the tree buttons: never a folder
    // The tick follows the item the user made current: with at most one tick in the
    // tree and a terminal node, that tick moves to the node. Two or more ticks stay.
    bool moveSingleTick(int node);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void ticksChanged();

private:
    const std::vector<int>& childrenOf(int node) const { return children_[static_cast<size_t>(node + 1)]; }
    bool applyTick(int node, bool ticked);  // no signal of its own beyond dataChanged

    ColumnTree nodes_;
    std::vector<QString> texts_;
    std::vector<std::vector<int>> children_;  // [0]: top level, [n + 1]: children of node n
    std::vector<int> rowOf_;                  // a node's row under its parent
    QIcon fileIcon_;
    QIcon folderIcon_;
};

} // namespace vesk::ui
