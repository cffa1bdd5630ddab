#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/site_list.h"
#include "engine/run_log.h"
#include "engine/run_options.h"
#include "engine/update_run.h"
#include "fake_backend/fake_backend.h"
#include "platform/file_system.h"
#include "support/recording_desktop.h"
#include "support/run_log_file.h"
#include "support/site_builder.h"
#include "ui/main_window/log_model.h"
#include "ui/main_window/log_window.h"
#include "ui/main_window/run_host.h"
#include "ui/shared/bring_to_front.h"
#include "ui/shared/qt_text.h"
#include "ui_test_support.h"

using namespace vesk;
using namespace vesk::ui;

namespace {

LogRow rowOf(const QString& time, const QString& label, const QString& message) {
    return LogRow{toGbk(time), toGbk(label), toGbk(message)};
}

std::vector<LogRow> numberedRows(int count, int first = 1) {
    std::vector<LogRow> rows;
    for (int i = first; i < first + count; ++i)
        rows.push_back(rowOf(QStringLiteral("07:08:09"), QStringLiteral("全局"), QStringLiteral("第%1行").arg(i)));
    return rows;
}

QString cell(const QAbstractItemModel& model, int row, int column) {
    return model.data(model.index(row, column)).toString();
}

// An owner window with its log window, a recording desktop and a run host wired to it
// the way the main window does.
struct Fixture {
    QWidget owner;
    vesk::test::RecordingDesktop desktop;
    LogWindow window{desktop, &owner};
    RunHost host;
    QTemporaryDir dir;
    std::string programDir = fs::fromNative(dir.path().toStdString());

    Fixture() {
        QObject::connect(&host, &RunHost::logOpened, &window, &LogWindow::logOpened);
        QObject::connect(&host, &RunHost::logRows, &window, &LogWindow::appendRows);
    }
    QTableView* list() { return findChild<QTableView>("列表框日志"); }
    QPushButton* locate() { return findChild<QPushButton>("按钮定位日志"); }
    template <class T>
    T* findChild(const QString& name) { return vesk::ui::test::findNamed<T>(&window, name); }
};

} // namespace

class LogWindowTest : public QObject {
    Q_OBJECT
private slots:
    void windowStartsHiddenAndOwned() {
        Fixture f;
        QVERIFY(!f.window.isVisible());
        QCOMPARE(f.window.windowTitle(), QStringLiteral("日志"));
        QVERIFY(f.window.isWindow());
        QCOMPARE(f.window.parentWidget(), &f.owner);
        QVERIFY(f.list() && f.locate());
        QCOMPARE(f.list()->model(), f.window.model());
        for (auto [column, header, width] : {std::tuple{0, "时间", 100}, {1, "站点", 150}, {2, "消息", 300}}) {
            QCOMPARE(f.window.model()->headerData(column, Qt::Horizontal).toString(), QString::fromUtf8(header));
            QCOMPARE(f.list()->columnWidth(column), width);
        }
    }

