#pragma once

// The main window's column tree with its buttons: reading the shown site's columns
// from its back end, the three tick buttons, and the tree's own events (the current
// item moves a single tick, activation opens the column's page in the browser).

#include <QWidget>
#include <functional>
#include <string>

#include "cms/admin_site.h"
#include "cms/column_list.h"
#include "config/column_tree.h"
#include "config/site_config.h"
#include "platform/desktop.h"
#include "ui/shared/background_work.h"

class QPushButton;
class QTimer;

namespace vesk::ui {

class ColumnTreeModel;
class ColumnTreeView;

// The address of a column's public list page: scheme by useHttps, the bare domain, the
// front directory (the admin directory's first segment, "e" when it is empty).
std::string columnPageAddress(const SiteConfig& shown, int columnId);

class ColumnTreePanel : public QWidget {
    Q_OBJECT
public:
    explicit ColumnTreePanel(QWidget* parent = nullptr);
    // A read in progress is stopped and waited for: a stop ends it promptly.
    ~ColumnTreePanel() override;

    // What the window shows now (read when a read starts and when a column is opened),
    // the access mode and program folder of a read, and the browser. Both functions are
    // called on the window thread only; the context they give goes with the read to its
    // thread, so it must not reach into the window.
    void setEnvironment(std::function<SiteConfig()> shownSite, std::function<AdminContext()> context,
                        Desktop* desktop);

    // The tree part of showing and reading a record. Showing another tree during a
    // read stops the read and drops what it brings: it belonged to the record shown
    // before.
    void showTree(const ColumnTree& tree, int selection);
    ColumnTree tree() const;
    int selection() const;  // the current item's position in tree order, -1 for none

    void tickAll();
    void tickNone();
    void invertTicks();

    // The read button's action: starts a read, or asks the one in progress to stop.
    void pressRead();
    // An update run holds the site list: no read is started or stopped meanwhile.
    void setRunLocked(bool locked);
    // From the start of a read until its button reads "读取栏目列表" again (the second
    // of "读取完成" included).
    bool reading() const { return readState_ != ReadState::Idle; }

signals:
    void readingChanged(bool reading);
    // The user changed ticks, or the tree was replaced.
    void treeChanged();

private:
    enum class ReadState { Idle, Reading, Stopping, Finishing };

    void buildControls();
    void startRead();
    void finishRead(const ColumnListRead& read);
    void endRead();
    void setReadCaption(const QString& caption);
    void applyTree(const ColumnTree& tree, int selection);
    void userSetCurrent(const QModelIndex& current);
    void openColumnPage(const QModelIndex& index);

    std::function<SiteConfig()> shownSite_;
    std::function<AdminContext()> context_;
    Desktop* desktop_ = nullptr;

    ColumnTreeModel* model_ = nullptr;
    ColumnTreeView* view_ = nullptr;
    QPushButton* readButton_ = nullptr;
    QPushButton* tickAllButton_ = nullptr;
    QPushButton* tickNoneButton_ = nullptr;
    QPushButton* invertButton_ = nullptr;
    QTimer* doneTimer_ = nullptr;

    ReadState readState_ = ReadState::Idle;
    BackgroundWork read_;
    bool dropRead_ = false;       // the tree was replaced while reading
    int selectionAtStart_ = -1;   // restored by position on the tree read
    bool settingCurrent_ = false; // the current item is being set by the program
};

} // namespace vesk::ui
