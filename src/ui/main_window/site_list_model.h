#pragma once

// The site list as a Qt list model: one row per SiteList entry, the row text its
// SiteKey, the tick its `enabled` flag. The model is the list's observer and passes
// each of its changes on as the matching model signal, so views never hold a copy.

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include "config/site_list.h"

namespace vesk::ui {

class SiteListModel : public QAbstractListModel, public SiteListObserver {
    Q_OBJECT
public:
    // True for a row that does not (any more) run in this run.
    static constexpr int GreyedRole = Qt::UserRole + 1;

    // Becomes the list's observer for its lifetime.
    explicit SiteListModel(SiteList& list, QObject* parent = nullptr);
    ~SiteListModel() override;

    SiteList& list() const { return list_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A tick set through the view is the user's tick click: the list decides what the
    // row shows (during a run its own tick again) and saves it.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    void rowsAboutToBeInserted(int first, int last) override;
    void rowsInserted(int first, int last) override;
    void rowsAboutToBeRemoved(int first, int last) override;
    void rowsRemoved(int first, int last) override;
    void rowAboutToBeMoved(int from, int to) override;
    void rowMoved(int from, int to) override;
    void rowChanged(int row) override;
    void currentRowChanged(int row) override;

signals:
    // The list's current row changed (-1 for none); views follow it.
    void currentRowMoved(int row);
    // The user changed a row's tick box.
    void tickClicked(int row, bool shown);

private:
    SiteList& list_;
};

// Draws greyed rows, tick box included, as disabled while they stay selectable.
class GreyedRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace vesk::ui