    void modelAppendsBatchesAndClears() {
        LogModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.appendRows(numberedRows(3));
        model.appendRows({});
        model.appendRows({rowOf("07:08:10", "a.com(admin)", "登录成功"), rowOf("07:08:11", "全局", "")});
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(inserted[1][1].toInt(), 3);
        QCOMPARE(inserted[1][2].toInt(), 4);
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.columnCount(), 3);
        QCOMPARE(cell(model, 0, 2), QStringLiteral("第1行"));
        QCOMPARE(cell(model, 3, 0), QStringLiteral("07:08:10"));
        QCOMPARE(cell(model, 3, 1), QStringLiteral("a.com(admin)"));
        QCOMPARE(cell(model, 3, 2), QStringLiteral("登录成功"));
        QCOMPARE(cell(model, 4, 2), QString());
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);
        model.clear();
        QCOMPARE(model.rowCount(), 0);
        model.appendRows(numberedRows(1));
        QCOMPARE(cell(model, 0, 2), QStringLiteral("第1行"));
    }

    // Past its capacity the list keeps the newest rows, counts the others and says so;
    // a new run starts afresh. Batches that overflow in part, wholly and beyond.
    void theWindowKeepsTheNewestRowsAndSaysHowManyWent_data() {
        QTest::addColumn<QList<int>>("batches");
        QTest::addColumn<int>("firstKept");  // the number of the oldest row still listed
        QTest::newRow("fills up exactly") << QList<int>{4, 6} << 1;
        QTest::newRow("a batch that overflows in part") << QList<int>{7, 5} << 3;
        QTest::newRow("a batch as long as the list") << QList<int>{3, 10} << 4;
        QTest::newRow("a batch longer than the list") << QList<int>{2, 25} << 18;
        QTest::newRow("many small batches") << QList<int>{4, 4, 4, 4, 4} << 11;
    }
    void theWindowKeepsTheNewestRowsAndSaysHowManyWent() {
        QFETCH(QList<int>, batches);
        QFETCH(int, firstKept);
        constexpr int kCapacity = 10;
        vesk::test::RecordingDesktop desktop;
        LogWindow window(desktop, nullptr, kCapacity);
        window.show();
        LogModel& model = *window.model();
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        auto* note = vesk::ui::test::findNamed<QLabel>(&window, QStringLiteral("标签舍弃行数"));
        QVERIFY(note);
        window.logOpened("");
        int next = 1;
        for (int n : batches) {
            window.appendRows(numberedRows(n, next));
            next += n;
        }
        const int written = next - 1;
        QCOMPARE(model.rowCount(), std::min(written, kCapacity));
        QCOMPARE(cell(model, 0, 2), QStringLiteral("第%1行").arg(firstKept));
        QCOMPARE(cell(model, model.rowCount() - 1, 2), QStringLiteral("第%1行").arg(written));
        QCOMPARE(model.droppedRows(), firstKept - 1);
        QCOMPARE(note->isVisible(), firstKept > 1);
        if (firstKept > 1) {
            QVERIFY2(note->text().contains(QStringLiteral(" %1 行").arg(firstKept - 1)), qPrintable(note->text()));
            QVERIFY(note->text().contains(QStringLiteral("日志文件中保留全部")));
        }

        window.logOpened("");
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.droppedRows(), 0);
        QVERIFY(!note->isVisible());
    }

    // The run log's file name becomes the caption, through the host as in a run.
    void locateCaptionFollowsTheRunLog_data() {
        QTest::addColumn<int>("run");  // 0 none, 1 with a file, 2 without a file
        QTest::addColumn<QString>("caption");
        QTest::newRow("before any run") << 0 << QStringLiteral("开始采集之后才有日志");
        QTest::newRow("run started 2026-03-05 07:08:09")
            << 1 << QStringLiteral("点击定位日志文件：2026-03-05 07-08-09.txt");
        QTest::newRow("run without a log file") << 2 << QStringLiteral("开始采集之后才有日志");
    }
    void locateCaptionFollowsTheRunLog() {
        QFETCH(int, run);
        QFETCH(QString, caption);
        Fixture f;
        f.window.appendRows(numberedRows(2));
        RunLog log(&f.host.observer());
        std::string programDir = f.programDir;
        if (run == 2) {  // a file where the log folder's parent should be
            programDir = fs::joinPath(f.programDir, "not-a-folder");
            QVERIFY(fs::writeFile(programDir, "x"));
        }
        if (run) {
            const std::string path = log.open(programDir, DateTime{2026, 3, 5, 7, 8, 9});
            QCOMPARE(path.empty(), run == 2);
            QTRY_COMPARE(f.window.model()->rowCount(), 0);  // a new run starts with no rows
            QCOMPARE(f.window.logPath(), path);
        }
        QCOMPARE(f.locate()->text(), caption);
        QCOMPARE(f.locate()->accessibleName(), caption);
    }

    void locateButtonShowsAnExistingLogFile() {
        Fixture f;
        f.window.show();
        CLICK_BUTTON(&f.window, "按钮定位日志");  // before any run

        RunLog log(&f.host.observer());
        const std::string gone = log.open(f.programDir, DateTime{2026, 3, 5, 7, 8, 9});
        QTRY_COMPARE(f.window.logPath(), gone);
        log.close();
        QVERIFY(fs::removeFile(gone));
        CLICK_BUTTON(&f.window, "按钮定位日志");  // its file was removed

        const std::string path = log.open(f.programDir, DateTime{2026, 3, 5, 8, 0, 0});
        QTRY_COMPARE(f.window.logPath(), path);
        CLICK_BUTTON(&f.window, "按钮定位日志");
        QTRY_COMPARE(f.desktop.calls(), std::vector<std::string>{"showInFileManager " + path});

        // Nothing on this desktop can show a file: the operator is told where it is (and
        // only then: a box after the shown file would be a second box). A click counts
        // once the last one's answer is in.
        f.desktop.actionsSucceed = false;
        // Look before clicking: a locate whose call is recorded is still busy until its
        // answer is in, so a click then is ignored and never makes a third call.
        QTRY_VERIFY([&] {
            if (f.desktop.calls().size() >= 2) return true;
            QTest::mouseClick(f.locate(), Qt::LeftButton);
            return false;
        }());
        WAIT_FOR_MODAL(box, QMessageBox);
        QCOMPARE(box->text(), QStringLiteral("没有能显示日志文件的文件管理器，日志文件在：\n") + fromGbk(path));
        QCOMPARE(f.desktop.calls().size(), size_t{2});
        QCOMPARE(f.window.findChildren<QMessageBox*>().size(), 1);
        ANSWER_MODAL("确定");
    }

    // Closing only hides; the rows stay, and bringing it back shows them all.
    void closeHidesAndSignals() {
        Fixture f;
        QSignalSpy hidden(&f.window, &LogWindow::hiddenByUser);
        f.window.appendRows(numberedRows(4));
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QVERIFY(!f.window.close());
        QVERIFY(!f.window.isVisible());
        QCOMPARE(hidden.count(), 1);
        f.window.bringToFront();
        QVERIFY(f.window.isVisible());
        QCOMPARE(f.window.model()->rowCount(), 4);
        QCOMPARE(hidden.count(), 1);
    }

    void bringToFrontShowsRestoresAndActivates_data() {
        QTest::addColumn<int>("before");  // Qt::WindowStates, applied to a hidden window
        QTest::addColumn<bool>("shownBefore");
        QTest::addColumn<int>("after");
        QTest::newRow("hidden") << int(Qt::WindowNoState) << false << int(Qt::WindowNoState);
        QTest::newRow("minimized") << int(Qt::WindowMinimized) << true << int(Qt::WindowNoState);
        QTest::newRow("minimized from maximized")
            << int(Qt::WindowMinimized | Qt::WindowMaximized) << true << int(Qt::WindowMaximized);
    }
    void bringToFrontShowsRestoresAndActivates() {
        QFETCH(int, before);
        QFETCH(bool, shownBefore);
        QFETCH(int, after);
        Fixture f;
        f.owner.show();
        f.owner.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.owner));
        f.window.setWindowState(Qt::WindowStates(before));
        if (shownBefore) f.window.show();

        bringToFront(f.locate());  // any widget of the window will do
        QVERIFY(f.window.isVisible());
        QCOMPARE(int(f.window.windowState() & ~Qt::WindowActive), after);
        QTRY_VERIFY(f.window.isActiveWindow());
    }

    // The three columns fill the list exactly, whatever its size and with or without a
    // vertical scroll bar, so no horizontal scroll bar shows for short rows.
    void theMessageColumnFillsTheWindow_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("rows");
        QTest::newRow("default") << QSize() << 3;
        QTest::newRow("wider") << QSize(900, 500) << 3;
        QTest::newRow("narrow") << QSize(320, 240) << 0;
        QTest::newRow("rows enough for a vertical scroll bar") << QSize() << 200;
    }
    void theMessageColumnFillsTheWindow() {
        QFETCH(QSize, size);
        QFETCH(int, rows);
        Fixture f;
        if (size.isValid()) f.window.resize(size);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.window.appendRows(numberedRows(rows));
        QTableView* list = f.list();
        QTRY_COMPARE(list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(2), list->viewport()->width());
        QCOMPARE(list->columnWidth(0), 100);
        QCOMPARE(list->columnWidth(1), 150);
        QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(list->verticalScrollBar()->isVisible(), rows == 200);
        const int w = f.window.width(), h = f.window.height();
        const int bh = f.locate()->height();
        QVERIFY(bh > 0);
        QCOMPARE(list->geometry(), QRect(0, 0, w, h - bh));
        QCOMPARE(f.locate()->geometry(), QRect(0, h - bh, w, bh));
    }

    // A row wider than the room makes the column wide enough for all of it (and so a
    // scroll bar); a wider window then needs none; the next run starts from the room.
    void theMessageColumnGrowsForAWiderRow() {
        Fixture f;
        f.window.resize(640, 420);
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QTableView* list = f.list();
        const QString wide = QStringLiteral("发布失败：") + QString(40, QChar(0x6587)) + QStringLiteral(" www.example.com");
        const int wideText = list->fontMetrics().horizontalAdvance(wide);
        QVERIFY(wideText > list->viewport()->width());
        f.window.appendRows({rowOf(QStringLiteral("07:08:09"), QStringLiteral("全局"), QStringLiteral("开始"))});
        const int room = list->columnWidth(2);
        f.window.appendRows({rowOf(QStringLiteral("07:08:10"), QStringLiteral("全局"), wide)});
        QVERIFY(list->columnWidth(2) > wideText);
        QVERIFY(list->columnWidth(2) < wideText + 40);  // the text's width and a cell's margins
        QTRY_VERIFY(list->horizontalScrollBar()->maximum() > 0);

        // Shorter rows after it keep the width the run needs.
        f.window.appendRows(numberedRows(3));
        QVERIFY(list->columnWidth(2) > wideText);

        f.window.resize(wideText + 400, 420);
        QTRY_COMPARE(list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(2), list->viewport()->width());
        QCOMPARE(list->horizontalScrollBar()->maximum(), 0);

        f.window.resize(640, 420);
        QTRY_VERIFY(list->columnWidth(2) > wideText);
        f.window.logOpened({});
        QCOMPARE(list->columnWidth(2), room);

        // Rows that fit a wide window still fit once it is made narrow.
        f.window.resize(1800, 420);
        QTRY_VERIFY(list->columnWidth(2) > 1400);
        const QString half = QString(40, QChar(0x6587));
        const int halfText = list->fontMetrics().horizontalAdvance(half);
        f.window.appendRows({rowOf(QStringLiteral("07:08:11"), QStringLiteral("全局"), half)});
        f.window.appendRows(numberedRows(3));
        f.window.resize(400, 420);
        QTRY_VERIFY(list->viewport()->width() < halfText);
        QVERIFY(list->columnWidth(2) > halfText);
    }

    // A site label wider than the column's design width widens it for the run; the next
    // run starts from the design width again.
    void theSiteColumnFitsTheRunsLabels() {
        Fixture f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        const QString wide = QStringLiteral("www.a-rather-long-domain-name.example.com(administrator)");
        std::vector<LogRow> rows{rowOf(QStringLiteral("07:08:09"), QStringLiteral("全局"), QStringLiteral("开始"))};
        f.window.appendRows(rows);
        QCOMPARE(f.list()->columnWidth(1), 150);  // short labels keep the design's width
        rows = {rowOf(QStringLiteral("07:08:10"), wide, QStringLiteral("登录成功！"))};
        f.window.appendRows(rows);
        QVERIFY(f.list()->columnWidth(1) > f.list()->fontMetrics().horizontalAdvance(wide));
        f.window.logOpened({});
        QCOMPARE(f.list()->columnWidth(1), 150);
    }

    // New rows are followed at the end of the list, not once the user scrolled up.
    void rowsAreFollowedUnlessScrolledUp() {
        Fixture f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QScrollBar* bar = f.list()->verticalScrollBar();
        f.window.appendRows(numberedRows(200));
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());

        bar->setValue(10);
        f.window.appendRows(numberedRows(50, 201));
        QCOMPARE(bar->value(), 10);

        bar->setValue(bar->maximum());
        const int oldMax = bar->maximum();
        f.window.appendRows(numberedRows(50, 251));
        QVERIFY(bar->maximum() > oldMax);
        QCOMPARE(bar->value(), bar->maximum());
        const QModelIndex last = f.window.model()->index(299, 2);
        QVERIFY(f.list()->viewport()->rect().intersects(f.list()->visualRect(last)));
    }

    // A whole run against a fake back end, reported through the host into the window.
    void realRunIsShownInTheWindow() {
        Fixture f;
        f.window.show();
        std::vector<std::unique_ptr<fake::FakeBackend>> backends;
        SiteList sites;
        for (int s = 0; s < 2; ++s) {
            fake::Options o;
            o.users = {fake::User{"admin", "secret", 0, "", false}};
            o.columns = fake::demoColumns();
            backends.push_back(std::make_unique<fake::FakeBackend>(o));
            QVERIFY(backends.back()->start() > 0);
            const std::string folder = fs::joinPath(f.programDir, "site" + std::to_string(s));
            QVERIFY(fs::createDirectories(folder));
            for (int i = 1; i <= 3; ++i)
                QVERIFY(fs::writeFile(fs::joinPath(folder, "a" + std::to_string(i) + ".txt"),
                                      toGbk(QStringLiteral("第%1篇\r\n正文。").arg(i))));
            sites.appendLoaded(vesk::test::SiteBuilder(*backends.back()).articles(folder).columns("2").quiet());
        }

        std::vector<RunState> states;
        std::optional<RunEnd> end;
        int rowsAtEnd = -1;
        QObject::connect(&f.host, &RunHost::runStateChanged, &f.window, [&](RunState s) { states.push_back(s); });
        QObject::connect(&f.host, &RunHost::runFinished, &f.window, [&](const RunEnd& e) {
            end = e;
            rowsAtEnd = f.window.model()->rowCount();
        });
        std::vector<LogRow> written;
        std::string path;
        {
            RunLog log;
            SettingsRunOptions options;
            UpdateRunController controller(sites, options, log, f.host.observer(), f.programDir);
            QVERIFY(controller.start(StartTrigger::LeftClick));
            QTRY_VERIFY_WITH_TIMEOUT(end.has_value(), 30000);
            controller.waitUntilIdle();
            path = log.path();
            written = vesk::test::rowsOfLogFile(path);
        }
        QCOMPARE(end->totalPosted, 6);
        QCOMPARE(backends[0]->articles().size(), size_t(3));
        QCOMPARE(backends[1]->articles().size(), size_t(3));
        QCOMPARE(states.front(), RunState::Running);
        QCOMPARE(states.back(), RunState::Idle);
        QVERIFY(!path.empty());
        QCOMPARE(f.locate()->text(), QStringLiteral("点击定位日志文件：") + fromGbk(fs::fileName(path)));

        // Every row of the run was in the window before the end arrived, in its order.
        QCOMPARE(rowsAtEnd, int(written.size()));
        const LogModel& model = *f.window.model();
        for (int r = 0; r < int(written.size()); ++r) {
            QCOMPARE(cell(model, r, 0), fromGbk(written[r].time));
            QCOMPARE(cell(model, r, 1), fromGbk(written[r].label));
            QCOMPARE(cell(model, r, 2), fromGbk(written[r].message));
        }
        QVERIFY(cell(model, 0, 2).startsWith(QStringLiteral("站群更新开始，当前时间点是：")));
        QVERIFY(cell(model, model.rowCount() - 1, 2).startsWith(QStringLiteral("总更新了 6 篇文章，更新耗费 ")));
    }
};

QTEST_MAIN(LogWindowTest)
#include "log_window_test.moc"
