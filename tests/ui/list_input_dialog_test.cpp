/*
 * Drives the text list dialog through its real widgets and checks what the user sees and what the
 * caller gets back. Most tests build a request as GBK text, open the dialog on a fresh owner
 * window, click or type into named child widgets, then read the body or the recorded outcome. A
 * result arrives during the click that causes it, but the dialog object goes away later, so tests
 * compare the outcome at once and poll for the deletion. One dialog can be open at a time, so the
 * cleanup after each test must remove whatever is left.
 */
#include <QClipboard>
#include <QFile>
#include <QFrame>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QtTest>
#include <cmath>
#include <optional>
#include <string>

#include "ui/shared/list_input_dialog.h"
#include "ui/shared/qt_text.h"
#include "ui_test_support.h"

using namespace vesk::ui;

namespace {

// The hint box's lines as its document laid them out.
struct HintLines {
    // Lines after wrapping, so one long paragraph can count as several.
    int count = 0;
    bool overlap = false;
    // Lower edge of the last line in document coordinates, rounded up to a whole pixel.
    int bottom = 0;
};

// Walks the document's blocks and the wrapped lines inside each, carrying the previous line's
// lower edge across block borders, so an overlap between two paragraphs is found as well as one
// within a paragraph. Reads the existing layout and changes nothing.
HintLines laidOut(QTextEdit* box) {
    HintLines lines;
    qreal previousBottom = 0;
    QTextDocument* document = box->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QRectF blockRect = document->documentLayout()->blockBoundingRect(block);
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // A line's y counts from the top of its own block, so the block's top is added to make
            // lines of different blocks comparable.
            const qreal top = blockRect.top() + line.y();
            // Half a pixel of slack absorbs fractional font metrics: after a line ending at 20.0,
            // a top of 19.7 passes, while 19.4 counts as an overlap.
            if (top + 0.5 < previousBottom) lines.overlap = true;
            previousBottom = top + line.ascent() + line.descent();
            ++lines.count;
        }
    }
    // Rounded up because the result is compared with whole-pixel heights; rounding down could hide
    // a last line cut off by a fraction.
    lines.bottom = static_cast<int>(std::ceil(previousBottom));
    return lines;
}

// What the caller's result callback received.
struct Outcome {
    // A count and not a flag, so a result delivered twice shows up.
    int calls = 0;
    bool accepted = false;
    std::string text;
};

// Builds a request in the engine's encoding. An absent hint and an empty one stay different: only
// a hint that holds a value, even an empty string, is written to the request, and the dialog
// answers the two cases differently.
TextListRequest requestOf(const QString& text, const QString& title = {},
                          std::optional<QString> hint = std::nullopt) {
    TextListRequest r;
    r.text = toGbk(text);
    r.title = toGbk(title);
    if (hint) r.hint = toGbk(*hint);
    return r;
}

// Writes `bytes` to `name` inside `dir`; the file's path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    // An open failure or a short write gives an empty path, which the caller can test for.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
}

} // namespace

// Each test function, and each data row of one, runs between its own init and cleanup, so no
// window carries over from one row to the next.
class ListInputDialogTest : public QObject {
    Q_OBJECT

    QWidget* owner_ = nullptr;
    // Written by the callback that openEdit passes. It belongs to the fixture, not to a test's
    // stack, so a callback that runs late still writes to a live object.
    Outcome outcome_;

    // Opens in edit mode on owner_, recording the result in outcome_.
    ListInputDialog* openEdit(const TextListRequest& request) {
        // Reset before opening, so the counts belong to this dialog alone. Passing a callback is
        // what makes the dialog editable; the view mode tests leave it out.
        outcome_ = {};
        const bool opened = EditTextList(owner_, request, [this](bool accepted, const std::string& text) {
            ++outcome_.calls;
            outcome_.accepted = accepted;
            outcome_.text = text;
        });
        // Null means the opening was refused, so callers check the pointer before they use it.
        return opened ? ListInputDialog::current() : nullptr;
    }

