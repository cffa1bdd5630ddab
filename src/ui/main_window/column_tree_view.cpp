/*
 * Draws the column tree with hot tracking and tells where an item's check box lies. The view
 * installs its own delegate, whose initStyleOption restyles the item under the mouse, and the
 * check box lookup goes through that same method, so the rectangle is worked out from an option
 * prepared as for painting.
 */
#include "ui/main_window/column_tree_view.h"

#include <QStyledItemDelegate>

namespace vesk::ui {

namespace {

class HotTrackDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QRect checkBoxRect(const QStyleOptionViewItem& option, const QModelIndex& index) const {
        QStyleOptionViewItem opt(option);
        // Fills in the features from the model's data: HasCheckIndicator is set only for an index
        // that returns a check state, which the next test relies on.
        initStyleOption(&opt, index);
        if (!opt.features.testFlag(QStyleOptionViewItem::HasCheckIndicator)) return {};
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : nullptr;
        return style ? style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget) : QRect();
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->state.testFlag(QStyle::State_MouseOver)) {
            option->font.setUnderline(true);
            option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Link));
        }
    }
};

} // namespace

ColumnTreeView::ColumnTreeView(QWidget* parent) : QTreeView(parent) {
    setItemDelegate(new HotTrackDelegate(this));
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
}

QRect ColumnTreeView::checkBoxRect(const QModelIndex& index) const {
    if (!index.isValid()) return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.widget = this;
    // The cast gives null if another delegate has been installed; the answer is then an empty
    // rectangle.
    const auto* delegate = dynamic_cast<const HotTrackDelegate*>(itemDelegate());
    return delegate ? delegate->checkBoxRect(option, index) : QRect();
}

} // namespace vesk::ui
