#pragma once

// The column tree's view: check boxes, icons, and hot tracking (the item under the
// mouse is underlined in the link colour).

#include <QTreeView>

namespace vesk::ui {

class ColumnTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit ColumnTreeView(QWidget* parent = nullptr);

    // Where the check box of `index` is drawn, in viewport coordinates; empty when the
    // item has none.
    QRect checkBoxRect(const QModelIndex& index) const;
};

} // namespace vesk::ui
