/*
 * Checks the column tree model without a view: the tests load sample trees with chosen ticks into
 * a model that Qt's model tester watches, then compare the indexes, roles and ticks it gives back.
 * Nodes are named in two ways that are easy to mix up: by position in the flat tree, counted from
 * 0, and by column id. The tick tests also count ticksChanged with a spy created after the tree is
 * set, so the count covers just the changes under test.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include "column_tree_fixture.h"
#include "ui/main_window/column_tree_model.h"

using namespace vesk;
using namespace vesk::ui;
using namespace vesk::ui::test;

// Lets QVariant hold a TickChange for the "change" column of tickButtons_data; the macro has to
// stand outside every namespace.
Q_DECLARE_METATYPE(vesk::TickChange)

namespace {

// The ids ticked in the model, in tree order.
QList<int> tickedIdsOf(const ColumnTreeModel& model) {
    QList<int> ids;
    for (const ColumnNode& node : model.tree())
        if (node.tick == ColumnNode::kTicked) ids << node.id;
    return ids;
}

// A model with the tester watching it from before its first tree.
struct WatchedModel {
    // The body runs once both members exist, so the tester also checks the change from no tree to
    // the first one.
    explicit WatchedModel(const ColumnTree& tree) { model.setTree(tree); }
    ColumnTreeModel model;
    // Takes the model's address, so it is declared after the model and destroyed before it. QtTest
    // mode makes a broken model rule fail the running test.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

} // namespace

class ColumnTreeModelTest : public QObject {
    Q_OBJECT
private slots:
    // Nesting, roles and flags, with the model tester watching every change.
    void showsTheTreeNestedByParent() {
        WatchedModel watched(sampleTree({2}));
        ColumnTreeModel& model = watched.model;

        QCOMPARE(model.rowCount(), 4);  // 新闻中心, 体育, 科技, 专题
        const QModelIndex news = model.index(0, 0);
        QCOMPARE(news.data().toString(), QStringLiteral("新闻中心[1]"));
        QCOMPARE(model.rowCount(news), 2);
        const QModelIndex guoji = model.index(1, 0, news);
        QCOMPARE(guoji.data().toString(), QStringLiteral("国际新闻[3]"));
        QCOMPARE(guoji.parent(), news);
        // nodeOf gives the position in the flat tree, here 2, not the column id 3.
        QCOMPARE(model.nodeOf(guoji), 2);
        QCOMPARE(model.indexOfNode(5).data().toString(), QStringLiteral("手机[5]"));
        QCOMPARE(model.indexOfNode(5).parent(), model.index(2, 0));
        QCOMPARE(model.rowCount(model.index(3, 0)), 0);

        // Check boxes and the id on terminal columns; folders have no check box.
        const QModelIndex guonei = model.index(0, 0, news);
        QCOMPARE(guonei.data(ColumnTreeModel::ColumnIdRole).toInt(), 2);
        QCOMPARE(guonei.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(guoji.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // An invalid value, not Unchecked, is what keeps a view from drawing a box.
        QVERIFY(!news.data(Qt::CheckStateRole).isValid());
        QVERIFY(guonei.flags().testFlag(Qt::ItemIsUserCheckable));
        QVERIFY(!news.flags().testFlag(Qt::ItemIsUserCheckable));

        // The file icon for terminal columns, another (the folder) for the rest.
        const QIcon file = qvariant_cast<QIcon>(guonei.data(Qt::DecorationRole));
        const QIcon folder = qvariant_cast<QIcon>(news.data(Qt::DecorationRole));
        QVERIFY(!file.isNull());
        QVERIFY(!folder.isNull());
        // QIcon has no equality operator, so the two are compared as rendered images.
        QVERIFY(file.pixmap(16).toImage() != folder.pixmap(16).toImage());

        // A second tree replaces the first.
        ColumnTree smaller = sampleTree();
        // Keeps nodes 0 to 2, a folder and its two children, so no child is left without its
        // parent.
        smaller.resize(3);
        model.setTree(smaller);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.rowCount(model.index(0, 0)), 2);
        // Position 3 was valid in the first tree; an index for it now would come from stale data.
        QVERIFY(!model.indexOfNode(3).isValid());
    }

    // Whatever tree comes in, folders are untickable and parents point backwards.
    void repairsATreeItCannotShow() {
        ColumnTree tree = sampleTree();
        tree[0].tick = ColumnNode::kTicked;       // a ticked folder
        tree[3].tick = ColumnNode::kNotTickable;  // an untickable terminal column
        tree[1].parent = 5;                       // a parent listed after its child
        // Neither a position nor -1, the mark of a top-level node.
        tree[2].parent = -7;
        WatchedModel watched(tree);
        const ColumnTreeModel& model = watched.model;

        QCOMPARE(model.tree()[0].tick, int(ColumnNode::kNotTickable));
        QCOMPARE(model.tree()[3].tick, int(ColumnNode::kUnticked));
        QCOMPARE(model.tree()[1].parent, -1);
        QCOMPARE(model.tree()[2].parent, -1);
        // The four top-level nodes plus the two whose parents were replaced by -1.
        QCOMPARE(model.rowCount(), 6);
        QCOMPARE(model.tree()[5].parent, 4);
    }

    void tickButtons_data() {
        QTest::addColumn<TickChange>("change");
        QTest::addColumn<QList<int>>("ticked");
        QTest::addColumn<QList<int>>("expected");
        using C = TickChange;
        QTest::newRow("all") << C::All << QList<int>{3} << QList<int>{2, 3, 4, 5};
        QTest::newRow("none") << C::None << QList<int>{2, 5} << QList<int>{};
        QTest::newRow("invert") << C::Invert << QList<int>{2, 5} << QList<int>{3, 4};
        QTest::newRow("invert nothing ticked") << C::Invert << QList<int>{} << QList<int>{2, 3, 4, 5};
    }
    // The three buttons touch terminal columns only: a folder's tick stays 2.
    void tickButtons() {
        QFETCH(TickChange, change);
        QFETCH(QList<int>, ticked);
        QFETCH(QList<int>, expected);
        WatchedModel watched(sampleTree(ticked));
        ColumnTreeModel& model = watched.model;
        QSignalSpy changed(&model, &ColumnTreeModel::ticksChanged);

        // Each row of the table changes at least one tick, so true is expected, with one signal
        // for the whole batch: inverting with nothing ticked changes four nodes but counts 1.
        QVERIFY(model.changeTicks(change));
        QCOMPARE(tickedIdsOf(model), expected);
        QCOMPARE(changed.count(), 1);
        for (const ColumnNode& node : model.tree())
            if (!node.terminal) QCOMPARE(node.tick, int(ColumnNode::kNotTickable));
        QCOMPARE(QString::fromStdString(tickedColumnIds(model.tree())),
                 [&] {
                     QStringList ids;
                     for (int id : expected) ids << QString::number(id);
                     return ids.join(QLatin1Char(','));
                 }());
    }

    // A view's check toggle reaches terminal columns; a folder refuses it.
    void checkStateFromAView() {
        WatchedModel watched(sampleTree());
        ColumnTreeModel& model = watched.model;
        QSignalSpy changed(&model, &ColumnTreeModel::ticksChanged);

        QVERIFY(!model.setData(model.indexOfNode(0), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(model.tree()[0].tick, int(ColumnNode::kNotTickable));
        // Position 4 is the folder 科技 with id 7; the column with id 4 sits at position 3 and is
        // ticked below.
        QVERIFY(!model.setTicked(4, true));
        QCOMPARE(changed.count(), 0);

        QVERIFY(model.setData(model.indexOfNode(3), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(tickedIdsOf(model), QList<int>{4});
        QCOMPARE(changed.count(), 1);
        QVERIFY(model.setData(model.indexOfNode(3), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(tickedIdsOf(model), QList<int>{});
        QCOMPARE(changed.count(), 2);
    }

    void singleTickMove_data() {
        QTest::addColumn<QList<int>>("ticked");
        QTest::addColumn<int>("node");
        QTest::addColumn<QList<int>>("expected");
        // The middle value is a position and the lists hold ids: node 3 is the column with id 4.
        QTest::newRow("no tick yet") << QList<int>{} << 3 << QList<int>{4};
        QTest::newRow("the one tick moves") << QList<int>{2} << 5 << QList<int>{5};
        QTest::newRow("two ticks stay") << QList<int>{2, 3} << 3 << QList<int>{2, 3};
        QTest::newRow("a folder takes none") << QList<int>{2} << 0 << QList<int>{2};
        QTest::newRow("already there") << QList<int>{4} << 3 << QList<int>{4};
    }
    void singleTickMove() {
        QFETCH(QList<int>, ticked);
        QFETCH(int, node);
        QFETCH(QList<int>, expected);
        WatchedModel watched(sampleTree(ticked));
        ColumnTreeModel& model = watched.model;
        QSignalSpy changed(&model, &ColumnTreeModel::ticksChanged);

        // A move that leaves the ticks as they were must return false and stay silent; comparing
        // the two lists works because both are in tree order.
        QCOMPARE(model.moveSingleTick(node), expected != ticked);
        QCOMPARE(tickedIdsOf(model), expected);
        QCOMPARE(changed.count(), expected != ticked ? 1 : 0);
    }
};

QTEST_MAIN(ColumnTreeModelTest)
#include "column_tree_model_test.moc"
