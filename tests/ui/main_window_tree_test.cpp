// The column tree inside the main window: it travels with the selected site, its
// buttons change only the tree until "修改", and reading and opening a column use the
// site as the controls show it.

#include <QPushButton>
#include <QtTest>

#include "column_tree_fixture.h"
#include "fake_backend/fake_backend.h"
#include "main_window_fixture.h"
#include "support/deep_columns.h"
#include "support/site_builder.h"
#include "ui/main_window/column_tree_model.h"
#include "ui/main_window/column_tree_panel.h"
#include "ui/main_window/column_tree_view.h"

using namespace vesk;
using namespace vesk::ui;
using namespace vesk::ui::test;

namespace {

ColumnTreePanel* panelOf(MainWindow& w) { return w.findChild<ColumnTreePanel*>(); }

} // namespace

class MainWindowTreeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> f_;

    MainWindow& openWithTrees() {
        SiteConfig a = namedSite("a.com");
        a.columnTree = sampleTree({2});
        a.columnIds = "2";
        a.columnTreeSelection = 1;
        f_->writeConfig({a, namedSite("b.com")}, 0);
        return f_->open();
    }

private slots:
    void init() { f_ = std::make_unique<MainWindowFixture>(); }
    void cleanup() {
        f_->close();
        f_.reset();
    }

    void theTreeTravelsWithTheSelectedSite() {
        MainWindow& w = openWithTrees();
        ColumnTreePanel* panel = panelOf(w);
        QVERIFY(panel);
        QCOMPARE(ticksOf(panel->tree()), ticksOf(sampleTree({2})));
        QCOMPARE(panel->selection(), 1);
        f_->clickRow(1);
        QVERIFY(panel->tree().empty());
        f_->clickRow(0);
        QCOMPARE(ticksOf(panel->tree()), ticksOf(sampleTree({2})));
    }

    // A stored tree nested 60,000 levels deep on the current site at start-up: the
    // window starts and shows it within the depth a site has.
    void aStoredTreeOfAnyDepthOpens() {
        constexpr int kLevels = 60'000;
        SiteConfig deep = namedSite("deep.com");
        deep.columnTree = vesk::test::columnChain(kLevels);
        deep.columnIds = std::to_string(kLevels);
        deep.columnTreeSelection = kLevels - 1;
        f_->writeConfig({namedSite("a.com"), deep}, 1);
        MainWindow& w = f_->open();
        const ColumnTree shown = panelOf(w)->tree();
        QCOMPARE(shown.size(), size_t(kLevels));
        QCOMPARE(vesk::test::columnDepth(shown), kMaxColumnDepth);
        QCOMPARE(panelOf(w)->selection(), kLevels - 1);
        f_->clickRow(0);
        QVERIFY(panelOf(w)->tree().empty());
    }

    // The buttons tick terminal columns only; the site takes the ticks with "修改".
    void treeButtonsReachTheSiteThroughModify_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("ids");
        QTest::newRow("+") << "按钮全选" << "2,3,4,5";
        QTest::newRow("-") << "按钮不选" << "";
        QTest::newRow("+ -") << "按钮反选" << "3,4,5";
    }
    void treeButtonsReachTheSiteThroughModify() {
        QFETCH(QString, button);
        QFETCH(QString, ids);
        MainWindow& w = openWithTrees();
        CLICK_BUTTON(&w, button);
        QCOMPARE(w.siteList().config(0).columnIds, std::string("2"));
        for (const ColumnNode& node : panelOf(w)->tree())
            if (!node.terminal) QCOMPARE(node.tick, int(ColumnNode::kNotTickable));
        CLICK_BUTTON(&w, "按钮修改");
        QCOMPARE(QString::fromStdString(w.siteList().config(0).columnIds), ids);
        QCOMPARE(w.siteList().config(0).columnTree, panelOf(w)->tree());
    }

    // A site whose tree was never read (as the demonstration writes it) keeps its target
    // columns through "修改"; a tree read afterwards decides them.
    void modifyWithoutATreeKeepsTheColumns() {
        SiteConfig handWritten = namedSite("a.com");
        handWritten.columnIds = "2";
        f_->writeConfig({handWritten}, 0);
        MainWindow& w = f_->open();
        QVERIFY(panelOf(w)->tree().empty());
        f_->type("编辑框更新数量", QStringLiteral("7"));
        CLICK_BUTTON(&w, "按钮修改");
        QCOMPARE(w.siteList().config(0).postLimit, 7);
        QCOMPARE(w.siteList().config(0).columnIds, std::string("2"));
    }

    // A read logs in with what the controls show, unsaved edits included.
    void readUsesTheShownSite() {
        const std::unique_ptr<fake::FakeBackend> started = startAdminBackend();
        QVERIFY(started);
        fake::FakeBackend& backend = *started;
        SiteConfig stale = vesk::test::SiteBuilder(backend).user("admin", "wrong");
        f_->writeConfig({stale}, 0);
        MainWindow& w = f_->open();
        f_->type("编辑框密码", QStringLiteral("secret"));
        CLICK_BUTTON(&w, "按钮读取栏目列表");
        QTRY_VERIFY_WITH_TIMEOUT(!panelOf(w)->tree().empty(), 10000);
        QCOMPARE(panelOf(w)->tree().size(), backend.columns().size());
        QVERIFY(w.siteList().config(0).columnTree.empty());
        QTRY_VERIFY_WITH_TIMEOUT(!panelOf(w)->reading(), 10000);
        CLICK_BUTTON(&w, "按钮修改");
        QCOMPARE(w.siteList().config(0).columnTree.size(), backend.columns().size());
        QCOMPARE(w.siteList().config(0).password, std::string("secret"));
    }

    // Opening a column's page takes the domain as the box shows it, through the desktop.
    void columnPageOpensForTheShownDomain() {
        MainWindow& w = openWithTrees();
        f_->type("编辑框域名", QStringLiteral("http://typed.example/"));
        auto* view = w.findChild<ColumnTreeView*>(QStringLiteral("树型框"));
        auto* model = qobject_cast<ColumnTreeModel*>(view->model());
        view->setFocus();
        view->setCurrentIndex(model->indexOfNode(3));
        QTest::keyClick(view, Qt::Key_Return);
        const std::vector<std::string> expected{"openUrl http://typed.example/e/action/ListInfo/?classid=4"};
        QCOMPARE(f_->desktop.calls(), expected);
    }
};

QTEST_MAIN(MainWindowTreeTest)
#include "main_window_tree_test.moc"
