/*
 * Serves log rows to a table view from a deque that is kept within its capacity. Each batch first
 * works out what must go, then changes the deque between the matching begin and end calls, so an
 * attached view stays in step. The running total of lost rows is sent once the change is complete.
 */
#include "ui/main_window/log_model.h"

#include <algorithm>

#include "ui/shared/qt_text.h"

namespace vesk::ui {

using namespace Qt::StringLiterals;

// A capacity below 1 becomes 1, so appendRows has room for at least one row.
LogModel::LogModel(QObject* parent, int capacity) : QAbstractTableModel(parent), capacity_(std::max(1, capacity)) {}

int LogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LogModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant LogModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    if (role != Qt::DisplayRole) return {};
    const LogRow& row = rows_[static_cast<size_t>(index.row())];
    switch (index.column()) {
    case TimeColumn: return fromGbk(row.time);
    case LabelColumn: return fromGbk(row.label);
    case MessageColumn: return fromGbk(row.message);
    default: return {};
    }
}

QVariant LogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case TimeColumn: return u"时间"_s;
    case LabelColumn: return u"站点"_s;
    case MessageColumn: return u"消息"_s;
    default: return {};
    }
}

void LogModel::appendRows(const std::vector<LogRow>& rows) {
    if (rows.empty()) return;
    const size_t capacity = static_cast<size_t>(capacity_);
    // Of a batch larger than the list, only its end can be shown.
    const size_t taken = std::min(rows.size(), capacity);
    const auto from = rows.end() - static_cast<std::ptrdiff_t>(taken);
    // With capacity 5, 4 rows held and a batch of 3, overflow is 4 + 3 - 5 = 2. A batch of 8 gives
    // taken 5 and overflow 4, and dropped_ grows by 8 - 5 + 4 = 7.
    const size_t overflow = rows_.size() + taken > capacity ? rows_.size() + taken - capacity : 0;
    dropped_ += static_cast<long long>(rows.size() - taken + overflow);
    // Every held row goes, so one reset stands for a removal and an insertion. The second test
    // keeps an empty list, where both sides are 0, on the insertion path.
    if (overflow == rows_.size() && overflow > 0) {
        beginResetModel();
        rows_.assign(from, rows.end());
        endResetModel();
    } else {
        if (overflow > 0) {
            beginRemoveRows({}, 0, static_cast<int>(overflow) - 1);
            rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(overflow));
            endRemoveRows();
        }
        const int first = static_cast<int>(rows_.size());
        beginInsertRows({}, first, first + static_cast<int>(taken) - 1);
        rows_.insert(rows_.end(), from, rows.end());
        endInsertRows();
    }
    if (rows.size() > taken || overflow > 0) emit rowsDropped(dropped_);
}

void LogModel::clear() {
    // No rowsDropped goes out here: a listener that shows the total has to reset itself.
    dropped_ = 0;
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    endResetModel();
}

} // namespace vesk::ui
