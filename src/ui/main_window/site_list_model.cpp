/*
 * Translates between a SiteList and Qt's model interface without storing rows of its own. Views
 * read through data(), which asks the list each time, and the list's observer calls come back as
 * begin/end pairs and change signals. A tick click travels the other way, through setData() into
 * the list, whose answer is what the row then shows.
 */
#include "ui/main_window/site_list_model.h"

#include <QPalette>

#include "ui/shared/qt_text.h"

namespace vesk::ui {

SiteListModel::SiteListModel(SiteList& list, QObject* parent) : QAbstractListModel(parent), list_(list) {
    list_.setObserver(this);
}

// The list is still called here, so it must outlive the model.
SiteListModel::~SiteListModel() { list_.setObserver(nullptr); }

// Rows have no children, so a valid parent, which is itself a row, reports 0.
int SiteListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : list_.size(); }

QVariant SiteListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !list_.validRow(index.row())) return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return fromGbk(list_.rowText(row));
    case Qt::CheckStateRole: return list_.isTicked(row) ? Qt::Checked : Qt::Unchecked;
    case GreyedRole: return list_.entry(row).greyed;
    default: return {};
    }
}

Qt::ItemFlags SiteListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

bool SiteListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || !list_.validRow(index.row())) return false;
    const int row = index.row();
    // The list's answer, not the value asked for, goes out in tickClicked: a tick that is refused
    // on an unticked row reports false.
    const bool shown = list_.tickChanged(row, value.toInt() == Qt::Checked);
    // The view already drew the new tick; a refused one must be drawn back.
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit tickClicked(row, shown);
    return true;
}

// rowCount() reads the list live, so the list must call the "about to" method before it changes
// and the matching one after; otherwise views see a row count that does not fit the announced
// change.
void SiteListModel::rowsAboutToBeInserted(int first, int last) { beginInsertRows({}, first, last); }
void SiteListModel::rowsInserted(int, int) { endInsertRows(); }
void SiteListModel::rowsAboutToBeRemoved(int first, int last) { beginRemoveRows({}, first, last); }
void SiteListModel::rowsRemoved(int, int) { endRemoveRows(); }

// Moving row 1 to row 3 gives destination 4, the row after its new place; moving row 3 to row 1
// gives 1 unchanged.
void SiteListModel::rowAboutToBeMoved(int from, int to) {
    // Qt names the destination as the row the moved one goes before.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
}

void SiteListModel::rowMoved(int, int) { endMoveRows(); }

void SiteListModel::rowChanged(int row) {
    const QModelIndex i = index(row);
    // Without a role list, views take every role of the row as changed.
    emit dataChanged(i, i);
}

void SiteListModel::currentRowChanged(int row) { emit currentRowMoved(row); }

void GreyedRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    // The base class fills the option from the index, so the greyed look has to be applied after
    // it.
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(SiteListModel::GreyedRole).toBool()) {
        option->state &= ~QStyle::State_Enabled;
        option->palette.setCurrentColorGroup(QPalette::Disabled);
    }
}

} // namespace vesk::ui
