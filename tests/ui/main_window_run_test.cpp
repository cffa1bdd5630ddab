// Runs started from the main window's start button against fake back ends on loopback:
// what the window shows during a run, the stop buttons, the ends of a run, and closing
// while a run goes on.

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QElapsedTimer>
#include <QtTest>
#include <chrono>

#include "fake_backend/fake_backend.h"
#include "main_window_fixture.h"
#include "support/site_builder.h"
#include "ui/main_window/log_model.h"
#include "ui/main_window/log_window.h"
#include "ui/main_window/shutdown_countdown.h"
#include "ui/main_window/site_list_model.h"

using namespace vesk;
using namespace vesk::ui;
using namespace vesk::ui::test;
using namespace std::chrono_literals;

namespace {

constexpr int kRunTimeoutMs = 30000;

std::string k(const char* utf8) { return toGbk(QString::fromUtf8(utf8)); }

// The window's log rows as "label|message", UTF-8.
QStringList logLines(MainWindow& w) {
    QStringList out;
    for (const LogRow& r : w.logWindow()->model()->rows()) out << fromGbk(r.label + "|" + r.message);
    return out;
}

} // namespace

class MainWindowRunTest : public QObject {
    Q_OBJECT

public:
    // The wildcard start is a right click, or from the keyboard the context-menu keys.
    enum class Press { LeftClick, RightClick, MenuKey, ShiftF10 };
    Q_ENUM(Press)

private:
    std::unique_ptr<MainWindowFixture> f_;
    std::vector<std::unique_ptr<fake::FakeBackend>> backends_;

    fake::FakeBackend& backend() {
        backends_.push_back(startAdminBackend());
        if (!backends_.back()) qFatal("a fake back end did not start");
        return *backends_.back();
    }

    // A folder of `count` GBK articles.
    std::string articles(const QString& name, int count) {
        QDir dir(f_->programDir());
        dir.mkpath(name);
        for (int i = 1; i <= count; ++i) {
            QFile file(dir.filePath(name + QStringLiteral("/a%1.txt").arg(i)));
            if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write an article");
            file.write(QByteArray::fromStdString(toGbk(QStringLiteral("第%1篇的正文。\r\n第二行。").arg(i))));
        }
        return toGbk(dir.filePath(name));
    }

    SiteConfig siteOn(const fake::FakeBackend& b, const QString& folder, int count, bool ticked = true) {
        SiteConfig s = vesk::test::SiteBuilder(b).articles(articles(folder, count)).columns("2").quiet();
        s.enabled = ticked;
        return s;
    }

    // Waits for the end-of-run message and returns its text (the box is closed).
    QString waitForEndMessage() {
        QString text;
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()), kRunTimeoutMs);
            text = openBoxText();
            ANSWER_MODAL("确定");
        }();
        return text;
    }

    QPushButton* start() { return f_->get<QPushButton>("按钮开始更新"); }

    // Every article posted on every back end so far.
    int posted() const {
        int n = 0;
        for (const auto& b : backends_) n += static_cast<int>(b->liveArticles().size());
        return n;
    }

