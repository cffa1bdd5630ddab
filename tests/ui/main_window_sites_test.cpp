// The site list of the main window: its buttons, its clicks with Ctrl and Shift, and
// the ticks, seen through the window's own controls.

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QtTest>

#include "config/site_fields.h"
#include "main_window_fixture.h"
#include "ui/batch_tools/batch_tools_window.h"
#include "ui/main_window/site_list_model.h"

using namespace vesk;
using namespace vesk::ui;
using namespace vesk::ui::test;

namespace {

// One entry per row in row order, so comparing the result with an expected list checks the number
// of rows as well as their ticks.
QList<bool> ticksOf(MainWindow& w) {
    QList<bool> out;
    for (int r = 0; r < w.siteList().size(); ++r) out << w.siteList().isTicked(r);
    return out;
}

// rowText() gives GBK bytes; they are turned into QString here so that tests can compare rows with
// plain literals such as "a.com(admin)".
QStringList rowsOf(MainWindow& w) {
    QStringList out;
    for (int r = 0; r < w.siteList().size(); ++r) out << fromGbk(w.siteList().rowText(r));
    return out;
}

// "a,b" -> {"a.com", "b.com"}; every site a valid record.
std::vector<SiteConfig> sitesNamed(const QStringList& names, const QList<bool>& ticks = {}) {
    std::vector<SiteConfig> out;
    // Names go in exactly as given, so a caller that wants "a.com" must write it in full. An empty
    // `ticks` ticks every site; otherwise it needs an entry for each name, because it is indexed
    // by the same i.
    for (int i = 0; i < names.size(); ++i)
        out.push_back(namedSite(toGbk(names[i]), "admin", ticks.isEmpty() || ticks[i]));
    return out;
}

// Joins several lambdas into one visitor, and std::visit picks the one whose parameter matches the
// member pointer's type. Each alternative of the visited variant needs a match, so a field type
// without a lambda stops the build instead of being passed over.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets Overloaded{...} take its base classes from the lambdas handed to it; before C++20 the
// compiler does not work them out for an aggregate by itself.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Two terminal columns, the second ticked.
ColumnTree twoColumns() {
    // The two ticks differ on purpose: a control that dropped, swapped or evened them out would
    // give back a different tree.
    return {{"甲[5]", 5, -1, true, ColumnNode::kUnticked}, {"乙[6]", 6, -1, true, ColumnNode::kTicked}};
}

// A valid record with every field the window shows away from its first-start value.
SiteConfig everyShownFieldChanged() {
    SiteConfig s = namedSite("a.com");
    // Counts every field, not just the texts, so each text gets a number of its own ("v1", "v2",
    // ...). Two text fields whose controls were mixed up would then come back with different
    // values.
    int n = 0;
    for (const SiteField& f : siteFields()) {
        ++n;
        const std::string text = "v" + std::to_string(n);
        // Each kind of field gets a value its control can hold: 1 for numbers and enums, the
        // opposite of the first-start value for a bool, and 2.5 for a float, which binary stores
        // exactly and so survives a comparison with ==. The DateDirList lambda does nothing but
        // has to exist for std::visit to compile; that list keeps what namedSite() gave it and is
        // tested in modifyWithCtrlDropsTheLearnedDateFormats.
        std::visit(Overloaded{[&](std::string SiteConfig::* m) { s.*m = text; },
                              [&](int SiteConfig::* m) { s.*m = 1; },  // a choice every drop-down has
                              [&](SiteCharset SiteConfig::* m) { s.*m = SiteCharset(1); },
                              [&](WordMode SiteConfig::* m) { s.*m = WordMode(1); },
                              [&](PageNameMode SiteConfig::* m) { s.*m = PageNameMode(1); },
                              [&](RefreshMode SiteConfig::* m) { s.*m = RefreshMode(1); },
                              [&](float SiteConfig::* m) { s.*m = 2.5f; },
                              [&](bool SiteConfig::* m) { s.*m = !(firstStartSiteConfig().*m); },
                              [&](DateDirList SiteConfig::*) {},
                              [&](ColumnTree SiteConfig::* m) { s.*m = twoColumns(); }},
                   f.member);
    }
    // Set after the loop, so that no flipped bool can overwrite it.
    s.enabled = true;
    // Worked out from the finished tree, after the loop has filled it. Taken earlier, or left as a
    // made-up value, the ids would not agree with the ticks in the tree.
    s.columnIds = tickedColumnIds(s.columnTree);
    return s;
}

// The keys of the fields in which two records differ.
QStringList fieldsThatDiffer(const SiteConfig& a, const SiteConfig& b) {
    QStringList keys;
    for (const SiteField& f : siteFields()) {
        // The generic lambda is built once for each member type, so every type in the field table
        // needs an operator==. Parts of SiteConfig that are not in siteFields() are not compared.
        const bool same = std::visit([&](auto m) { return a.*m == b.*m; }, f.member);
        if (!same) keys << fromGbk(f.key);
    }
    return keys;
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the slot with the same name plus
// _data. init() and cleanup() run around every such row, so no row sees the window or the config
// of the one before.
class MainWindowSitesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> f_;

    // The config is written before open(), because the window starts from it. The default current
    // of -1 opens with no row selected, which modifyWithoutARowSaysSo and moveWithoutARowSaysSo
    // depend on.
    MainWindow& openWith(const QStringList& names, const QList<bool>& ticks = {}, int current = -1) {
        f_->writeConfig(sitesNamed(names, ticks), current);
        return f_->open();
    }

private slots:
    void init() { f_ = std::make_unique<MainWindowFixture>(); }
    // Runs after a failed check too, since QCOMPARE and QVERIFY just return from the test. The
    // window is closed before the fixture is destroyed.
    void cleanup() { f_->close(); f_.reset(); }

    void addValidatesTheShownRecord_data() {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");  // empty: the site is added
        QTest::addColumn<QString>("row");
        QTest::newRow("no domain") << "" << "admin" << "pw" << "域名不能为空！" << "";
        // With the scheme and the slashes taken away nothing is left, so this counts as an empty
        // domain.
        QTest::newRow("a scheme is no domain") << "http:///" << "admin" << "pw" << "域名不能为空！" << "";
        QTest::newRow("no user") << "a.com" << "" << "pw" << "用户不能为空！" << "";
        QTest::newRow("no password") << "a.com" << "admin" << "" << "密码不能为空！" << "";
        QTest::newRow("scheme and slashes dropped") << " http://a.com/ " << "admin" << "pw" << "" << "a.com(admin)";
    }
    void addValidatesTheShownRecord() {
        QFETCH(QString, domain);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(QString, row);
        // One other site is listed beforehand, so a refused add can be seen to leave the list
        // alone and an accepted one must land at row 1.
        MainWindow& w = openWith({"b.com"});
        f_->type("编辑框域名", domain);
        f_->type("编辑框用户", user);
        f_->type("编辑框密码", password);
        CLICK_BUTTON(&w, "按钮添加");

        if (!message.isEmpty()) {
            WAIT_FOR_MODAL(box, QMessageBox);
            QCOMPARE(box->text(), message);
            QCOMPARE(box->windowTitle(), QStringLiteral("信息："));
            ANSWER_MODAL("确定");
            QCOMPARE(rowsOf(w), QStringList{"b.com(admin)"});
            // The rows with a message end here; what follows holds for an accepted add alone.
            return;
        }
        QCOMPARE(rowsOf(w), (QStringList{"b.com(admin)", row}));
        QCOMPARE(w.siteList().currentRow(), 1);
        QVERIFY(w.siteList().isTicked(1));
        // The list keeps its own current row and the view has another; both are checked because
        // they have to move together.
        QCOMPARE(f_->get<QListView>("列表框")->currentIndex().row(), 1);
        QCOMPARE(f_->get<QGroupBox>("分组框3")->title(),
                 QStringLiteral("网站列表(2) - 每个站点独立配置，任何参数改动请点击[修改]按钮来保存当前配置到该站点"));
    }

    // The same domain and user as a listed site: the question, and OK shows that site.
    void duplicateAddOffersTheMatchingRow_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("current");
        QTest::newRow("OK shows the listed site") << "确定" << 0;
        QTest::newRow("Cancel leaves all as it was") << "取消" << 1;
    }
    void duplicateAddOffersTheMatchingRow() {
        QFETCH(QString, answer);
        QFETCH(int, current);
        std::vector<SiteConfig> sites = sitesNamed({"a.com", "b.com"});
        sites[0].articleDir = "/listed";
        // Starts on row 1, so that going to row 0 after OK and staying put after Cancel give
        // different results. The user box already holds "admin" from b.com, so typing the domain
        // is enough to match the first site.
        f_->writeConfig(sites, 1);
        MainWindow& w = f_->open();
        // Typed with scheme and slash although the site is listed as "a.com": the match is made on
        // the cleaned domain.
        f_->type("编辑框域名", QStringLiteral("http://a.com/"));
        CLICK_BUTTON(&w, "按钮添加");
        WAIT_FOR_MODAL(box, QMessageBox);
        QCOMPARE(box->text(), QStringLiteral("网站列表中已存在相同的‘域名(用户名)’：a.com(admin)\r\n\r\n"
                                             "请更改域名、用户名，或者点击‘确定’按钮定位相同项目"));
        ANSWER_MODAL(answer);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(w.siteList().size(), 2);
        QCOMPARE(w.siteList().currentRow(), current);
        // Compares two yes/no values to cover both answers in one line. After OK the listed site's
        // "/listed" is shown and current is 0, true on both sides; after Cancel both are false.
        QCOMPARE(f_->get<QLineEdit>("编辑框文章目录")->text() == QStringLiteral("/listed"), current == 0);
    }

