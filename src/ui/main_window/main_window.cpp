/*
 * Joins the site list, the site form, the run controls and the secondary windows, and carries out
 * the steps that end the program. A click on a row goes to the site list, which decides the
 * current row; the view follows it and the form shows that site's settings. Form values go back to
 * the list through add and modify, while run options are pushed out at each change because a run
 * reads them as it goes. Run events arrive as signals of the run host and lock, grey or unlock the
 * controls. Closing passes through requestClose and finishClose, which saves before the process
 * ends.
 */
#include "ui/main_window/main_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/config_store.h"
#include "config/site_import.h"
#include "engine/config_warning.h"
#include "engine/run_log.h"
#include "engine/update_run.h"
#include "platform/desktop.h"
#include "ui/batch_tools/batch_tools_window.h"
#include "ui/main_window/column_tree_panel.h"
#include "ui/main_window/log_window.h"
#include "ui/main_window/main_help_text.h"
#include "ui/main_window/run_host.h"
#include "ui/main_window/shutdown_countdown.h"
#include "ui/main_window/site_form_controls.h"
#include "ui/main_window/site_list_model.h"
#include "ui/scheduled_tasks/scheduled_tasks_window.h"
#include "ui/shared/bring_to_front.h"
#include "ui/shared/control_names.h"
#include "ui/shared/list_input_dialog.h"
#include "ui/shared/message_boxes.h"
#include "ui/shared/qt_text.h"
#include "ui/shared/right_click_button.h"
#include "ui/shared/widget_controls.h"

namespace vesk::ui {

using namespace Qt::StringLiterals;

namespace {

// Idle shares the line after the switch, so a value outside the enum gets a caption too.
QString startCaption(RunState state) {
    switch (state) {
    case RunState::Running: return u"停止站群更新"_s;
    case RunState::Stopping: return u"正在停止中.."_s;
    case RunState::Idle: break;
    }
    return u"开始站群更新"_s;
}

QString logCaption(bool shown) { return shown ? u"关闭日志"_s : u"查看日志"_s; }

// The program's own icon, for the window and the notification area.
QIcon programIcon() {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1f, 0x5f, 0xa8));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    QFont font = p.font();
    font.setPixelSize(40);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(pixmap.rect(), Qt::AlignCenter, u"V"_s);
    return QIcon(pixmap);
}

// The dialog deletes itself when closed, so a caller connects to fileSelected and calls open()
// instead of keeping the pointer. File mode and accept mode are left to the caller. Selecting the
// last path also takes the dialog to that file's folder.
QFileDialog* siteFileDialog(QWidget* owner, const QString& title, const QString& lastPath) {
    auto* dialog = new QFileDialog(owner, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setNameFilters({u"配置文件 (*.ini)"_s, u"全部文件 (*)"_s});
    if (!lastPath.isEmpty()) dialog->selectFile(lastPath);
    return dialog;
}

} // namespace

// The configuration store's failures, told as the store asks for them.
class MainWindow::StoreReporter final : public ConfigReporter {
public:
    explicit StoreReporter(QWidget* window) : window_(window) {}
    void configFailure(const std::string& message) override {
        MessageStyle style;
        style.caption = veskCaption();
        style.icon = QMessageBox::Warning;
        style.systemModal = true;
        showMessage(window_, fromGbk(message), {}, style);
    }

private:
    // Turns null when the window is destroyed, so a failure reported later does not go through a
    // dangling pointer.
    QPointer<QWidget> window_;
};

QString MainWindow::programName() { return u"Vesk·Tessivane"_s; }

QString MainWindow::versionText() { return u"v"_s + QLatin1StringView(VESK_VERSION); }