private slots:
    void init() { f_ = std::make_unique<MainWindowFixture>(); }
    void cleanup() {
        f_->close();
        f_.reset();
        backends_.clear();
    }

    // Left click: the run locks the list's controls, shows the log and the stop button,
    // and ends with its summary and message; everything is unlocked afterwards.
    void runFromTheStartButton_data() {
        QTest::addColumn<Press>("press");
        QTest::addColumn<bool>("synchronous");
        QTest::newRow("left click, sites one after another") << Press::LeftClick << false;
        QTest::newRow("right click, synchronous loop") << Press::RightClick << true;
        QTest::newRow("menu key, sites one after another") << Press::MenuKey << false;
        QTest::newRow("shift F10, synchronous loop") << Press::ShiftF10 << true;
    }
    void runFromTheStartButton() {
        QFETCH(Press, press);
        QFETCH(bool, synchronous);
        fake::FakeBackend& one = backend();
        fake::FakeBackend& two = backend();
        one.setFault("ecmsinfo.php", fake::Fault::delayFor(100ms));
        SiteConfig dated = siteOn(one, "one", 2);
        dated.urlNoDate = false;  // its pages need the column's date directory
        f_->writeConfig({dated, siteOn(two, "two", 3), siteOn(two, "off", 1, false)}, 0);
        MainWindow& w = f_->open();
        if (synchronous) QTest::mouseClick(f_->get<QRadioButton>("单选框同步循环"), Qt::LeftButton);

        switch (press) {
        case Press::LeftClick: QTest::mouseClick(start(), Qt::LeftButton); break;
        case Press::RightClick: QTest::mouseClick(start(), Qt::RightButton); break;
        case Press::MenuKey: QTest::keyClick(start(), Qt::Key_Menu); break;
        case Press::ShiftF10: QTest::keyClick(start(), Qt::Key_F10, Qt::ShiftModifier); break;
        }
        QTRY_COMPARE(start()->text(), QStringLiteral("停止站群更新"));
        QCOMPARE(start()->accessibleName(), start()->text());
        for (const char* locked : {"按钮添加", "按钮修改", "按钮删除", "按钮清空", "按钮上移", "按钮下移", "按钮导入",
                                   "按钮导出", "按钮启用", "按钮不启", "按钮反启", "单选框同步循环", "单选框先后独立",
                                   "按钮读取栏目列表"})
            QVERIFY2(!f_->get<QWidget>(locked)->isEnabled(), locked);
        QVERIFY(f_->get<QPushButton>("按钮停止更新")->isVisible());
        QTRY_VERIFY(w.logWindow()->isVisible());
        QCOMPARE(f_->get<QPushButton>("按钮查看日志")->text(), QStringLiteral("关闭日志"));
        QCOMPARE(f_->get<QPushButton>("按钮查看日志")->accessibleName(), QStringLiteral("关闭日志"));
        QTRY_VERIFY(w.siteListModel().index(2).data(SiteListModel::GreyedRole).toBool());

        const QString message = waitForEndMessage();
        QVERIFY2(message.startsWith(QStringLiteral("更新完成！总更新了 5 篇文章，更新耗费 ")), qPrintable(message));
        QCOMPARE(posted(), 5);
        QCOMPARE(start()->text(), QStringLiteral("开始站群更新"));
        QCOMPARE(start()->accessibleName(), start()->text());
        QVERIFY(!f_->get<QPushButton>("按钮停止更新")->isVisible());
        for (const char* unlocked : {"按钮添加", "按钮删除", "按钮导入", "单选框同步循环", "按钮读取栏目列表"})
            QVERIFY2(f_->get<QWidget>(unlocked)->isEnabled(), unlocked);
        QVERIFY(!w.siteListModel().index(2).data(SiteListModel::GreyedRole).toBool());

        const QStringList lines = logLines(w);
        const QString one0 = fromGbk(SiteKey(w.siteList().config(0)));
        const QString two1 = fromGbk(SiteKey(w.siteList().config(1)));
        QVERIFY(lines.first().startsWith(QStringLiteral("全局|站群更新开始，当前时间点是：")));
        QVERIFY(lines.contains(one0 + QStringLiteral("|实际更新 2 篇（设置更新 2 篇，读取文章数 2 篇）")));
        QVERIFY(lines.contains(two1 + QStringLiteral("|实际更新 3 篇（设置更新 3 篇，读取文章数 3 篇）")));
        QVERIFY(lines.last().startsWith(QStringLiteral("全局|总更新了 5 篇文章，更新耗费 ")));
        // What the sites learned about their columns stays with them.
        QCOMPARE(w.siteList().config(0).columnDateDirs, (DateDirList{{"2", "Y-m-d"}}));
    }

    // The global count is read from the window while the run goes on.
    void globalCountLimitsEverySite() {
        fake::FakeBackend& b = backend();
        f_->writeConfig({siteOn(b, "one", 3), siteOn(b, "two", 3)}, 0);
        f_->open();
        QTest::mouseClick(f_->get<QCheckBox>("选择框全局更新数量"), Qt::LeftButton);
        f_->type("编辑框全局更新数量", QStringLiteral("1"));
        QTest::mouseClick(start(), Qt::LeftButton);
        QVERIFY(waitForEndMessage().startsWith(QStringLiteral("更新完成！总更新了 2 篇文章")));
        QCOMPARE(posted(), 2);
    }

    void stopAllEndsTheRunEarly() {
        fake::FakeBackend& b = backend();
        b.setFault("ecmsinfo.php", fake::Fault::delayFor(200ms));
        f_->writeConfig({siteOn(b, "one", 20), siteOn(b, "two", 20)}, 0);
        MainWindow& w = f_->open();
        f_->type("编辑框同时站点数", QStringLiteral("1"));
        QTest::mouseClick(start(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(posted() >= 1, kRunTimeoutMs);
        QTest::mouseClick(start(), Qt::LeftButton);
        QTRY_VERIFY(start()->text() == QStringLiteral("正在停止中..") || start()->text() == QStringLiteral("开始站群更新"));
        QCOMPARE(start()->accessibleName(), start()->text());
        const QString message = waitForEndMessage();
        QVERIFY2(message.startsWith(QStringLiteral("更新完成！")), qPrintable(message));
        QVERIFY(posted() < 40);
        QCOMPARE(logLines(w).count(QStringLiteral("全局|已强制全部停止更新")), 1);
        QCOMPARE(start()->text(), QStringLiteral("开始站群更新"));
    }

    // Every site waits on a back end that never answers: a click on the stop button still
    // ends the run at once, the window answering all the while.
    void stopAllWithEverySiteOnABackEndThatNeverAnswers() {
        std::vector<SiteConfig> sites;
        for (int i = 0; i < 5; ++i) {
            fake::FakeBackend& b = backend();
            b.setFault("*", fake::Fault::hang());
            sites.push_back(siteOn(b, QStringLiteral("f%1").arg(i), 2));
        }
        f_->writeConfig(sites, 0);
        MainWindow& w = f_->open();
        QTest::mouseClick(start(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(logLines(w).filter(QStringLiteral("|开始登录")).size() == 5, kRunTimeoutMs);
        QTest::qWait(200);  // the logins are out
        QElapsedTimer stopped;
        stopped.start();
        QTest::mouseClick(start(), Qt::LeftButton);
        QTRY_VERIFY(start()->text() == QStringLiteral("正在停止中..") || start()->text() == QStringLiteral("开始站群更新"));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()), 10000);
        qInfo("stop with five sites waiting on back ends that never answer: %lld ms to the end message",
              static_cast<long long>(stopped.elapsed()));
        QVERIFY(stopped.elapsed() < 10000);
        const QString message = waitForEndMessage();
        QVERIFY2(message.startsWith(QStringLiteral("更新完成！总更新了 0 篇文章")), qPrintable(message));
        QCOMPARE(logLines(w).count(QStringLiteral("全局|已强制全部停止更新")), 1);
    }

    // The selected site stops before its next article; the other runs to its end. The
    // stop button is there for a selected site that runs: not for one left out of the
    // run, nor once a site has finished.
    void stopOneSite() {
        fake::FakeBackend& slow = backend();
        fake::FakeBackend& other = backend();
        slow.setFault("ecmsinfo.php", fake::Fault::delayFor(150ms));
        // Far from its end when the slow site has posted once.
        other.setFault("ecmsinfo.php", fake::Fault::delayFor(300ms));
        f_->writeConfig({siteOn(slow, "slow", 30), siteOn(other, "other", 6), siteOn(other, "off", 1, false)}, 0);
        MainWindow& w = f_->open();
        auto* stopOne = f_->get<QPushButton>("按钮停止更新");
        QTest::mouseClick(start(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!slow.liveArticles().empty(), kRunTimeoutMs);
        QVERIFY(stopOne->isEnabled());
        f_->clickRow(2);
        QVERIFY(!stopOne->isEnabled());
        f_->clickRow(0);
        QVERIFY(stopOne->isEnabled());
        CLICK_BUTTON(&w, "按钮停止更新");
        QTRY_VERIFY_WITH_TIMEOUT(!stopOne->isEnabled(), kRunTimeoutMs);
        waitForEndMessage();
        QVERIFY(slow.liveArticles().size() < 30);
        QCOMPARE(other.liveArticles().size(), size_t(6));
    }

    // With 更新完成自动关机 the settings are saved and the countdown opens over the
    // window instead of the message.
    void shutdownEndSavesAndCountsDown() {
        fake::FakeBackend& b = backend();
        f_->writeConfig({siteOn(b, "one", 1)}, 0);
        MainWindow& w = f_->open();
        QTest::mouseClick(f_->get<QCheckBox>("选择框完成关机"), Qt::LeftButton);
        QTest::mouseClick(start(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<ShutdownCountdown*>(QApplication::activeModalWidget()), kRunTimeoutMs);
        auto* countdown = qobject_cast<ShutdownCountdown*>(QApplication::activeModalWidget());
        QCOMPARE(countdown->parentWidget(), &w);
        QCOMPARE(countdown->windowModality(), Qt::WindowModal);
        auto file = f_->readBack();
        file->setSection(k("基本配置"));
        QVERIFY(file->readBool(k("选择框完成关机")));
        CLICK_BUTTON(countdown, "按钮停止");
        QTRY_COMPARE(openBoxText(), QStringLiteral("已停止关机倒计时！"));
        ANSWER_MODAL("确定");
        QVERIFY(f_->desktop.calls().empty());
    }

    // A scheduled run ends quietly: no message, the log window hidden again.
    void scheduledRunEndsQuietly() {
        fake::FakeBackend& b = backend();
        f_->writeConfig({siteOn(b, "one", 2)}, 0);
        MainWindow& w = f_->open();
        ScheduleHost& host = w;
        QVERIFY(!host.runGoingOn());
        host.startScheduledRun();
        QTRY_VERIFY(host.runGoingOn());
        QTRY_VERIFY_WITH_TIMEOUT(!host.runGoingOn(), kRunTimeoutMs);
        QTRY_VERIFY(!w.logWindow()->isVisible());
        QCOMPARE(f_->get<QPushButton>("按钮查看日志")->text(), QStringLiteral("查看日志"));
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(posted(), 2);
    }

    // What the window does follows the run's state, never what a button reads: with
    // other captions (another language, say) the scheduled task still starts a run and
    // the log button still toggles the log.
    void captionsAreForTheEyeOnly() {
        fake::FakeBackend& b = backend();
        f_->writeConfig({siteOn(b, "one", 1)}, 0);
        MainWindow& w = f_->open();
        auto* log = f_->get<QPushButton>("按钮查看日志");
        start()->setText(QStringLiteral("Start"));
        log->setText(QStringLiteral("Log"));
        ScheduleHost& host = w;
        QVERIFY(!host.runGoingOn());
        QTest::mouseClick(log, Qt::LeftButton);
        QVERIFY(w.logWindow()->isVisible());
        QTest::mouseClick(log, Qt::LeftButton);
        QVERIFY(!w.logWindow()->isVisible());
        host.startScheduledRun();
        QTRY_VERIFY(host.runGoingOn());
        QTRY_VERIFY_WITH_TIMEOUT(!host.runGoingOn(), kRunTimeoutMs);
        QCOMPARE(posted(), 1);
    }

    // Closing during a run asks first; No, from the close box or after the tray's quit
    // question, leaves the program running.
    void closingDuringARunAsksFirst() {
        fake::FakeBackend& b = backend();
        b.setFault("ecmsinfo.php", fake::Fault::delayFor(200ms));
        f_->writeConfig({siteOn(b, "one", 50)}, 0);
        MainWindow& w = f_->open();
        QTest::mouseClick(start(), Qt::LeftButton);
        QTRY_COMPARE(start()->text(), QStringLiteral("停止站群更新"));

        w.close();
        WAIT_FOR_MODAL(question, QMessageBox);
        QCOMPARE(question->text(), QStringLiteral("当前正在更新中，请问是否还继续退出？"));
        ANSWER_MODAL("否(&N)");
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(w.isVisible());

        w.trayActivated(QSystemTrayIcon::Context);
        WAIT_FOR_MODAL(quit, QMessageBox);
        ANSWER_MODAL("确定");
        QTRY_COMPARE(openBoxText(), QStringLiteral("当前正在更新中，请问是否还继续退出？"));
        ANSWER_MODAL("否(&N)");
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(w.isVisible());
        QCOMPARE(f_->ended, 0);
        QCOMPARE(start()->text(), QStringLiteral("停止站群更新"));

        // Yes ends the program; the run goes down with the window.
        w.close();
        WAIT_FOR_MODAL(again, QMessageBox);
        ANSWER_MODAL("是(&Y)");
        QTRY_COMPARE(f_->ended, 1);
        QVERIFY(!w.isVisible());
    }
};

QTEST_MAIN(MainWindowRunTest)
#include "main_window_run_test.moc"
