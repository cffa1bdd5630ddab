/*
 * Clicks and keys go to a real panel that reads its columns from a fake back end, and the tests
 * compare the tree, selection, button text, dialogs and browser calls that follow. A test that
 * reads calls startSite first, because this fills the record which the panel fetches through its
 * callback. The read goes on while the event loop runs, so after a click the tests wait for a
 * request, a dialog or a button text before they compare the outcome. Node arguments are positions
 * in the tree, counted from 0, while tick lists name column ids.
 */
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>
#include <chrono>
#include <memory>

#include "cms/admin_login.h"
#include "column_tree_fixture.h"
#include "fake_backend/fake_backend.h"
#include "support/deep_columns.h"
#include "support/recording_desktop.h"
#include "support/site_builder.h"
#include "ui/main_window/column_tree_model.h"
#include "ui/main_window/column_tree_panel.h"
#include "ui/main_window/column_tree_view.h"
#include "ui/shared/list_input_dialog.h"
#include "ui_test_support.h"

using namespace vesk;
using namespace vesk::ui;
using namespace vesk::ui::test;
using namespace std::chrono_literals;

namespace {

const QString kIdle = QStringLiteral("读取栏目列表");

// What a user can do to one node; perform turns each value into mouse or key events.
enum class Gesture { ClickText, ClickCheckBox, KeyDown, KeyEnter, DoubleClick };

// A UTF-8 site with one account and the columns of the fake's demonstration tree.
fake::Options siteOptions() {
    fake::Options o;
    o.encoding = fake::SiteEncoding::Utf8;
    o.users = {fake::User{"admin", "secret", 0, "", false}};
    o.columns = fake::demoColumns();
    return o;
}

} // namespace

// Qt Test runs init and cleanup around each test and each row of a data table, so every row gets
// its own panel.
class ColumnTreePanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<fake::FakeBackend> backend_;
    // New for each test, so a login failure page left by one test cannot satisfy the check in
    // another.
    std::unique_ptr<QTemporaryDir> programDir_;
    // Records the addresses to open instead of starting a browser. The panel gets a bare pointer
    // to it, so it is replaced only in init, after cleanup has deleted the old panel.
    std::unique_ptr<vesk::test::RecordingDesktop> desktop_;
    // The record the panel asks for. It outlives a single test: startSite overwrites it whole, and
    // columnPageInTheBrowser sets the three fields its addresses depend on.
    SiteConfig shown_;
    // Created without a parent, so cleanup deletes it; a test that deletes it earlier must set it
    // to null.
    ColumnTreePanel* panel_ = nullptr;
    std::unique_ptr<QSignalSpy> readingSpy_;

    // Starts a back end with `options` and a panel showing it.
    bool startSite(const fake::Options& options = siteOptions()) {
        backend_ = std::make_unique<fake::FakeBackend>(options);
        // The failure is returned rather than checked here, since a QVERIFY in a helper would
        // leave only the helper and let the test run on.
        if (backend_->start() == 0) return false;
        // Replaces the whole record, so a test changes fields such as the password after this
        // call, not before.
        shown_ = vesk::test::SiteBuilder(*backend_);
        return true;
    }

    QPushButton* readButton() const {
        return panel_->findChild<QPushButton*>(QStringLiteral("按钮读取栏目列表"));
    }
    ColumnTreeView* view() const { return panel_->findChild<ColumnTreeView*>(QStringLiteral("树型框")); }
    ColumnTreeModel* model() const { return qobject_cast<ColumnTreeModel*>(view()->model()); }
    QString texts() const { return ticksOf(panel_->tree()).join(QLatin1Char(' ')); }

    // Needs the node laid out by the view. The left edge starts from whichever lies further right,
    // the item's left or its check box's right, so that a click here misses the box.
    QRect textRect(int node) const {
        const QRect item = view()->visualRect(model()->indexOfNode(node));
        const QRect box = view()->checkBoxRect(model()->indexOfNode(node));
        // Right of the check box and icon, inside the item's text.
        return QRect(QPoint(std::max(item.left(), box.right()) + 24, item.top()), item.bottomRight());
    }

    void perform(Gesture gesture, int node) {
        QWidget* viewport = view()->viewport();
        switch (gesture) {
        case Gesture::ClickText:
            QTest::mouseClick(viewport, Qt::LeftButton, {}, textRect(node).center());
            break;
        case Gesture::ClickCheckBox:
            QTest::mouseClick(viewport, Qt::LeftButton, {}, view()->checkBoxRect(model()->indexOfNode(node)).center());
            break;
        case Gesture::KeyDown:
            view()->setFocus();
            // Starts one node up so that the arrow key lands on the node asked for; this holds
            // when the two are neighbours on screen, like nodes 1 and 2.
            view()->setCurrentIndex(model()->indexOfNode(node - 1));
            QTest::keyClick(view(), Qt::Key_Down);
            break;
        case Gesture::KeyEnter:
            view()->setFocus();
            view()->setCurrentIndex(model()->indexOfNode(node));
            QTest::keyClick(view(), Qt::Key_Return);
            break;
        case Gesture::DoubleClick:  // as a mouse sends it: press, release, double click, release
            QTest::mouseClick(viewport, Qt::LeftButton, {}, textRect(node).center());
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, textRect(node).center());
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, textRect(node).center());
            break;
        }
    }

