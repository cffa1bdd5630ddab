/*
 * Checks the helpers that open message boxes without blocking: each returns its box at once and
 * hands over the answer later through a callback. openKind() puts the three helpers behind one
 * call, so a data table can lead them all through the same steps, while Answers collects what the
 * callbacks report. The tests press a button or Esc, let the event loop run, and expect the box to
 * delete itself. Boxes that a failed test leaves behind are deleted in cleanup(), so they cannot
 * block the next one.
 */
#include <QMessageBox>
#include <QPointer>
#include <QtTest>
#include <optional>

#include "ui/shared/message_boxes.h"
#include "ui_test_support.h"

using namespace vesk::ui;

namespace {

enum class Kind { Message, OkCancel, YesNo };

// What the callback saw: how often it ran and with which answer.
struct Answers {
    int calls = 0;
    // Stays empty for a plain message, whose callback carries no answer; calls alone shows that it
    // ran.
    std::optional<bool> last;
};

// The callbacks hold answers by reference, so the caller's object has to live until the box has
// been answered or destroyed.
QMessageBox* openKind(Kind kind, QWidget* owner, Answers& answers, const MessageStyle& style = {}) {
    switch (kind) {
    case Kind::Message:
        return showMessage(owner, QStringLiteral("已保存所有数据！"), [&answers] { ++answers.calls; }, style);
    case Kind::OkCancel:
        return askOkCancel(owner, QStringLiteral("确实要清空所有站点配置吗？"),
                           [&answers](bool ok) { ++answers.calls, answers.last = ok; }, style);
    case Kind::YesNo:
        return askYesNo(owner, QStringLiteral("当前正在更新中，请问是否还继续退出？"),
                        [&answers](bool yes) { ++answers.calls, answers.last = yes; }, style);
    }
    // Reached only by a value outside the enum, since each enumerator returns from the switch.
    return nullptr;
}

} // namespace

// Lets Kind be a column of a test data table. The macro has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Kind)

class MessageBoxesTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        // A box with an owner is still a window of its own, so it is listed here too. The list is
        // a copy and is not disturbed by the deletions.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(w)) delete w;
        }
    }

    void answerReachesCallbackOnce_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("press");  // a caption, or "Esc"
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("icon");
        QTest::addColumn<std::optional<bool>>("answer");
        const QStringList ok{QStringLiteral("确定")};
        const QStringList okCancel{QStringLiteral("确定"), QStringLiteral("取消")};
        const QStringList yesNo{QStringLiteral("是(&Y)"), QStringLiteral("否(&N)")};
        const int info = QMessageBox::Information;
        const int question = QMessageBox::Question;
        // The empty answer expected of plain messages: closing one by OK or by Esc runs the
        // callback, but there is no choice to report.
        const std::optional<bool> none;
        QTest::newRow("message, OK") << Kind::Message << "确定" << ok << info << none;
        QTest::newRow("message, Esc") << Kind::Message << "Esc" << ok << info << none;
        QTest::newRow("OK/Cancel, OK") << Kind::OkCancel << "确定" << okCancel << question << std::optional(true);
        QTest::newRow("OK/Cancel, Cancel") << Kind::OkCancel << "取消" << okCancel << question << std::optional(false);
        QTest::newRow("OK/Cancel, Esc is Cancel") << Kind::OkCancel << "Esc" << okCancel << question << std::optional(false);
        QTest::newRow("Yes/No, Yes") << Kind::YesNo << "是(&Y)" << yesNo << question << std::optional(true);
        QTest::newRow("Yes/No, No") << Kind::YesNo << "否(&N)" << yesNo << question << std::optional(false);
        QTest::newRow("Yes/No, Esc is No") << Kind::YesNo << "Esc" << yesNo << question << std::optional(false);
    }
    void answerReachesCallbackOnce() {
        QFETCH(Kind, kind);
        QFETCH(QString, press);
        QFETCH(QStringList, buttons);
        QFETCH(int, icon);
        QFETCH(std::optional<bool>, answer);

        QWidget owner;
        owner.show();
        Answers answers;
        // A QPointer turns null when the box is destroyed, which is how the test later sees that
        // the box removed itself.
        QPointer<QMessageBox> box = openKind(kind, &owner, answers);
        // Open and returned: nothing answered yet.
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(answers.calls, 0);
        QCOMPARE(QApplication::activeModalWidget(), box.data());
        QCOMPARE(box->windowTitle(), QStringLiteral("信息："));
        QCOMPARE(int(box->icon()), icon);
        QStringList captions;
        for (QAbstractButton* b : box->buttons()) captions << b->text();
        // The order of a box's buttons is not part of the check, so both lists are sorted and only
        // the set of captions counts.
        captions.sort();
        buttons.sort();
        QCOMPARE(captions, buttons);

        if (press == QStringLiteral("Esc"))
            QTest::keyClick(box.data(), Qt::Key_Escape);
        else
            ANSWER_MODAL(press);

        // The count is taken only after the box is gone, so a second call made while it was
        // closing would show up as 2.
        QTRY_VERIFY(box.isNull());
        QCOMPARE(answers.calls, 1);
        QCOMPARE(answers.last, answer);
    }

    void modality_data() {
        QTest::addColumn<bool>("withOwner");
        QTest::addColumn<bool>("systemModal");
        QTest::addColumn<int>("modality");
        // An owner narrows the modality to its window, unless the style asks for system-modal;
        // that and a missing owner both give application-modal.
        QTest::newRow("owned: modal to its owner") << true << false << int(Qt::WindowModal);
        QTest::newRow("owned, system-modal") << true << true << int(Qt::ApplicationModal);
        QTest::newRow("no owner: modal to the program") << false << false << int(Qt::ApplicationModal);
    }
    void modality() {
        QFETCH(bool, withOwner);
        QFETCH(bool, systemModal);
        QFETCH(int, modality);
        QWidget owner;
        owner.show();
        auto* child = new QWidget(&owner);  // an owner inside a window still means that window
        MessageStyle style;
        style.systemModal = systemModal;
        Answers answers;
        QPointer<QMessageBox> box = openKind(Kind::YesNo, withOwner ? child : nullptr, answers, style);
        QCOMPARE(int(box->windowModality()), modality);
        // The helper is handed the child but must attach the box to the child's window, so the
        // expected parent is owner.
        QCOMPARE(box->parentWidget(), withOwner ? &owner : nullptr);
        // Answered so that the box is gone before answers and owner, which it still refers to,
        // leave scope.
        ANSWER_MODAL("否(&N)");
        QTRY_VERIFY(box.isNull());
    }

    void styleSetsCaptionAndIcon() {
        MessageStyle style;
        style.caption = veskCaption();
        style.icon = QMessageBox::Warning;
        Answers answers;
        QPointer<QMessageBox> box = openKind(Kind::Message, nullptr, answers, style);
        QCOMPARE(box->windowTitle(), QStringLiteral("Vesk："));
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->text(), QStringLiteral("已保存所有数据！"));
        ANSWER_MODAL("确定");
        QTRY_COMPARE(answers.calls, 1);
    }

    // A callback may ask the next question straight away.
    void callbackOpensNextBox() {
        std::optional<bool> second;
        // Both lambdas refer to the test's own variable, so the inner one stays valid after the
        // first callback has been destroyed. The first answer is ignored; only the second box sets
        // the value.
        askOkCancel(nullptr, QStringLiteral("第一问"), [&second](bool) {
            askYesNo(nullptr, QStringLiteral("第二问"), [&second](bool yes) { second = yes; });
        });
        ANSWER_MODAL("确定");
        WAIT_FOR_MODAL(next, QMessageBox);
        QCOMPARE(next->text(), QStringLiteral("第二问"));
        ANSWER_MODAL("是(&Y)");
        QTRY_COMPARE(second, std::optional(true));
    }
};

QTEST_MAIN(MessageBoxesTest)
#include "message_boxes_test.moc"