MainWindow::MainWindow(MainWindowSetup setup, QWidget* parent)
    : QMainWindow(parent), setup_(std::move(setup)), reporter_(std::make_unique<StoreReporter>(this)) {
    // exit, not quit: quit() first asks every window to close, and this one only closes
    // through the sequence that is calling it.
    if (!setup_.endProcess) setup_.endProcess = [] { QCoreApplication::exit(0); };
    // Set before the settings and sites are read further down, so that a failure during loading
    // already has someone to tell.
    if (setup_.config) setup_.config->setReporter(reporter_.get());
    sites_.setStore(setup_.config);
    model_ = new SiteListModel(sites_, this);

    setWindowTitle(programName() + u" "_s + versionText() +
                   u" - EmpireCMS 站群文章批量发布工具"_s);
    setWindowIcon(programIcon());

    header_ = buildHeader(*style());
    siteGroup_ = buildSiteGroup(*model_, form_);
    run_ = buildRunArea();
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(6);
    layout->addWidget(header_.strip);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(4, 0, 4, 0);
    body->setSpacing(6);
    body->addWidget(siteGroup_.group, 1);
    body->addWidget(run_.area);
    layout->addLayout(body, 1);
    setCentralWidget(central);
    // The access mode box is placed by hand on the group's top edge, outside any layout;
    // eventFilter needs the group's resize and show events to keep it there.
    siteGroup_.group->installEventFilter(this);

    // Puts the modify button's own caption back one second after a successful change. Another
    // change within that second starts the wait anew.
    modifiedCaption_ = new QTimer(this);
    modifiedCaption_->setSingleShot(true);
    modifiedCaption_->setInterval(1000);

    // The first start shows these; a loaded site replaces them.
    form_.show(writeToControls(firstStartSiteConfig()));
    const GlobalSettings initial;
    run_.syncLoop->setChecked(initial.synchronousLoop);
    run_.sequential->setChecked(initial.sequentialIndependent);
    run_.loopInterval->setText(fromGbk(initial.loopInterval));
    run_.parallelSites->setText(fromGbk(initial.parallelSites));
    run_.globalCount->setText(fromGbk(initial.globalCount));

    // The controller is built from the log and the host's observer, so both come first.
    // connectControls needs the host as well, to connect its signals.
    runHost_ = std::make_unique<RunHost>();
    runLog_ = std::make_unique<RunLog>();
    controller_ = std::make_unique<UpdateRunController>(sites_, *runOptions_, *runLog_, runHost_->observer(),
                                                        toGbk(setup_.programDir),
                                                        setup_.config ? setup_.config->path() : std::string());
    // The panel gets functions rather than values, so it reads the form as it stands when it asks,
    // not as it was at start-up.
    siteGroup_.backend.columns->setEnvironment([this] { return shownSite(); }, [this] { return adminContext(); },
                                                setup_.desktop);
    // Connected before the settings are restored, so a restored value passes through the same
    // handlers as a user's change. The log window does not exist yet at this point; the log
    // handlers test for it.
    connectControls();
    restoreGlobalSettings();
    loadSites();
    if (setup_.desktop) {
        logWindow_ = new LogWindow(*setup_.desktop, this);
        connect(logWindow_, &LogWindow::hiddenByUser, this, [this] { setLogShown(false); });
    }

    // Made and shown even without a notification area now: Qt adds the icon when one
    // appears later.
    if (setup_.trayIcon) {
        tray_ = new QSystemTrayIcon(windowIcon(), this);
        tray_->setToolTip(programName());
        connect(tray_, &QSystemTrayIcon::activated, this, &MainWindow::trayActivated);
        tray_->show();
    }

    resize(1082, 740);
    move(50, 50);
}

MainWindow::~MainWindow() {
    // A run still going on ends here, before the list and the host it reports to.
    controller_.reset();
    // The model observes the list, a member that goes before the window's children.
    siteGroup_.sites.list->setModel(nullptr);
    delete model_;
    if (tray_) tray_->hide();
    // The reporter belongs to this window. If the store lives on, it would otherwise keep a
    // pointer to a destroyed object.
    if (setup_.config) setup_.config->setReporter(nullptr);
}

