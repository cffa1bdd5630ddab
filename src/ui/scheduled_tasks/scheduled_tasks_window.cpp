/*
 * Lets the operator edit a list of time points and starts a run when one is reached. The buttons
 * change the model in memory; the file is read at construction and written when the task starts or
 * the window closes. While the task runs, timer_ calls step(), which passes the points, the clock
 * and the host's run state to schedule_ and starts a run through the host when a point fires.
 * state_ controls the button caption and tells step() when to end the task.
 */
#include "ui/scheduled_tasks/scheduled_tasks_window.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "config/config_file.h"
#include "config/config_store.h"
#include "ui/scheduled_tasks/time_point_model.h"
#include "ui/shared/control_names.h"
#include "ui/shared/message_boxes.h"
#include "ui/shared/qt_text.h"
#include "ui/shared/widget_controls.h"

namespace vesk::ui {

using namespace Qt::StringLiterals;

namespace {

constexpr int kClientWidth = 490;
constexpr int kClientHeight = 339;
constexpr int kTickMs = 1000;
// Time-of-day format of formatDateTime: hh:mm:ss.
constexpr int kTimeOnly = 2;

QString startCaption() { return u"开始任务"_s; }
QString stopCaption() { return u"停止任务"_s; }
QString stoppingCaption() { return u"停止中.."_s; }
QString helpCaption() { return u"使用前必看"_s; }

// The result goes through fromGbk() because formatDateTime() returns engine text.
QString timeOfDay(const DateTime& t) { return fromGbk(formatDateTime(kTimeOnly, {}, t)); }

// The design's height, or more when the font needs it.
template <class W>
W* withHeight(W* widget, int height) {
    // A design height of 32 with a size hint of 38 gives 38, so a large font is not cut off.
    widget->setFixedHeight(std::max(height, widget->sizeHint().height()));
    return widget;
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption, int height) {
    auto* button = makeNamedButton<QPushButton>(parent, name, caption);
    button->setAutoDefault(false);
    return withHeight(button, height);
}

} // namespace

QString scheduledTasksCaption() { return u"计划任务 - 在指定时间点自动“开始站群更新”"_s; }

QString scheduleHelpText() {
    return u"计划任务提供了可以24小时挂机自动执行定时发布的功能。\n\n"
        "计划任务：添加时间点并打勾，点击“开始任务”按钮，当按钮显示为“停止任务”时，说明计划任务已经在运行。"
        "这样当系统时间到了这个时间点，程序就会自动点击主界面“开始站群更新”按钮。\n\n"
        "在计划任务开启之前，请先在主界面设置好所有参数，然后当计划任务被执行时才能顺利实现指定时间段的定时更新。\n\n"
        "最后，你可以随时停止计划任务，只需点击“停止任务”按钮即可。"_s;
}

// Qt::Window makes this a top-level window although it has an owner. The real clock and the
// application's beep are defaults that setClock() and setBeep() replace.
ScheduledTasksWindow::ScheduledTasksWindow(std::string_view programDir, ConfigFile& config, ScheduleHost& host,
                                           QWidget* owner)
    : QWidget(owner, Qt::Window), file_(programDir), config_(config), host_(host), clock_(DateTime::now),
      beep_([] { QApplication::beep(); }) {
    giveWindowsTheirRole();
    setObjectName(u"ScheduledTasksWindow"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(scheduledTasksCaption());
    buildControls();
    connectControls();
    resize(kClientWidth, kClientHeight);

    // Loading comes after the controls are built and connected, since it fills the model they
    // show.
    loadPoints();
    // The box's present state is passed as the fallback. setChecked() does not emit clicked, so
    // showing the stored setting does not save it again.
    autoStartBox_->setChecked(loadAutoStartSchedule(config_, autoStartBox_->isChecked()));
}

ScheduledTasksWindow::~ScheduledTasksWindow() = default;

void ScheduledTasksWindow::buildControls() {
    model_ = new TimePointModel(this);

    statusButton_ = makeButton(this, u"按钮使用前必看"_s, helpCaption(), 32);
    listView_ = new QListView(this);
    listView_->setObjectName(u"列表框计划列表"_s);
    listView_->setAccessibleName(u"计划列表"_s);
    listView_->setModel(model_);
    listView_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are not edited in place; changes go through the edit box and the buttons.
    listView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView_->setUniformItemSizes(true);

    readTimeButton_ = makeButton(this, u"按钮读当前时间"_s, u"读当前时间↓"_s, 32);
    timeEdit_ = withHeight(new QLineEdit(u"12:12:12"_s, this), 32);
    timeEdit_->setObjectName(u"编辑框时间"_s);
    timeEdit_->setMaxLength(kMaxTimePointEdit);  // a row as the file keeps it
    timeEdit_->setAccessibleName(u"时间"_s);
    addButton_ = makeButton(this, u"按钮添加"_s, u"添加时间点"_s, 32);
    modifyButton_ = makeButton(this, u"按钮修改"_s, u"修改"_s, 32);
    deleteButton_ = makeButton(this, u"按钮删除"_s, u"删除时间点"_s, 32);
    clearButton_ = makeButton(this, u"按钮清空"_s, u"清空时间点"_s, 32);
    startButton_ = makeButton(this, u"按钮开始任务"_s, startCaption(), 64);
    autoStartBox_ = withHeight(
        makeNamedButton<QCheckBox>(this, u"选择框开始任务"_s, u"启动软件时开始任务"_s), 24);

    timer_ = new QTimer(this);
    timer_->setObjectName(u"时钟计划任务"_s);
    timer_->setInterval(kTickMs);

    // Left: status line over the list. Right: a column of 160 pixels whose edit rows
    // touch, with gaps of the design before the edit box and the start button.
    auto* left = new QVBoxLayout;
    left->setSpacing(16);
    left->addWidget(statusButton_);
    left->addWidget(listView_, 1);

    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(0);
    // The stretch factors 104 and 56 add up to the column's minimum width of 160 and keep that
    // proportion if the column gets wider.
    addRow->addWidget(addButton_, 104);
    addRow->addWidget(modifyButton_, 56);

    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    right->addWidget(readTimeButton_);
    right->addSpacing(16);
    right->addWidget(timeEdit_);
    right->addLayout(addRow);
    right->addWidget(deleteButton_);
    right->addWidget(clearButton_);
    right->addSpacing(16);
    right->addWidget(startButton_);
    right->addSpacing(8);
    right->addWidget(autoStartBox_);
    right->addStretch(1);

    auto* rightColumn = new QWidget(this);
    rightColumn->setLayout(right);
    right->setContentsMargins(0, 0, 0, 0);
    rightColumn->setMinimumWidth(160);
    // The fixed horizontal policy leaves extra window width to the list.
    rightColumn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(16, 8, 26, 43);
    root->setSpacing(8);
    root->addLayout(left, 1);
    root->addWidget(rightColumn);
}

void ScheduledTasksWindow::connectControls() {
    connect(statusButton_, &QPushButton::clicked, this, [this] { showMessage(this, scheduleHelpText()); });
    connect(readTimeButton_, &QPushButton::clicked, this, [this] { timeEdit_->setText(timeOfDay(clock_())); });
    connect(addButton_, &QPushButton::clicked, this, &ScheduledTasksWindow::addPoint);
    connect(modifyButton_, &QPushButton::clicked, this, &ScheduledTasksWindow::modifyPoint);
    connect(deleteButton_, &QPushButton::clicked, this, &ScheduledTasksWindow::deletePoint);
    connect(clearButton_, &QPushButton::clicked, this, &ScheduledTasksWindow::clearPoints);
    connect(startButton_, &QPushButton::clicked, this, &ScheduledTasksWindow::pressStart);
    connect(autoStartBox_, &QCheckBox::clicked, this,
            [this](bool checked) { saveAutoStartSchedule(config_, checked); });
    // The view gets its selection model when the model is set, so buildControls() must have run
    // before this. An invalid index, meaning no current row, is passed on as -1.
    connect(listView_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { currentRowChanged(current.isValid() ? current.row() : -1); });
    connect(timer_, &QTimer::timeout, this, &ScheduledTasksWindow::step);
}

// The clock serves the read button, the start of the task and each step, so replacing it moves all
// three together.
void ScheduledTasksWindow::setClock(Clock clock) { clock_ = std::move(clock); }

void ScheduledTasksWindow::setBeep(std::function<void()> beep) { beep_ = std::move(beep); }

void ScheduledTasksWindow::setTickInterval(int milliseconds) { timer_->setInterval(milliseconds); }

// This follows the timer, not state_: after a stop is pressed it stays true until the next step()
// stops the timer.
bool ScheduledTasksWindow::taskRunning() const { return timer_->isActive(); }

// Sets the state and the caption to match, nothing more; starting and stopping timer_ is left to
// pressStart() and step().
void ScheduledTasksWindow::setTaskState(TaskState state) {
    state_ = state;
    switch (state) {
    case TaskState::Stopped:
        setCaption(*startButton_, startCaption());
        break;
    case TaskState::Running:
        setCaption(*startButton_, stopCaption());
        break;
    case TaskState::Stopping:
        setCaption(*startButton_, stoppingCaption());
        break;
    }
}

void ScheduledTasksWindow::pressStart() {
    // A press while the task runs only marks it as stopping, and the next step() does the rest, up
    // to one interval later. Another press in between changes nothing.
    if (state_ != TaskState::Stopped) {
        setTaskState(TaskState::Stopping);
        return;
    }
    // The task fires from the list in memory, so a failed save is reported, not fatal.
    savePoints(messageOwner());
    setTaskState(TaskState::Running);
    // The schedule gets its starting time before the timer can deliver the first tick.
    schedule_.start(clock_());
    timer_->start();
}

void ScheduledTasksWindow::step() {
    // Reached on the first tick after a stop was pressed. No time point is examined on this tick,
    // so a point falling due now starts no run.
    if (state_ != TaskState::Running) {
        setTaskState(TaskState::Stopped);
        // A fired point leaves its text on this button, so the help caption is put back.
        setCaption(*statusButton_, helpCaption());
        timer_->stop();
        return;
    }
    const DateTime now = clock_();
    // Each tick of a running task puts the current time over whatever the edit box holds.
    timeEdit_->setText(timeOfDay(now));
    // The clock is read once per tick, so the time shown and the time compared are the same. The
    // host's run state goes in as well, so the schedule knows when a run is already going on.
    const ScheduleTick tick = schedule_.tick(model_->points(), now, host_.runGoingOn());
    if (!tick.fired()) return;
    setCaption(*statusButton_, fromGbk(timePointReachedText(tick.text)));
    beep_();
    host_.startScheduledRun();
}

// Points are saved on both ways out. An ignored close event leaves the window alive despite
// WA_DeleteOnClose, while an accepted one deletes it, along with the timer.
void ScheduledTasksWindow::closeEvent(QCloseEvent* event) {
    // The window goes away or out of sight: the owner shows a failure.
    savePoints(parentWidget());
    if (taskRunning()) {
        // The task lives in this window: hide it and let the task go on.
        event->ignore();
        hide();
        return;
    }
    event->accept();
}

QWidget* ScheduledTasksWindow::messageOwner() {
    // A box owned by a window out of sight would be out of sight as well.
    return isVisible() ? this : parentWidget();
}

void ScheduledTasksWindow::loadPoints() {
    const TimePointLoad loaded = model_->load(file_);
    // During construction the window is not visible yet, so messageOwner() picks the parent for
    // this box and the one below.
    if (!loaded) {
        showMessage(messageOwner(), u"无法读取时间点文件：\n"_s + fromGbk(file_.path()) +
                                        u"\n（"_s + fromGbk(loaded.failure) + u"）"_s);
        return;
    }
    QStringList notes;
    for (const std::string& note : loaded.notes) notes << fromGbk(note);
    // All notes go into one box, a line each, rather than one box per note.
    if (!notes.isEmpty()) showMessage(messageOwner(), notes.join(QLatin1Char('\n')));
}

// The caller chooses the box's owner because closeEvent() runs while the window is still visible,
// when messageOwner() would pick the window about to go.
void ScheduledTasksWindow::savePoints(QWidget* messageOwner) {
    if (file_.save(model_->points())) return;
    showMessage(messageOwner, u"无法保存时间点文件：\n"_s + fromGbk(file_.path()));
}

void ScheduledTasksWindow::currentRowChanged(int row) {
    model_->setCurrentRow(row);
    // With no valid row, -1 included, the edit box keeps its text.
    if (model_->points().validRow(row)) timeEdit_->setText(fromGbk(model_->points().row(row).text));
}

// Puts the list's current row into the view and shows its text (the view may already
// have moved there on its own, without telling).
void ScheduledTasksWindow::showCurrentRow() {
    const int row = model_->points().currentRow();
    // An invalid index clears the view's current row when the list has none.
    listView_->setCurrentIndex(row >= 0 ? model_->index(row) : QModelIndex());
    if (row >= 0) timeEdit_->setText(fromGbk(model_->points().row(row).text));
}

// Like the other edits, this changes the list in memory; savePoints() writes it at the next start
// or close.
void ScheduledTasksWindow::addPoint() { model_->append(toGbk(timeEdit_->text())); }

void ScheduledTasksWindow::modifyPoint() { model_->modifyCurrent(toGbk(timeEdit_->text())); }

void ScheduledTasksWindow::deletePoint() {
    // Without a current row there is nothing to delete, and the edit box stays as it is.
    if (!model_->points().validRow(model_->points().currentRow())) return;
    model_->deleteCurrent();
    // The current row is asked for again after the deletion, since the row numbers may have
    // shifted.
    showCurrentRow();
}

void ScheduledTasksWindow::clearPoints() {
    // The answer arrives in a callback, by which time the window may have been deleted; the
    // QPointer then reads as null and nothing is cleared.
    askOkCancel(this, u"确定要全部删除时间点吗？"_s, [self = QPointer(this)](bool ok) {
        if (ok && self) self->model_->clear();
    });
}

} // namespace vesk::ui
