#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "engine/run_observer.h"

namespace vesk::ui {

// The rows of the run log as the log window lists them: time, site label, message.
// The rows stay until the next run clears them.
class LogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TimeColumn, LabelColumn, MessageColumn, ColumnCount };

    explicit LogModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // One insertion for the whole batch.
    void appendRows(const std::vector<LogRow>& rows);
    void clear();

    const std::vector<LogRow>& rows() const { return rows_; }

private:
    std::vector<LogRow> rows_;  // GBK, converted only when a cell is shown
};

} // namespace vesk::ui