void MainWindow::connectControls() {
    const SiteColumnControls& list = siteGroup_.sites;
    const BackendOptionControls& backend = siteGroup_.backend;
    connect(model_, &SiteListModel::currentRowMoved, this, &MainWindow::followCurrentRow);
    // The caption counts the rows, whoever adds or removes them (a batch import, a file).
    connect(model_, &QAbstractItemModel::rowsInserted, this, &MainWindow::refreshSiteCaption);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &MainWindow::refreshSiteCaption);
    // A press on a row is a click of it; moving the current row with the keyboard is
    // one too. The press also moves the current row, which must not count twice.
    list.list->viewport()->installEventFilter(this);
    // The viewport filter has set pressingRow_ before the view moved its current row, so the
    // currentChanged handler below stayed quiet and the press is counted here, once. Clearing the
    // flag lets later keyboard moves count again.
    connect(list.list, &QAbstractItemView::pressed, this, [this](const QModelIndex& index) {
        pressingRow_ = false;
        rowClicked(index.row());
    });
    connect(list.list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // Three changes are not a new choice by keyboard: the view following the list, a
                // press that the handler above reports, and the loss of the current row.
                if (followingList_ || pressingRow_ || !current.isValid()) return;
                rowClicked(current.row());
            });

    connect(list.add, &QPushButton::clicked, this, &MainWindow::addSite);
    connect(list.modify, &QPushButton::clicked, this, &MainWindow::modifySite);
    connect(list.remove, &QPushButton::clicked, this, &MainWindow::deleteSite);
    connect(list.clear, &QPushButton::clicked, this, &MainWindow::clearSites);
    connect(list.up, &QPushButton::clicked, this, [this] { moveSite(-1); });
    connect(list.down, &QPushButton::clicked, this, [this] { moveSite(1); });
    connect(list.tickAll, &QPushButton::clicked, this, [this] { sites_.tickAll(); });
    connect(list.tickNone, &QPushButton::clicked, this, [this] { sites_.tickNone(); });
    connect(list.invertTicks, &QPushButton::clicked, this, [this] { sites_.invertTicks(); });
    connect(list.importSites, &QPushButton::clicked, this, &MainWindow::importSites);
    connect(list.exportSites, &QPushButton::clicked, this, &MainWindow::exportSites);
    connect(modifiedCaption_, &QTimer::timeout, this, [this] { setCaption(*siteGroup_.sites.modify, u"修改"_s); });

    connect(backend.keywords, &QPushButton::clicked, this, [this] { editList(MainList::Keywords); });
    connect(backend.tags, &QPushButton::clicked, this, [this] { editList(MainList::Tags); });
    connect(backend.authors, &QPushButton::clicked, this, [this] { editList(MainList::Authors); });
    const ArticleOptionControls& article = siteGroup_.article;
    connect(article.chooseDir, &QPushButton::clicked, this, &MainWindow::chooseArticleDir);
    connect(article.chooseDir, &RightClickButton::rightClicked, this, &MainWindow::openArticleDir);

    for (QComboBox* c : {backend.keywordMode, backend.tagMode, backend.scheduleUnit})
        connect(c, &QComboBox::currentIndexChanged, this, &MainWindow::applyOptionRules);
    // clicked is sent for the user's own presses, not for setChecked. Code that fills the form
    // therefore calls applyOptionRules itself, as showSelected and showFormValues do.
    connect(backend.bytePaging, &QCheckBox::clicked, this, &MainWindow::applyOptionRules);
    connect(backend.urlModes, &QButtonGroup::buttonClicked, this, &MainWindow::applyOptionRules);

    connect(run_.globalCountBox, &QCheckBox::clicked, this, &MainWindow::applyGlobalCountRule);
    // The run reads these at every use, from its own threads: each change goes to the
    // options it reads.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{run_.syncLoop, run_.sequential,
                                                                      run_.globalCountBox, run_.retry, run_.shutdown,
                                                                      run_.readOrder})
        connect(b, &QAbstractButton::toggled, this, &MainWindow::pushRunOptions);
    // textChanged also reports setText, so a value restored by the program reaches the run options
    // just as a typed one does.
    for (QLineEdit* e : {run_.loopInterval, run_.parallelSites, run_.globalCount})
        connect(e, &QLineEdit::textChanged, this, &MainWindow::pushRunOptions);
    connect(siteGroup_.accessMode, &QComboBox::currentIndexChanged, this, &MainWindow::pushRunOptions);

    connect(run_.start, &QPushButton::clicked, this, [this] { pressStart(StartTrigger::LeftClick); });
    connect(run_.start, &RightClickButton::rightClicked, this, [this] { pressStart(StartTrigger::RightClick); });
    connect(list.stopSite, &QPushButton::clicked, this, &MainWindow::stopSelectedSite);
    connect(run_.log, &QPushButton::clicked, this, &MainWindow::toggleLog);
    connect(runHost_.get(), &RunHost::runStateChanged, this, &MainWindow::runStateChanged);
    connect(runHost_.get(), &RunHost::logOpened, this, &MainWindow::logOpened);
    // Without a desktop in the setup no log window is made, and the rows are dropped here.
    connect(runHost_.get(), &RunHost::logRows, this, [this](const std::vector<LogRow>& rows) {
        if (logWindow_) logWindow_->appendRows(rows);
    });
    connect(runHost_.get(), &RunHost::siteStateChanged, this, &MainWindow::siteStateChanged);
    connect(runHost_.get(), &RunHost::dateDirsLearned, this,
            [this](SiteId site, const DateDirList& dirs) { sites_.setColumnDateDirs(site, dirs); });
    connect(runHost_.get(), &RunHost::runFinished, this, &MainWindow::runFinished);

    connect(header_.help, &QToolButton::clicked, this, &MainWindow::showHelp);
    connect(header_.scheduledTasks, &QToolButton::clicked, this, [this] {
        ScheduledTasksWindow* w = openScheduledTasks();
        w->show();
        w->raise();
        w->activateWindow();
    });
    connect(header_.save, &QToolButton::clicked, this, &MainWindow::globalSaveClicked);
    connect(header_.batchTools, &QToolButton::clicked, this, [this] {
        // One at a time; a second click brings it to the front.
        if (!batchWindow_) batchWindow_ = new BatchToolsWindow(*this, this);
        bringToFront(batchWindow_);
    });
}

