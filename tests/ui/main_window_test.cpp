// The main window's controls outside the site list: the header strip, the three list
// buttons, the article-directory chooser, import and export.

#include <QComboBox>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

#include "config/site_fields.h"
#include "main_window_fixture.h"
#include "ui/batch_tools/batch_tools_window.h"
#include "ui/main_window/main_help_text.h"
#include "ui/scheduled_tasks/scheduled_tasks_window.h"
#include "ui/shared/widget_controls.h"
#include "ui_test_support.h"

using namespace vesk;
using namespace vesk::ui;
using namespace vesk::ui::test;

namespace {

// Section and key names in the config file are matched as GBK bytes, so a UTF-8 literal has to
// pass through here before it goes to setSection() or readText().
std::string k(const char* utf8) { return toGbk(QString::fromUtf8(utf8)); }

// Picks `path` in the file dialog as if typed, and presses its accept button.
void pickInDialog(QFileDialog* dialog, const QString& path) {
    dialog->selectFile(path);
    // QFileDialog declares accept() protected, so it is reached by name through the meta-object.
    // The call still runs the dialog's own override, which checks the typed name and adds the
    // default suffix.
    QMetaObject::invokeMethod(dialog, "accept");
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so a test starts
// on a fresh window over a freshly written config and may change both freely.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> f_;

private slots:
    void init() {
        f_ = std::make_unique<MainWindowFixture>();
        // Written before open(), because the window loads its sites while opening. The tests count
        // on these two rows: a.com at row 0, which is the current one, and b.com at row 1.
        f_->writeConfig({namedSite("a.com"), namedSite("b.com")}, 0);
        f_->open();
    }
    void cleanup() {
        // The window is closed before its fixture is destroyed. This also runs after a test that
        // has already closed the window itself, so f_->close() has to bear a second call.
        f_->close();
        f_.reset();
    }

    void titleNamesProgramAndVersion() {
        QVERIFY(f_->window().windowTitle().startsWith(QStringLiteral("Vesk·Tessivane v1.6.4.0 - ")));
    }

    // The help covers its points in their order, read-only.
    void helpShowsItsPointsInOrder() {
        QTest::mouseClick(f_->get<QToolButton>("按钮疑点说明"), Qt::LeftButton);
        ListInputDialog* dialog = ListInputDialog::current();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("疑点说明"));
        QVERIFY(dialog->viewOnly());
        QCOMPARE(dialog->bodyText(), mainHelpText());
        const QString text = fromGbk(mainHelpText());
        qsizetype at = 0;
        for (const char* point : {"www", "e/admin", "字符集", "循环一次间隔秒", "同时更新站点数", "文件夹图标",
                                  "全局更新数量", "Ctrl", "Shift", "发布时间", "前台刷新插件", "[#栏目ID#]"}) {
            // Each search starts where the previous point was found, so a point that stands only
            // earlier in the text gives -1 and fails, with its name in the message.
            const qsizetype found = text.indexOf(QString::fromUtf8(point), at);
            QVERIFY2(found >= 0, point);
            at = found;
        }
    }

    void globalSaveShowsItsStateAndSaves() {
        f_->type("编辑框同时站点数", QStringLiteral("4"));
        auto* link = f_->get<QToolButton>("按钮全局保存");
        QTest::mouseClick(link, Qt::LeftButton);
        // Checked straight after the click, before any waiting: the caption has to change at once
        // and stay changed until the message box reports the save. Then it returns to its first
        // wording.
        QCOMPARE(link->text(), QStringLiteral("保存中.."));
        QCOMPARE(link->accessibleName(), link->text());
        WAIT_FOR_MODAL(box, QMessageBox);
        QCOMPARE(box->text(), QStringLiteral("已保存所有数据！"));
        QCOMPARE(link->text(), QStringLiteral("全局保存"));
        // The value is taken from the file rather than the window, which proves that the typed 4
        // was written out and not merely kept in the control.
        auto file = f_->readBack();
        file->setSection(k("基本配置"));
        QCOMPARE(file->readText(k("同时站点数")), std::string("4"));
        QCOMPARE(f_->ended, 0);
    }

