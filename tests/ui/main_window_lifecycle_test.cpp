// The program's start and end: the program directory, the configuration held against a
// second instance, the settings restored at start-up and saved by the close sequence,
// and the notification-area icon's quit question.

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "config/site_fields.h"
#include "main_window_fixture.h"
#include "platform/file_system.h"
#include "ui/program.h"
#include "ui/scheduled_tasks/scheduled_tasks_window.h"

using namespace vesk;
using namespace vesk::ui;
using namespace vesk::ui::test;
using namespace Qt::StringLiterals;

namespace {

// Tests how the program starts, holds its configuration and ends, partly through Program and
// partly through a MainWindow that the fixture opens. A test that needs an earlier configuration
// writes it before anything opens the file, then starts the program and compares widgets, message
// boxes or the file's bytes with what was written. Paths, section names and keys are GBK in
// std::string while Qt shows QString, hence the conversions throughout. The fixture is built anew
// for each call of a test function, so no test sees the folder of another.
QString g(const std::string& gbk) { return fromGbk(gbk); }
std::string k(const char* utf8) { return toGbk(QString::fromUtf8(utf8)); }

// Settings that startUpRestoresTheSettingsAndTheCurrentSite writes to disk and expects in the
// widgets: "2", "3" and "9" in the edit boxes, index 1 in the access combo box. The first two
// flags are opposites because the test finds one loop radio button checked and the other not. The
// two paths are checked only through the comparison of the whole struct, so a change here has to
// be carried into the literals of that test.
GlobalSettings changedSettings() {
    GlobalSettings s;
    s.synchronousLoop = true;
    s.sequentialIndependent = false;
    s.loopInterval = "2";
    s.parallelSites = "3";
    s.globalCountEnabled = true;
    s.globalCount = "9";
    s.accessMode = 1;
    s.shutdownWhenDone = true;
    s.retryOnFailure = true;
    s.postInReadOrder = true;
    s.importPath = "/x/in.ini";
    s.exportPath = "/x/out.ini";
    return s;
}

// Reads without the Text flag, so line ends stay as they are on disk and two results can be
// compared byte for byte. A file that does not open gives the same empty array as an empty file.
QByteArray bytesOf(const std::string& gbkPath) {
    QFile f(fromGbk(gbkPath));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class MainWindowLifecycleTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> f_;

private slots:
    // Qt Test calls this before every test function and again for every data row. The window is
    // not opened here, because the tests first decide what the configuration holds.
    void init() { f_ = std::make_unique<MainWindowFixture>(); }
    // Runs after a failed check too, when a box may still be open. close() deletes the boxes, then
    // the window, then the store the window points to; the temporary folder goes last, with the
    // fixture.
    void cleanup() {
        f_->close();
        f_.reset();
    }

    void programDirectoryIsTheExecutablesWhenWritable() {
        QTemporaryDir exe;
        QTemporaryDir data;
        const QString perUser = data.filePath(QStringLiteral("Vesk·Tessivane"));
        // A writable folder of the executable wins, and the per-user folder must not even be
        // created on the way.
        QCOMPARE(programDirectory(exe.path(), perUser), exe.path());
        QVERIFY(!QFileInfo::exists(perUser));

        // A folder nobody can write into, whoever runs the test: one that cannot exist.
        QFile plain(exe.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // "plain" is a regular file, so no path below it can be created, not even by root, whom
        // permission bits would not stop.
        const QString unwritable = exe.filePath(QStringLiteral("plain/bin"));
        QCOMPARE(programDirectory(unwritable, perUser), perUser);
        QVERIFY(QFileInfo(perUser).isDir());
        // With both candidates below the regular file there is nowhere to write, and the answer is
        // an empty string.
        QCOMPARE(programDirectory(unwritable, exe.filePath(QStringLiteral("plain/data"))), QString());
        QCOMPARE(configurationPath(perUser), perUser + QStringLiteral("/Vesk·Tessivane.ini"));

        // Installed (the desktop entry beside bin), the program's folder is written to
        // by no one, not even by the administrator who can.
        QVERIFY(QDir(exe.path()).mkpath(QStringLiteral("usr/bin")));
        QVERIFY(QDir(exe.path()).mkpath(QStringLiteral("usr/share/applications")));
        const QString bin = exe.filePath(QStringLiteral("usr/bin"));
        // Without the desktop entry this layout still counts as an ordinary writable folder. The
        // same call after the entry is created gives the per-user folder, so the entry alone makes
        // the difference.
        QCOMPARE(programDirectory(bin, perUser), bin);
        QFile entry(exe.filePath(QStringLiteral("usr/share/applications/vesk-tessivane.desktop")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.close();
        QCOMPARE(programDirectory(bin, perUser), perUser);
    }

    // A second instance finds the file held: it says so and ends, leaving it untouched.
    void secondInstanceShowsTheInUseMessage() {
        f_->writeConfig({namedSite("a.com")}, 0);
        ConfigFile first;
        // Stays open until the end of the test, in the place of the running first instance.
        QVERIFY(first.open(f_->configPath()) == ConfigOpenResult::Opened);
        const QByteArray before = bytesOf(f_->configPath());

        Program second(f_->programDir(), f_->desktop);
        // Connected before start(), so that the signal is counted however early it comes.
        QSignalSpy ended(&second, &Program::ended);
        // start() reports the failure without waiting for the box to be answered; the box is still
        // open when the next lines look for it.
        QVERIFY(!second.start());
        QVERIFY(!second.window());
        WAIT_FOR_MODAL(box, QMessageBox);
        QCOMPARE(box->text(), g(configInUseMessage(f_->configPath())));
        ANSWER_MODAL("确定");
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(ended.first().at(0).toInt(), Program::kExitCannotStart);
        QCOMPARE(bytesOf(f_->configPath()), before);
    }

    // A configuration the program cannot take (a FIFO that would hold the open until a
    // writer came, a file far too large): it says why, at once, and ends.
    void aConfigurationThatCannotBeReadIsRefusedWithItsReason() {
        // The POSIX calls and the file names below need the path in the file system's own
        // encoding, not in GBK.
        const std::string native = fs::toNative(f_->configPath());
        struct Case {
            const char* name;
            std::function<void()> make;
            QString why;
        };
        const Case cases[] = {
            {"fifo", [&] { QVERIFY(::mkfifo(native.c_str(), 0600) == 0); }, u"不是普通文件"_s},
            {"too large",
             [&] {
                 QFile file(QString::fromStdString(native));
                 // resize() sets the length without writing any data, one byte above the limit.
                 // The expected text shows the size rounded up to a tenth, 256.1 MB, so that it
                 // does not read the same as the limit.
                 QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(kMaxConfigBytes) + 1));
             },
             u"文件过大：256.1 MB，上限 256 MB"_s},
        };
        for (const Case& c : cases) {
            // mkfifo fails when the name is taken, so whatever the previous case left goes first.
            // In the first pass there is nothing to remove and the result is ignored.
            QFile::remove(QString::fromStdString(native));
            c.make();
            QElapsedTimer clock;
            clock.start();
            Program program(f_->programDir(), f_->desktop);
            QSignalSpy ended(&program, &Program::ended);
            QVERIFY2(!program.start(), c.name);
            // Measured before the box is awaited, so the second covers start() alone. An open that
            // waited for the FIFO's writer would never get here.
            QVERIFY2(clock.elapsed() < 1000, c.name);
            WAIT_FOR_MODAL(box, QMessageBox);
            QCOMPARE(box->text(), u"无法打开配置文件："_s + g(f_->configPath()) + u"（"_s + c.why + u"）"_s);
            ANSWER_MODAL("确定");
            QTRY_COMPARE(ended.count(), 1);
            QCOMPARE(ended.first().at(0).toInt(), Program::kExitCannotStart);
        }
        QFile::remove(QString::fromStdString(native));
    }

    // A side file that leads to /dev/zero (read, it would never end): the window comes
    // up with that site's tree empty, and says which file it could not read.
    void aSideFileThatCannotBeReadIsToldAndTheWindowComesUp() {
        SiteConfig site = namedSite("a.com");
        // The tree must hold a node for a side file to be written; the checked remove() below
        // proves that it was.
        site.columnTree = {{"栏目[4]", 4, -1, true, ColumnNode::kTicked}};
        f_->writeConfig({site}, 0);
        // Side files count sites from 1, so row 0 of the list belongs to the name with _1.
        const std::string side =
            fs::toNative(fs::joinPath(ConfigFile::sideFolderOf(f_->configPath()), k("站点序号_1-栏目数据.ibn")));
        QVERIFY(QFile::remove(QString::fromStdString(side)));
        // The link keeps the expected file name, so the refusal has to come from what it leads to,
        // a device and not a regular file.
        QVERIFY(::symlink("/dev/zero", side.c_str()) == 0);
        MainWindow& w = f_->open();
        WAIT_FOR_MODAL(box, QMessageBox);
        QVERIFY2(box->text().contains(u"配置附属文件无法读取："_s + g(fs::fromNative(side)) + u"（不是普通文件）"_s),
                 qPrintable(box->text()));
        QVERIFY2(box->text().contains(u"按空列表读入"_s), qPrintable(box->text()));
        ANSWER_MODAL("确定");
        QVERIFY(w.siteList().config(0).columnTree.empty());
    }

    void programEndsAfterItsWindowsCloseSequence() {
        // No configuration is written first: the program starts on an empty folder, and the last
        // check finds the file there after the end.
        Program program(f_->programDir(), f_->desktop);
        QSignalSpy ended(&program, &Program::ended);
        QVERIFY(program.start());
        QVERIFY(program.window()->isVisible());
        program.window()->close();
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(ended.first().at(0).toInt(), Program::kExitDone);
        QVERIFY(QFileInfo::exists(fromGbk(f_->configPath())));
    }

    void startUpRestoresTheSettingsAndTheCurrentSite() {
        std::vector<SiteConfig> sites{namedSite("a.com"), namedSite("b.com"), namedSite("c.com")};
        // Only the third site has this folder, so the edit box proves that the form shows row 2.
        sites[2].articleDir = "/c/articles";
        const GlobalSettings settings = changedSettings();
        f_->writeConfig(sites, 2, &settings);
        MainWindow& w = f_->open();

        QVERIFY(f_->get<QRadioButton>("单选框同步循环")->isChecked());
        QVERIFY(!f_->get<QRadioButton>("单选框先后独立")->isChecked());
        QCOMPARE(f_->get<QLineEdit>("编辑框循环间隔")->text(), QStringLiteral("2"));
        QCOMPARE(f_->get<QLineEdit>("编辑框同时站点数")->text(), QStringLiteral("3"));
        QVERIFY(f_->get<QCheckBox>("选择框全局更新数量")->isChecked());
        QVERIFY(f_->get<QLineEdit>("编辑框全局更新数量")->isEnabled());
        QCOMPARE(f_->get<QLineEdit>("编辑框全局更新数量")->text(), QStringLiteral("9"));
        QCOMPARE(f_->get<QComboBox>("组合框访问方式")->currentIndex(), 1);
        for (const char* box : {"选择框完成关机", "选择框失败时重复尝试", "选择框按读入顺序发布"})
            QVERIFY2(f_->get<QCheckBox>(box)->isChecked(), box);
        // Compares all settings at once, including those without a widget check above.
        QCOMPARE(w.shownGlobalSettings(), settings);

        QCOMPARE(w.siteList().size(), 3);
        QCOMPARE(w.siteList().currentRow(), 2);
        QCOMPARE(f_->get<QListView>("列表框")->currentIndex().row(), 2);
        QCOMPARE(f_->get<QLineEdit>("编辑框域名")->text(), QStringLiteral("c.com"));
        QCOMPARE(f_->get<QLineEdit>("编辑框文章目录")->text(), QStringLiteral("/c/articles"));
        QVERIFY(f_->get<QGroupBox>("分组框3")->title().startsWith(QStringLiteral("网站列表(3)")));
    }

    // A configuration an editor saved as UTF-8 shows no site; the window says why and
    // the file is left as it was.
    void aConfigurationInAnotherEncodingIsPointedOut() {
        f_->writeConfig({namedSite("a.com")}, 0);
        const QByteArray gbk = bytesOf(f_->configPath());
        QFile file(fromGbk(f_->configPath()));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Decodes the GBK bytes and encodes the same text as UTF-8. The Chinese section names and
        // keys then have other bytes than the GBK ones the program looks up, so no site is found.
        const QByteArray utf8 = g(std::string(gbk.constData(), static_cast<size_t>(gbk.size()))).toUtf8();
        file.write(utf8);
        file.close();
        MainWindow& w = f_->open();
        QCOMPARE(w.siteList().size(), 0);
        QTRY_VERIFY(openBoxText().contains(QStringLiteral("UTF-8")));
        QVERIFY(openBoxText().contains(g(f_->configPath())));
        QCOMPARE(bytesOf(f_->configPath()), utf8);
    }

    // Closing while idle: hidden, everything saved, the sections of removed sites gone,
    // and the next start shows it all again.
    void closeSavesEverythingAndTheNextStartShowsIt() {
        f_->writeConfig({namedSite("a.com"), namedSite("b.com"), namedSite("c.com"), namedSite("d.com")}, 0);
        MainWindow& w = f_->open();
        f_->type("编辑框同时站点数", QStringLiteral("8"));
        QTest::mouseClick(f_->get<QCheckBox>("选择框失败时重复尝试"), Qt::LeftButton);
        f_->get<QComboBox>("组合框访问方式")->setCurrentIndex(1);
        // The rows move up after each deletion: a b c d loses row 3 (d), then row 1 (b), which
        // leaves a c. The third click on row 1 therefore selects c.com, the site that gets the new
        // folder.
        f_->clickRow(3);
        CLICK_BUTTON(&w, "按钮删除");
        f_->clickRow(1);
        CLICK_BUTTON(&w, "按钮删除");
        f_->clickRow(1);
        f_->type("编辑框文章目录", QStringLiteral("/kept"));
        CLICK_BUTTON(&w, "按钮修改");

        w.close();
        // Read without waiting: an idle window runs its whole close sequence inside close().
        QCOMPARE(f_->ended, 1);
        QVERIFY(w.closed());
        QVERIFY(!w.isVisible());

        auto file = f_->readBack();
        QVERIFY(file);
        file->setSection(k("基本配置"));
        QCOMPARE(g(file->readText(k("同时站点数"))), QStringLiteral("8"));
        QVERIFY(file->readBool(k("选择框失败时重复尝试")));
        QCOMPARE(file->readNumber(k("访问方式")), 1.0);
        file->setSection(k("站点配置"));
        QCOMPARE(file->readNumber(k("站点数")), 2.0);
        // The current row counts from 0, so 1 is c.com, while the site sections count from 1.
        QCOMPARE(file->readNumber(k("现行项")), 1.0);
        for (int n : {3, 4}) {
            file->setSection(siteSectionName(n));
            // Four sites were written and two remain, so sections 3 and 4 must be gone. The
            // default text comes back only when the key is absent.
            QVERIFY2(file->readText(k("域名"), "gone") == "gone", qPrintable(QString::number(n)));
        }

        // The old window points to the old store, so both must go before open() makes new ones on
        // the same file.
        f_->close();
        MainWindow& again = f_->open();
        QCOMPARE(again.siteList().size(), 2);
        QCOMPARE(again.siteList().currentRow(), 1);
        QCOMPARE(f_->get<QLineEdit>("编辑框域名")->text(), QStringLiteral("c.com"));
        QCOMPARE(f_->get<QLineEdit>("编辑框文章目录")->text(), QStringLiteral("/kept"));
        QCOMPARE(f_->get<QLineEdit>("编辑框同时站点数")->text(), QStringLiteral("8"));
        QVERIFY(f_->get<QCheckBox>("选择框失败时重复尝试")->isChecked());
    }

    // At the first activation the scheduled task starts when the operator asked for it.
    void firstActivationStartsTheScheduledTask_data() {
        QTest::addColumn<bool>("autoStart");
        QTest::newRow("asked for") << true;
        QTest::newRow("not asked for") << false;
    }
    void firstActivationStartsTheScheduledTask() {
        QFETCH(bool, autoStart);
        {
            // The inner block closes this file before open() takes the same path; a configuration
            // still held is refused.
            ConfigFile file;
            QVERIFY(file.open(f_->configPath()) == ConfigOpenResult::Opened);
            QVERIFY(saveAutoStartSchedule(file, autoStart));
        }
        MainWindow& w = f_->open();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(w.scheduledTasksWindow() != nullptr, autoStart);
        if (autoStart) QVERIFY(w.scheduledTasksWindow()->taskRunning());
    }

    void trayQuitQuestion_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("ended");
        QTest::newRow("Cancel keeps the program") << "取消" << 0;
        QTest::newRow("OK runs the close sequence") << "确定" << 1;
    }
    void trayQuitQuestion() {
        QFETCH(QString, answer);
        QFETCH(int, ended);
        MainWindow& w = f_->open();
        // Calls the slot directly with the reason Qt gives for a right click, so no notification
        // area is needed.
        w.trayActivated(QSystemTrayIcon::Context);
        WAIT_FOR_MODAL(box, QMessageBox);
        QCOMPARE(box->text(), QStringLiteral("确定要退出本软件《Vesk·Tessivane》吗？"));
        ANSWER_MODAL(answer);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(f_->ended, ended);
        QCOMPARE(w.isVisible(), ended == 0);
    }

    // Without a notification area now the icon is still made and shown, so Qt puts it
    // in the one that starts later; the close sequence takes it away.
    void trayIconWaitsForANotificationArea() {
        if (QSystemTrayIcon::isSystemTrayAvailable()) QSKIP("this desktop has a notification area already");
        // Must be set before open(), which copies it into the window's setup.
        f_->trayIcon = true;
        MainWindow& w = f_->open();
        QSystemTrayIcon* tray = w.trayIcon();
        QVERIFY(tray);
        QVERIFY(tray->isVisible());
        QCOMPARE(tray->toolTip(), QStringLiteral("Vesk·Tessivane"));
        QVERIFY(!tray->icon().isNull());
        w.close();
        QCOMPARE(f_->ended, 1);
        // The pointer is still good here: close() on the window hides it, and the fixture destroys
        // it only in cleanup().
        QVERIFY(!tray->isVisible());
    }

    void trayClickTogglesTheWindow() {
        MainWindow& w = f_->open();
        w.trayActivated(QSystemTrayIcon::Trigger);
        QVERIFY(!w.isVisible());
        w.trayActivated(QSystemTrayIcon::Trigger);
        QVERIFY(w.isVisible());
        // Hiding the window from the icon must not count as closing it.
        QCOMPARE(f_->ended, 0);
    }
};

QTEST_MAIN(MainWindowLifecycleTest)
#include "main_window_lifecycle_test.moc"