// Two separate jobs share this filter: keeping the access mode box in the group's top right
// corner, and marking how long the mouse is down on the site list. Events are only watched here
// and go on to the base class, so none is swallowed by these two jobs.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    QGroupBox* group = siteGroup_.group;
    if (watched == group && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        QComboBox* accessMode = siteGroup_.accessMode;
        const QSize hint = accessMode->sizeHint();
        // In a group 900 wide with a hint of 120, x is 900 - 120 - 8 = 772, which leaves 8 pixels
        // free at the right. The raise that follows keeps the group's other children from covering
        // the box.
        accessMode->setGeometry(group->width() - hint.width() - 8, 0, hint.width(), hint.height());
        accessMode->raise();
    } else if (group && watched == siteGroup_.sites.list->viewport()) {
        // A filter runs before the view handles the press, so the flag is up when the current row
        // moves. The release clears it too, for a press on the empty space below the rows, where
        // the view sends no pressed signal.
        if (event->type() == QEvent::MouseButtonPress) pressingRow_ = true;
        else if (event->type() == QEvent::MouseButtonRelease) pressingRow_ = false;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Start-up ----

void MainWindow::restoreGlobalSettings() {
    if (!setup_.config) return;
    const GlobalSettings s = loadGlobalSettings(*setup_.config, shownGlobalSettings());
    // Must come before the controls are set: a change of any of them can call pushRunOptions, and
    // that builds its settings on loadedSettings_.
    loadedSettings_ = s;
    // The first match wins: if both are stored as true, only the loop button is set here. If
    // neither is, the constructor's choice stays.
    if (s.synchronousLoop) run_.syncLoop->setChecked(true);
    else if (s.sequentialIndependent) run_.sequential->setChecked(true);
    run_.loopInterval->setText(fromGbk(s.loopInterval));
    run_.parallelSites->setText(fromGbk(s.parallelSites));
    run_.globalCountBox->setChecked(s.globalCountEnabled);
    run_.globalCount->setText(fromGbk(s.globalCount));
    // Any stored mode other than 1 selects entry 0, so an odd number in the file cannot leave the
    // box without a choice.
    siteGroup_.accessMode->setCurrentIndex(s.accessMode == 1 ? 1 : 0);
    run_.shutdown->setChecked(s.shutdownWhenDone);
    run_.retry->setChecked(s.retryOnFailure);
    run_.readOrder->setChecked(s.postInReadOrder);
    importPath_ = fromGbk(s.importPath);
    exportPath_ = fromGbk(s.exportPath);
    // setChecked sends no clicked signal, so the state of the count field is brought up to date by
    // hand.
    applyGlobalCountRule();
    // Needed even though the controls are connected: toggled and textChanged stay silent when a
    // restored value equals the one already shown.
    pushRunOptions();
}

void MainWindow::loadSites() {
    // Without a store this stays -1, and the selection at the end is made with no row.
    int current = -1;
    if (setup_.config) {
        const SiteListLoad load = loadSiteList(*setup_.config, sites_);
        current = load.currentRow;
        // A file an editor saved in another encoding shows no site; say why, once the
        // window is up.
        QStringList warnings;
        if (const std::string warning = unreadSitesWarning(setup_.config->path(), setup_.config->text(), load.added);
            !warning.empty())
            warnings << fromGbk(warning);
        // A side file that is no regular file or far too large was not read: its site
        // shows an empty tree, which the next save writes.
        for (const std::string& problem : load.unreadSideFiles) warnings << fromGbk(problem);
        if (!load.unreadSideFiles.empty()) warnings << u"（这些站点的栏目列表按空列表读入）"_s;
        // All warnings go into one box. The joined text is held by the lambda, because the list is
        // gone when the timer fires.
        if (!warnings.isEmpty())
            QTimer::singleShot(0, this, [this, text = warnings.join(u"\r\n"_s)] { showMessage(this, text); });
    }
    refreshSiteCaption();
    // No keys are passed, so a Shift or Ctrl held during start-up plays no part. If a row results,
    // this also fills the form with its site.
    selectRow(current, {});
}

GlobalSettings MainWindow::shownGlobalSettings() const {
    // Starts from the loaded settings rather than from an empty set, so a setting that has no
    // control in this window keeps its loaded value through the next save.
    GlobalSettings s = loadedSettings_;
    s.synchronousLoop = run_.syncLoop->isChecked();
    s.loopInterval = toGbk(run_.loopInterval->text());
    s.sequentialIndependent = run_.sequential->isChecked();
    s.parallelSites = toGbk(run_.parallelSites->text());
    s.globalCountEnabled = run_.globalCountBox->isChecked();
    s.globalCount = toGbk(run_.globalCount->text());
    s.accessMode = siteGroup_.accessMode->currentIndex();
    s.shutdownWhenDone = run_.shutdown->isChecked();
    s.retryOnFailure = run_.retry->isChecked();
    s.postInReadOrder = run_.readOrder->isChecked();
    s.importPath = toGbk(importPath_);
    s.exportPath = toGbk(exportPath_);
    return s;
}

// ---- The site list ----

bool MainWindow::ctrlHeld() const {
    // Asks for the keyboard's state at this moment; keyboardModifiers() would give the state as of
    // the last event handled.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

KeyState MainWindow::keysHeld() const {
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    return KeyState{m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier)};
}

// The way in for the user's choices, with the keys held. selectSiteRow is its counterpart for code
// and passes none.
void MainWindow::rowClicked(int row) { selectRow(row, keysHeld()); }

void MainWindow::selectRow(int row, KeyState keys) {
    // The row is only a request. After the call the current row is read back from the list, and
    // both the view and the form go by that answer rather than by the argument.
    const SelectResult result = sites_.selectRow(row, keys);
    // A Ctrl click can take the highlight off the row in the view; the list decides.
    followCurrentRow(sites_.currentRow());
    showSelected(result);
}

void MainWindow::showSelected(const SelectResult& result) {
    updateStopSiteButton();
    // With no row the form keeps what it shows, so typed values stay. The option rules run in both
    // cases, since filling the form does not send the clicked signals they otherwise depend on.
    if (result.hasRow) form_.show(writeToControls(sites_.config(sites_.currentRow())));
    applyOptionRules();
}

// Holds may nest. After two holds and one release viewHeld_ is 1, and followCurrentRow still only
// notes that the view is behind; the second release lets it catch up.
void MainWindow::holdListView() { ++viewHeld_; }

void MainWindow::releaseListView() {
    // A release without a hold stops at the first test, which keeps the count from going below 0.
    // The decrement sits in the second test, so the order of the three matters.
    if (viewHeld_ == 0 || --viewHeld_ > 0 || !viewBehind_) return;
    viewBehind_ = false;
    // Goes straight to the row that is current now, however many moves were passed over during the
    // hold.
    followCurrentRow(sites_.currentRow());
}

void MainWindow::followCurrentRow(int row) {
    if (viewHeld_ > 0) {
        viewBehind_ = true;
        return;
    }
    QListView* view = siteGroup_.sites.list;
    QItemSelectionModel* selection = view->selectionModel();
    const QModelIndex index = row >= 0 ? model_->index(row) : QModelIndex();
    // Already in place, so no selection signals and no scrolling. isSelected is asked as well,
    // because after a Ctrl click a row can still be current but no longer highlighted.
    if (selection->currentIndex() == index && (!index.isValid() || selection->isSelected(index))) return;
    // Keeps the currentChanged handler quiet. Otherwise this move would count as a click, call
    // selectRow and come back here, with whatever keys happen to be held.
    followingList_ = true;
    if (index.isValid()) {
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        view->scrollTo(index);
    } else {
        // Drops the current index together with the highlight, so the next move to any row is seen
        // as a change.
        selection->clear();
    }
    followingList_ = false;
}

void MainWindow::refreshSiteCaption() {
    setGroupTitle(*siteGroup_.group,
                  u"网站列表(%1) - 每个站点独立配置，任何参数改动请点击[修改]按钮来保存当前配置到该站点"_s.arg(sites_.size()));
}

void MainWindow::showDuplicate(const SiteOpResult& result) {
    const int row = result.row;
    // The answer comes through a callback, so the window is held by a QPointer and the row by
    // value, and neither result nor window has to outlive this call. OK selects the row the list
    // reported.
    askOkCancel(this, fromGbk(result.message), [self = QPointer<MainWindow>(this), row](bool ok) {
        if (self && ok) self->rowClicked(row);
    });
}

// Every refusal of the list comes with its message, or with none when there is
// nothing to say (a run holds the list, a move at the end of it).
static void tellRefusal(QWidget* owner, const SiteOpResult& result) {
    if (!result.message.empty()) showMessage(owner, fromGbk(result.message));
}

void MainWindow::addSite() {
    const SiteOpResult result = sites_.addSite(form_.read());
    // A duplicate is not simply refused: the user is offered the row the list reported. On success
    // nothing more is needed for the caption, which follows rowsInserted.
    if (result.status == SiteOpStatus::Duplicate) return showDuplicate(result);
    if (!result.ok()) return tellRefusal(this, result);
}

void MainWindow::modifySite() {
    // The list is told whether Ctrl is held; what that changes is decided there, not in the
    // window.
    const SiteOpResult result = sites_.modifySite(form_.read(), ctrlHeld());
    if (result.status == SiteOpStatus::Duplicate) return showDuplicate(result);
    if (!result.ok()) return tellRefusal(this, result);
    setCaption(*siteGroup_.sites.modify, u"已改"_s);
    modifiedCaption_->start();
}

void MainWindow::deleteSite() {
    const SiteOpResult result = sites_.deleteSite();
    if (!result.ok()) return tellRefusal(this, result);
    // Selects whatever row is current after the deletion, so that the form shows that site instead
    // of the deleted one.
    rowClicked(sites_.currentRow());
}

void MainWindow::clearSites() {
    // The list is emptied only after OK. The form is not touched, as nothing here selects a row;
    // its values can still be added as a new site.
    askOkCancel(this, u"确实要清空所有站点配置吗？"_s, [self = QPointer<MainWindow>(this)](bool ok) {
        if (!self || !ok) return;
        self->sites_.clear();
    });
}

void MainWindow::moveSite(int delta) {
    // Only the sign of delta counts, not its size.
    const SiteOpResult result = delta < 0 ? sites_.moveUp() : sites_.moveDown();
    if (!result.ok()) tellRefusal(this, result);
}

// ---- Options ----

void MainWindow::applyOptionRules() {
    // Sets nothing but enabled states, each worked out from the controls themselves, so it may be
    // called at any time and repeatedly with the same outcome.
    const BackendOptionControls& c = siteGroup_.backend;
    // A ticked box that is itself disabled does not open the two letter fields.
    const bool letters = c.urlRandom->isChecked() && c.urlRandom->isEnabled();
    c.urlLettersMin->setEnabled(letters);
    c.urlLettersMax->setEnabled(letters);
    c.pageBytes->setEnabled(c.bytePaging->isChecked());
    const int unit = c.scheduleUnit->currentIndex();
    // Unit 0 closes all three fields, and the time of day opens for unit 4 alone. With unit 2,
    // say, the step and the first-post box are open and the time of day is closed.
    c.scheduleStep->setEnabled(unit != 0);
    c.firstPostImmediate->setEnabled(unit != 0);
    c.scheduleTimeOfDay->setEnabled(unit == 4);
    const int keywords = c.keywordMode->currentIndex();
    // Mode 0 opens the list button and both counts, mode 1 the counts alone, and any other value,
    // -1 for no choice included, none of them. The tag mode below follows the same pattern.
    c.keywords->setEnabled(keywords == 0);
    c.keywordCountMin->setEnabled(keywords == 0 || keywords == 1);
    c.keywordCountMax->setEnabled(keywords == 0 || keywords == 1);
    const int tags = c.tagMode->currentIndex();
    c.tags->setEnabled(tags == 0);
    c.tagCountMin->setEnabled(tags == 0 || tags == 1);
    c.tagCountMax->setEnabled(tags == 0 || tags == 1);
}

void MainWindow::applyGlobalCountRule() { run_.globalCount->setEnabled(run_.globalCountBox->isChecked()); }

// Sends the full set of settings each time, so it does not matter which control caused the call.
void MainWindow::pushRunOptions() { runOptions_->update(shownGlobalSettings()); }

// ---- The window as the batch tools see it ----

AdminContext MainWindow::adminContext() const {
    AdminContext context;
    // Read at each request, from any thread; the options may outlive the window.
    context.accessMode = [options = runOptions_] { return static_cast<int>(options->accessMode()); };
    // A copied text and the options are all the context carries. It holds no pointer to the
    // window, as the column panel demands of a context that goes to another thread.
    context.programDir = toGbk(setup_.programDir);
    return context;
}

void MainWindow::selectSiteRow(int row) { selectRow(row, {}); }

// Reads the form, not the list: edits not yet stored with modify are included, and the result may
// differ from the selected site's stored settings.
SiteConfig MainWindow::shownSite() const { return readFromControls(form_.read()); }

SiteFormValues MainWindow::formValues() const { return form_.read(); }

void MainWindow::showFormValues(const SiteFormValues& values) {
    form_.show(values);
    applyOptionRules();
}

void MainWindow::setSiteGroupEnabled(bool enabled) { siteGroup_.group->setEnabled(enabled); }

// Gives false without a store. The vesk:: is needed, because inside this method the member of the
// same name hides the free function.
bool MainWindow::saveSiteList() { return setup_.config && vesk::saveSiteList(*setup_.config, sites_); }

// ---- Lists, directory, import and export ----

void MainWindow::editList(MainList which) {
    const BackendOptionControls& c = siteGroup_.backend;
    // Authors are kept in a text box of their own. Keywords and tags have none, so their text is
    // attached to their button as a tag and read from there.
    QPointer<QWidget> target = which == MainList::Authors ? static_cast<QWidget*>(c.authorList)
                               : which == MainList::Keywords ? static_cast<QWidget*>(c.keywords)
                                                              : static_cast<QWidget*>(c.tags);
    const QString shown = which == MainList::Authors ? c.authorList->text() : tagOf(*target);
    EditTextList(this, mainListRequest(which, toGbk(shown)), [target, which](bool accepted, const std::string& text) {
        // A cancelled dialog changes nothing, and neither does an answer that comes after the
        // control is gone. An accepted text goes only into the control; the stored site changes
        // when modify is pressed.
        if (!accepted || !target) return;
        if (which == MainList::Authors) static_cast<QLineEdit*>(target.data())->setText(fromGbk(text));
        else setTag(*target, fromGbk(text));
    });
}

void MainWindow::chooseArticleDir() {
    // One dialog at a time: a second press brings the open one forward.
    if (dirDialog_ && dirDialog_->isVisible()) return dirDialog_->raise();
    auto* dialog = new QFileDialog(this, u"请选择一个文件夹"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    const QString shown = siteGroup_.article.articleDir->text().trimmed();
    // A path that is not an existing folder is not handed on, and the dialog opens in its default
    // place.
    if (!shown.isEmpty() && QFileInfo(shown).isDir()) dialog->setDirectory(shown);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        const QString chosen = path.trimmed();
        // Qt gives paths with forward slashes; the box shows the platform's own separators.
        if (!chosen.isEmpty()) siteGroup_.article.articleDir->setText(QDir::toNativeSeparators(chosen));
    });
    dirDialog_ = dialog;
    dialog->open();
}

