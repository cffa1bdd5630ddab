/*
 * Runs the batch tools window against three fake back ends on real requests and checks the
 * captions it shows, what reaches the sites, and what ends up in the site list and its
 * configuration. Before each test, init() builds configuration, back ends, host and window in that
 * order, each on top of the one before, and cleanup() takes them down from the window inwards. A
 * test sets controls by their object names, clicks a button, answers the question or fills the
 * list dialog, and waits for the box that ends the operation. It then compares that box's text
 * with the requests the back ends recorded, with the rows, saves and enabled states the host
 * recorded, and with the list read back from the configuration.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>
#include <chrono>
#include <thread>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "fake_backend/fake_backend.h"
#include "fake_batch_host.h"
#include "platform/file_system.h"
#include "support/site_builder.h"
#include "ui/batch_tools/batch_tools_window.h"
#include "ui/shared/list_input_dialog.h"
#include "ui/shared/message_boxes.h"
#include "ui/shared/qt_text.h"
#include "ui/shared/widget_controls.h"
#include "ui_test_support.h"
#include "window_fixture.h"

using namespace vesk;
using namespace Qt::StringLiterals;
using namespace vesk::ui;
using vesk::ui::test::FakeBatchHost;

namespace {

// Turns a UTF-8 literal into the GBK bytes that the back ends and the site records are compared
// in. Widget texts are QStrings and need no such step.
std::string gbk(const char* utf8) { return toGbk(QString::fromUtf8(utf8)); }

// 1 新闻中心 (folder) holding 2 国内新闻 and 3 国际新闻; 4 体育.
std::vector<fake::Column> smallTree() {
    // Column 1 is the one entry that is not terminal, so a column read is expected to give four
    // nodes but only the ids 2, 3 and 4. Columns 3 and 4 have no children, which lets the column
    // deletion over 3 to 4 leave exactly two.
    return {
        {1, 0, gbk("新闻中心"), false, "news", "Y-m-d", 1},
        {2, 1, gbk("国内新闻"), true, "news/guonei", "Y-m-d", 1},
        {3, 1, gbk("国际新闻"), true, "news/guoji", "Y-m-d", 1},
        {4, 0, gbk("体育"), true, "tiyu", "Y-m-d", 1},
    };
}

// Passed through the test data as an int and cast back with Op(op), since the data column is
// declared with that type.
enum Op { DeleteArticles, DeleteColumns, CreateColumns, ReadColumns };

// Window titles of the final boxes, by which takeOutcome() finds them. Both deletions end under
// the same title, so a box must be gone before the next operation is waited for.
const QString kDeleted = QStringLiteral("全部删除完成！");
const QString kCreated = QStringLiteral("全部创建完成！");

// The counts of one summary line.
struct Counts {
    // No line can give -1, so a line that does not match fails a comparison with 0 instead of
    // passing as "nothing done". The unknown count starts at 0 because its clause may rightly be
    // absent.
    int succeeded = -1;
    int failed = -1;
    int unknown = 0;
};

Counts countsIn(const QString& line) {
    // Group 3 is the whole optional clause and group 4 its number. "成功 0；失败 0；结果不明 1（停止时未得到应答）"
    // gives {0, 0, 1}; without the clause group 4 is empty, toInt() yields 0 and the result is {3,
    // 2, 0} for "成功 3；失败 2". The pattern is not anchored, so the domain before it and a refresh
    // note after it do no harm.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("成功 (\\d+)；失败 (\\d+)(；结果不明 (\\d+)（停止时未得到应答）)?")).match(line);
    if (!m.hasMatch()) return {};
    return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(4).toInt()};
}

// Looks once and returns null when no such box is shown, so callers poll it. Matching on the title
// keeps a question that is still open from being taken for the outcome, and the visibility check
// passes over boxes that are closed but not yet destroyed.
QMessageBox* visibleBox(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->isVisible() && box->windowTitle() == title) return box;
    }
    return nullptr;
}

// A control's state as text, and back.
QString stateOf(QWidget* w) {
    // The first matching type decides. A combo box is told by its index, not its text, and check
    // boxes and radios share the button branch. Another kind of widget gives a null string.
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->toPlainText();
    if (auto* c = qobject_cast<QComboBox*>(w)) return QString::number(c->currentIndex());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
    return {};
}

// Takes the same texts that stateOf() returns. A radio can only be given "on": Qt does not let the
// checked button of an exclusive group be unchecked directly, so its state goes off by checking
// another one.
void setState(QWidget* w, const QString& state) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(state);
    else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->setPlainText(state);
    else if (auto* c = qobject_cast<QComboBox*>(w)) c->setCurrentIndex(state.toInt());
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setChecked(state == QStringLiteral("on"));
}

} // namespace

// The helpers below use QTest macros, and a macro that fails returns only from the function it
// stands in. A test that goes on to use a helper's result must therefore look at
// QTest::currentTestFailed() first.
class BatchToolsWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<vesk::ui::test::ConfigFolder> folder_;
    // The host is built on a reference to this object, so host_ must be reset before config_ is
    // reset or replaced.
    std::unique_ptr<ConfigFile> config_;
    std::unique_ptr<QTemporaryDir> programDir_;
    // A (GBK) and B (UTF-8) log in; C's record has a wrong password. A and C are ticked,
    // B is current.
    std::vector<std::unique_ptr<fake::FakeBackend>> sites_;
    // The window gets this by reference and reports to it; it must outlive the window. Its
    // groupStates, selectedRows and saves are the record that the tests read.
    std::unique_ptr<FakeBatchHost> host_;
    // Parent of the window and never shown. Destroying it would also destroy a window still open.
    std::unique_ptr<QWidget> owner_;
    // Becomes null when the window is destroyed, which is how the tests see that a close has gone
    // through to the end. The window itself belongs to owner_.
    QPointer<BatchToolsWindow> window_;

    // Sites are numbered as in the list: 0 is A, 1 is B, 2 is C. The index is not checked.
    QString domain(int site) const { return fromGbk(sites_[static_cast<size_t>(site)]->domain()); }
    fake::FakeBackend& site(int i) { return *sites_[static_cast<size_t>(i)]; }

    // Searches below the current window, so it needs an open one, and a pointer it returned is
    // stale after closeWindow(). The default type serves where only the enabled state, visibility
    // or geometry matters.
    template <class T = QWidget>
    T* named(const char* name) {
        return vesk::ui::test::findNamed<T>(window_.data(), QString::fromUtf8(name));
    }

    // Overwrites window_, so an earlier window must have been closed first. Waiting for the
    // exposure matters because later checks read isVisible() and geometry, which say little about
    // a window not yet on screen.
    void openWindow() {
        window_ = new BatchToolsWindow(*host_, owner_.get());
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_));
    }

    // Destruction follows the close through the event loop, hence the wait. Use it only when no
    // operation runs: close() would then ask a question and the window would stay.
    void closeWindow() {
        window_->close();
        QTRY_VERIFY(window_.isNull());
    }

    // The text is compared before the answer is given, so with a wrong question the operation is
    // not confirmed.
    void answerQuestion(const QString& text) {
        WAIT_FOR_MODAL(question, QMessageBox);
        QCOMPARE(question->text(), text);
        ANSWER_MODAL("确定");
    }

    // The title is checked before anything is typed, because the same dialog class serves column
    // names, import lines and the list of failures.
    void enterList(const QString& title, const QString& text) {
        QTRY_VERIFY(ListInputDialog::current() != nullptr);
        ListInputDialog* dialog = ListInputDialog::current();
        QCOMPARE(dialog->windowTitle(), title);
        FIND_WIDGET(body, QPlainTextEdit, dialog, "编辑框正文");
        body->setPlainText(text);
        CLICK_BUTTON(dialog, "按钮确定");
    }

    // Waits for the information box an operation ends with, and closes it.
    void takeOutcome(const QString& title, QString* text) {
        // The assignment sits inside the polled condition, so the pointer that ended the wait is
        // the one used afterwards. The limit is 30 seconds because the box comes only after all
        // requests of the operation, some of them delayed on purpose.
        QMessageBox* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = visibleBox(title)) != nullptr, 30000);
        *text = box->text();
        box->button(QMessageBox::Ok)->click();
        // Returning while the old box is still visible would let the next wait for the same title
        // pick it up again.
        QTRY_VERIFY(visibleBox(title) == nullptr);
    }

    // Starts the operation as a user would, with the inputs the scope test uses, and
    // returns the text of its final box.
    void runOperation(Op op, QString* outcome) {
        // The outcome goes out through a pointer because a failing QTest macro returns without a
        // value and so needs a void function. On failure the string may be left as it was.
        switch (op) {
        case DeleteArticles:
            named<QLineEdit>("编辑框起始ID")->setText(QStringLiteral("1"));
            named<QLineEdit>("编辑框终止ID")->setText(QStringLiteral("4"));
            CLICK_BUTTON(window_, "按钮删除文章");
            answerQuestion(QStringLiteral("确定要删除 ID 从 1 到 4 的文章吗？（只能删除顶级栏目下的文章）"));
            takeOutcome(kDeleted, outcome);
            break;
        case DeleteColumns:
            named<QLineEdit>("编辑框起始ID1")->setText(QStringLiteral("3"));
            named<QLineEdit>("编辑框终止ID1")->setText(QStringLiteral("4"));
            CLICK_BUTTON(window_, "按钮删除栏目");
            answerQuestion(QStringLiteral("确定要删除 ID 从 3 到 4 的栏目吗？"));
            takeOutcome(kDeleted, outcome);
            break;
        case CreateColumns:
            CLICK_BUTTON(window_, "按钮创建栏目");
            enterList(QStringLiteral("创建栏目"), QStringLiteral("财经\n汽车"));
            takeOutcome(kCreated, outcome);
            break;
        case ReadColumns: {
            // The question repeats the caption of the checked radio. With "当前网站" checked it must
            // read "确定要读取当前网站的栏目列表？".
            QString scope;
            for (const char* name : {"单选框选定", "单选框勾选", "单选框全部"})
                if (named<QRadioButton>(name)->isChecked()) scope = named<QRadioButton>(name)->text();
            CLICK_BUTTON(window_, "按钮批量读取");
            answerQuestion(QStringLiteral("确定要读取%1的栏目列表？").arg(scope));
            takeOutcome(infoCaption(), outcome);
            break;
        }
        }
    }

    // Waits until the operation has ended and the window gave everything back.
    void expectIdle() {
        // The outcome box can be closed before the operation counts as ended, so this polls first
        // and only then looks at what was given back.
        QTRY_VERIFY(!window_->operationRunning());
        // Guards the back() below, which is undefined on an empty vector, and proves that the site
        // group was touched at all.
        QVERIFY(!host_->groupStates.empty());
        QCOMPARE(host_->groupStates.back(), true);
        for (const char* name : {"单选框选定", "单选框勾选", "单选框全部"}) QVERIFY(named(name)->isEnabled());
    }

    // The list as the configuration file has it now.
    std::vector<SiteConfig> savedSites() {
        // Loads into a list of its own, so the result shows what reached the configuration and not
        // what the host holds in memory.
        SiteList reloaded;
        loadSiteList(*config_, reloaded);
        std::vector<SiteConfig> sites;
        for (int row = 0; row < reloaded.size(); ++row) sites.push_back(reloaded.config(row));
        return sites;
    }

private slots:
    // The order follows the dependencies: the host needs the configuration and the program folder,
    // the site records need back ends already started, and the window needs the host with its list
    // filled and a row current.
    void init() {
        folder_ = std::make_unique<vesk::ui::test::ConfigFolder>();
        config_ = folder_->open();
        QVERIFY(config_);
        programDir_ = std::make_unique<QTemporaryDir>();
        // Only B is UTF-8, so the tests over all sites cross both encodings. Each back end knows
        // two users: the rows in the list log in as admin, which leaves editor free for the
        // imported rows.
        for (int i = 0; i < 3; ++i) {
            fake::Options options;
            options.encoding = i == 1 ? fake::SiteEncoding::Utf8 : fake::SiteEncoding::Gbk;
            options.users = {fake::User{"admin", "secret", 0, "", false}, fake::User{"editor", "pw2", 0, "", false}};
            options.columns = smallTree();
            sites_.push_back(std::make_unique<fake::FakeBackend>(options));
            QVERIFY(sites_.back()->start() > 0);
            // The three articles get the ids 1 to 3 and lie in column 2, below the top column 1. A
            // deletion over 1 to 4 therefore succeeds three times and fails once.
            for (int n = 1; n <= 3; ++n) sites_.back()->addArticle(2, gbk("文章"));
        }
        host_ = std::make_unique<FakeBatchHost>(*config_, fs::fromNative(programDir_->path().toStdString()));
        host_->add(vesk::test::SiteBuilder(site(0)), true);
        host_->add(vesk::test::SiteBuilder(site(1)), false);
        // The wrong password makes C the site whose login fails in each operation that reaches it.
        // It stands last, so the tests also see that its failure leaves the results of the earlier
        // sites in the summary.
        host_->add(vesk::test::SiteBuilder(site(2)).user("admin", "wrong"), true);
        host_->show(1);
        owner_ = std::make_unique<QWidget>();
        openWindow();
    }

    // Runs after failed tests too, possibly with an operation still going. The back ends stay up
    // until the window is gone, so that its work can finish against servers that still exist.
    void cleanup() {
        // Held requests go, so that a worker a failed test left waiting on them ends.
        for (auto& site : sites_) site->clearFaults();
        // Deleted directly, because close() would ask a question if an operation were running. A
        // test that closed the window leaves a null pointer here, and deleting that does nothing.
        delete window_.data();
        owner_.reset();
        host_.reset();
        sites_.clear();
        config_.reset();
        programDir_.reset();
        folder_.reset();
    }

    // The design's controls, captions and first texts, in their groups; the hidden
    // lists are there but never shown.
    void controlsOfTheDesign() {
        QCOMPARE(window_->windowTitle(), QStringLiteral("批处理工具"));
        QVERIFY(window_->isWindow());
        QCOMPARE(window_->parentWidget(), owner_.get());
        QCOMPARE(window_->size(), QSize(514, 572));
        QVERIFY(!window_->isModal());
        // One row of the layout table. The group is compared with the direct parent, so a control
        // nested one level deeper would fail as well.
        struct Expected {
            const char* name;
            const char* group;  // "" directly in the window
            const char* text;   // caption, first text, or the state of a check box
        };
        const Expected controls[] = {
            {"标签5", "", "执行批处理的网站："},
            {"单选框选定", "", "当前网站"},
            {"单选框勾选", "", "勾选网站"},
            {"单选框全部", "", "全部网站"},
            {"按钮删除文章", "分组框1", "批量删除文章"},
            {"编辑框起始ID", "分组框1", "1"},
            {"编辑框终止ID", "分组框1", "500"},
            {"编辑框栏目ID", "分组框1", "1"},
            {"按钮删除栏目", "分组框1", "批量删除栏目"},
            {"编辑框起始ID1", "分组框1", "1"},
            {"编辑框终止ID1", "分组框1", "500"},
            {"按钮创建栏目", "分组框1", "批量创建栏目"},
            {"编辑框父栏ID", "分组框1", "0"},
            {"编辑框栏目列表", "分组框1", ""},
            {"选择框显示导航栏", "分组框1", "显示栏目到导航栏"},
            {"选择框终极栏目", "分组框1", "终极栏目"},
            {"选择框静态栏目", "分组框1", "静态页面"},
            {"选择框文章类型", "分组框1", "创建为文章类型(否则新闻类型)"},
            {"选择框刷新栏目", "分组框1", "刷新所有栏目和首页的HTML"},
            {"组合框栏目方式", "分组框1", "所有站点创建相同栏目"},
            {"编辑框栏目数1", "分组框1", "5"},
            {"编辑框栏目数2", "分组框1", "10"},
            {"按钮批量导入", "分组框2", "批量导入站点"},
            {"选择框读取栏目列表", "分组框2", "读取栏目列表"},
            {"选择框全选栏目列表", "分组框2", "全选栏目列表"},
            {"编辑框站点列表", "分组框2", ""},
            {"按钮批量读取", "分组框2", "批量读取已有站点的栏目列表"},
            {"选择框跳过已读站点", "分组框2", "跳过已读栏目的站点"},
            {"按钮汉字拼音转换器", "", "工具：汉字拼音转换器"},
            {"按钮随机文本生成器", "", "工具：随机文本生成器"},
        };
        for (const Expected& c : controls) {
            QWidget* w = named(c.name);
            QVERIFY2(w, c.name);
            QWidget* group = *c.group ? named(c.group) : window_.data();
            QVERIFY2(group && (w->parentWidget() == group), c.name);
            const QString text = QString::fromUtf8(c.text);
            // Buttons, check boxes included, are compared by caption because stateOf() would give
            // "on" or "off" for them, and labels because it gives nothing. Combo boxes are
            // compared by the shown text instead of the index.
            if (auto* label = qobject_cast<QLabel*>(w)) QCOMPARE(label->text(), text);
            else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                QCOMPARE(button->text(), text);
                QCOMPARE(button->accessibleName(), text);
            } else if (auto* combo = qobject_cast<QComboBox*>(w)) QCOMPARE(combo->currentText(), text);
            else QCOMPARE(stateOf(w), text);
        }
        QCOMPARE(named<QGroupBox>("分组框1")->title(), QStringLiteral("批量删除或创建：文章、栏目"));
        QCOMPARE(named<QGroupBox>("分组框2")->title(), QStringLiteral("批量导入站点和批量读取栏目列表"));
        QCOMPARE(named<QComboBox>("组合框栏目方式")->itemText(1), QStringLiteral("每个站点创建不同栏目"));
        QCOMPARE(named("编辑框栏目数1")->accessibleName(), QStringLiteral("每站点创建栏目数最小"));
        // Means something only because openWindow() has shown the window: in a window not shown,
        // isVisible() is false for each child.
        QVERIFY(!named("编辑框栏目列表")->isVisible());
        QVERIFY(!named("编辑框站点列表")->isVisible());
        QVERIFY(named<QRadioButton>("单选框选定")->isChecked());
        QVERIFY(named<QCheckBox>("选择框全选栏目列表")->isChecked());
    }

    // At the default size nothing visible overlaps, and the refresh box sits on the top
    // edge of its group, clear of the title.
    void nothingOverlapsAtTheDefaultSize() {
        // geometry() is relative to the parent, so only siblings can be compared. The window and
        // each group get a pass of their own, and windows among the children are left out because
        // their position is on the screen.
        for (QWidget* parent : {static_cast<QWidget*>(window_.data()), named("分组框1"), named("分组框2")}) {
            QList<QWidget*> shown;
            for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (w->isVisible() && !w->isWindow()) shown << w;
            for (qsizetype i = 0; i < shown.size(); ++i) {
                QVERIFY2(parent->rect().contains(shown[i]->geometry()), qPrintable(shown[i]->objectName()));
                // Starting at i + 1 looks at each pair once and never compares a widget with
                // itself.
                for (qsizetype j = i + 1; j < shown.size(); ++j)
                    QVERIFY2(!shown[i]->geometry().intersects(shown[j]->geometry()),
                             qPrintable(shown[i]->objectName() + QStringLiteral(" / ") + shown[j]->objectName()));
            }
        }
        // The group box does not tell where its title is drawn, so the current style is asked with
        // an option filled in the way the group box would paint itself.
        auto* group = named<QGroupBox>("分组框1");
        QWidget* edgeBox = named("选择框刷新栏目");
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        QCOMPARE(edgeBox->y(), 0);
        QVERIFY(!edgeBox->geometry().intersects(title));
        // QRect::bottom() is y + height - 1. With the box at y 0 and 20 high it is 19, so a
        // control starting at 19 still passes and one at 18 fails.
        for (QWidget* w : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w != edgeBox && w->isVisible()) QVERIFY2(w->y() >= edgeBox->geometry().bottom(), qPrintable(w->objectName()));
    }

    // The two count boxes are enabled only while the mode is at index 1, the article type box only
    // while the terminal box is ticked. Both directions are tried, since a rule applied only once
    // would pass the first half.
    void windowRulesFollowTheModeAndTerminalBox() {
        auto* mode = named<QComboBox>("组合框栏目方式");
        auto* terminal = named<QCheckBox>("选择框终极栏目");
        QWidget* countMin = named("编辑框栏目数1");
        QWidget* countMax = named("编辑框栏目数2");
        QWidget* articleModel = named("选择框文章类型");
        QVERIFY(!countMin->isEnabled() && !countMax->isEnabled());
        QVERIFY(!articleModel->isEnabled());
        mode->setCurrentIndex(1);
        QVERIFY(countMin->isEnabled() && countMax->isEnabled());
        mode->setCurrentIndex(0);
        QVERIFY(!countMin->isEnabled() && !countMax->isEnabled());
        CLICK_BUTTON(window_, "选择框终极栏目");
        QVERIFY(terminal->isChecked() && articleModel->isEnabled());
        CLICK_BUTTON(window_, "选择框终极栏目");
        QVERIFY(!articleModel->isEnabled());
    }

    // Every control but the buttons comes back after a reopen and after a restart, the
    // hidden lists included, and the rules follow the restored states.
    void controlStatesSurviveReopenAndRestart() {
        // Pairs of a control and a state other than its first one, in the text form of stateOf().
        // Mode 1 and the ticked terminal box are in it on purpose: they make the dependent
        // controls enabled, which the check after the restore looks for.
        const std::vector<std::pair<const char*, QString>> states = {
            {"单选框全部", QStringLiteral("on")},
            {"编辑框起始ID", QStringLiteral("7")},
            {"编辑框终止ID", QStringLiteral("9")},
            {"编辑框栏目ID", QStringLiteral("3")},
            {"编辑框起始ID1", QStringLiteral("11")},
            {"编辑框终止ID1", QStringLiteral("12")},
            {"编辑框父栏ID", QStringLiteral("5")},
            {"组合框栏目方式", QStringLiteral("1")},
            {"编辑框栏目数1", QStringLiteral("2")},
            {"编辑框栏目数2", QStringLiteral("4")},
            {"选择框终极栏目", QStringLiteral("on")},
            {"选择框文章类型", QStringLiteral("on")},
            {"选择框显示导航栏", QStringLiteral("on")},
            {"选择框静态栏目", QStringLiteral("on")},
            {"选择框刷新栏目", QStringLiteral("on")},
            {"选择框读取栏目列表", QStringLiteral("on")},
            {"选择框全选栏目列表", QStringLiteral("off")},
            {"选择框跳过已读站点", QStringLiteral("on")},
            {"编辑框栏目列表", QStringLiteral("财经\n汽车")},
            {"编辑框站点列表", QStringLiteral("a.com|admin|pw\nb.com|admin|pw")},
        };
        for (const auto& [name, state] : states) {
            QVERIFY2(stateOf(named(name)) != state, name);  // else the check below proves nothing
            setState(named(name), state);
        }
        // Reads window_ afresh through named() at each call, so the one lambda serves both the
        // reopened window and the one after the restart. Checking that "单选框选定" is off shows that
        // the restored radio replaced the default.
        const auto expectRestored = [&] {
            for (const auto& [name, state] : states) QCOMPARE(stateOf(named(name)), state);
            QVERIFY(!named<QRadioButton>("单选框选定")->isChecked());
            QVERIFY(named("编辑框栏目数1")->isEnabled());
            QVERIFY(named("选择框文章类型")->isEnabled());
        };
        // Set up before the close, as a spy records only what is emitted while it exists. The
        // window is gone when the count is read, but the spy keeps it.
        QSignalSpy closed(window_.data(), &BatchToolsWindow::closed);
        closeWindow();
        QCOMPARE(closed.count(), 1);
        QVERIFY(fs::exists(config_->sideFilePath(gbk("批处理工具"), gbk("编辑框站点列表"))));

        openWindow();
        expectRestored();
        closeWindow();

        // Stands in for a restart. The host goes first because it refers to the configuration, and
        // the old ConfigFile goes before the folder is opened again, so the values must come from
        // the disk. The new host has no sites, as only control states are checked.
        host_.reset();
        config_.reset();
        config_ = folder_->open();
        QVERIFY(config_);
        host_ = std::make_unique<FakeBatchHost>(*config_, std::string());
        openWindow();
        expectRestored();
    }

    // Each operation works on the sites of the chosen scope, in list order, makes each
    // the selected row (except for the current site), holds the site group and the
    // radios while it runs and ends with its summary.
    void operationsOverScopes_data() {
        // Four operations times three scopes make twelve rows. The numbers in "touched" are list
        // rows: B alone is current, A and C are ticked.
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QList<int>>("touched");
        const std::pair<const char*, Op> ops[] = {{"delete articles", DeleteArticles},
                                                  {"delete columns", DeleteColumns},
                                                  {"create columns", CreateColumns},
                                                  {"read columns", ReadColumns}};
        for (const auto& [opName, op] : ops) {
            QTest::addRow("%s, current site", opName) << int(op) << QStringLiteral("单选框选定") << QList<int>{1};
            QTest::addRow("%s, ticked sites", opName) << int(op) << QStringLiteral("单选框勾选") << QList<int>{0, 2};
            QTest::addRow("%s, all sites", opName) << int(op) << QStringLiteral("单选框全部") << QList<int>{0, 1, 2};
        }
    }
    void operationsOverScopes() {
        QFETCH(int, op);
        QFETCH(QString, radio);
        QFETCH(QList<int>, touched);
        // The scope is chosen by a click before the operation starts; the radios are locked while
        // it runs.
        CLICK_BUTTON(window_, radio);
        QString outcome;
        runOperation(Op(op), &outcome);
        if (QTest::currentTestFailed()) return;
        expectIdle();

        // Builds the expected text one line per site in list order. Over all sites, an article
        // deletion gives A and B "删除成功 3；失败 1" each and C "登录失败".
        QString summary;
        for (int i : touched) {
            if (i == 2) summary += domain(i) + QStringLiteral(" 登录失败\n");
            else if (op == DeleteArticles) summary += domain(i) + QStringLiteral(" 删除成功 3；失败 1\n");
            else if (op == DeleteColumns) summary += domain(i) + QStringLiteral(" 删除成功 2；失败 0\n");
            else if (op == CreateColumns) summary += domain(i) + QStringLiteral(" 创建成功 2；失败 0\n");
        }
        // The column read has another form of summary and replaces what the loop gathered: the
        // done message, then, only if C was in scope, an empty line and the failure without a line
        // break at the end.
        if (op == ReadColumns)
            summary = fromGbk(batchColumnReadDoneMessage()) + (touched.contains(2) ? u"\n\n"_s + domain(2) + u" 登录失败"_s : QString());
        QCOMPARE(outcome, summary);
        // Exactly one release for one hold: the group stays disabled across all sites and is not
        // switched back between them.
        QCOMPARE(host_->groupStates, (std::vector<bool>{false, true}));
        // The current site is selected already, so no selection may be recorded for it. The ticked
        // scope must give rows 0 and 2, in that order.
        const std::vector<int> expectedSelection =
            radio == QStringLiteral("单选框选定") ? std::vector<int>{} : std::vector<int>(touched.begin(), touched.end());
        QCOMPARE(host_->selectedRows, expectedSelection);

        const std::vector<SiteConfig> saved = savedSites();
        // Goes over all three sites, not only those in scope, to show that the others saw no login
        // and kept their articles and columns.
        for (int i = 0; i < 3; ++i) {
            const bool contacted = touched.contains(i);
            const bool worked = contacted && i != 2;
            // C counts one login although it was refused: the attempt is recorded, and there is no
            // second one.
            QCOMPARE(site(i).logins().size(), size_t(contacted ? 1 : 0));
            switch (op) {
            case DeleteArticles:
                QCOMPARE(site(i).liveArticles().size(), size_t(worked ? 0 : 3));
                if (worked) {
                    // Four deletions are recorded for three articles because the request for the
                    // missing id 4 was sent too. The class id 1 is the first text of the column id
                    // box.
                    const auto deletions = site(i).deletions();
                    QCOMPARE(deletions.size(), size_t(4));
                    for (const fake::Deletion& d : deletions) QCOMPARE(d.classid, 1);
                }
                break;
            case DeleteColumns: QCOMPARE(site(i).columns().size(), size_t(worked ? 2 : 4)); break;
            case CreateColumns: {
                // New columns are appended after the four of smallTree(), so they stand at 4 and
                // 5. Their paths are the pinyin of the names entered: 财经 becomes caijing.
                const auto columns = site(i).columns();
                QCOMPARE(columns.size(), size_t(worked ? 6 : 4));
                if (worked) {
                    QCOMPARE(columns[4].path, std::string("caijing"));
                    QCOMPARE(columns[5].path, std::string("qiche"));
                }
                QCOMPARE(named<QPlainTextEdit>("编辑框栏目列表")->toPlainText(), QStringLiteral("财经\n汽车"));
                break;
            }
            case ReadColumns: {
                const SiteConfig& record = host_->siteList().config(i);
                QCOMPARE(record.columnTree.size(), size_t(worked ? 4 : 0));
                // The tree holds all four columns, the id list only the terminal ones; the folder
                // 1 is missing from it. For C both stay empty.
                QCOMPARE(record.columnIds, std::string(worked ? "2,3,4" : ""));
                // The tree must match in memory and in the file, and for the current row also in
                // the form the host shows, or a later look at the form would differ from the saved
                // record.
                QCOMPARE(saved[static_cast<size_t>(i)].columnTree, record.columnTree);
                if (worked && i == host_->siteList().currentRow()) QCOMPARE(host_->shown.columnTree, record.columnTree);
                break;
            }
            }
        }
        // Only the column read changes the site list. It saves once for the whole operation, not
        // once per site.
        QCOMPARE(host_->saves, op == ReadColumns ? 1 : 0);
    }

    // The range goes from start to end, downwards if the start is the larger, and includes both
    // ends. "x" to "1" counts the start as 0, so the ids are 0 and 1: 0 fails, 1 is deleted. The
    // scope is left at the current site, B.
    void idRangesRunBothWays_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QString>("counts");
        QTest::newRow("upwards") << "1" << "3" << QList<int>{1, 2, 3} << QStringLiteral("删除成功 3；失败 0");
        QTest::newRow("downwards") << "3" << "1" << QList<int>{3, 2, 1} << QStringLiteral("删除成功 3；失败 0");
        QTest::newRow("single id") << "2" << "2" << QList<int>{2} << QStringLiteral("删除成功 1；失败 0");
        QTest::newRow("start not a number") << "x" << "1" << QList<int>{0, 1} << QStringLiteral("删除成功 1；失败 1");
    }
    void idRangesRunBothWays() {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QList<int>, ids);
        QFETCH(QString, counts);
        named<QLineEdit>("编辑框起始ID")->setText(start);
        named<QLineEdit>("编辑框终止ID")->setText(end);
        // Differs from the first text "1", so the class id in the requests proves that the box is
        // read.
        named<QLineEdit>("编辑框栏目ID")->setText(QStringLiteral("4"));
        CLICK_BUTTON(window_, "按钮删除文章");
        answerQuestion(QStringLiteral("确定要删除 ID 从 %1 到 %2 的文章吗？（只能删除顶级栏目下的文章）").arg(start, end));
        QString outcome;
        takeOutcome(kDeleted, &outcome);
        QCOMPARE(outcome, domain(1) + QLatin1Char(' ') + counts + QLatin1Char('\n'));
        QList<int> sent;
        for (const fake::Deletion& d : site(1).deletions()) {
            sent << d.id;
            QCOMPARE(d.classid, 4);
        }
        QCOMPARE(sent, ids);
    }

    // A second click stops the operation after the request in hand (or cuts a request
    // that never answers): the counts so far are in the summary, the refresh still
    // happens for that site, and no later site is contacted.
    void aStopKeepsTheCountsAndStillRefreshes_data() {
        // Both rows stop the first of three sites; they differ in whether a request will ever be
        // answered, and so in whether one ends up with an unknown result.
        QTest::addColumn<bool>("hang");
        QTest::newRow("between slow answers") << false;
        QTest::newRow("a request that never answers") << true;
    }
    void aStopKeepsTheCountsAndStillRefreshes() {
        QFETCH(bool, hang);
        fake::Fault fault = hang ? fake::Fault::hang() : fake::Fault::delayFor(std::chrono::milliseconds(100));
        // Limits the fault to the deletion requests, so that other calls to the same script are
        // answered normally.
        fault.enews = "DelNews";
        site(0).setFault("ecmsinfo.php", fault);
        CLICK_BUTTON(window_, "单选框全部");
        CLICK_BUTTON(window_, "选择框刷新栏目");
        CLICK_BUTTON(window_, "按钮删除文章");
        ANSWER_MODAL("确定");
        // Counts requests that arrived, answered or not. A hanging request is included, which the
        // first row of the comparison below depends on.
        const auto delNews = [&] {
            int n = 0;
            for (const fake::RecordedRequest& r : site(0).requestsTo("ecmsinfo.php"))
                if (r.query.find("DelNews") != std::string::npos) ++n;
            return n;
        };
        // Five arrivals mean that the ids 1 to 3, the only ones with an article, are already done,
        // so the count of successes is certain to be 3. With a hang there can be just one arrival,
        // and it never succeeds.
        QTRY_VERIFY_WITH_TIMEOUT(delNews() >= (hang ? 1 : 5), 10000);
        QVERIFY(named("单选框全部")->isEnabled() == false);
        // While the operation runs, its own button is the stop button. The caption must change at
        // once, before the worker has reacted, and come back when all is over.
        CLICK_BUTTON(window_, "按钮删除文章");
        QCOMPARE(named<QPushButton>("按钮删除文章")->text(), QStringLiteral("正在停止中.."));
        QString outcome;
        takeOutcome(kDeleted, &outcome);
        expectIdle();
        QCOMPARE(named<QPushButton>("按钮删除文章")->text(), QStringLiteral("批量删除文章"));

        const QStringList lines = outcome.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith(domain(0) + QStringLiteral(" 删除成功 ")), qPrintable(lines[0]));
        QVERIFY2(lines[0].endsWith(QStringLiteral("；已刷新栏目和首页")), qPrintable(lines[0]));
        const Counts counts = countsIn(lines[0]);
        const int sent = delNews();
        QCOMPARE(counts.succeeded, hang ? 0 : 3);
        // The request cut short is counted apart, never as failed; it may not have
        // reached the site.
        if (hang) QCOMPARE(counts.failed, 0);
        QVERIFY2(counts.unknown <= 1, qPrintable(lines[0]));
        if (hang) QCOMPARE(counts.unknown, 1);
        // The stop can catch a request that was counted as unknown but never reached the site,
        // which makes the sum one higher than the arrivals. Any larger gap, or a sum below the
        // arrivals, means a lost or doubled count.
        const int counted = counts.succeeded + counts.failed + counts.unknown;
        QVERIFY2(counted == sent || counted == sent + 1,
                 qPrintable(QStringLiteral("%1 counted, %2 sent").arg(counted).arg(sent)));
        // The default range ends at 500, so fewer arrivals show that the stop really cut it short.
        QVERIFY(sent < 500);
        QVERIFY(!site(0).refreshes().empty());
        QCOMPARE(site(1).logins().size(), size_t(0));
        QCOMPARE(site(2).logins().size(), size_t(0));
    }

    // The refresh that a stop lets run waits on a back end that never answers: a
    // further click ends it, and the summary says so.
    void aSecondClickEndsTheRefresh() {
        // Two faults with two purposes: the refresh never answers, and each deletion takes 100 ms,
        // so the 500 ids would need about 50 seconds and the first click surely falls into the
        // deletions.
        site(1).setFault("ecmschtml.php", fake::Fault::hang());
        fake::Fault slow = fake::Fault::delayFor(std::chrono::milliseconds(100));
        slow.enews = "DelNews";
        site(1).setFault("ecmsinfo.php", slow);
        CLICK_BUTTON(window_, "选择框刷新栏目");
        CLICK_BUTTON(window_, "按钮删除文章");
        ANSWER_MODAL("确定");
        QTRY_VERIFY_WITH_TIMEOUT(site(1).deletions().size() >= 2, 10000);
        // First click: ends the deletions and lets the refresh begin. The wait below makes sure
        // the refresh request is at the site before the next click, which is meant for the
        // refresh.
        CLICK_BUTTON(window_, "按钮删除文章");
        QTRY_VERIFY_WITH_TIMEOUT(!site(1).requestsTo("ecmschtml.php").empty(), 10000);
        QVERIFY(window_->operationRunning());
        CLICK_BUTTON(window_, "按钮删除文章");
        QCOMPARE(named<QPushButton>("按钮删除文章")->text(), QStringLiteral("正在停止中.."));
        QString outcome;
        takeOutcome(kDeleted, &outcome);
        expectIdle();
        QVERIFY2(outcome.endsWith(QStringLiteral("；刷新栏目和首页已停止\n")), qPrintable(outcome));
        // One request only: the cancelled refresh is not tried again.
        QCOMPARE(site(1).requestsTo("ecmschtml.php").size(), size_t(1));
    }

    // The program ends while the refresh a stop let run waits on a back end that never
    // answers: the window goes at once.
    void exitDuringTheRefreshAStopLetRun() {
        // Reaches the same state as the test above, a refresh that will never be answered, but
        // leaves it through closeForExit() instead of another click.
        site(1).setFault("ecmschtml.php", fake::Fault::hang());
        CLICK_BUTTON(window_, "选择框刷新栏目");
        CLICK_BUTTON(window_, "按钮删除文章");
        ANSWER_MODAL("确定");
        QTRY_VERIFY_WITH_TIMEOUT(site(1).deletions().size() >= 1, 10000);
        CLICK_BUTTON(window_, "按钮删除文章");
        QTRY_VERIFY_WITH_TIMEOUT(!site(1).requestsTo("ecmschtml.php").empty(), 10000);
        // A refresh deaf to the exit is let go after a while: the time check fails.
        std::atomic<bool> closed{false};
        // A way out for a close that blocks: after 1000 steps of 10 ms, about 10 seconds, it
        // clears the faults so the call can return. That is beyond the 5 seconds allowed, so the
        // test fails with a message instead of hanging.
        std::thread release([&] {
            for (int i = 0; i < 1000 && !closed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            site(1).clearFaults();
        });
        QElapsedTimer closing;
        closing.start();
        // The time is taken around the call itself, because a close that waited for the refresh
        // would hold up the window thread right here.
        window_->closeForExit();
        const qint64 took = closing.elapsed();
        closed = true;
        // The flag is set first, or the join would wait for the full 10 seconds. The join comes
        // before the next check because a failing macro returns at once, and destroying a thread
        // still joinable ends the program.
        release.join();
        QVERIFY2(took < 5000, qPrintable(QStringLiteral("closing took %1 ms").arg(took)));
        QTRY_VERIFY(window_.isNull());
    }

    // Each site gets its own names in turn from the list; the new columns are then in
    // the trees that the column read brings back.
    void namesTakenInTurnAcrossSitesAndReadBack() {
        CLICK_BUTTON(window_, "单选框全部");
        named<QComboBox>("组合框栏目方式")->setCurrentIndex(1);
        // Equal limits fix the number per site at 2. Three names for sites taking two each force a
        // wrap: A gets 甲 and 乙, B gets 丙 and then 甲 again.
        named<QLineEdit>("编辑框栏目数1")->setText(QStringLiteral("2"));
        named<QLineEdit>("编辑框栏目数2")->setText(QStringLiteral("2"));
        CLICK_BUTTON(window_, "按钮创建栏目");
        enterList(QStringLiteral("创建栏目"), QStringLiteral("甲\n乙\n丙"));
        QString outcome;
        takeOutcome(kCreated, &outcome);
        QCOMPARE(outcome, domain(0) + QStringLiteral(" 创建成功 2；失败 0\n") + domain(1) +
                              QStringLiteral(" 创建成功 2；失败 0\n") + domain(2) + QStringLiteral(" 登录失败\n"));
        // Reads the names from the posted forms in order of arrival, so the sequence is checked as
        // well as the set.
        const auto posted = [&](int i) {
            QStringList names;
            for (const fake::ColumnPost& p : site(i).columnPosts()) names << fromGbk(p.form.value("classname"));
            return names;
        };
        QCOMPARE(posted(0), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
        QCOMPARE(posted(1), (QStringList{QStringLiteral("丙"), QStringLiteral("甲")}));

        runOperation(ReadColumns, &outcome);
        if (QTest::currentTestFailed()) return;
        QStringList texts;
        for (const ColumnNode& node : host_->siteList().config(1).columnTree) texts << fromGbk(node.text);
        // Four columns from smallTree() and the two just created. A node's text is the name with
        // the id in brackets, so the ids the site gave out are needed to build the expected texts.
        QCOMPARE(texts.size(), 6);
        QVERIFY(texts.contains(QStringLiteral("丙[%1]").arg(site(1).columnPosts()[0].id)));
        QVERIFY(texts.contains(QStringLiteral("甲[%1]").arg(site(1).columnPosts()[1].id)));
    }

    // A site whose column menu fails after a good login keeps its tree, and the end
    // says so with the reason.
    void aReadThatFailsKeepsTheTree() {
        SiteConfig b = host_->siteList().config(1);
        b.columnTree = {ColumnNode{gbk("旧栏目[9]"), 9, -1, true, ColumnNode::kTicked}};
        b.columnIds = "9";
        QVERIFY(host_->siteList().replaceConfig(1, b).ok());
        // Only the column menu is cut off. The login still works, so the reason given must differ
        // from the one for C, whose login fails.
        site(1).setFault("ListEnews.php", fake::Fault::drop());
        CLICK_BUTTON(window_, "单选框全部");
        QString outcome;
        runOperation(ReadColumns, &outcome);
        if (QTest::currentTestFailed()) return;
        // The failures follow the done message in list order, separated by single line breaks and
        // with none after the last.
        QCOMPARE(outcome, fromGbk(batchColumnReadDoneMessage()) + u"\n\n"_s + domain(1) +
                              u" 读取栏目列表失败：无法连接服务器或连接中断\n"_s + domain(2) + u" 登录失败"_s);
        QCOMPARE(host_->siteList().config(1).columnTree, b.columnTree);
        QCOMPARE(host_->siteList().config(1).columnIds, std::string("9"));
        QCOMPARE(host_->siteList().config(0).columnTree.size(), size_t(4));
    }

    // "跳过已读栏目的站点": a site with a tree is not contacted and keeps it.
    void readSkipsSitesThatHaveATree() {
        SiteConfig b = host_->siteList().config(1);
        b.columnTree = {ColumnNode{gbk("旧栏目[9]"), 9, -1, true, ColumnNode::kTicked}};
        QVERIFY(host_->siteList().replaceConfig(1, b).ok());
        CLICK_BUTTON(window_, "单选框全部");
        CLICK_BUTTON(window_, "选择框跳过已读站点");
        QString outcome;
        runOperation(ReadColumns, &outcome);
        if (QTest::currentTestFailed()) return;
        // No request at all, not even a login. The neighbour A, which has no tree, is still read,
        // so the box skips sites and does not end the operation.
        QCOMPARE(site(1).requestCount(), size_t(0));
        QCOMPARE(host_->siteList().config(1).columnTree, b.columnTree);
        QCOMPARE(host_->siteList().config(0).columnTree.size(), size_t(4));
    }

    // Lines become rows through the main window's form, good and bad, with and
    // without a column read; the list is saved and the failures are shown at the end.
    void batchImport_data() {
        // "imported" is the number of rows added to the three from init(), and "treeSizes" has one
        // entry for each of them, in order.
        QTest::addColumn<bool>("readColumns");
        QTest::addColumn<QString>("lines");
        QTest::addColumn<int>("imported");
        QTest::addColumn<QString>("failures");
        QTest::addColumn<QList<int>>("treeSizes");  // of the new rows
        // The empty line is not passed over: it comes back as the first line of the failures. B
        // with admin is in the list already and is handed back; B's place among the new rows goes
        // to C, as row 4.
        QTest::newRow("good and bad lines, trees from the main window")
            << false << QStringLiteral("{A}|editor|pw2\n\n{B}|admin|secret\n{C}|editor||||||||||3|真") << 2
            << QStringLiteral("\n{B}|admin|secret\n") << QList<int>{1, 1};
        // A failed login does not undo the import: the line for B still becomes a row, with an
        // empty tree, and is not listed as a failure.
        QTest::newRow("with the column read, one login failing")
            << true << QStringLiteral("{A}|editor|pw2|1\n{B}|editor|nope") << 2 << QString() << QList<int>{4, 0};
    }
    void batchImport() {
        QFETCH(bool, readColumns);
        QFETCH(QString, lines);
        QFETCH(int, imported);
        QFETCH(QString, failures);
        QFETCH(QList<int>, treeSizes);
        // The domains are known only once the back ends run, so the data rows carry marks that are
        // filled in here, in the failures as well as in the lines.
        for (const auto& [mark, i] : {std::pair{"{A}", 0}, {"{B}", 1}, {"{C}", 2}}) {
            lines.replace(QString::fromUtf8(mark), domain(i));
            failures.replace(QString::fromUtf8(mark), domain(i));
        }
        // The main window shows a tree of one unticked column.
        host_->shown.columnTree = {ColumnNode{gbk("旧栏目[9]"), 9, -1, true, ColumnNode::kUnticked}};
        named<QCheckBox>("选择框读取栏目列表")->setChecked(readColumns);

        CLICK_BUTTON(window_, "按钮批量导入");
        enterList(QStringLiteral("批量导入站点"), lines);
        QString outcome;
        takeOutcome(infoCaption(), &outcome);
        // The total counts the rows from init(): two imported lines make "现在总共有 5 个站点".
        QCOMPARE(outcome, QStringLiteral("导入完成：导入了 %1 个站点，现在总共有 %2 个站点").arg(imported).arg(3 + imported));
        if (!failures.isEmpty()) {
            QTRY_VERIFY(ListInputDialog::current() != nullptr);
            ListInputDialog* shown = ListInputDialog::current();
            QCOMPARE(shown->windowTitle(), QStringLiteral("这是导入失败的站点信息："));
            QVERIFY(shown->viewOnly());
            // The dialog hands its text out with CRLF line ends, while the data rows use plain
            // line feeds.
            QCOMPARE(fromGbk(shown->bodyText()), QString(failures).replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
            shown->reject();
        }
        expectIdle();
        QCOMPARE(named<QPushButton>("按钮批量导入")->text(), QStringLiteral("批量导入站点"));
        QCOMPARE(named<QPlainTextEdit>("编辑框站点列表")->toPlainText(), lines);

        const SiteList& list = host_->siteList();
        QCOMPARE(list.size(), 3 + imported);
        QCOMPARE(host_->saves, 1);
        QCOMPARE(savedSites().size(), size_t(3 + imported));
        for (int n = 0; n < imported; ++n) {
            // New rows are appended, so the first stands at 3. Without the column read its tree is
            // the one from the main window's form, whose unticked column must have become ticked
            // here.
            const SiteConfig& added = list.config(3 + n);
            QCOMPARE(added.columnTree.size(), size_t(treeSizes[n]));
            // "全选栏目列表" ticks every terminal column of whichever tree the site got.
            for (const ColumnNode& node : added.columnTree)
                QCOMPARE(node.tick, node.terminal ? int(ColumnNode::kTicked) : int(ColumnNode::kNotTickable));
            QCOMPARE(added.userName, std::string("editor"));
        }
        QCOMPARE(list.currentRow(), 3 + imported - 1);
        // Row 4 is the line for C. Counted by "|", its 3 is the twelfth field, the number of
        // updates, and its 真 the thirteenth, deletion after the update.
        if (!readColumns) {
            QCOMPARE(list.config(4).postLimit, 3);
            QVERIFY(list.config(4).deleteAfterPost);
            // No line went to the network.
            for (int i = 0; i < 3; ++i) QCOMPARE(site(i).requestCount(), size_t(0));
        }
    }

    // The import dialog tells the line format, and its sample line imports as it stands.
    void importPromptShowsTheFormatWithASampleThatImports() {
        CLICK_BUTTON(window_, "按钮批量导入");
        QTRY_VERIFY(ListInputDialog::current() != nullptr);
        FIND_WIDGET(hint, QTextEdit, ListInputDialog::current(), "编辑框提示");
        const QString prompt = hint->toPlainText();
        QVERIFY(prompt.contains(QStringLiteral(
            "格式：域名|用户|密码|编码|目录|提问|安全答案|认证码|文章目录|文件编码|文件过滤|更新数量|"
            "删除已更新文章|每篇间隔秒1|每篇间隔秒2|文章首行当标题|加网页段落标签|使用HTTPS发布\n例子：")));
        // "例子：" is three characters long, so this is the first character of the sample. The sample
        // ends at the next line break.
        const qsizetype from = prompt.indexOf(QStringLiteral("例子：")) + 3;
        const QString sample = prompt.mid(from, prompt.indexOf(u'\n', from) - from);
        // The text is taken from the dialog and typed back unchanged, so the test fails if the
        // sample and the parser drift apart.
        enterList(QStringLiteral("批量导入站点"), sample);
        QString outcome;
        takeOutcome(infoCaption(), &outcome);
        QCOMPARE(outcome, QStringLiteral("导入完成：导入了 1 个站点，现在总共有 4 个站点"));
        const SiteConfig& added = host_->siteList().config(3);
        QCOMPARE(added.domain, std::string("www.example.com"));
        QCOMPARE(added.adminDir, std::string("e/admin"));
        QVERIFY(added.deleteAfterPost);  // the sample's 真
        QCOMPARE(added.intervalMin, 0.01f);
        QVERIFY(!added.useHttps);
    }

    // A run that takes the list in the middle of an import: the rest is not tried and
    // is listed with the failures.
    void importStopsWhenARunTakesTheList() {
        // The delay keeps the first line in hand for at least 300 ms, long enough for the flag
        // below to be set before the second line is looked at.
        site(0).setFault("ListEnews.php", fake::Fault::delayFor(std::chrono::milliseconds(300)));
        named<QCheckBox>("选择框读取栏目列表")->setChecked(true);
        const QString second = domain(1) + QStringLiteral("|editor|pw2");
        CLICK_BUTTON(window_, "按钮批量导入");
        enterList(QStringLiteral("批量导入站点"), domain(0) + QStringLiteral("|editor|pw2|1\n") + second);
        // The flag must not be set before the import has begun, or the import would be refused as
        // a whole. A first request at A shows that the first line is being worked on.
        QVERIFY(site(0).waitForRequests(1, std::chrono::seconds(5)));
        host_->runGoing = true;
        QString outcome;
        takeOutcome(infoCaption(), &outcome);
        QVERIFY2(outcome.startsWith(QStringLiteral("导入完成：导入了 1 个站点，现在总共有 4 个站点")), qPrintable(outcome));
        QTRY_VERIFY(ListInputDialog::current() != nullptr);
        QCOMPARE(fromGbk(ListInputDialog::current()->bodyText()), second + QStringLiteral("\r\n"));
        ListInputDialog::current()->reject();
        QCOMPARE(host_->siteList().size(), 4);
        // The line in hand is finished, column read included, and not cut off; only the lines
        // after it are held back.
        QCOMPARE(host_->siteList().config(3).columnTree.size(), size_t(4));
        QCOMPARE(site(1).requestCount(), size_t(0));
    }

    // While an update run holds the list, the operations that change it are refused
    // with a reason; deletion and creation still start.
    void anUpdateRunHoldsTheList_data() {
        // An empty refusal marks the operations that leave the site list alone and so may run
        // beside an update.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("refusal");  // empty: the operation starts
        QTest::newRow("import") << QStringLiteral("按钮批量导入")
                                << QStringLiteral("站群更新正在进行中，网站列表被占用，更新结束后才能批量导入站点。");
        QTest::newRow("column read") << QStringLiteral("按钮批量读取")
                                     << QStringLiteral("站群更新正在进行中，网站列表被占用，更新结束后才能批量读取栏目列表。");
        QTest::newRow("article deletion") << QStringLiteral("按钮删除文章") << QString();
        QTest::newRow("column creation") << QStringLiteral("按钮创建栏目") << QString();
    }
    void anUpdateRunHoldsTheList() {
        QFETCH(QString, button);
        QFETCH(QString, refusal);
        // A run shows in two places, the host's flag and the lock on the list itself, and both are
        // set as they would be during a run.
        host_->runGoing = true;
        host_->siteList().setRunInProgress(true);
        CLICK_BUTTON(window_, button);
        QWidget* modal = vesk::ui::test::openModal();
        QVERIFY(modal);
        if (refusal.isEmpty()) {
            // The question or the name list: the operation goes ahead.
            QVERIFY(qobject_cast<QMessageBox*>(modal) || qobject_cast<ListInputDialog*>(modal));
            if (auto* box = qobject_cast<QMessageBox*>(modal)) box->button(QMessageBox::Ok)->click();
            else {
                // The dialog needs one name for the creation to have something to do; a single
                // line is enough to reach the final box.
                qobject_cast<ListInputDialog*>(modal)->findChild<QPlainTextEdit*>(QStringLiteral("编辑框正文"))
                    ->setPlainText(QStringLiteral("财经"));
                CLICK_BUTTON(modal, "按钮确定");
            }
            QString outcome;
            takeOutcome(button == QStringLiteral("按钮删除文章") ? kDeleted : kCreated, &outcome);
            QVERIFY(outcome.startsWith(domain(1)));
        } else {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            QCOMPARE(box->text(), refusal);
            box->button(QMessageBox::Ok)->click();
            QVERIFY(!window_->operationRunning());
            // The refusal comes before anything has begun: the site group was never disabled and
            // the current site got no request.
            QCOMPARE(host_->groupStates.size(), size_t(0));
            QCOMPARE(site(1).requestCount(), size_t(0));
        }
        host_->siteList().setRunInProgress(false);
    }

    // Closing during an operation asks; No goes on, Yes stops and closes once the
    // operation has ended, with no summary and nothing more from it.
    void closingDuringAnOperation_data() {
        // The script named in each row is the one that never answers, so the operation cannot end
        // by itself while the questions are open.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("button");
        QTest::newRow("deletion") << QStringLiteral("ecmsinfo.php") << QStringLiteral("按钮删除文章");
        QTest::newRow("column read") << QStringLiteral("ListEnews.php") << QStringLiteral("按钮批量读取");
    }
    void closingDuringAnOperation() {
        QFETCH(QString, script);
        QFETCH(QString, button);
        site(1).setFault(script.toStdString(), fake::Fault::hang());
        CLICK_BUTTON(window_, button);
        ANSWER_MODAL("确定");
        // Three requests at B show that the operation is well under way, so the close meets
        // running work and not its start.
        QVERIFY(site(1).waitForRequests(3, std::chrono::seconds(5)));
        QSignalSpy closed(window_.data(), &BatchToolsWindow::closed);

        window_->close();
        WAIT_FOR_MODAL(question, QMessageBox);
        QCOMPARE(question->text(), BatchToolsWindow::closeQuestion());
        ANSWER_MODAL("否(&N)");
        // Gives a close that was wrongly begun the time to show itself; the window must still be
        // there and the operation still running.
        QTest::qWait(200);
        QVERIFY(window_ && window_->isVisible() && window_->operationRunning());

        window_->close();
        ANSWER_MODAL("是(&Y)");
        // The back end still does not answer, so the window can only go if the stop cuts the
        // request instead of waiting for it.
        QTRY_VERIFY_WITH_TIMEOUT(window_.isNull(), 5000);
        // One signal for two attempts: the close that was answered with No must not have sent it.
        QCOMPARE(closed.count(), 1);
        QCOMPARE(host_->groupStates.back(), true);
        QVERIFY(visibleBox(kDeleted) == nullptr && visibleBox(infoCaption()) == nullptr);
        // A read that was stopped must leave neither a partial tree nor a save behind.
        QVERIFY(host_->siteList().config(1).columnTree.empty());
        QCOMPARE(host_->saves, 0);
    }

    // The tools open beside the window, owned by it, one of each.
    void toolButtonsOpenTheirWindows_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::newRow("pinyin") << QStringLiteral("按钮汉字拼音转换器") << QStringLiteral("汉字拼音转换器");
        QTest::newRow("random text") << QStringLiteral("按钮随机文本生成器") << QStringLiteral("随机文本生成器");
    }
    void toolButtonsOpenTheirWindows() {
        QFETCH(QString, button);
        QFETCH(QString, title);
        // A tool is a direct child of the window and a window of its own. The title is compared
        // too, so that only the tool this button opens is counted.
        const auto tools = [&] {
            QList<QWidget*> found;
            for (QWidget* w : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (w->isWindow() && w->isVisible() && w->windowTitle() == title) found << w;
            return found;
        };
        CLICK_BUTTON(window_, button);
        QCOMPARE(tools().size(), 1);
        QPointer<QWidget> tool = tools().front();
        QVERIFY(!tool->isModal() && QApplication::activeModalWidget() == nullptr);
        // The second click must find the open tool and not add another beside it.
        CLICK_BUTTON(window_, button);
        QCOMPARE(tools().size(), 1);
        // The tool is a child of the window and goes with it; the pointer turns null only when it
        // is destroyed, not merely hidden.
        closeWindow();
        QTRY_VERIFY(tool.isNull());
    }
};

// Makes the application object and runs the private slots as tests. The include after it is needed
// because the Q_OBJECT class is defined in a source file, so its generated code must be compiled
// here, after the class.
QTEST_MAIN(BatchToolsWindowTest)
#include "batch_tools_window_test.moc"