    // Decodes what the dialog would hand to its caller, with CR LF line ends, unlike the body
    // widget's own text, which uses a bare LF. The dialog must not be null.
    static QString bodyOf(ListInputDialog* dialog) { return fromGbk(dialog->bodyText()); }

private slots:
    // The owner is shown because the dialog is modal to it and because the centring test asks
    // which screen it is on.
    void init() {
        owner_ = new QWidget;
        owner_->resize(300, 200);
        owner_->show();
    }
    // The dialog is deleted before its owner, and explicitly, since one opened without an owner
    // has no parent to delete it. The list of top-level windows is taken after that, so it can't
    // contain message boxes that died with the dialog. Boxes left by a test that stopped early are
    // removed too, or they would block the next one.
    void cleanup() {
        delete ListInputDialog::current();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(w)) delete w;
        }
        delete owner_;
        owner_ = nullptr;
    }

    void opensInEachMode_data() {
        QTest::addColumn<bool>("view");
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<QString>>("hint");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hintShown");
        // Holds no value, so requestOf leaves the request's hint unset and the hint box stays
        // empty. The next constant holds an empty string, which brings up the mode's default hint.
        const std::optional<QString> noHint;
        const std::optional<QString> emptyHint(QString{});
        QTest::newRow("edit, no title, no hint") << false << "" << noHint << "输入：" << "";
        QTest::newRow("edit, empty hint gives the default")
            << false << "创建栏目" << emptyHint << "创建栏目" << "请输入数据：";
        QTest::newRow("view, no title, empty hint") << true << "" << emptyHint << "信息：" << "以下为信息详情：";
        QTest::newRow("view, own title and hint")
            << true << "读取栏目代码" << std::optional(QStringLiteral("http://127.0.0.1/e/admin/"))
            << "读取栏目代码" << "http://127.0.0.1/e/admin/";
    }
    void opensInEachMode() {
        QFETCH(bool, view);
        QFETCH(QString, title);
        QFETCH(std::optional<QString>, hint);
        QFETCH(QString, caption);
        QFETCH(QString, hintShown);

        const TextListRequest request = requestOf(QStringLiteral("甲\r\n乙"), title, hint);
        // Both modes go through the same function: without a callback the dialog only shows the
        // text, with one it edits it.
        QVERIFY(view ? EditTextList(owner_, request) : openEdit(request) != nullptr);
        ListInputDialog* dialog = ListInputDialog::current();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->viewOnly(), view);
        QCOMPARE(dialog->windowTitle(), caption);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->parentWidget(), owner_);

        FIND_WIDGET(hintBox, QTextEdit, dialog, "编辑框提示");
        FIND_WIDGET(body, QPlainTextEdit, dialog, "编辑框正文");
        FIND_WIDGET(toolbar, QFrame, dialog, "外形框");
        FIND_WIDGET(ok, QPushButton, dialog, "按钮确定");
        FIND_WIDGET(cancel, QPushButton, dialog, "按钮取消");
        QCOMPARE(hintBox->toPlainText(), hintShown);
        // The text went in with CR LF, but the widget keeps paragraphs and joins them with LF when
        // read.
        QCOMPARE(body->toPlainText(), QStringLiteral("甲\n乙"));
        QCOMPARE(body->isReadOnly(), view);
        // Asks the dialog for its own focus widget, which doesn't depend on the window being the
        // active one on the desktop.
        QCOMPARE(dialog->focusWidget(), body);
        QCOMPARE(body->accessibleName(), caption);
        QCOMPARE(toolbar->isVisible(), !view);
        QCOMPARE(ok->isVisible(), !view);
        QCOMPARE(cancel->text(), view ? QStringLiteral("关闭(&G)") : QStringLiteral("取消"));
        // Read without the mnemonic's mark.
        QCOMPARE(cancel->accessibleName(), view ? QStringLiteral("关闭(G)") : QStringLiteral("取消"));
        QCOMPARE(hintBox->accessibleName(), QStringLiteral("提示"));
        QCOMPARE(cancel->isDefault(), view);

        const struct {
            const char* name;
            const char* caption;
        } toolbarButtons[] = {{"按钮恢复", "恢复"}, {"按钮清空", "清空"}, {"按钮粘贴", "粘贴"},
                              {"按钮文件", "内容"}, {"按钮文件名", "文件名"}};
        // Runs in both modes: when viewing, the toolbar is hidden but its buttons must still exist
        // with their captions.
        for (const auto& b : toolbarButtons) {
            FIND_WIDGET(button, QPushButton, toolbar, b.name);
            QCOMPARE(button->text(), QString::fromUtf8(b.caption));
            QCOMPARE(button->accessibleName(), QString::fromUtf8(b.caption));
        }
    }

    // With no owner there is no window to be modal to, so the dialog has to block the whole
    // application instead.
    void openingWithoutOwnerBlocksTheProgram() {
        QVERIFY(EditTextList(nullptr, requestOf(QStringLiteral("x"))));
        QCOMPARE(ListInputDialog::current()->windowModality(), Qt::ApplicationModal);
        QCOMPARE(QApplication::activeModalWidget(), ListInputDialog::current());
    }

    // Each button's effect, then "确定" hands the body over as GBK with CR LF lines.
    void buttonsEditTheBody_data() {
        // An empty cell in "typed", "button", "clipboard" or "warning" skips that step. The row
        // with an empty result is the one that clears the body.
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("result");
        QTest::newRow("确定 unchanged returns the initial text")
            << "甲\r\n乙" << "" << "" << "" << "" << "甲\r\n乙";
        QTest::newRow("确定 returns the edit") << "甲" << "新\n行" << "" << "" << "" << "新\r\n行";
        QTest::newRow("清空 empties the body") << "甲\r\n乙" << "" << "按钮清空" << "" << "" << "";
        QTest::newRow("粘贴 replaces the body with the clipboard")
            << "甲" << "" << "按钮粘贴" << "剪贴\r\n板" << "" << "剪贴\r\n板";
        QTest::newRow("恢复 puts the initial text back")
            << "甲\r\n乙" << "改过了" << "按钮恢复" << "" << "" << "甲\r\n乙";
        QTest::newRow("恢复 of an empty start warns and keeps the body")
            << "" << "改过了" << "按钮恢复" << "" << "启动值为空！" << "改过了";
    }
    void buttonsEditTheBody() {
        QFETCH(QString, initial);
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(QString, clipboard);
        QFETCH(QString, warning);
        QFETCH(QString, result);

        // A guarded pointer, because the dialog deletes itself after it closes; the pointer turns
        // null then, and the last check waits for that.
        QPointer<ListInputDialog> dialog = openEdit(requestOf(initial));
        QVERIFY(dialog);
        FIND_WIDGET(body, QPlainTextEdit, dialog.data(), "编辑框正文");
        // Sets the text straight on the widget, replacing the initial text and not adding to it.
        if (!typed.isEmpty()) body->setPlainText(typed);
        if (!clipboard.isEmpty()) QGuiApplication::clipboard()->setText(clipboard);
        if (!button.isEmpty()) CLICK_BUTTON(dialog.data(), button);
        if (!warning.isEmpty()) {
            // The warning is modal, so it has to be answered before the confirm button can be
            // used.
            WAIT_FOR_MODAL(box, QMessageBox);
            QCOMPARE(box->text(), warning);
            QCOMPARE(box->windowTitle(), QStringLiteral("Vesk："));
            ANSWER_MODAL("确定");
        }
        QCOMPARE(bodyOf(dialog), result);

        CLICK_BUTTON(dialog.data(), "按钮确定");
        // Compared without waiting: the result must have been delivered by the time the click
        // returns.
        QCOMPARE(outcome_.calls, 1);
        QVERIFY(outcome_.accepted);
        QCOMPARE(outcome_.text, toGbk(result));
        QTRY_VERIFY(dialog.isNull());
    }

    // The expected bytes are written out, since comparing with toGbk, as other tests do, would
    // miss a mistake made by the conversion itself.
    void resultIsGbkBytes() {
        QVERIFY(openEdit(requestOf(QStringLiteral("中文\r\n"))));
        CLICK_BUTTON(ListInputDialog::current(), "按钮确定");
        QCOMPARE(outcome_.text, std::string("\xD6\xD0\xCE\xC4\r\n"));
    }

    // Pressing the cancel button is itself the decision to discard, so a changed body brings up no
    // question here, unlike the close box and Escape.
    void cancelDoesNotAsk() {
        QPointer<ListInputDialog> dialog = openEdit(requestOf(QStringLiteral("甲")));
        FIND_WIDGET(body, QPlainTextEdit, dialog.data(), "编辑框正文");
        body->setPlainText(QStringLiteral("改过了"));
        CLICK_BUTTON(dialog.data(), "按钮取消");
        // The question is modal to the application, so it would be found here if it had been
        // asked.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(outcome_.calls, 1);
        QVERIFY(!outcome_.accepted);
        // The edit must not leak out: a refused dialog reports an empty text, not the changed one.
        QCOMPARE(outcome_.text, std::string());
        QTRY_VERIFY(dialog.isNull());
    }

    // The window's close box and Escape ask before an edit is thrown away.
    void closingAsksAboutChanges_data() {
        // An empty "answer" means that no question is expected. Escape is sent to the body, which
        // holds the focus, so the key has to reach the dialog from there.
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("staysOpen");
        QTest::newRow("unchanged closes at once") << false << false << "" << false;
        QTest::newRow("changed, No keeps the dialog") << true << false << "否(&N)" << true;
        QTest::newRow("changed, Yes closes unaccepted") << true << false << "是(&Y)" << false;
        QTest::newRow("changed, Escape asks too") << true << true << "否(&N)" << true;
    }
    void closingAsksAboutChanges() {
        QFETCH(bool, changed);
        QFETCH(bool, byEscape);
        QFETCH(QString, answer);
        QFETCH(bool, staysOpen);

        QPointer<ListInputDialog> dialog = openEdit(requestOf(QStringLiteral("甲\r\n乙")));
        FIND_WIDGET(body, QPlainTextEdit, dialog.data(), "编辑框正文");
        // Adds a new paragraph, which is why the kept body reads back with a CR LF before the
        // added character.
        if (changed) body->appendPlainText(QStringLiteral("丙"));
        if (byEscape)
            QTest::keyClick(body, Qt::Key_Escape);
        else
            dialog->close();

        if (!answer.isEmpty()) {
            WAIT_FOR_MODAL(question, QMessageBox);
            QCOMPARE(question->text(), QStringLiteral("内容已被改动，是否要放弃？"));
            QCOMPARE(question->windowTitle(), QStringLiteral("Vesk："));
            QCOMPARE(question->icon(), QMessageBox::Information);
            QCOMPARE(question->windowModality(), Qt::ApplicationModal);
            // Nothing may be reported while the question is still open, since the user can yet
            // choose to stay.
            QCOMPARE(outcome_.calls, 0);
            ANSWER_MODAL(answer);
        }
        if (staysOpen) {
            QTest::qWait(50);  // give a wrong close its chance to happen
            QVERIFY(dialog && dialog->isVisible());
            QCOMPARE(outcome_.calls, 0);
            QCOMPARE(bodyOf(dialog), QStringLiteral("甲\r\n乙\r\n丙"));
            return;
        }
        // Reached by the unchanged row and by the one answered with Yes; both must report exactly
        // one refusal.
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(outcome_.calls, 1);
        QVERIFY(!outcome_.accepted);
    }

    void viewModeClosesWithoutAsking() {
        QVERIFY(EditTextList(owner_, requestOf(QStringLiteral("详情"))));
        QPointer<ListInputDialog> dialog = ListInputDialog::current();
        FIND_WIDGET(body, QPlainTextEdit, dialog.data(), "编辑框正文");
        body->setPlainText(QStringLiteral("不同"));  // not typed by a user, but the text differs
        dialog->close();
        QTRY_VERIFY(dialog.isNull());

        // The second round closes by the button, which in this mode carries the close caption but
        // keeps its object name.
        QVERIFY(EditTextList(owner_, requestOf(QStringLiteral("详情"))));
        dialog = ListInputDialog::current();
        CLICK_BUTTON(dialog.data(), "按钮取消");
        QTRY_VERIFY(dialog.isNull());
    }

    void onlyOneDialogAtATime() {
        QPointer<ListInputDialog> first = openEdit(requestOf(QStringLiteral("一")));
        QVERIFY(first);
        // A second opening is refused both with a callback and without one, and the first dialog
        // stays the current one.
        QVERIFY(!EditTextList(owner_, requestOf(QStringLiteral("二")), [](bool, const std::string&) {}));
        QVERIFY(!EditTextList(owner_, requestOf(QStringLiteral("二"))));
        QCOMPARE(ListInputDialog::current(), first.data());

        // Free again by the time the result arrives: a caller may open the next one there.
        bool reopened = false;
        outcome_ = {};
        CLICK_BUTTON(first.data(), "按钮取消");
        QTRY_VERIFY(first.isNull());
        // The callback opens another dialog while the click on the first is still being handled,
        // so "reopened" can be checked right after the click. The nested one has no callback and
        // is left for cleanup.
        QVERIFY(EditTextList(owner_, requestOf(QStringLiteral("三")), [&](bool, const std::string&) {
            reopened = EditTextList(owner_, requestOf(QStringLiteral("四")));
        }));
        CLICK_BUTTON(ListInputDialog::current(), "按钮确定");
        QVERIFY(reopened);
        QTRY_COMPARE(bodyOf(ListInputDialog::current()), QStringLiteral("四"));
    }

    // The hint box holds every line the hint wraps to, in the font it is drawn with.
    void hintBoxShowsTheWholeHint_data() {
        // A body width of 0 keeps the designed size: a window 495 wide with margins of 5 leaves
        // 485 for the hint. "minLines" holds for that first width only. The import text has 6
        // lines of its own, so 7 or 8 can be reached only if some of them wrap.
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("viewOnly");
        QTest::addColumn<int>("bodyWidth");
        QTest::addColumn<int>("minLines");
        // The batch import's hint: long lines of few spaces, and empty ones.
        const QString import = QStringLiteral(
            "一行一个站点配置，每个站点配置的不同参数以‘|’隔开\r\n\r\n"
            "格式：域名|用户|密码|编码|目录|提问|安全答案|认证码|文章目录|文件编码|文件过滤|更新数量|删除已更新文章|"
            "每篇间隔秒1|每篇间隔秒2|文章首行当标题|加网页段落标签|使用HTTPS发布\r\n"
            "例子：www.example.com|admin|mypassword|0|e/admin|0|答案|认证码|/home/articles/site1|0|*.txt|0|真|0.01|"
            "0.03|假|假|假\r\n\r\n"
            "（留空的参数将默认使用主界面的当前设定值；复选框的值，打勾为‘真’，不打勾为‘假’；弹出框的值，从 0 "
            "开始按顺序；导入期间请不要操作主界面）");
        const QString creation = QStringLiteral(
            "请输入栏目名列表，一行一个，将创建在父栏目ID之下，父栏目ID为0则创建的栏目均为顶级栏目。点击确定后开始创建：\r\n"
            "（如果 每个站点创建不同栏目 ，则这里的栏目列表循环创建于不同站点）");
        // More lines than CR LF pairs: the text wrapped.
        QTest::newRow("batch import, 700 wide") << import << false << 700 << 7;
        QTest::newRow("batch import, designed width") << import << false << 0 << 8;
        QTest::newRow("column creation, designed width") << creation << false << 0 << 3;
        QTest::newRow("bold in view mode") << creation << true << 0 << 3;
        // Without a space to break at, the box has to break inside the word or the text would run
        // out at the side.
        QTest::newRow("one unbroken word") << QString(300, 'w') << false << 0 << 2;
        QTest::newRow("empty lines count") << QStringLiteral("a\r\n\r\nb") << false << 0 << 3;
    }
    void hintBoxShowsTheWholeHint() {
        QFETCH(QString, hint);
        QFETCH(bool, viewOnly);
        QFETCH(int, bodyWidth);
        QFETCH(int, minLines);
        TextListRequest request = requestOf(QStringLiteral("甲"), {}, hint);
        request.bodyWidth = bodyWidth;
        if (viewOnly) {
            QVERIFY(EditTextList(owner_, request));
        } else {
            QVERIFY(openEdit(request));
        }
        ListInputDialog* dialog = ListInputDialog::current();
        QVERIFY(dialog);
        FIND_WIDGET(hintBox, QTextEdit, dialog, "编辑框提示");
        FIND_WIDGET(body, QPlainTextEdit, dialog, "编辑框正文");

        // Captures by reference, so a later change of minLines reaches it. A failed check inside
        // returns from the lambda only, which is why the caller asks whether the test has failed
        // before it goes on.
        auto checkHint = [&] {
            const HintLines lines = laidOut(hintBox);
            QVERIFY2(lines.count >= minLines, qPrintable(QString::number(lines.count)));
            QVERIFY2(!lines.overlap, "two lines of the hint overlap");
            QVERIFY2(lines.bottom <= hintBox->viewport()->height(),
                     qPrintable(QStringLiteral("last line ends at %1 in a box %2 high")
                                    .arg(lines.bottom)
                                    .arg(hintBox->viewport()->height())));
            // No more than a line of room to spare.
            QVERIFY(hintBox->height() - lines.bottom < hintBox->fontMetrics().lineSpacing());
            QVERIFY(body->y() > hintBox->geometry().bottom());
        };
        checkHint();
        if (QTest::currentTestFailed()) return;
        // Wider, a wrapped hint takes fewer lines and the box shrinks with them.
        const int linesBefore = laidOut(hintBox).count;
        const int heightBefore = hintBox->height();
        dialog->resize(1600, 600);
        // The row's minimum was set for the narrow box; at this width the hint may no longer wrap.
        minLines = 1;
        checkHint();
        // Both sides must agree: the box shrinks exactly when lines were saved. The row with short
        // lines keeps its 3 lines, and so must keep its height.
        QCOMPARE(hintBox->height() < heightBefore, laidOut(hintBox).count < linesBefore);
    }

    // The requested body size is the body's size; controls follow the margins.
    void layoutFollowsRequestAndResize_data() {
        // Zero in a number column asks for the default. A default-constructed QSize is invalid and
        // skips the window size check.
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("bodyWidth");
        QTest::addColumn<int>("bodyHeight");
        QTest::addColumn<QSize>("windowSize");
        QTest::newRow("designed size, default margin") << 0 << 0 << 0 << QSize(495, 393);
        QTest::newRow("body 420 x 200") << 0 << 420 << 200 << QSize();
        QTest::newRow("body 700 wide, margin 8") << 8 << 700 << 0 << QSize();
        QTest::newRow("body 150 high only") << 0 << 0 << 150 << QSize();
    }
    void layoutFollowsRequestAndResize() {
        QFETCH(int, margin);
        QFETCH(int, bodyWidth);
        QFETCH(int, bodyHeight);
        QFETCH(QSize, windowSize);

        // A long hint without spaces, so the body's position depends on a hint box whose height
        // was worked out from its text.
        TextListRequest request = requestOf(QStringLiteral("甲"), {}, QString(100, 'h'));
        request.margin = margin;
        request.bodyWidth = bodyWidth;
        request.bodyHeight = bodyHeight;
        ListInputDialog* dialog = openEdit(request);
        QVERIFY(dialog);
        // A margin of 0 stands for 5, so a body 420 wide gives a window of 430; with a margin of
        // 8, a body of 700 gives 716.
        const int m = margin > 0 ? margin : 5;
        if (windowSize.isValid()) QCOMPARE(dialog->size(), windowSize);
        if (bodyWidth > 0) QCOMPARE(dialog->width(), bodyWidth + 2 * m);

        FIND_WIDGET(hintBox, QTextEdit, dialog, "编辑框提示");
        FIND_WIDGET(body, QPlainTextEdit, dialog, "编辑框正文");
        FIND_WIDGET(toolbar, QFrame, dialog, "外形框");
        FIND_WIDGET(ok, QPushButton, dialog, "按钮确定");
        FIND_WIDGET(cancel, QPushButton, dialog, "按钮取消");
        // Follows the stack from top to bottom: hint, a margin, body, then the toolbar directly
        // below it down to the window's edge. QRect's right and bottom are the last pixel inside,
        // hence the added 1: at a width of 495 with a margin of 5, the cancel button's right is
        // 489.
        auto checkLayout = [&] {
            const int w = dialog->width();
            QCOMPARE(hintBox->pos(), QPoint(m, m));
            QCOMPARE(hintBox->width(), w - 2 * m);
            QCOMPARE(body->x(), m);
            QCOMPARE(body->y(), hintBox->geometry().bottom() + 1 + m);
            QCOMPARE(body->width(), w - 2 * m);
            QCOMPARE(toolbar->pos(), QPoint(m, body->geometry().bottom() + 1));
            QCOMPARE(toolbar->geometry().bottom() + 1, dialog->height());
            QCOMPARE(cancel->geometry().right() + 1, w - m);
            QCOMPARE(ok->geometry().right() + 1, cancel->x());
            QCOMPARE(ok->y(), cancel->y());
            // One pixel of difference is allowed, as centring an odd height in an even one has to
            // round.
            QVERIFY(qAbs(cancel->geometry().center().y() - toolbar->geometry().center().y()) <= 1);
            for (QPushButton* b : toolbar->findChildren<QPushButton*>()) {
                // Toolbar buttons are placed relative to the toolbar and the confirm button
                // relative to the dialog, so the former are moved by the toolbar's position before
                // the two are compared.
                QVERIFY2(!b->geometry().translated(toolbar->pos()).intersects(ok->geometry()),
                         qPrintable(b->text() + QStringLiteral(" overlaps 确定")));
            }
        };
        checkLayout();
        if (QTest::currentTestFailed()) return;
        // Checked before the resize below, which changes the height available to the body.
        if (bodyHeight > 0) QCOMPARE(body->height(), bodyHeight);

        dialog->resize(900, 450);
        checkLayout();
    }

    // Uses the owner's screen and its full geometry. The two vertical halves are rounded
    // separately, and that order matters: on a screen 800 high starting at 0, a dialog 393 high
    // goes to 385 - 196 = 189, while halving the difference once would give 188.
    void opensCentredOnTheScreen() {
        TextListRequest request = requestOf(QStringLiteral("甲"));
        request.bodyWidth = 700;
        ListInputDialog* dialog = openEdit(request);
        QVERIFY(dialog);
        const QRect screen = owner_->screen()->geometry();
        QCOMPARE(dialog->pos(), QPoint(screen.x() + (screen.width() - dialog->width()) / 2,
                                       screen.y() + (screen.height() - 30) / 2 - dialog->height() / 2));
    }

    void bodyOptions() {
        TextListRequest request = requestOf(QStringLiteral("甲"));
        // One switch covers three effects: both bars are permanently shown and wrapping is off, so
        // long lines scroll sideways.
        request.scrollBars = true;
        request.maximised = true;
        request.inputMode = Qt::ImhDigitsOnly;
        ListInputDialog* dialog = openEdit(request);
        QVERIFY(dialog);
        FIND_WIDGET(body, QPlainTextEdit, dialog, "编辑框正文");
        QVERIFY(dialog->isMaximized());
        QCOMPARE(body->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(body->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(body->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(body->inputMethodHints(), Qt::ImhDigitsOnly);
    }

    // Tests the request alone and opens no dialog. Titles and hints come back in GBK, so they are
    // decoded before being compared with the UTF-8 literals here.
    void mainListsCarryTheirTitlesAndHints() {
        const struct {
            MainList list;
            const char* title;
            const char* hint;
        } lists[] = {
            {MainList::Authors, "输入作者列表（Users）：",
             "一行一个作者，在更新文章时将读取随机的一个作者作为文章的作者选项"},
            {MainList::Keywords, "输入关键词列表（keywords）：",
             "一行一个关键词，在更新文章时将读取随机的几个关键词作为文章的关键词选项。留空无关键词"},
            {MainList::Tags, "输入标签列表（Tags）：",
             "一行一个标签，在更新文章时将读取随机的几个标签作为文章的标签选项。留空无标签"},
        };
        for (const auto& l : lists) {
            const TextListRequest r = mainListRequest(l.list, toGbk(QStringLiteral("甲\r\n乙")));
            QCOMPARE(fromGbk(r.title), QString::fromUtf8(l.title));
            QVERIFY(r.hint.has_value());
            QCOMPARE(fromGbk(*r.hint), QString::fromUtf8(l.hint));
            QCOMPARE(fromGbk(r.text), QStringLiteral("甲\r\n乙"));
        }
    }

    // The two file buttons, on real files picked through the dialog's file seam.
    void fileButtonsAppendToTheBody_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("selectionTitle");
        QTest::addColumn<QList<QByteArray>>("files");
        QTest::addColumn<QStringList>("appended");  // per file; "@path" for its path
        const QByteArray gbk("\xD6\xD0\xCE\xC4\r\n\xB6\xFE");  // 中文 CR LF 二
        // The first row mixes encodings in one selection, so each file has to be decoded by its
        // own content.
        const QByteArray utf8 = QStringLiteral("统一码").toUtf8();
        QTest::newRow("内容: a GBK and a UTF-8 file, in the order chosen")
            << "按钮文件" << "选择多个文件，将导入其文件内容" << QList<QByteArray>{gbk, utf8}
            << QStringList{QStringLiteral("中文\r\n二"), QStringLiteral("统一码")};
        // The length is passed explicitly, because without it QByteArray would stop at the zero
        // byte and the file would hold just "ab".
        QTest::newRow("内容: a file is read up to its first zero byte")
            << "按钮文件" << "选择多个文件，将导入其文件内容" << QList<QByteArray>{QByteArray("ab\0cd", 5)}
            << QStringList{QStringLiteral("ab")};
        QTest::newRow("文件名: the full paths")
            << "按钮文件名" << "选择多个文件，将导入其文件路径" << QList<QByteArray>{gbk, utf8}
            << QStringList{QStringLiteral("@path"), QStringLiteral("@path")};
    }
    void fileButtonsAppendToTheBody() {
        QFETCH(QString, button);
        QFETCH(QString, selectionTitle);
        QFETCH(QList<QByteArray>, files);
        QFETCH(QStringList, appended);

        // Removes the files when it goes out of scope, so the test waits for the import to end
        // before it returns.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QStringList paths;
        for (qsizetype i = 0; i < files.size(); ++i) {
            // Chinese names: the path has to survive the trip through engine text.
            paths << writeFile(dir, QStringLiteral("文件%1.txt").arg(i + 1), files[i]);
            QVERIFY(!paths.back().isEmpty());
        }
        // Files are added directly behind the existing text, with a line end after each and none
        // before the first. The first row therefore gives 前文中文, 二 and 统一码 as three lines, the last
        // one also ended by CR LF.
        QString expected = QStringLiteral("前文");
        for (qsizetype i = 0; i < appended.size(); ++i)
            expected += (appended[i] == QStringLiteral("@path") ? paths[i] : appended[i]) + QStringLiteral("\r\n");

        ListInputDialog* dialog = openEdit(requestOf(QStringLiteral("前文")));
        QVERIFY(dialog);
        QString askedTitle;
        QStringList askedFilters;
        // Replaces the file picker and answers at once, inside the click. It records the title and
        // filters so they can be compared afterwards, outside the callback.
        dialog->setFileChooser([&](QWidget* parent, const QString& title, const QStringList& filters,
                                   std::function<void(const QStringList&)> chosen) {
            QCOMPARE(parent, dialog);
            askedTitle = title;
            askedFilters = filters;
            chosen(paths);
        });
        CLICK_BUTTON(dialog, button);
        QCOMPARE(askedTitle, selectionTitle);
        QCOMPARE(askedFilters, (QStringList{QStringLiteral("文本文本 (*.txt *.text *.ini *.htn *.html)"),
                                            QStringLiteral("全部文件 (*)")}));
        // Polled because the text can arrive after the click has returned. The end of the import
        // is awaited separately before the button's state is read.
        QTRY_COMPARE(bodyOf(dialog), expected);
        QTRY_VERIFY(!dialog->importing());
        FIND_WIDGET(contentButton, QPushButton, dialog, "按钮文件");
        QVERIFY(contentButton->isEnabled());
    }

    // Closing while files are still being read neither crashes nor delivers twice.
    void closingDuringAnImport() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QStringList paths;
        // Eight files of 8 MiB each, 64 MiB together, to make it likely that reading is still
        // under way when the next click closes the dialog.
        const QByteArray big(8 << 20, 'x');
        for (int i = 0; i < 8; ++i) paths << writeFile(dir, QStringLiteral("%1.txt").arg(i), big);
        QPointer<ListInputDialog> dialog = openEdit(requestOf(QStringLiteral("甲")));
        dialog->setFileChooser([&](QWidget*, const QString&, const QStringList&,
                                   std::function<void(const QStringList&)> chosen) { chosen(paths); });
        CLICK_BUTTON(dialog.data(), "按钮文件");
        CLICK_BUTTON(dialog.data(), "按钮取消");
        QTRY_VERIFY(dialog.isNull());
        // Keeps the event loop running for a while after the dialog is gone, so a late delivery
        // from the reading would arrive and raise the count.
        QTest::qWait(100);
        QCOMPARE(outcome_.calls, 1);
        QVERIFY(!outcome_.accepted);
    }
};

// Supplies main with an application object and runs the private slots as tests. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(ListInputDialogTest)
#include "list_input_dialog_test.moc"