void MainWindow::openArticleDir() {
    if (!setup_.desktop) return;
    const QString path = siteGroup_.article.articleDir->text().trimmed();
    const QFileInfo info(path);
    // A program named in the box is started rather than shown.
    if (info.isFile() && info.isExecutable()) setup_.desktop->startProgram(toGbk(path));
    else setup_.desktop->openFolder(toGbk(path));
}

void MainWindow::importSites() {
    QFileDialog* dialog = siteFileDialog(this, u"将站点配置文件导入"_s, importPath_);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // open() returns at once, so the import happens here. Cancelling sends no fileSelected and
    // leaves importPath_ as it was.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        // Kept before the import is tried, so the next dialog starts from this file even if the
        // import fails. shownGlobalSettings puts the path among the saved settings.
        importPath_ = path;
        const SiteFileResult result = importSiteFile(toGbk(path), sites_);
        if (!result.message.empty()) showMessage(this, fromGbk(result.message));
    });
    dialog->open();
}

void MainWindow::exportSites() {
    QFileDialog* dialog = siteFileDialog(this, u"将站点配置文件导出"_s, exportPath_);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Added when the typed name has no suffix: "sites" becomes "sites.ini".
    dialog->setDefaultSuffix(u"ini"_s);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        exportPath_ = path;
        const SiteFileResult result = exportSiteFile(toGbk(path), sites_, reporter_.get());
        if (!result.message.empty()) showMessage(this, fromGbk(result.message));
    });
    dialog->open();
}