    // One window, owned by the main window, shown again when hidden.
    void scheduledTasksOpenOnce() {
        auto* link = f_->get<QToolButton>("按钮计划任务");
        QTest::mouseClick(link, Qt::LeftButton);
        ScheduledTasksWindow* first = f_->window().scheduledTasksWindow();
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->parentWidget(), &f_->window());
        QVERIFY(!QApplication::activeModalWidget());
        // Only hidden, not closed. The next click has to bring back the same object, which the
        // pointer comparison below checks.
        first->hide();
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(f_->window().scheduledTasksWindow(), first);
        QVERIFY(first->isVisible());
    }

    // The batch tools: one window owned by the main window, working on its sites and
    // showing each site it works on; closing the program closes it with its controls saved.
    void batchToolsWorkOnTheListAndCloseWithTheProgram() {
        // Each backend gets three articles in column 4. The tools are later told to delete IDs 2
        // to 3 in that column, so two deletions per backend are expected and one article stays.
        auto one = startAdminBackend(), two = startAdminBackend();
        QVERIFY(one && two);
        for (auto* b : {one.get(), two.get()})
            for (int i = 1; i <= 3; ++i) b->addArticle(4, "x");
        // The window from init() is replaced because the backends' domains are known only once
        // they run, and the config naming them must exist before the window opens.
        f_->close();
        f_ = std::make_unique<MainWindowFixture>();
        SiteConfig a = namedSite(one->domain()), b = namedSite(two->domain());
        a.password = b.password = "secret";
        f_->writeConfig({a, b}, 0);
        f_->open();

        auto* link = f_->get<QToolButton>("按钮批处理工具");
        QVERIFY(link->isEnabled());
        QTest::mouseClick(link, Qt::LeftButton);
        BatchToolsWindow* tools = f_->window().batchToolsWindow();
        QVERIFY(tools && tools->isVisible());
        QCOMPARE(tools->parentWidget(), &f_->window());
        QVERIFY(!QApplication::activeModalWidget());
        // A click while the tools window is already visible must not make a second one.
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(f_->window().batchToolsWindow(), tools);

        FIND_WIDGET(all, QRadioButton, tools, "单选框全部");
        all->setChecked(true);
        // Only the first entry spells out std::pair. The element type is deduced from it, and the
        // other braces convert to that type.
        for (const auto& [name, text] : {std::pair{"编辑框起始ID", "2"}, {"编辑框终止ID", "3"}, {"编辑框栏目ID", "4"}}) {
            FIND_WIDGET(box, QLineEdit, tools, name);
            box->setText(QString::fromUtf8(text));
        }
        CLICK_BUTTON(tools, "按钮删除文章");
        // This answer confirms the deletion and lets it run; the box waited for next is the
        // summary. Its title is polled, so it may take a moment to read as finished.
        ANSWER_MODAL("确定");
        WAIT_FOR_MODAL(summary, QMessageBox);
        QTRY_COMPARE(summary->windowTitle(), QStringLiteral("全部删除完成！"));
        ANSWER_MODAL("确定");
        for (auto* backend : {one.get(), two.get()}) QCOMPARE(backend->deletions().size(), size_t{2});
        QCOMPARE(f_->window().siteList().currentRow(), 1);  // the last site worked on is shown
        QCOMPARE(f_->get<QLineEdit>("编辑框域名")->text(), fromGbk(two->domain()));

        // The window object outlives its own close, so it can still be asked for the tools window.
        // That pointer is polled because the tools window need not be gone when close() returns.
        f_->window().close();  // the close sequence
        QCOMPARE(f_->ended, 1);
        QTRY_VERIFY(f_->window().batchToolsWindow() == nullptr);
        auto stored = f_->readBack();
        QVERIFY(stored);
        stored->setSection(toGbk(BatchToolsWindow::section()));
        // Nothing in the test saved this box by hand: the 2 typed above reaches the file through
        // the close sequence alone.
        QCOMPARE(stored->readText(k("编辑框起始ID")), std::string("2"));
    }

    // The three lists: the dialog opens on what the control holds and gives back the
    // edited text; modify then saves it with the site.
    void listButtonsEditTheirLists_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::newRow("authors") << "按钮输入作者组" << "输入作者列表（Users）：";
        QTest::newRow("keywords") << "按钮输入关键词组" << "输入关键词列表（keywords）：";
        QTest::newRow("tags") << "按钮输入标签组" << "输入标签列表（Tags）：";
    }
    void listButtonsEditTheirLists() {
        QFETCH(QString, button);
        QFETCH(QString, title);
        // Random words: the keyword and tag buttons are enabled.
        f_->get<QComboBox>("组合框关键词方式")->setCurrentIndex(0);
        f_->get<QComboBox>("组合框标签方式")->setCurrentIndex(0);
        CLICK_BUTTON(&f_->window(), button);
        ListInputDialog* dialog = ListInputDialog::current();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), title);
        QVERIFY(!dialog->viewOnly());
        auto* body = dialog->findChild<QPlainTextEdit*>(QStringLiteral("编辑框正文"));
        body->setPlainText(QStringLiteral("第一\n第二"));
        CLICK_BUTTON(dialog, "按钮确定");
        // The dialog goes away through the event loop, so the test waits for that before it
        // presses modify, which takes over what the controls hold.
        QTRY_VERIFY(!ListInputDialog::current());

        CLICK_BUTTON(&f_->window(), "按钮修改");
        const SiteConfig& site = f_->window().siteList().config(0);
        // The list is chosen by a word in the button's name. The tags button contains neither word
        // and falls through to tagList, as would any new row, so a fourth list needs its own
        // branch here.
        const std::string& list = button.contains(QStringLiteral("作者"))   ? site.authorList
                                  : button.contains(QStringLiteral("关键词")) ? site.keywordList
                                                                             : site.tagList;
        // Line breaks are stored as CR LF whatever the editor used: two lines joined by \n when
        // typed are joined by \r\n in the site.
        QCOMPARE(fromGbk(list), QStringLiteral("第一\r\n第二"));

        // Opened again, the dialog starts from the saved list.
        CLICK_BUTTON(&f_->window(), button);
        QVERIFY(ListInputDialog::current());
        QCOMPARE(ListInputDialog::current()->bodyText(), list);
    }

    void directoryChooserReplacesTheTextOnlyWithAChoice() {
        QTemporaryDir chosen;
        auto* dir = f_->get<QLineEdit>("编辑框文章目录");
        // This text is only a marker and need not exist on disk. Rejecting the dialog must leave
        // it exactly as it was.
        dir->setText(QStringLiteral("/before"));
        CLICK_BUTTON(&f_->window(), "按钮选择目录");
        WAIT_FOR_MODAL(dialog, QFileDialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("请选择一个文件夹"));
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        dialog->reject();
        // The rejected dialog must be gone before the button is pressed again, or the next wait
        // could pick up the old dialog instead of the new one.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(dir->text(), QStringLiteral("/before"));

        CLICK_BUTTON(&f_->window(), "按钮选择目录");
        WAIT_FOR_MODAL(again, QFileDialog);
        pickInDialog(again, chosen.path());
        QTRY_COMPARE(dir->text(), chosen.path());
    }

    // A right click shows the folder, or starts the program the box names.
    void rightClickOnTheChooserOpensWhatTheBoxNames() {
        QTemporaryDir dir;
        QFile program(dir.filePath(QStringLiteral("tool")));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.close();
        // The owner's execute bit is set so that the file counts as a program. Its content hardly
        // matters, since the test looks only at the requests noted by f_->desktop.
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        auto* box = f_->get<QLineEdit>("编辑框文章目录");
        auto* chooser = f_->get<QPushButton>("按钮选择目录");

        box->setText(dir.path());
        QTest::mouseClick(chooser, Qt::RightButton);
        // The leading space is deliberate: the expected call names the path without it, so the
        // box's text has to be trimmed before use.
        box->setText(QStringLiteral(" ") + program.fileName());
        QTest::mouseClick(chooser, Qt::RightButton);
        const std::vector<std::string> expected{"openFolder " + toGbk(dir.path()),
                                                "startProgram " + toGbk(program.fileName())};
        QCOMPARE(f_->desktop.calls(), expected);
        // A right click must not bring up the folder chooser that a left click opens.
        QVERIFY(!QApplication::activeModalWidget());
    }

    // A batch import in the program's window: the list's view is held while lines go
    // in and catches up at the end, on the last site added, shown in the controls.
    void batchImportLeavesTheViewOnTheLastSiteAdded() {
        const int before = f_->window().siteList().size();
        QTest::mouseClick(f_->get<QToolButton>("按钮批处理工具"), Qt::LeftButton);
        BatchToolsWindow* tools = f_->window().batchToolsWindow();
        QVERIFY(tools);
        CLICK_BUTTON(tools, "按钮批量导入");
        QTRY_VERIFY(ListInputDialog::current() != nullptr);
        FIND_WIDGET(body, QPlainTextEdit, ListInputDialog::current(), "编辑框正文");
        // Three filled lines and a blank one yield two new sites; the line with the extra field 99
        // is the one that differs in form. Starting from two rows, the list ends with four, so
        // last is 3, which is before + 1.
        body->setPlainText(QStringLiteral("one.cn|u|p\n\r\ntwo.cn|u|p|99\nthree.cn|u|p\n"));
        CLICK_BUTTON(ListInputDialog::current(), "按钮确定");
        WAIT_FOR_MODAL(summary, QMessageBox);
        QVERIFY2(summary->text().startsWith(QStringLiteral("导入完成：导入了 2 个站点")), qPrintable(summary->text()));
        ANSWER_MODAL("确定");
        const int last = f_->window().siteList().size() - 1;
        QCOMPARE(last, before + 1);
        auto* view = f_->get<QListView>("列表框");
        QCOMPARE(view->currentIndex().row(), last);
        // Qt keeps the current index and the selection apart, so a row can be current without
        // being highlighted. Both are checked.
        QVERIFY(view->selectionModel()->isSelected(view->currentIndex()));
        QCOMPARE(f_->get<QLineEdit>("编辑框域名")->text(), QStringLiteral("three.cn"));
    }

    // What the batch tools read: the site as shown, unsaved edits included, and the
    // access mode as the combo has it at each request.
    void batchToolsSeeTheShownSite() {
        BatchHost& host = f_->window();
        f_->type("编辑框域名", QStringLiteral("http://edited.com/"));
        QCOMPARE(host.shownSite().domain, std::string("edited.com"));
        QCOMPARE(f_->window().siteList().config(0).domain, std::string("a.com"));
        // The context is fetched once, before the combo changes, yet it answers Mode1 first and
        // Mode2 afterwards. The mode must therefore be looked up at each call and not fixed when
        // the context is made.
        const AdminContext context = host.adminContext();
        QCOMPARE(context.currentAccessMode(), AccessMode::Mode1);
        f_->get<QComboBox>("组合框访问方式")->setCurrentIndex(1);
        QCOMPARE(context.currentAccessMode(), AccessMode::Mode2);
        QCOMPARE(fromGbk(context.programDir), f_->programDir());
        host.selectSiteRow(1);
        QCOMPARE(f_->get<QLineEdit>("编辑框域名")->text(), QStringLiteral("b.com"));
    }

    // Export, then import the same file: the list doubles, and both paths are kept.
    void exportThenImportDoublesTheList() {
        QTemporaryDir elsewhere;
        CLICK_BUTTON(&f_->window(), "按钮导出");
        WAIT_FOR_MODAL(save, QFileDialog);
        QCOMPARE(save->windowTitle(), QStringLiteral("将站点配置文件导出"));
        QCOMPARE(save->defaultSuffix(), QStringLiteral("ini"));
        QCOMPARE(save->nameFilters(), (QStringList{"配置文件 (*.ini)", "全部文件 (*)"}));
        // The name is given without an extension. The dialog's default suffix turns sites into
        // sites.ini, the path expected below.
        pickInDialog(save, elsewhere.filePath(QStringLiteral("sites")));
        const QString exported = elsewhere.filePath(QStringLiteral("sites.ini"));
        WAIT_FOR_MODAL(done, QMessageBox);
        QCOMPARE(done->text(), QStringLiteral("导出站点配置成功：") + exported + QStringLiteral("\r\n\r\n下次你可以重新导入进来！"));
        ANSWER_MODAL("确定");
        // The message box has to be gone before import is pressed, so that the next modal widget
        // found is the import dialog.
        QTRY_VERIFY(!QApplication::activeModalWidget());

        CLICK_BUTTON(&f_->window(), "按钮导入");
        WAIT_FOR_MODAL(open, QFileDialog);
        QCOMPARE(open->windowTitle(), QStringLiteral("将站点配置文件导入"));
        pickInDialog(open, exported);
        // The two imported sites are added after the existing two, even though their names repeat:
        // rows 0 and 1 stay, and rows 2 and 3 are the copies. Row 3 is therefore b.com again, and
        // the current row does not move.
        QTRY_COMPARE(f_->window().siteList().size(), 4);
        QCOMPARE(f_->window().siteList().currentRow(), 0);
        QCOMPARE(fromGbk(f_->window().siteList().rowText(3)), QStringLiteral("b.com(admin)"));

        const GlobalSettings shown = f_->window().shownGlobalSettings();
        QCOMPARE(fromGbk(shown.importPath), exported);
        QCOMPARE(fromGbk(shown.exportPath), exported);
    }
};

// Supplies main() with a QApplication. The moc include below is needed because the Q_OBJECT class
// is defined in a .cpp file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
