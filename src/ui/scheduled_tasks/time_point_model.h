#pragma once

// The scheduled-tasks window's check list as a Qt model: one row per time point, its
// text shown and its tick as a check box. Every change to the rows goes through here so
// that views hear of it.

#include <QAbstractListModel>
#include <string>
#include <string_view>

#include "engine/time_points.h"

namespace vesk::ui {

class TimePointModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TimePointModel(QObject* parent = nullptr);

    const TimePointList& points() const { return points_; }

    // Replaces the rows by the file's (none when it is there but was not read).
    TimePointLoad load(const TimePointFile& file);
    // A ticked row at the end; returns its index.
    int append(std::string text);
    // False, changing nothing, without a current row.
    bool modifyCurrent(std::string_view text);
    // Returns the new current row, -1 for none.
    int deleteCurrent();
    void clear();
    void setCurrentRow(int row) { points_.setCurrentRow(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool validIndex(const QModelIndex& index) const;

    TimePointList points_;
};

} // namespace vesk::ui