    // Every field a site keeps has its control: shown when the site is selected and read
    // back by 修改 unchanged. A field that no control shows would come back as a default.
    void everyFieldTravelsThroughItsControl() {
        const SiteConfig site = everyShownFieldChanged();
        // Guards the test itself: a record hardly different from the first-start one would pass
        // below even if many controls were missing.
        QVERIFY(fieldsThatDiffer(site, firstStartSiteConfig()).size() > 60);
        f_->writeConfig({site}, 0);
        MainWindow& w = f_->open();
        QCOMPARE(w.shownSite().domain, site.domain);
        CLICK_BUTTON(&w, "按钮修改");
        // The saved record is compared with the one written to the config, and the keys of the
        // fields that changed on the way become the failure message.
        const QStringList lost = fieldsThatDiffer(w.siteList().config(0), site);
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(u' ')));
    }

    // The password travels like every field but the screen shows none of it.
    void passwordIsKeptButNotShown() {
        SiteConfig site = firstStartSiteConfig();
        site.domain = "a.com";
        site.userName = "admin";
        site.password = "s3cret-pass";
        f_->writeConfig({site}, 0);
        f_->open();
        auto* box = f_->get<QLineEdit>("编辑框密码");
        QCOMPARE(box->text(), QStringLiteral("s3cret-pass"));
        QVERIFY2(!box->displayText().contains(QStringLiteral("s3cret")), qPrintable(box->displayText()));
        // One mask character for each typed one. A box that displayed nothing at all would pass
        // the check above but fail here.
        QCOMPARE(box->displayText().size(), box->text().size());
    }

    void modifySavesTheRecordAndSaysSoForASecond() {
        MainWindow& w = openWith({"a.com", "b.com"}, {}, 1);
        f_->type("编辑框文章目录", QStringLiteral("/new/dir"));
        f_->type("编辑框更新数量", QStringLiteral("7"));
        CLICK_BUTTON(&w, "按钮修改");
        auto* modify = f_->get<QPushButton>("按钮修改");
        // Read straight after the click, before the caption has had time to change back.
        QCOMPARE(modify->text(), QStringLiteral("已改"));
        QCOMPARE(modify->accessibleName(), modify->text());
        QCOMPARE(w.siteList().config(1).articleDir, std::string("/new/dir"));
        QCOMPARE(w.siteList().config(1).postLimit, 7);
        // The other row must keep its default folder, which shows that the edit went to the
        // current row and nowhere else.
        QCOMPARE(w.siteList().config(0).articleDir, SiteConfig{}.articleDir);
        // The caption comes back by itself while the window goes on answering.
        QTRY_COMPARE_WITH_TIMEOUT(modify->text(), QStringLiteral("修改"), 5000);
    }

    void modifyWithCtrlDropsTheLearnedDateFormats_data() {
        QTest::addColumn<bool>("ctrl");
        QTest::newRow("plain click keeps them") << false;
        QTest::newRow("Ctrl click drops them") << true;
    }
    void modifyWithCtrlDropsTheLearnedDateFormats() {
        QFETCH(bool, ctrl);
        std::vector<SiteConfig> sites = sitesNamed({"a.com"});
        sites[0].columnDateDirs = {{"2", "Y-m-d"}};
        f_->writeConfig(sites, 0);
        MainWindow& w = f_->open();
        // Uses mouseClick directly because the modifier key has to be part of the click.
        QTest::mouseClick(f_->get<QPushButton>("按钮修改"), Qt::LeftButton, ctrl ? Qt::ControlModifier : Qt::NoModifier);
        // The list starts with one entry, so it must be empty exactly when Ctrl was held.
        QCOMPARE(w.siteList().config(0).columnDateDirs.empty(), ctrl);
    }

    void modifyWithoutARowSaysSo() {
        MainWindow& w = openWith({"a.com"});
        CLICK_BUTTON(&w, "按钮修改");
        WAIT_FOR_MODAL(box, QMessageBox);
        QCOMPARE(box->text(), QStringLiteral("请先选定一个站点配置再修改！"));
    }

    void deleteMakesTheNextRowCurrent_data() {
        QTest::addColumn<QStringList>("sites");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("shownDir");
        // Deleting row 1 of a, b, c leaves a, c. The current index is still 1 but now means c.com,
        // so the folder box must have been filled again from that record.
        QTest::newRow("middle row: the next one") << QStringList{"a.com", "b.com", "c.com"} << 1 << 1 << "/c.com";
        QTest::newRow("last row: the new last") << QStringList{"a.com", "b.com", "c.com"} << 2 << 1 << "/b.com";
        // With no row left there is no record to show, and the boxes keep the deleted site's
        // values.
        QTest::newRow("only row: none, controls kept") << QStringList{"a.com"} << 0 << -1 << "/a.com";
    }
    void deleteMakesTheNextRowCurrent() {
        QFETCH(QStringList, sites);
        QFETCH(int, deleted);
        QFETCH(int, current);
        QFETCH(QString, shownDir);
        std::vector<SiteConfig> records = sitesNamed(sites);
        // Each folder carries its site's name, so the text in the folder box tells which record
        // the controls were filled from.
        for (SiteConfig& s : records) s.articleDir = "/" + s.domain;
        f_->writeConfig(records, deleted);
        MainWindow& w = f_->open();
        CLICK_BUTTON(&w, "按钮删除");
        QVERIFY(!QApplication::activeModalWidget());  // no question
        QCOMPARE(w.siteList().size(), sites.size() - 1);
        QCOMPARE(w.siteList().currentRow(), current);
        QCOMPARE(f_->get<QListView>("列表框")->currentIndex().row(), current);
        QCOMPARE(f_->get<QLineEdit>("编辑框文章目录")->text(), shownDir);
    }

    void clearAsksFirst_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("left");
        QTest::newRow("Cancel keeps the list") << "取消" << 2;
        QTest::newRow("OK empties it") << "确定" << 0;
    }
    void clearAsksFirst() {
        QFETCH(QString, answer);
        QFETCH(int, left);
        MainWindow& w = openWith({"a.com", "b.com"}, {}, 0);
        CLICK_BUTTON(&w, "按钮清空");
        WAIT_FOR_MODAL(box, QMessageBox);
        QCOMPARE(box->text(), QStringLiteral("确实要清空所有站点配置吗？"));
        ANSWER_MODAL(answer);
        // Waits, because the list is emptied some time after the answer is given.
        QTRY_COMPARE(w.siteList().size(), left);
        // Holds for both answers: even when the list has been emptied, the controls still show the
        // last site.
        QCOMPARE(f_->get<QLineEdit>("编辑框域名")->text(), QStringLiteral("a.com"));
        QVERIFY(f_->get<QGroupBox>("分组框3")->title().startsWith(QStringLiteral("网站列表(%1)").arg(left)));
    }

    // The caption counts the rows whoever adds them: here the batch tools' import,
    // which adds through the list and not through the window's buttons.
    void captionCountsSitesABatchImportAdds() {
        MainWindow& w = openWith({"a.com", "b.com"}, {}, 0);
        // Reads the title afresh at each call, so the later checks do not look at an old copy.
        auto caption = [&] { return f_->get<QGroupBox>("分组框3")->title(); };
        QVERIFY(caption().startsWith(QStringLiteral("网站列表(2)")));
        QTest::mouseClick(f_->get<QToolButton>("按钮批处理工具"), Qt::LeftButton);
        BatchToolsWindow* tools = w.batchToolsWindow();
        QVERIFY(tools);
        FIND_WIDGET(readColumns, QCheckBox, tools, "选择框读取栏目列表");
        // Turned off so that the import takes the two lines as they are, without reading column
        // lists for sites that do not exist.
        readColumns->setChecked(false);
        CLICK_BUTTON(tools, "按钮批量导入");
        // The input dialog may appear after the click returns, and its widgets can be looked up
        // only once it exists.
        QTRY_VERIFY(ListInputDialog::current() != nullptr);
        FIND_WIDGET(body, QPlainTextEdit, ListInputDialog::current(), "编辑框正文");
        body->setPlainText(QStringLiteral("c.com|admin|pw\nd.com|admin|pw"));
        CLICK_BUTTON(ListInputDialog::current(), "按钮确定");
        WAIT_FOR_MODAL(box, QMessageBox);
        QCOMPARE(box->text(), QStringLiteral("导入完成：导入了 2 个站点，现在总共有 4 个站点"));
        // Checked while the message box is still open: the caption must already be right by then,
        // 2 listed plus 2 imported making 4.
        QVERIFY2(caption().startsWith(QStringLiteral("网站列表(4)")), qPrintable(caption()));
        ANSWER_MODAL("确定");
    }

    void movesTakeTheWholeSiteAndKeepTheControls_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("from");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("current");
        const QStringList abc{"a.com(admin)", "b.com(admin)", "c.com(admin)"};
        QTest::newRow("up") << "按钮上移" << 1 << QStringList{"b.com(admin)", "a.com(admin)", "c.com(admin)"} << 0;
        QTest::newRow("down") << "按钮下移" << 1 << QStringList{"a.com(admin)", "c.com(admin)", "b.com(admin)"} << 2;
        QTest::newRow("up on the first row") << "按钮上移" << 0 << abc << 0;
        QTest::newRow("down on the last row") << "按钮下移" << 2 << abc << 2;
    }
    void movesTakeTheWholeSiteAndKeepTheControls() {
        QFETCH(QString, button);
        QFETCH(int, from);
        QFETCH(QStringList, rows);
        QFETCH(int, current);
        MainWindow& w = openWith({"a.com", "b.com", "c.com"}, {false, true, false}, from);
        // Taken before the move. Finding the same id at the new row proves that the site itself
        // moved, not just its text.
        const SiteId id = w.siteList().idAt(from);
        // Text that was never saved. If a move filled the controls again from the record, this
        // would be lost.
        f_->type("编辑框文章目录", QStringLiteral("/typed, not saved"));
        CLICK_BUTTON(&w, button);
        QCOMPARE(rowsOf(w), rows);
        QCOMPARE(w.siteList().currentRow(), current);
        QCOMPARE(w.siteList().idAt(current), id);
        QCOMPARE(f_->get<QListView>("列表框")->currentIndex().row(), current);
        QCOMPARE(f_->get<QLineEdit>("编辑框文章目录")->text(), QStringLiteral("/typed, not saved"));
    }

    void moveWithoutARowSaysSo() {
        MainWindow& w = openWith({"a.com"});
        CLICK_BUTTON(&w, "按钮下移");
        WAIT_FOR_MODAL(box, QMessageBox);
        QCOMPARE(box->text(), QStringLiteral("请选中一个网站配置再向下移动"));
    }

    // The tick buttons change every row and write each tick to the file at once.
    void tickButtonsSaveAtOnce_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<bool>>("ticks");
        QTest::newRow("+") << "按钮启用" << QList<bool>{true, true, true};
        QTest::newRow("-") << "按钮不启" << QList<bool>{false, false, false};
        // Turns each tick round: true, false, true becomes false, true, false.
        QTest::newRow("+ -") << "按钮反启" << QList<bool>{false, true, false};
    }
    void tickButtonsSaveAtOnce() {
        QFETCH(QString, button);
        QFETCH(QList<bool>, ticks);
        MainWindow& w = openWith({"a.com", "b.com", "c.com"}, {true, false, true});
        CLICK_BUTTON(&w, button);
        QCOMPARE(ticksOf(w), ticks);
        auto file = f_->readBack();
        QVERIFY(file);
        for (int i = 0; i < ticks.size(); ++i) {
            // Sections in the file count from 1 while rows count from 0.
            file->setSection(siteSectionName(i + 1));
            // The fallback is the opposite of the expected tick, so a key missing from the file
            // fails the check instead of passing by luck.
            QCOMPARE(file->readBool(toGbk(QStringLiteral("启用")), !ticks[i]), ticks[i]);
        }
    }

    // Rows clicked in turn (with the keys held) from the given ticks.
    void clickRulesTickRanges_data() {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QList<int>>("keys");  // Qt::KeyboardModifiers per click
        QTest::addColumn<QList<bool>>("before");
        QTest::addColumn<QList<bool>>("after");
        const int none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
        // Rows 0 and 5 start ticked, outside most of the ranges below, so it shows whether a click
        // clears the other ticks or keeps them.
        const QList<bool> some{true, false, false, false, false, true};
        QTest::newRow("plain clicks leave ticks") << QList<int>{1, 3} << QList<int>{none, none} << some << some;
        // The click on row 1 sets the start and Shift on row 4 ticks 1 to 4; rows 0 and 5 lose
        // their ticks.
        QTest::newRow("Shift ranges from the last click, others unticked")
            << QList<int>{1, 4} << QList<int>{none, shift} << some << QList<bool>{false, true, true, true, true, false};
        QTest::newRow("Shift ranges upwards too")
            << QList<int>{4, 2} << QList<int>{none, shift} << some << QList<bool>{false, false, true, true, true, false};
        // Rows 2 to 3 are added to the ticks already there, so 0 and 5 stay ticked.
        QTest::newRow("Ctrl and Shift keep the other ticks")
            << QList<int>{2, 3} << QList<int>{none, shift | ctrl} << some << QList<bool>{true, false, true, true, false, true};
        // No row has been clicked yet and none is current, so the range runs from 0 to 2.
        QTest::newRow("first Shift click ranges from row 0")
            << QList<int>{2} << QList<int>{shift} << some << QList<bool>{true, true, true, false, false, false};
        // Ctrl on row 3 ticks it and makes it the start, so Shift on row 4 gives 3 to 4. Had the
        // start stayed at row 0, rows 0 to 4 would be ticked.
        QTest::newRow("Ctrl ticks the row and starts the next range")
            << QList<int>{3, 4} << QList<int>{ctrl, shift} << QList<bool>(6, false)
            << QList<bool>{false, false, false, true, true, false};
    }
    void clickRulesTickRanges() {
        QFETCH(QList<int>, rows);
        QFETCH(QList<int>, keys);
        QFETCH(QList<bool>, before);
        QFETCH(QList<bool>, after);
        // One-letter names let the expected domain be worked out from the row further down: row 3
        // is 'a' + 3, "d".
        MainWindow& w = openWith({"a", "b", "c", "d", "e", "f"}, before);
        for (int i = 0; i < rows.size(); ++i) f_->clickRow(rows[i], Qt::KeyboardModifiers(keys[i]));
        QCOMPARE(ticksOf(w), after);
        QCOMPARE(w.siteList().currentRow(), rows.last());
        QCOMPARE(f_->get<QLineEdit>("编辑框域名")->text(), QString(QChar('a' + rows.last())));
        auto file = f_->readBack();
        for (int i = 0; i < after.size(); ++i) {
            file->setSection(siteSectionName(i + 1));
            QCOMPARE(file->readBool(toGbk(QStringLiteral("启用")), !after[i]), after[i]);
        }
    }

    // The tick box: saved at once when idle; put back during a run.
    void tickBoxFollowsTheRunState_data() {
        QTest::addColumn<bool>("running");
        QTest::newRow("idle: saved") << false;
        QTest::newRow("during a run: snaps back") << true;
    }
    void tickBoxFollowsTheRunState() {
        QFETCH(bool, running);
        MainWindow& w = openWith({"a.com", "b.com"}, {true, true}, 0);
        w.siteList().setRunInProgress(running);
        auto* view = f_->get<QListView>("列表框");
        const QRect row = view->visualRect(view->model()->index(1, 0));
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = row;
        // The style gives the place of a tick box only for an item said to have one, and the text
        // flag makes it lay the row out as the view draws it.
        option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        const QRect tick = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
        // Item rectangles are measured in the viewport, so the click goes there and not to the
        // view itself.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, tick.center());
        w.siteList().setRunInProgress(false);
        QCOMPARE(w.siteList().currentRow(), 1);
        // Row 1 starts ticked. When idle the click unticks it, giving false; during a run the tick
        // stays, giving true. Both equal `running`, and the row becomes current either way.
        QCOMPARE(w.siteList().isTicked(1), running);
        QCOMPARE(view->model()->index(1, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked, running);
        auto file = f_->readBack();
        file->setSection(siteSectionName(2));
        QCOMPARE(file->readBool(toGbk(QStringLiteral("启用")), true), running);
    }
};

// Provides main() with an application object for the widgets. The .moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file, where its generated code has to see the
// class.
QTEST_MAIN(MainWindowSitesTest)
#include "main_window_sites_test.moc"
