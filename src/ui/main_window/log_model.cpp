#include "ui/main_window/log_model.h"

#include "ui/shared/qt_text.h"

namespace vesk::ui {

using namespace Qt::StringLiterals;

LogModel::LogModel(QObject* parent) : QAbstractTableModel(parent) {}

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
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.end(), rows.begin(), rows.end());
    endInsertRows();
}

void LogModel::clear() {
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    endResetModel();
}

} // namespace vesk::ui