// ---- Header strip ----

void MainWindow::showHelp() {
    TextListRequest request;
    request.text = mainHelpText();
    request.title = toGbk(u"疑点说明"_s);
    request.hint = std::string();
    // No callback is passed, so nothing done to the text in the box comes back to the program.
    EditTextList(this, request);
}

void MainWindow::globalSaveClicked() {
    setCaption(*header_.save, u"保存中.."_s);
    // Stays off until the timer's work is done, so a second click during the 50 milliseconds
    // cannot queue another save.
    header_.save->setEnabled(false);
    // Long enough for the caption to be drawn before the save takes the thread.
    QTimer::singleShot(50, this, [this] {
        globalSave();
        setCaption(*header_.save, u"全局保存"_s);
        header_.save->setEnabled(true);
        showMessage(this, u"已保存所有数据！"_s);
    });
}

// Null until openScheduledTasks has made the window, so a caller has to test the result. Unlike
// that method, asking here creates nothing.
ScheduledTasksWindow* MainWindow::scheduledTasksWindow() const { return scheduleWindow_; }

BatchToolsWindow* MainWindow::batchToolsWindow() const { return batchWindow_; }

ScheduledTasksWindow* MainWindow::openScheduledTasks() {
    if (!scheduleWindow_)
        scheduleWindow_ = new ScheduledTasksWindow(toGbk(setup_.programDir), *setup_.config, *this, this);
    return scheduleWindow_;
}