private slots:
    void init() {
        programDir_ = std::make_unique<QTemporaryDir>();
        desktop_ = std::make_unique<vesk::test::RecordingDesktop>();
        panel_ = new ColumnTreePanel;
        // Both callbacks read the members when they are called, so changes a test makes to shown_
        // later still reach the panel.
        panel_->setEnvironment([this] { return shown_; },
                               [this] {
                                   AdminContext context;
                                   context.accessMode = [] { return 1; };
                                   context.programDir = toGbk(programDir_->path());
                                   return context;
                               },
                               desktop_.get());
        readingSpy_ = std::make_unique<QSignalSpy>(panel_, &ColumnTreePanel::readingChanged);
        // Mouse gestures aim at item rectangles, so the size is fixed and the window is waited for
        // before any test clicks.
        panel_->resize(264, 340);
        panel_->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel_));
    }
    void cleanup() {
        // anEmptyMenuShowsThePage ends with its dialog open, and a failed check can leave a
        // message box behind; both are removed so the next test does not find them.
        delete ListInputDialog::current();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w)) delete w;
        readingSpy_.reset();
        delete panel_;
        panel_ = nullptr;
        // Goes after the panel, so that a read still running is ended by the panel's destruction
        // and not by the loss of its server.
        backend_.reset();
    }

    // A re-read keeps ticks by id for the columns still there, drops the others, and
    // keeps the current item by position without moving the one tick left.
    void readReplacesTheTreeKeepingTicksById() {
        QVERIFY(startSite());
        // Two columns are ticked before the read, ids 2 and 99, and node 3 is current. The site
        // knows id 2 but not 99, so one tick must survive.
        ColumnTree shownBefore = sampleTree({2});
        shownBefore[3].id = 99;  // 体育 under an id the site no longer has
        shownBefore[3].tick = ColumnNode::kTicked;
        panel_->showTree(shownBefore, 3);
        QCOMPARE(panel_->selection(), 3);
        QSignalSpy changed(panel_, &ColumnTreePanel::treeChanged);

        CLICK_BUTTON(panel_, "按钮读取栏目列表");
        QCOMPARE(readButton()->text(), QStringLiteral("正在读取栏目列表.."));
        QVERIFY(panel_->reading());
        QTRY_COMPARE(readButton()->text(), QStringLiteral("读取完成"));
        QElapsedTimer shownDone;
        shownDone.start();

        QCOMPARE(texts(), QStringLiteral("新闻中心[1]=2 国内新闻[2]=1 国际新闻[3]=0 体育[4]=0 "
                                         "科技[7]=2 手机[5]=0 电脑[6]=0 专题[8]=2"));
        // Dropping 99 leaves a single tick while node 3 becomes current again. If that counted as
        // the user's move, the tick would jump from id 2 to id 4.
        QCOMPARE(QString::fromStdString(tickedColumnIds(panel_->tree())), QStringLiteral("2"));
        QCOMPARE(panel_->tree()[5].parent, 4);
        QCOMPARE(panel_->selection(), 3);
        QVERIFY(changed.count() >= 1);
        // The done text still belongs to the read; reading ends when the idle text returns.
        QVERIFY(panel_->reading());

        QTRY_COMPARE_WITH_TIMEOUT(readButton()->text(), kIdle, 5000);
        // The timer starts only once the waiting check has noticed the text, which shortens the
        // measured time, hence 800 ms for about a second.
        QVERIFY2(shownDone.elapsed() >= 800, "读取完成 should stay for about a second");
        QVERIFY(!panel_->reading());
        QCOMPARE(readingSpy_->count(), 2);
        QCOMPARE(readingSpy_->at(0).at(0).toBool(), true);
        QCOMPARE(readingSpy_->at(1).at(0).toBool(), false);
        QCOMPARE(backend_->logins().size(), size_t(1));

        // A second read of the same site changes nothing.
        const ColumnTree once = panel_->tree();
        CLICK_BUTTON(panel_, "按钮读取栏目列表");
        QTRY_COMPARE_WITH_TIMEOUT(readButton()->text(), kIdle, 5000);
        QCOMPARE(panel_->tree(), once);
    }

    // The flat menu lists 手机 and 电脑 before their parent 科技: they stay at the top.
    void aColumnBeforeItsParentIsTopLevel() {
        fake::Options options = siteOptions();
        options.menuLayout = fake::MenuLayout::Flat;
        QVERIFY(startSite(options));
        CLICK_BUTTON(panel_, "按钮读取栏目列表");
        QTRY_COMPARE_WITH_TIMEOUT(readButton()->text(), kIdle, 5000);

        const ColumnTree tree = panel_->tree();
        QCOMPARE(tree.size(), size_t(8));
        for (const ColumnNode& node : tree) {
            if (node.id == 5 || node.id == 6) QCOMPARE(node.parent, -1);
        }
        // Eight columns less 国内新闻 and 国际新闻, which stay under 新闻中心.
        QCOMPARE(model()->rowCount(), 6);
    }

    void stopWhileTheBackEndHangs_data() {
        QTest::addColumn<QString>("script");
        // Each row hangs one script, so the stop is tried both during the login and after it, in
        // the menu request.
        QTest::newRow("login") << QStringLiteral("ecmsadmin.php");
        QTest::newRow("column menu") << QStringLiteral("ListEnews.php");
    }
    // A second click ends the read though the back end never answers; the tree shown
    // stays and a stopped login is no login failure.
    void stopWhileTheBackEndHangs() {
        QFETCH(QString, script);
        QVERIFY(startSite());
        backend_->setFault(script.toStdString(), fake::Fault::hang());
        panel_->showTree(sampleTree({3}), 2);
        const ColumnTree before = panel_->tree();

        CLICK_BUTTON(panel_, "按钮读取栏目列表");
        // Waits until the hanging request has arrived, so the second click stops a read in that
        // phase and not one that has yet to send anything.
        QVERIFY(QTest::qWaitFor([&] { return !backend_->requestsTo(script.toStdString()).empty(); }, 5000));
        QVERIFY(panel_->reading());
        QCOMPARE(readButton()->text(), QStringLiteral("正在读取栏目列表.."));

        CLICK_BUTTON(panel_, "按钮读取栏目列表");
        QCOMPARE(readButton()->text(), QStringLiteral("正在停止.."));
        // The back end never answers: only the stop can end the read.
        QTRY_VERIFY_WITH_TIMEOUT(!panel_->reading(), 5000);
        QCOMPARE(readButton()->text(), kIdle);
        QCOMPARE(panel_->tree(), before);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void loginFailureIsReported() {
        QVERIFY(startSite());
        shown_.password = "wrong";
        panel_->showTree(sampleTree({2}), 1);
        const ColumnTree before = panel_->tree();

        CLICK_BUTTON(panel_, "按钮读取栏目列表");
        WAIT_FOR_MODAL(box, QMessageBox);
        QCOMPARE(box->windowTitle(), QStringLiteral("信息："));
        QCOMPARE(box->text(), QStringLiteral("登录失败，请检查是否正确填写了域名、用户名和密码\n\n"
                                             "失败记录已保存到软件目录下的【登录失败.htm】中，请将它发送给客服分析"));
        // The message is still open here: the button returns to idle without waiting for the
        // answer.
        QTRY_COMPARE(readButton()->text(), kIdle);
        ANSWER_MODAL("确定");
        QCOMPARE(panel_->tree(), before);
        QVERIFY(QFile::exists(QDir(programDir_->path()).filePath(fromGbk(loginFailureDumpName()))));
    }

    // No column on the page: the tree shown stays and the page is shown with its
    // address.
    void anEmptyMenuShowsThePage() {
        fake::Options options = siteOptions();
        options.columns.clear();
        QVERIFY(startSite(options));
        panel_->showTree(sampleTree({2}), 1);

        CLICK_BUTTON(panel_, "按钮读取栏目列表");
        QTRY_VERIFY(ListInputDialog::current() != nullptr);
        ListInputDialog* dialog = ListInputDialog::current();
        QVERIFY(dialog->viewOnly());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("读取栏目代码"));
        FIND_WIDGET(hint, QTextEdit, dialog, "编辑框提示");
        const auto menuRequests = backend_->requestsTo("ListEnews.php");
        QCOMPARE(menuRequests.size(), size_t(1));
        // The query comes from the request the back end received, so the hint must show the
        // address really asked for, whatever its parameters.
        QCOMPARE(hint->toPlainText(), fromGbk(backend_->adminUrl("ListEnews.php?")) +
                                          QString::fromStdString(menuRequests[0].query));
        QVERIFY(fromGbk(dialog->bodyText()).contains(QStringLiteral("</html>")));
        QCOMPARE(panel_->tree(), sampleTree({2}));
        QCOMPARE(readButton()->text(), QStringLiteral("读取完成"));
    }

    // The menu page fails after a good login: the tree shown stays, so that "修改"
    // cannot store an empty one, and the reason is told.
    void aMenuThatFailsKeepsTheTree() {
        QVERIFY(startSite());
        backend_->setFault("ListEnews.php", fake::Fault::drop());
        panel_->showTree(sampleTree({2}), 1);

        CLICK_BUTTON(panel_, "按钮读取栏目列表");
        WAIT_FOR_MODAL(box, QMessageBox);
        QCOMPARE(box->text(), QStringLiteral("读取栏目列表失败：无法连接服务器或连接中断"));
        QTRY_COMPARE(readButton()->text(), kIdle);
        ANSWER_MODAL("确定");
        QCOMPARE(panel_->tree(), sampleTree({2}));
        QCOMPARE(panel_->selection(), 1);
        QVERIFY(ListInputDialog::current() == nullptr);
    }

    // The shown record changes during a read: what the read brings belongs to the
    // record shown before and never lands in the tree.
    void anotherTreeShownDuringAReadWins() {
        QVERIFY(startSite());
        // The delay leaves time to show another tree after the request has arrived and before its
        // answer comes.
        backend_->setFault("ListEnews.php", fake::Fault::delayFor(300ms));
        CLICK_BUTTON(panel_, "按钮读取栏目列表");
        QVERIFY(QTest::qWaitFor([&] { return !backend_->requestsTo("ListEnews.php").empty(); }, 5000));

        // Showing a tree stops the running read by itself, with the same button text as a second
        // click.
        panel_->showTree(sampleTree({4}), 3);
        QCOMPARE(readButton()->text(), QStringLiteral("正在停止.."));
        QTRY_COMPARE_WITH_TIMEOUT(readButton()->text(), kIdle, 5000);
        QCOMPARE(panel_->tree(), sampleTree({4}));
        QCOMPARE(panel_->selection(), 3);
        QVERIFY(ListInputDialog::current() == nullptr);
    }

    // Closing the window during a read that never ends: the read is stopped, the window
    // goes at once and nothing of the read shows afterwards.
    void thePanelMayGoWhileReading() {
        QVERIFY(startSite());
        backend_->setFault("ListEnews.php", fake::Fault::hang());
        CLICK_BUTTON(panel_, "按钮读取栏目列表");
        QVERIFY(QTest::qWaitFor([&] { return !backend_->requestsTo("ListEnews.php").empty(); }, 5000));
        QElapsedTimer closing;
        closing.start();
        // If the destructor waited for the answer, it would never return, because the request
        // hangs.
        delete panel_;
        panel_ = nullptr;
        QVERIFY2(closing.elapsed() < 5000, qPrintable(QStringLiteral("closing took %1 ms").arg(closing.elapsed())));
        // Runs the event loop so that anything still queued from the read can show up before the
        // checks.
        QTest::qWait(100);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(ListInputDialog::current() == nullptr);
    }

    // A tree nested 60,000 levels deep, its deepest column current: the view lays it
    // out within the depth a site has (deeper, its recursive layout overflowed the
    // stack), with every column there and the current one scrolled to.
    void aTreeOfAnyDepthIsShownWithinTheLimit() {
        constexpr int kLevels = 60'000;
        panel_->showTree(vesk::test::columnChain(kLevels), kLevels - 1);
        const ColumnTree shown = panel_->tree();
        QCOMPARE(shown.size(), size_t(kLevels));
        // Exactly the limit: the tree is made shallower no further than needed, and the count
        // above shows that no column is dropped for it.
        QCOMPARE(vesk::test::columnDepth(shown), kMaxColumnDepth);
        QCOMPARE(panel_->selection(), kLevels - 1);
        QCOMPARE(QString::fromStdString(tickedColumnIds(shown)), QString::number(kLevels));
        const QModelIndex last = model()->indexOfNode(kLevels - 1);
        // An item under a collapsed parent has no rectangle, so this comes before the position
        // check.
        QVERIFY(view()->isExpanded(last.parent()));
        const int top = view()->visualRect(last).top();
        QVERIFY2(top >= 0 && top < view()->viewport()->height(), qPrintable(QString::number(top)));
    }

    // The three buttons, one after another, never tick a folder.
    void treeButtons() {
        panel_->showTree(sampleTree({3}), -1);
        QSignalSpy changed(panel_, &ColumnTreePanel::treeChanged);
        // Each step starts from the ticks the last one left: all four ids, then none, then the
        // inverse of none, which is all four again.
        const struct {
            const char* button;
            const char* ids;
        } steps[] = {{"按钮全选", "2,3,4,5"}, {"按钮不选", ""}, {"按钮反选", "2,3,4,5"}};
        int expectedSignals = 0;
        for (const auto& step : steps) {
            CLICK_BUTTON(panel_, QString::fromUtf8(step.button));
            QCOMPARE(QString::fromStdString(tickedColumnIds(panel_->tree())), QString::fromUtf8(step.ids));
            for (const ColumnNode& node : panel_->tree())
                if (!node.terminal) QCOMPARE(node.tick, int(ColumnNode::kNotTickable));
            QCOMPARE(changed.count(), ++expectedSignals);
        }
    }

    void treeGestures_data() {
        QTest::addColumn<QList<int>>("ticked");
        QTest::addColumn<Gesture>("gesture");
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("current");
        // Node 1, with id 2, is current at the start of each row. Clicking node 3 moves the only
        // tick to its id, 4.
        QTest::newRow("click moves the only tick") << QList<int>{2} << Gesture::ClickText << 3 << "4" << 3;
        QTest::newRow("click ticks the first") << QList<int>{} << Gesture::ClickText << 5 << "5" << 5;
        QTest::newRow("click leaves two ticks") << QList<int>{2, 3} << Gesture::ClickText << 3 << "2,3" << 3;
        QTest::newRow("click on a folder") << QList<int>{2} << Gesture::ClickText << 4 << "2" << 4;
        QTest::newRow("arrow key moves the tick") << QList<int>{2} << Gesture::KeyDown << 2 << "3" << 2;
        // A check box ticks by hand and leaves the current item where it was.
        QTest::newRow("check box adds a second tick") << QList<int>{2} << Gesture::ClickCheckBox << 3 << "2,4" << 1;
        // The box unticks the only ticked column, and no other column takes the tick over.
        QTest::newRow("check box of the current item") << QList<int>{2} << Gesture::ClickCheckBox << 1 << "" << 1;
    }
    // Making an item current moves a single tick; the check boxes tick by hand.
    void treeGestures() {
        QFETCH(QList<int>, ticked);
        QFETCH(Gesture, gesture);
        QFETCH(int, node);
        QFETCH(QString, expected);
        QFETCH(int, current);
        panel_->showTree(sampleTree(ticked), 1);

        perform(gesture, node);
        QCOMPARE(panel_->selection(), current);
        QCOMPARE(QString::fromStdString(tickedColumnIds(panel_->tree())), expected);
        QCOMPARE(panel_->tree()[4].tick, int(ColumnNode::kNotTickable));
    }

    void columnPageInTheBrowser_data() {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("adminDir");
        QTest::addColumn<bool>("https");
        QTest::addColumn<Gesture>("gesture");
        QTest::addColumn<QString>("url");
        const Gesture dbl = Gesture::DoubleClick;
        // Node 3 has id 4, which gives classid=4 in each row. The admin folder decides the part
        // before /action: e/admin leads to /e, admin to /admin and an empty one to /e.
        QTest::newRow("e/admin") << "a.example" << "e/admin" << false << dbl
                                 << "http://a.example/e/action/ListInfo/?classid=4";
        QTest::newRow("e/admin https") << "a.example" << "e/admin" << true << dbl
                                       << "https://a.example/e/action/ListInfo/?classid=4";
        QTest::newRow("admin") << "a.example" << "admin" << false << dbl
                               << "http://a.example/admin/action/ListInfo/?classid=4";
        QTest::newRow("admin https") << "a.example" << "admin" << true << dbl
                                     << "https://a.example/admin/action/ListInfo/?classid=4";
        QTest::newRow("empty") << "a.example" << "" << false << dbl
                               << "http://a.example/e/action/ListInfo/?classid=4";
        QTest::newRow("empty https") << "a.example" << "" << true << dbl
                                     << "https://a.example/e/action/ListInfo/?classid=4";
        QTest::newRow("8.0 eadmin/admin") << "a.example" << "eadmin/admin" << false << dbl
                                          << "http://a.example/e/action/ListInfo/?classid=4";
        // Blanks around the domain and the slashes at the ends are dropped and the scheme is not
        // doubled; Enter opens the page as a double click does.
        QTest::newRow("typed with scheme and slashes, Enter")
            << " http://a.example/cms/ " << "/cms/e/admin/" << false << Gesture::KeyEnter
            << "http://a.example/cms/cms/action/ListInfo/?classid=4";
    }
    // The address is built from what the window shows at that moment.
    void columnPageInTheBrowser() {
        QFETCH(QString, domain);
        QFETCH(QString, adminDir);
        QFETCH(bool, https);
        QFETCH(Gesture, gesture);
        QFETCH(QString, url);
        panel_->showTree(sampleTree(), -1);
        // Set after the tree is shown and without a back end: the address needs only the record,
        // read when the gesture comes.
        shown_.domain = toGbk(domain);
        shown_.adminDir = toGbk(adminDir);
        shown_.useHttps = https;

        perform(gesture, 3);
        const std::vector<std::string> calls = desktop_->calls();
        // The double click also sends a plain click first, which must not open the page a second
        // time.
        QCOMPARE(calls.size(), size_t(1));
        QCOMPARE(QString::fromStdString(calls[0]), QStringLiteral("openUrl ") + url);
    }
};

QTEST_MAIN(ColumnTreePanelTest)
#include "column_tree_panel_test.moc"
