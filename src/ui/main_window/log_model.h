#pragma once

#include <QAbstractTableModel>
#include <deque>
#include <vector>

#include "engine/run_observer.h"

namespace vesk::ui {

// The rows of the run log as the log window lists them: time, site label, message.
// The rows stay until the next run clears them; the window keeps the last `capacity`
// of them (the run's log file keeps every one) and counts the ones it let go.
class LogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TimeColumn, LabelColumn, MessageColumn, ColumnCount };
    static constexpr int kCapacity = 100000;

    explicit LogModel(QObject* parent = nullptr, int capacity = kCapacity);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // One insertion for the whole batch (and one removal of the oldest rows when the
    // batch takes the list past its capacity).
    void appendRows(const std::vector<LogRow>& rows);
    void clear();

    const std::deque<LogRow>& rows() const { return rows_; }
    int capacity() const { return capacity_; }
    // Rows of this run no longer listed because newer ones took their place.
    long long droppedRows() const { return dropped_; }

signals:
    void rowsDropped(long long total);

private:
    int capacity_;
    std::deque<LogRow> rows_;  // GBK, converted only when a cell is shown
    long long dropped_ = 0;
};

} // namespace vesk::ui
