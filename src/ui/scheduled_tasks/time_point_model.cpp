/*
 * Puts a TimePointList behind Qt's item-model interface and wraps changes to its rows in the
 * begin/end or dataChanged calls that views rely on. Adding, modifying and deleting come in
 * through the model's own methods, the last two acting on the list's current row, while a view's
 * ticks arrive through setData. Per-row reads and ticks first pass validIndex, so an index of
 * another model or past the end gets an empty answer.
 */
#include "ui/scheduled_tasks/time_point_model.h"

#include "ui/shared/qt_text.h"

namespace vesk::ui {

TimePointModel::TimePointModel(QObject* parent) : QAbstractListModel(parent) {}

TimePointLoad TimePointModel::load(const TimePointFile& file) {
    // The file writes straight into points_ and may leave a different number of rows, so a full
    // reset covers the read instead of row signals.
    beginResetModel();
    TimePointLoad loaded = file.load(points_);
    endResetModel();
    return loaded;
}

int TimePointModel::append(std::string text) {
    // The size before the insertion is the new row's index: with 3 rows, row 3 is announced and
    // then filled.
    const int row = points_.size();
    beginInsertRows({}, row, row);
    points_.append(std::move(text));
    endInsertRows();
    return row;
}

bool TimePointModel::modifyCurrent(std::string_view text) {
    const int row = points_.currentRow();
    if (!points_.modifyCurrent(text)) return false;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

int TimePointModel::deleteCurrent() {
    const int row = points_.currentRow();
    if (!points_.validRow(row)) return -1;
    beginRemoveRows({}, row, row);
    // Views may move their own current row while the row goes; the list's rule decides.
    points_.setCurrentRow(row);
    const int current = points_.deleteCurrent();
    endRemoveRows();
    return current;
}

void TimePointModel::clear() {
    // Without rows the range to announce would be 0 to -1, which beginRemoveRows does not accept.
    if (points_.empty()) {
        points_.clear();
        return;
    }
    beginRemoveRows({}, 0, points_.size() - 1);
    points_.clear();
    endRemoveRows();
}

int TimePointModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : points_.size(); }

bool TimePointModel::validIndex(const QModelIndex& index) const {
    return index.isValid() && index.model() == this && index.column() == 0 && points_.validRow(index.row());
}

QVariant TimePointModel::data(const QModelIndex& index, int role) const {
    if (!validIndex(index)) return {};
    const TimePoint& point = points_.row(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return fromGbk(point.text);
    case Qt::CheckStateRole:
        return point.ticked ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool TimePointModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!validIndex(index) || role != Qt::CheckStateRole) return false;
    // A partly checked value counts as unticked. Setting the tick a row already has succeeds
    // without a signal.
    const bool ticked = value.toInt() == Qt::Checked;
    if (points_.row(index.row()).ticked != ticked) {
        points_.setTicked(index.row(), ticked);
        emit dataChanged(index, index, {Qt::CheckStateRole});
    }
    return true;
}

Qt::ItemFlags TimePointModel::flags(const QModelIndex& index) const {
    if (!validIndex(index)) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

} // namespace vesk::ui
