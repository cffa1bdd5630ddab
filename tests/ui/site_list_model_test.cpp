/*
 * Checks that the Qt model over a site list follows the list in both directions. Changes made on
 * the list must reach the model as the right row signals and contents, and a tick set through the
 * model must pass through the list, which may refuse it. A QAbstractItemModelTester is attached
 * before the rows are loaded in each test, so it also sees the insertions.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include "config/site_list.h"
#include "ui/main_window/site_list_model.h"

using namespace vesk;
using namespace vesk::ui;

namespace {

// The fixed user name is why the expected row texts read like "a.com(admin)".
SiteConfig site(const std::string& domain, bool ticked = true) {
    SiteConfig s;
    s.domain = domain;
    s.userName = "admin";
    s.password = "pw";
    s.enabled = ticked;
    return s;
}

SiteFormValues formFor(const std::string& domain) {
    SiteFormValues f = writeToControls(site(domain));
    return f;
}

QStringList rowTexts(const SiteListModel& model) {
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) out << model.index(r).data().toString();
    return out;
}

QList<bool> ticks(const SiteListModel& model) {
    QList<bool> out;
    for (int r = 0; r < model.rowCount(); ++r) out << (model.index(r).data(Qt::CheckStateRole).toInt() == Qt::Checked);
    return out;
}

} // namespace

class SiteListModelTest : public QObject {
    Q_OBJECT

private slots:
    // Every kind of change the list makes, under the tester that checks the model's
    // signals against its contents after each one.
    void mirrorsEveryChangeOfTheList() {
        // The list comes first because the model is built on it and must be destroyed before it.
        SiteList list;
        SiteListModel model(list);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy current(&model, &SiteListModel::currentRowMoved);

        for (const char* d : {"a.com", "b.com", "c.com"}) list.appendLoaded(site(d));
        QCOMPARE(rowTexts(model), (QStringList{"a.com(admin)", "b.com(admin)", "c.com(admin)"}));

        QVERIFY(list.addSite(formFor("d.com")).ok());
        QCOMPARE(model.rowCount(), 4);
        // Adding a site makes it current: the fourth row is row 3.
        QCOMPARE(current.last().at(0).toInt(), 3);

        list.setCurrentRow(0);
        QVERIFY(list.moveDown().ok());
        QCOMPARE(rowTexts(model), (QStringList{"b.com(admin)", "a.com(admin)", "c.com(admin)", "d.com(admin)"}));
        // One rowsMoved signal, since a removal and insertion would lose a view's selection and
        // persistent indexes for that row.
        QCOMPARE(moved.count(), 1);
        QVERIFY(list.moveUp().ok());
        QCOMPARE(rowTexts(model), (QStringList{"a.com(admin)", "b.com(admin)", "c.com(admin)", "d.com(admin)"}));
        QCOMPARE(current.last().at(0).toInt(), 0);

        // The current row is 0 at this point, so the change to row 1 shows that the row passed in
        // decides.
        QVERIFY(list.modifySite(formFor("z.com"), false, 1).ok());
        QCOMPARE(model.index(1).data().toString(), QStringLiteral("z.com(admin)"));

        list.setCurrentRow(3);
        QVERIFY(list.deleteSite().ok());
        QCOMPARE(model.rowCount(), 3);
        // Deleting the last of four rows leaves the current row on the new last one, 2.
        QCOMPARE(current.last().at(0).toInt(), 2);

        list.invertTicks();
        // All three sites were ticked, including the modified one, so inverting clears every tick.
        QCOMPARE(ticks(model), (QList<bool>{false, false, false}));

        QVERIFY(list.clear().ok());
        QCOMPARE(model.rowCount(), 0);
        // An empty list reports -1 as its current row.
        QCOMPARE(current.last().at(0).toInt(), -1);
    }

    void greyedRowsAreMarkedAndStaySelectable() {
        SiteList list;
        SiteListModel model(list);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.appendLoaded(site("a.com"));
        list.appendLoaded(site("b.com"));
        // Attached after loading, so the single signal expected below comes from the greying
        // alone.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        // Greying goes by site id, while the model has to report the row that id stands in.
        list.setGreyed(list.idAt(1), true);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().at(0).toModelIndex().row(), 1);
        QVERIFY(model.index(1).data(SiteListModel::GreyedRole).toBool());
        QVERIFY(!model.index(0).data(SiteListModel::GreyedRole).toBool());
        QVERIFY(model.flags(model.index(1)).testFlag(Qt::ItemIsSelectable));
        QVERIFY(model.flags(model.index(1)).testFlag(Qt::ItemIsEnabled));

        list.clearGreyed();
        QVERIFY(!model.index(1).data(SiteListModel::GreyedRole).toBool());
    }

    // A tick set through the model is the user's click: saved when idle, refused during
    // a run (the row is drawn with its own tick again).
    void tickThroughTheViewGoesThroughTheList() {
        SiteList list;
        SiteListModel model(list);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.appendLoaded(site("a.com"));
        list.appendLoaded(site("b.com"));
        QSignalSpy clicked(&model, &SiteListModel::tickClicked);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        QVERIFY(model.setData(model.index(1), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(!list.isTicked(1));
        // Clicking a tick also makes its row current.
        QCOMPARE(list.currentRow(), 1);
        QCOMPARE(clicked.last(), (QList<QVariant>{1, false}));

        list.setRunInProgress(true);
        // Drops the signals of the accepted click, so the check below sees only the redraw of the
        // refused one.
        changed.clear();
        // Returns true even though the list keeps the tick: the click was handled, not necessarily
        // granted.
        QVERIFY(model.setData(model.index(0), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(list.isTicked(0));
        QCOMPARE(model.index(0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(!changed.isEmpty());
        // The signal carries the row and the tick the list ended up with, here true although false
        // was asked for.
        QCOMPARE(clicked.last(), (QList<QVariant>{0, true}));
    }
};

QTEST_MAIN(SiteListModelTest)
#include "site_list_model_test.moc"