void MainWindow::startScheduledRun() { pressStart(StartTrigger::Scheduled); }

// Stopping counts as going on too, so a close request still asks while the run winds down.
bool MainWindow::runGoingOn() const { return runState_ != RunState::Idle; }

bool MainWindow::globalSave() {
    if (!setup_.config) return false;
    // Settings are read from the controls, but sites come from the list: form edits that were
    // never stored with modify are not part of the save.
    return vesk::globalSave(*setup_.config, shownGlobalSettings(), sites_);
}

// ---- The run ----

void MainWindow::pressStart(StartTrigger trigger) {
    // The controller starts its own thread and returns at once; what follows arrives
    // through the run host.
    controller_->press(trigger);
}

void MainWindow::stopSelectedSite() {
    const int row = sites_.currentRow();
    // With no valid row there is nothing to stop, so the button is turned off instead of asking
    // the controller.
    if (!sites_.validRow(row)) {
        siteGroup_.sites.stopSite->setEnabled(false);
        return;
    }
    // Passes the site's id, since a row number only has meaning within the list as it is ordered
    // now.
    controller_->requestSiteStop(sites_.idAt(row));
}

// The selected site can be stopped while it takes part in the run: ticked and not
// greyed (excluded, or finished).
void MainWindow::updateStopSiteButton() {
    const int row = sites_.currentRow();
    // validRow comes first, so the other two are asked only about a row that exists.
    siteGroup_.sites.stopSite->setEnabled(sites_.validRow(row) && sites_.isTicked(row) && !sites_.entry(row).greyed);
}

void MainWindow::setLogShown(bool shown) {
    // Flag and caption change together here; showing or hiding the window itself is left to the
    // caller. toggleLog goes by this flag, not by isVisible().
    logShown_ = shown;
    setCaption(*run_.log, logCaption(shown));
}

void MainWindow::toggleLog() {
    if (!logWindow_) return;
    if (logShown_) {
        setLogShown(false);
        logWindow_->hide();
    } else {
        setLogShown(true);
        bringToFront(logWindow_);
    }
}

void MainWindow::lockForRun(bool locked) {
    // Locks what would change the list or the kind of loop during a run. The other run options
    // stay open because the run reads them at every use, the start button because it now stops the
    // run, and the list itself so that a site can be picked for stopping.
    const SiteColumnControls& list = siteGroup_.sites;
    for (QWidget* w : std::initializer_list<QWidget*>{run_.sequential, run_.syncLoop, list.importSites,
                                                     list.exportSites, list.up, list.down, list.tickAll,
                                                     list.tickNone, list.invertTicks, list.add, list.modify,
                                                     list.remove, list.clear})
        w->setEnabled(!locked);
    siteGroup_.backend.columns->setRunLocked(locked);
}

void MainWindow::runStateChanged(RunState state) {
    runState_ = state;
    setCaption(*run_.start, startCaption(state));
    QPushButton* stopSite = siteGroup_.sites.stopSite;
    // Stopping changes only the caption: the lock taken at Running stays until Idle.
    if (state == RunState::Running) {
        lockForRun(true);
        // Worked out before the button is shown, so it appears in the right state for the selected
        // site.
        updateStopSiteButton();
        stopSite->setVisible(true);
        stopSite->raise();
    } else if (state == RunState::Idle) {
        // The grey marks tell of the run that has just ended, so they go with it.
        sites_.clearGreyed();
        lockForRun(false);
        stopSite->setVisible(false);
    }
}

