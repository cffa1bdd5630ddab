/*
 * Tests the scheduled tasks window against a clock, a run host and a beep of its own, so that no
 * test has to wait for a real time of day. A test writes the time point file, opens the window,
 * presses start, moves the clock and calls step(), which does the work of one timer tick. What
 * happened is read from the host's run count, the beeps, the captions of two buttons and the file
 * written back. Each test gets a new directory, configuration and owner widget, and the cleanup
 * takes the windows down before what they use.
 */
#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <string>

#include "config/config_file.h"
#include "ui/scheduled_tasks/scheduled_tasks_window.h"
#include "ui/scheduled_tasks/time_point_model.h"
#include "ui/shared/qt_text.h"
#include "ui_test_support.h"
#include "window_fixture.h"

using namespace vesk;
using namespace vesk::ui;
using vesk::ui::test::control;

namespace {

// Counts the runs the window starts; a run goes on while `busy` is set.
struct FakeHost : ScheduleHost {
    // Set by the test before a tick; the window asks for it through runGoingOn().
    bool busy = false;
    int runs = 0;
    bool runGoingOn() const override { return busy; }
    // Only counts and leaves `busy` alone, so a run started at one tick does not block a point at
    // the next.
    void startScheduledRun() override { ++runs; }
};

// 08:00:00 plus `seconds` on a fixed day.
DateTime at(int seconds) { return DateTime{2024, 5, 6, 8, 0, 0}.addSeconds(seconds); }

// The help button doubles as the status line: it shows this text until a point fires and again
// once the task has stopped.
const QString kHelp = QStringLiteral("使用前必看");
// One button goes through these three in turn: start, stop while the task runs, stopping until the
// next tick, then start again.
const QString kStart = QStringLiteral("开始任务");
const QString kStop = QStringLiteral("停止任务");
const QString kStopping = QStringLiteral("停止中..");

} // namespace

class ScheduledTasksWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Handed to every window, so it has to outlive them; cleanup() deletes the owner first for
    // that reason.
    std::unique_ptr<ConfigFile> config_;
    // Parent of the windows under test, so deleting it deletes those a test left open.
    QWidget* owner_ = nullptr;
    FakeHost host_;
    // The window's clock reads this through a lambda at each call, so assigning it is all it takes
    // to move time.
    DateTime now_;
    int beeps_ = 0;

    QString pointsPath() const { return dir_->filePath(QStringLiteral("时间点.计划任务")); }
    QString configPath() const { return dir_->filePath(QStringLiteral("test.ini")); }

    void writePoints(const QString& text) {
        QFile file(pointsPath());
        // Opened without the Text flag, so the line ends go to disk just as the test spells them.
        QVERIFY(file.open(QIODevice::WriteOnly));
        const std::string bytes = toGbk(text);
        QCOMPARE(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
    }
    QString readPoints() const {
        QFile file(pointsPath());
        // A file that cannot be opened reads like an empty one; a test that must tell them apart
        // asks QFile::exists().
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QByteArray bytes = file.readAll();
        return fromGbk(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    }

    // A shown window on the fake clock, host and beep, its timer slowed down so that only
    // step() ticks it, its model under QAbstractItemModelTester for the whole test.
    ScheduledTasksWindow* openWindow(const QString& programDir = {}) {
        // Null, the default, means the test's own directory; a test of a failing save passes
        // another one.
        auto* window = new ScheduledTasksWindow(toGbk(programDir.isNull() ? dir_->path() : programDir), *config_,
                                                host_, owner_);
        window->setClock([this] { return now_; });
        window->setBeep([this] { ++beeps_; });
        // One hour in milliseconds, longer than any test runs.
        window->setTickInterval(3600 * 1000);
        // The model is the tester's parent, so the two go together and the checks last as long as
        // the rows do.
        new QAbstractItemModelTester(window->model(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     window->model());
        window->show();
        return window;
    }

    // The texts of the window's rows, "-" before an unticked one.
    static QStringList rowsOf(ScheduledTasksWindow* window) {
        QStringList rows;
        const TimePointModel* model = window->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex i = model->index(r);
            // The state is read through the role the view uses, so the rows are seen as the list
            // shows them.
            const bool ticked = model->data(i, Qt::CheckStateRole).toInt() == Qt::Checked;
            rows << (ticked ? QString() : QStringLiteral("-")) + model->data(i).toString();
        }
        return rows;
    }

    static void typeTime(ScheduledTasksWindow* window, const QString& text) {
        control<QLineEdit>(*window, "编辑框时间")->setText(text);
    }
    static QString shownTime(ScheduledTasksWindow* window) { return control<QLineEdit>(*window, "编辑框时间")->text(); }
    static QString caption(ScheduledTasksWindow* window, const char* button) {
        return control<QPushButton>(*window, button)->text();
    }
    // A click on the row as a user makes it current.
    static void clickRow(ScheduledTasksWindow* window, int row) {
        auto* view = control<QListView>(*window, "列表框计划列表");
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        // Clicks at three quarters of the row's width, clear of the check box at its left: a row
        // 200 wide is hit about 150 in. The row becomes current and its tick stays as it was.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center() + QPoint(rect.width() / 4, 0));
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        config_ = std::make_unique<ConfigFile>();
        // The file does not exist yet in the new directory, and opening it must still succeed.
        QCOMPARE(config_->open(toGbk(configPath())), ConfigOpenResult::Opened);
        owner_ = new QWidget;
        owner_->resize(300, 200);
        owner_->show();
        host_ = {};
        now_ = at(0);
        beeps_ = 0;
    }
    void cleanup() {
        // A message box that a failed test left open may have no owner to delete it, and it would
        // stay the active modal widget for the next test. The list is a copy, so deleting while
        // walking it does no harm.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(w)) delete w;
        }
        // Takes the remaining windows with it, and has to come before the configuration and the
        // directory they were built with.
        delete owner_;
        owner_ = nullptr;
        config_.reset();
        dir_.reset();
    }

    void opensAsOwnedWindowWithItsControls() {
        ScheduledTasksWindow* window = openWindow();
        // A widget with a parent is normally drawn inside it; this one must be a window of its own
        // and still belong to the owner.
        QVERIFY(window->isWindow());
        QCOMPARE(window->parentWidget(), owner_);
        QCOMPARE(window->windowTitle(), QStringLiteral("计划任务 - 在指定时间点自动“开始站群更新”"));
        QCOMPARE(window->size(), QSize(490, 339));
        QVERIFY(!window->taskRunning());

        const struct {
            const char* name;
            const char* caption;
        } buttons[] = {{"按钮使用前必看", "使用前必看"}, {"按钮读当前时间", "读当前时间↓"},
                       {"按钮添加", "添加时间点"},       {"按钮修改", "修改"},
                       {"按钮删除", "删除时间点"},       {"按钮清空", "清空时间点"},
                       {"按钮开始任务", "开始任务"}};
        QList<QWidget*> controls;
        for (const auto& b : buttons) {
            FIND_WIDGET(button, QPushButton, window, QString::fromUtf8(b.name));
            QCOMPARE(button->text(), QString::fromUtf8(b.caption));
            QCOMPARE(button->accessibleName(), button->text());
            // The whole caption fits at the default size.
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) < button->width(), b.name);
            controls << button;
        }
        FIND_WIDGET(box, QCheckBox, window, "选择框开始任务");
        QCOMPARE(box->text(), QStringLiteral("启动软件时开始任务"));
        QVERIFY(!box->isChecked());
        FIND_WIDGET(edit, QLineEdit, window, "编辑框时间");
        QCOMPARE(edit->text(), QStringLiteral("12:12:12"));
        FIND_WIDGET(list, QListView, window, "列表框计划列表");
        QCOMPARE(list->model(), window->model());
        FIND_WIDGET(timer, QTimer, window, "时钟计划任务");
        // The timer rests until the task is started.
        QVERIFY(!timer->isActive());
        controls << box << edit << list;

        // Nothing overlaps and nothing leaves the client area; the list is left of the
        // column of buttons.
        for (QWidget* c : controls) {
            // Positions are mapped to the window first, because controls with different parents
            // have coordinates that cannot be compared.
            const QRect r(c->mapTo(window, QPoint(0, 0)), c->size());
            QVERIFY2(window->rect().contains(r), qPrintable(c->objectName()));
            for (QWidget* other : controls) {
                // A rectangle intersects itself, so a control is not compared with itself.
                if (other == c) continue;
                const QRect o(other->mapTo(window, QPoint(0, 0)), other->size());
                QVERIFY2(!r.intersects(o), qPrintable(c->objectName() + QStringLiteral(" / ") + other->objectName()));
            }
        }
        // Compares the list's right edge with the left edge of the edit box.
        QVERIFY(list->mapTo(window, QPoint(list->width(), 0)).x() <= edit->mapTo(window, QPoint(0, 0)).x());
    }

    // Rows come from the file and go back to it, with their values, when the task starts
    // and when the window closes.
    void timePointFileRoundTrip_data() {
        QTest::addColumn<bool>("byStart");
        QTest::newRow("saved when the task starts") << true;
        QTest::newRow("saved when the window closes") << false;
    }
    void timePointFileRoundTrip() {
        QFETCH(bool, byStart);
        // Four kinds of line in one file: a full ticked row, a blank line, an unticked row, and a
        // row with a value but no tick field.
        writePoints(QStringLiteral("08:00:00||0||真\r\n\r\n09:30:00||0||假\r\n10:00:00||7\r\n"));
        QPointer<ScheduledTasksWindow> window = openWindow();
        // The blank line gives no row, and the row without a tick field counts as ticked.
        QCOMPARE(rowsOf(window), (QStringList{"08:00:00", "-09:30:00", "10:00:00"}));

        // Untick the first row as its check box does, and add one.
        QVERIFY(window->model()->setData(window->model()->index(0), Qt::Unchecked, Qt::CheckStateRole));
        typeTime(window, QStringLiteral("11:00:00"));
        CLICK_BUTTON(window.data(), "按钮添加");
        // Unticking and adding change the rows in memory; the file keeps its old bytes until a
        // start or a close.
        QCOMPARE(readPoints(), QStringLiteral("08:00:00||0||真\r\n\r\n09:30:00||0||假\r\n10:00:00||7\r\n"));

        if (byStart) {
            CLICK_BUTTON(window.data(), "按钮开始任务");
        } else {
            // The close is accepted at once, but the window is deleted later from the event loop,
            // hence the wait.
            QVERIFY(window->close());
            QTRY_VERIFY(window.isNull());
        }
        // The saved file is in one form: the blank line is gone, the missing tick is written out
        // as 真, the value 7 is kept and the added row has the value 0.
        QCOMPARE(readPoints(), QStringLiteral("08:00:00||0||假\r\n09:30:00||0||假\r\n10:00:00||7||真\r\n11:00:00||0||真\r\n"));
        // After a close the pointer is already null and this does nothing; after a start it
        // removes the window whose task is still running.
        delete window.data();

        ScheduledTasksWindow* reopened = openWindow();
        QCOMPARE(rowsOf(reopened), (QStringList{"-08:00:00", "-09:30:00", "10:00:00", "11:00:00"}));
    }

    void missingFileGivesNoRowsAndAnEmptyFile() {
        QPointer<ScheduledTasksWindow> window = openWindow();
        QCOMPARE(window->model()->rowCount(), 0);
        // Opening must not create the file; the close below does, with no bytes in it.
        QVERIFY(!QFile::exists(pointsPath()));
        QVERIFY(window->close());
        QVERIFY(QFile::exists(pointsPath()));
        QCOMPARE(QFileInfo(pointsPath()).size(), 0);
        // A missing file is an ordinary first start, so neither opening nor closing may put up a
        // box.
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // A file an editor left in UTF-8 with LF line ends, with a row longer than the box
    // can hold: read as what it is, the row cut, both said in one box; the box takes no
    // more than a row holds. A file over its bound is not read, and the box says why.
    void handWrittenAndOversizedFilesAreSaid() {
        // The 假 of the first row is the only text outside ASCII, so the encoding shows in that one
        // character. The second row is 100000 nines followed by an empty last field.
        const QByteArray bytes = QStringLiteral("08:00:00||0||假\n").toUtf8() + QByteArray(100000, '9') + "||0||\n";
        {
            QFile file(pointsPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
        }
        ScheduledTasksWindow* window = openWindow();
        {
            WAIT_FOR_MODAL(box, QMessageBox);
            // Encoding and line ends are told in one sentence and the cut row in another, both in
            // this same box.
            QVERIFY2(box->text().contains(QStringLiteral("时间点文件为 UTF-8 编码、LF 换行，已按此读入")), qPrintable(box->text()));
            QVERIFY2(box->text().contains(QStringLiteral("有 1 行过长，已截为 256 字节")), qPrintable(box->text()));
            ANSWER_MODAL("确定");
        }
        // The leading "-" proves that 假 was decoded correctly. The long row keeps its first 256
        // characters and, with nothing in its last field, counts as ticked.
        QCOMPARE(rowsOf(window), (QStringList{"-08:00:00", QString(256, QLatin1Char('9'))}));
        QCOMPARE(control<QLineEdit>(*window, "编辑框时间")->maxLength(), kMaxTimePointEdit);
        delete window;

        // Growing the file to one byte over the bound is enough to have it refused. The box says
        // 32.1 MB, not 32, so the size never reads as equal to the limit it broke.
        QVERIFY(QFile::resize(pointsPath(), static_cast<qint64>(kMaxTimePointFileBytes) + 1));
        window = openWindow();
        WAIT_FOR_MODAL(box, QMessageBox);
        QVERIFY2(box->text().startsWith(QStringLiteral("无法读取时间点文件")), qPrintable(box->text()));
        QVERIFY2(box->text().contains(QStringLiteral("文件过大：32.1 MB，上限 32 MB")), qPrintable(box->text()));
        ANSWER_MODAL("确定");
        QCOMPARE(window->model()->rowCount(), 0);
    }

    void failedSaveIsShown_data() {
        QTest::addColumn<bool>("byStart");
        QTest::newRow("at start") << true;
        QTest::newRow("at close") << false;
    }
    // At a start the box must not keep the task from running. At a close it must belong to the
    // owner, because the window it speaks of is on its way out.
    void failedSaveIsShown() {
        QFETCH(bool, byStart);
        // The program directory is not there, so the file cannot be written.
        ScheduledTasksWindow* window = openWindow(dir_->filePath(QStringLiteral("gone")));
        // A directory that is missing counts as no file when reading, so the first box seen is the
        // one about saving.
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        if (byStart) CLICK_BUTTON(window, "按钮开始任务");
        else window->close();
        WAIT_FOR_MODAL(box, QMessageBox);
        QVERIFY2(box->text().startsWith(QStringLiteral("无法保存时间点文件")), qPrintable(box->text()));
        QCOMPARE(box->windowTitle(), QStringLiteral("信息："));
        // The task runs from the rows in memory all the same.
        if (byStart) QCOMPARE(caption(window, "按钮开始任务"), kStop);
        else QCOMPARE(box->parentWidget(), owner_);
        ANSWER_MODAL("确定");
    }

    // Each case starts the task at 08:00:00 and ticks at the given seconds after it; the
    // host's run goes on during [busyFrom, busyTo].
    void firing_data() {
        QTest::addColumn<QStringList>("rows");  // "-" before an unticked row
        QTest::addColumn<QList<int>>("ticks");
        // Both ends are included; -1 to -1 holds none of the ticks, so the host stays free.
        QTest::addColumn<int>("busyFrom");
        QTest::addColumn<int>("busyTo");
        QTest::addColumn<int>("runs");
        // The caption of the help button at the end: the last point that fired, spelled as in its
        // row, or the help text if none did.
        QTest::addColumn<QString>("status");
        const QString reached = QStringLiteral("时间点已到，开始更新：");
        QTest::newRow("at its second") << QStringList{"08:00:05"} << QList<int>{4, 5, 6} << -1 << -1 << 1
                                       << reached + "08:00:05";
        QTest::newRow("not before its second") << QStringList{"08:00:05"} << QList<int>{3, 4} << -1 << -1 << 0 << kHelp;
        QTest::newRow("one-digit parts match the same second")
            << QStringList{"8:0:5"} << QList<int>{4, 5, 6} << -1 << -1 << 1 << reached + "8:0:5";
        QTest::newRow("unticked never fires") << QStringList{"-08:00:05"} << QList<int>{4, 5, 6} << -1 << -1 << 0 << kHelp;
        QTest::newRow("two equal points give one run")
            << QStringList{"08:00:05", "08:00:05"} << QList<int>{4, 5, 6} << -1 << -1 << 1 << reached + "08:00:05";
        // Points are compared as times, not as texts. Both rows mean second 5, so one run starts,
        // and the status shows the first of the two.
        QTest::newRow("one second written two ways gives one run")
            << QStringList{"08:00:05", "8:0:5"} << QList<int>{4, 5, 6} << -1 << -1 << 1 << reached + "08:00:05";
        QTest::newRow("two seconds give two runs")
            << QStringList{"08:00:05", "08:00:06"} << QList<int>{4, 5, 6} << -1 << -1 << 2 << reached + "08:00:06";
        // A tick covers every second since the one before: the tick at 7 looks at 5, 6 and 7 and
        // so finds the point at 5.
        QTest::newRow("a late tick still fires what it jumped over")
            << QStringList{"08:00:05"} << QList<int>{4, 7} << -1 << -1 << 1 << reached + "08:00:05";
        // The tick at 5 meets the point but the host is busy. Those at 6 and 7 find it free, yet
        // second 5 is already behind them.
        QTest::newRow("a point during a run is dropped, not kept for later")
            << QStringList{"08:00:05"} << QList<int>{4, 5, 6, 7} << 5 << 5 << 0 << kHelp;
        // The tick at 7 covers 5 to 7 while the host is busy and uses those seconds up; the tick
        // at 8 covers second 8 alone.
        QTest::newRow("a point jumped over during a run is dropped")
            << QStringList{"08:00:05"} << QList<int>{4, 7, 8} << 7 << 7 << 0 << kHelp;
        QTest::newRow("a text that is no time never fires, the next row does")
            << QStringList{"8点", "08:00:05"} << QList<int>{4, 5} << -1 << -1 << 1 << reached + "08:00:05";
        // The first tick counts from the start, not from itself: at 2 it covers seconds 1 and 2.
        QTest::newRow("a first tick late after the start still fires")
            << QStringList{"08:00:01"} << QList<int>{2} << -1 << -1 << 1 << reached + "08:00:01";
        // The span begins after the second of the start, so a point at 08:00:00 is not met by a
        // task started at 08:00:00.
        QTest::newRow("a point of the start second is past")
            << QStringList{"08:00:00"} << QList<int>{1, 2} << -1 << -1 << 0 << kHelp;
    }
    void firing() {
        QFETCH(QStringList, rows);
        QFETCH(QList<int>, ticks);
        QFETCH(int, busyFrom);
        QFETCH(int, busyTo);
        QFETCH(int, runs);
        QFETCH(QString, status);

        QString file;
        for (const QString& row : rows) {
            const bool ticked = !row.startsWith(QLatin1Char('-'));
            // A row "-08:00:05" becomes the line "08:00:05||0||假"; the dash is this test's own
            // mark and never reaches the file.
            file += (ticked ? row : row.mid(1)) + QStringLiteral("||0||") + (ticked ? "真" : "假") + "\r\n";
        }
        writePoints(file);
        ScheduledTasksWindow* window = openWindow();
        // init() has set the clock to 08:00:00, so this is second 0 for all the ticks below.
        CLICK_BUTTON(window, "按钮开始任务");
        for (int second : ticks) {
            now_ = at(second);
            // Clock and host are set before step(), which reads them both.
            host_.busy = second >= busyFrom && second <= busyTo;
            window->step();
            // The edit box is the clock while the task runs.
            QCOMPARE(shownTime(window), fromGbk(formatDateTime(2, {}, now_)));
        }
        QCOMPARE(host_.runs, runs);
        // Each run comes with one beep, and a dropped point makes no sound.
        QCOMPARE(beeps_, runs);
        QCOMPARE(caption(window, "按钮使用前必看"), status);
        // Firing does not end the task; it goes on until it is stopped.
        QCOMPARE(caption(window, "按钮开始任务"), kStop);
    }

    void stopTakesEffectAtTheNextTick() {
        writePoints(QStringLiteral("08:00:05||0||真\r\n08:00:07||0||真\r\n"));
        ScheduledTasksWindow* window = openWindow();
        FIND_WIDGET(timer, QTimer, window, "时钟计划任务");
        CLICK_BUTTON(window, "按钮开始任务");
        QVERIFY(timer->isActive());
        // The tick at 5 covers 1 to 5 and fires the first point, so the second one at 7 is left
        // for the tick that ends the task.
        now_ = at(5);
        window->step();
        QCOMPARE(host_.runs, 1);

        CLICK_BUTTON(window, "按钮开始任务");
        QCOMPARE(caption(window, "按钮开始任务"), kStopping);
        // The press is a request: the task counts as running until a tick has carried it out.
        QVERIFY(window->taskRunning());
        // A second press while stopping changes nothing; it neither starts the task again nor
        // takes the stop back.
        CLICK_BUTTON(window, "按钮开始任务");
        QCOMPARE(caption(window, "按钮开始任务"), kStopping);

        // The last tick falls on a point and starts nothing.
        now_ = at(7);
        window->step();
        QCOMPARE(caption(window, "按钮开始任务"), kStart);
        QCOMPARE(caption(window, "按钮使用前必看"), kHelp);
        QCOMPARE(host_.runs, 1);
        // The tick that ends the task also stops the timer, so no more ticks follow.
        QVERIFY(!timer->isActive());
        QVERIFY(!window->taskRunning());

        // Started again it only sees seconds from its new start on.
        now_ = at(20);
        // Does what a click on the start button does. From second 20 on, the points at 5 and 7 are
        // past, and the tick at 21 covers just that second, so the count stays at 1.
        window->pressStart();
        QCOMPARE(caption(window, "按钮开始任务"), kStop);
        now_ = at(21);
        window->step();
        QCOMPARE(host_.runs, 1);
    }

    void timerTicksTheTask() {
        writePoints(QStringLiteral("08:00:05||0||真\r\n"));
        // Built by hand because openWindow() replaces the tick interval, and the default of one
        // second is to be seen first.
        auto* window = new ScheduledTasksWindow(toGbk(dir_->path()), *config_, host_, owner_);
        window->setClock([this] { return now_; });
        window->setBeep([this] { ++beeps_; });
        FIND_WIDGET(timer, QTimer, window, "时钟计划任务");
        QCOMPARE(timer->interval(), 1000);

        // Ticks every 10 ms keep the test short. The seconds still come from the fake clock, not
        // from the number of ticks.
        window->setTickInterval(10);
        now_ = at(4);
        window->pressStart();
        // Started at second 4, the task sees second 5 once. The ticks after it find the clock
        // unchanged and cover nothing new, so one run is all there is.
        now_ = at(5);
        QTRY_COMPARE(host_.runs, 1);
        // No step() here: the timer's own next tick has to finish the stop.
        window->pressStart();
        QTRY_COMPARE(caption(window, "按钮开始任务"), kStart);
        QVERIFY(!timer->isActive());
    }

    void closeWhileRunningOnlyHides() {
        QPointer<ScheduledTasksWindow> window = openWindow();
        now_ = at(0);
        CLICK_BUTTON(window.data(), "按钮开始任务");
        // A tick writes the time into this box, so the text has to be added before the next one;
        // no tick comes between these two lines.
        typeTime(window, QStringLiteral("08:00:05"));
        CLICK_BUTTON(window.data(), "按钮添加");

        // close() returns false because the window refuses the event and hides instead.
        QVERIFY(!window->close());
        // Carries out any deletion already queued, so a window that was to be deleted after all
        // would show up as null in the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window.isNull());
        QVERIFY(!window->isVisible());
        QVERIFY(window->taskRunning());
        // Hiding saves the rows as a real close does, including the one added while the task was
        // running.
        QCOMPARE(readPoints(), QStringLiteral("08:00:05||0||真\r\n"));

        // Hidden, it still fires; shown again, it still runs.
        now_ = at(5);
        window->step();
        QCOMPARE(host_.runs, 1);
        window->show();
        QCOMPARE(caption(window, "按钮开始任务"), kStop);

        // A press and one tick end the task; only then is a close accepted and the window deleted.
        window->pressStart();
        window->step();
        QVERIFY(window->close());
        QTRY_VERIFY(window.isNull());
    }

    void autoStartBoxIsStoredAtOnce_data() {
        QTest::addColumn<QString>("stored");  // empty: no key
        QTest::addColumn<bool>("checked");
        QTest::newRow("stored true") << "真" << true;
        QTest::newRow("stored false") << "假" << false;
        QTest::newRow("missing keeps the box as it is") << "" << false;
    }
    void autoStartBoxIsStoredAtOnce() {
        QFETCH(QString, stored);
        QFETCH(bool, checked);
        const std::string key = toGbk(QStringLiteral("自动开启计划任务"));
        config_->setSection(toGbk(QStringLiteral("基本配置")));
        // Written before the window is opened, because that is when the box takes its state from
        // the configuration. An empty column writes no key at all.
        if (!stored.isEmpty()) QVERIFY(config_->writeText(key, toGbk(stored)));

        ScheduledTasksWindow* window = openWindow();
        FIND_WIDGET(box, QCheckBox, window, "选择框开始任务");
        QCOMPARE(box->isChecked(), checked);
        // Two clicks store both values and end where the box began: from 真 the disk holds 假 after
        // the first and 真 after the second.
        for (int click = 1; click <= 2; ++click) {
            CLICK_BUTTON(window, "选择框开始任务");
            // Read back from the disk by a store of its own.
            ConfigFile disk;
            // The window's own store is still open, so finding the new value here shows that it
            // was written at the click and not held back until the end.
            QCOMPARE(disk.open(toGbk(configPath()), ConfigAccess::ReadOnly), ConfigOpenResult::Opened);
            disk.setSection(toGbk(QStringLiteral("基本配置")));
            QVERIFY(disk.readText(key) == (box->isChecked() ? toGbk("真") : toGbk("假")));
            QCOMPARE(box->isChecked(), click == 1 ? !checked : checked);
        }
    }

    void listButtons() {
        ScheduledTasksWindow* window = openWindow();
        // No check of the text and no duplicate check; added rows are ticked.
        typeTime(window, QStringLiteral("随便"));
        CLICK_BUTTON(window, "按钮添加");
        // The second click adds the same text again: adding leaves the box filled, and an equal
        // row is no obstacle.
        CLICK_BUTTON(window, "按钮添加");
        typeTime(window, QStringLiteral("09:00:00"));
        CLICK_BUTTON(window, "按钮添加");
        QCOMPARE(rowsOf(window), (QStringList{"随便", "随便", "09:00:00"}));

        // Modify without a current row does nothing.
        typeTime(window, QStringLiteral("10:00:00"));
        // Adding a row does not make it current, so after three additions there is still nothing
        // to modify.
        CLICK_BUTTON(window, "按钮修改");
        QCOMPARE(rowsOf(window), (QStringList{"随便", "随便", "09:00:00"}));

        // A row made current shows its text; modify then rewrites that row only.
        clickRow(window, 2);
        QCOMPARE(shownTime(window), QStringLiteral("09:00:00"));
        // Moving from row 2 to row 1 shows that the box follows each change of the current row and
        // not just the first.
        clickRow(window, 1);
        QCOMPARE(shownTime(window), QStringLiteral("随便"));
        typeTime(window, QStringLiteral("10:00:00"));
        CLICK_BUTTON(window, "按钮修改");
        QCOMPARE(rowsOf(window), (QStringList{"随便", "10:00:00", "09:00:00"}));
        // Rewriting a row leaves it current, so a second modify would reach the same one.
        QCOMPARE(window->model()->points().currentRow(), 1);

        // Clearing asks first; Cancel keeps the rows.
        CLICK_BUTTON(window, "按钮清空");
        WAIT_FOR_MODAL(box, QMessageBox);
        QCOMPARE(box->text(), QStringLiteral("确定要全部删除时间点吗？"));
        ANSWER_MODAL("取消");
        // The rows must still be there after the refusal; the second round gives the other answer.
        QCOMPARE(window->model()->rowCount(), 3);
        CLICK_BUTTON(window, "按钮清空");
        ANSWER_MODAL("确定");
        QTRY_COMPARE(window->model()->rowCount(), 0);
        // -1 stands for no current row, so modify and delete have no target after clearing.
        QCOMPARE(window->model()->points().currentRow(), -1);
    }

    void deleteMakesTheNextRowCurrent_data() {
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<int>("current");  // -1: none made current
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("nowCurrent");
        QTest::addColumn<QString>("shown");
        // From a, b, c with row 1 current, b goes and c moves up into row 1. The row number stays
        // the same while the text in the edit box changes to "c".
        QTest::newRow("middle row: the next one takes its place") << 3 << 1 << QStringList{"a", "c"} << 1 << "c";
        // Row 2 no longer exists after the deletion, so the number drops to 1 and "b" is shown.
        QTest::newRow("last row: the new last one") << 3 << 2 << QStringList{"a", "b"} << 1 << "b";
        // With no row left to show, the edit box keeps what was typed.
        QTest::newRow("only row: none left") << 1 << 0 << QStringList{} << -1 << "typed";
        QTest::newRow("no current row: nothing goes") << 2 << -1 << QStringList{"a", "b"} << -1 << "typed";
    }
    void deleteMakesTheNextRowCurrent() {
        QFETCH(int, rowCount);
        QFETCH(int, current);
        QFETCH(QStringList, left);
        QFETCH(int, nowCurrent);
        QFETCH(QString, shown);
        ScheduledTasksWindow* window = openWindow();
        for (int r = 0; r < rowCount; ++r) {
            // Rows are named by position: 0 gives "a", 1 gives "b", 2 gives "c".
            typeTime(window, QString(QChar(u'a' + r)));
            CLICK_BUTTON(window, "按钮添加");
        }
        if (current >= 0) clickRow(window, current);
        // Typed after the click, which would overwrite it with the row's text. The word still
        // being there at the end means that no row became current.
        typeTime(window, QStringLiteral("typed"));

        CLICK_BUTTON(window, "按钮删除");
        QCOMPARE(rowsOf(window), left);
        QCOMPARE(window->model()->points().currentRow(), nowCurrent);
        // The model and the view each keep a current row of their own. Both are checked, because a
        // difference would make the buttons act on another row than the one marked.
        QCOMPARE(control<QListView>(*window, "列表框计划列表")->currentIndex().row(), nowCurrent);
        QCOMPARE(shownTime(window), shown);
    }

    void readTimeAndHelp() {
        ScheduledTasksWindow* window = openWindow();
        // The button reads the window's clock without a task running, and one-digit parts are
        // padded: 9, 5, 7 is shown as "09:05:07".
        now_ = DateTime{2024, 5, 6, 9, 5, 7};
        CLICK_BUTTON(window, "按钮读当前时间");
        QCOMPARE(shownTime(window), QStringLiteral("09:05:07"));

        CLICK_BUTTON(window, "按钮使用前必看");
        WAIT_FOR_MODAL(box, QMessageBox);
        QCOMPARE(box->windowTitle(), QStringLiteral("信息："));
        // Comparing with the function shows that the box carries its text unchanged; the first and
        // last sentences below pin the wording itself.
        QCOMPARE(box->text(), scheduleHelpText());
        QVERIFY(box->text().startsWith(QStringLiteral("计划任务提供了可以24小时挂机自动执行定时发布的功能。\n\n")));
        QVERIFY(box->text().endsWith(QStringLiteral("只需点击“停止任务”按钮即可。")));
        ANSWER_MODAL("确定");
    }
};

QTEST_MAIN(ScheduledTasksWindowTest)
#include "scheduled_tasks_window_test.moc"