void MainWindow::logOpened(const std::string& path) {
    if (!logWindow_) return;
    // The old run's rows are cleared before the window comes to the front, so it does not open
    // with them.
    logWindow_->logOpened(path);
    setLogShown(true);
    bringToFront(logWindow_);
}

void MainWindow::siteStateChanged(SiteId site, SitePhase phase, SiteCounts) {
    // Any phase other than these two takes the grey off again. The counts are not used here.
    sites_.setGreyed(site, phase == SitePhase::Excluded || phase == SitePhase::Finished);
    if (phase == SitePhase::Finished) siteGroup_.sites.stopSite->setEnabled(false);
}

void MainWindow::runFinished(const RunEnd& end) {
    switch (end.action) {
    case RunEnd::Action::ShowMessage: showMessage(this, fromGbk(end.message)); break;
    case RunEnd::Action::HideLog:
        // toggleLog would open a hidden log, hence the test.
        if (logShown_) toggleLog();
        break;
    case RunEnd::Action::Shutdown:
        // Saved before the countdown opens, so the data does not depend on the close sequence
        // still being run afterwards.
        globalSave();
        if (setup_.desktop) ShutdownCountdown::openOver(this, *setup_.desktop);
        break;
    }
}

// ---- Closing and the tray ----

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window only goes away through the close sequence, which may first ask.
    event->ignore();
    requestClose();
}

void MainWindow::requestClose() {
    if (closing_ || closed_) return;
    if (runGoingOn()) {
        // A question still open is raised rather than asked twice.
        if (closeQuestion_ && closeQuestion_->isVisible()) return closeQuestion_->raise();
        // A hidden window, as when only the tray icon shows, is not used as owner. Yes goes
        // straight to finishClose; going back through requestClose would ask again while the run
        // lasts.
        closeQuestion_ = askYesNo(isVisible() ? this : nullptr, u"当前正在更新中，请问是否还继续退出？"_s,
                                  [self = QPointer<MainWindow>(this)](bool yes) {
                                      if (self && yes) self->finishClose();
                                  });
        return;
    }
    finishClose();
}

void MainWindow::finishClose() {
    // Tested again although requestClose has done so: the answer to a question can arrive after
    // another path has already closed the window.
    if (closing_ || closed_) return;
    // Set before the other windows are closed, so that a close request or tray click arriving
    // meanwhile is dropped.
    closing_ = true;
    hide();
    if (logWindow_) logWindow_->hide();
    // Its time points reach their file when it closes.
    if (scheduleWindow_) scheduleWindow_->close();
    if (batchWindow_) batchWindow_->closeForExit();
    // Comes after the tool windows are closed, so a change they make to the list while closing is
    // saved too, and before the stale sections are removed.
    globalSave();
    if (tray_) tray_->hide();
    if (setup_.config) removeStaleSiteSections(*setup_.config, sites_.size());
    closed_ = true;
    // The call returns: the default only tells the event loop to end. closed_ is therefore set
    // first, and later requests find it and do nothing.
    setup_.endProcess();
}

void MainWindow::trayActivated(QSystemTrayIcon::ActivationReason reason) {
    if (closing_ || closed_) return;
    // A plain click shows or hides the window, and the context request asks whether to quit. Other
    // kinds of activation do nothing.
    if (reason == QSystemTrayIcon::Trigger) return toggleVisible();
    if (reason != QSystemTrayIcon::Context) return;
    if (quitQuestion_ && quitQuestion_->isVisible()) return quitQuestion_->raise();
    quitQuestion_ = askOkCancel(isVisible() ? this : nullptr, u"确定要退出本软件《"_s + programName() + u"》吗？"_s,
                                [self = QPointer<MainWindow>(this)](bool ok) {
                                    // OK leads to requestClose, not finishClose, so with a run
                                    // going on the user is asked a second time.
                                    if (self && ok) self->requestClose();
                                });
}

void MainWindow::toggleVisible() {
    // Qt counts a minimized window as visible, so that is tested separately: a click then brings
    // the window back instead of hiding it.
    if (isVisible() && !isMinimized()) {
        hide();
        return;
    }
    bringToFront(this);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // ActivationChange is sent when the window loses activation as well, hence isActiveWindow. The
    // flag goes up before the call, because firstActivated may show another window and so cause
    // further activation changes.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !activatedOnce_) {
        activatedOnce_ = true;
        firstActivated();
    }
}

void MainWindow::firstActivated() {
    if (!setup_.config || !loadAutoStartSchedule(*setup_.config, false)) return;
    // Started by itself, the task shows its window: the operator sees what will run.
    ScheduledTasksWindow* w = openScheduledTasks();
    w->show();
    // The task may already be running; it is then left as it is.
    if (!w->taskRunning()) w->pressStart();
}

} // namespace vesk::ui
