#pragma once

// Helpers of the interface tests: controls are found by their object names, buttons
// clicked as a user would (only when shown, enabled and not blocked by a modal window),
// open boxes answered by their button captions. Waiting is done with QTRY_* and
// QTest::qWaitFor, never with fixed sleeps.
//
// The macros fail the running test with a message that says what was missing:
//   FIND_WIDGET(body, QPlainTextEdit, dialog, "编辑框正文");
//   CLICK_BUTTON(dialog, "按钮确定");
//   WAIT_FOR_MODAL(box, QMessageBox);
//   ANSWER_MODAL("是(&Y)");

#include <QAbstractButton>
#include <QApplication>
#include <QString>
#include <QWidget>
#include <QtTest>

namespace vesk::ui::test {

// The object called `name`: `root` itself or one of its descendants; nullptr if none.
template <class T = QWidget>
T* findNamed(QObject* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) {
        if (T* self = qobject_cast<T*>(root)) return self;
    }
    return root->findChild<T*>(name);
}

inline QString withoutMnemonic(QString text) {
    text.remove(QLatin1Char('&'));
    return text;
}

// True when a modal window other than the widget's own keeps input from it.
inline bool blockedByModal(const QWidget* widget) {
    const QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == widget->window()) return false;
    if (modal->windowModality() == Qt::ApplicationModal) return true;
    for (const QWidget* p = modal->parentWidget(); p; p = p->parentWidget()) {
        if (p->window() == widget->window()) return true;
    }
    return false;
}

// Clicks `button` when a user could; empty on success, otherwise the reason.
inline QString clickIfUsable(QAbstractButton* button, const QString& label) {
    if (!button->isVisible()) return QStringLiteral("button %1 is not shown").arg(label);
    if (!button->isEnabled()) return QStringLiteral("button %1 is disabled").arg(label);
    if (blockedByModal(button))
        return QStringLiteral("button %1 is blocked by the open window \"%2\"")
            .arg(label, QApplication::activeModalWidget()->windowTitle());
    QTest::mouseClick(button, Qt::LeftButton);
    return {};
}

inline QString clickNamed(QObject* root, const QString& name) {
    auto* button = findNamed<QAbstractButton>(root, name);
    if (!button) return QStringLiteral("no button named %1").arg(name);
    return clickIfUsable(button, name);
}

// The modal window open now, waiting a little for one to appear.
inline QWidget* openModal(int timeoutMs = 2000) {
    (void)QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, timeoutMs);
    return QApplication::activeModalWidget();
}

// Presses the button captioned `caption` (the '&' of a mnemonic ignored) in the modal
// window open now.
inline QString answerModal(const QString& caption, int timeoutMs = 2000) {
    QWidget* modal = openModal(timeoutMs);
    if (!modal) return QStringLiteral("no modal window is open to answer %1").arg(caption);
    QStringList seen;
    for (QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
        if (withoutMnemonic(button->text()) == withoutMnemonic(caption)) return clickIfUsable(button, caption);
        seen << button->text();
    }
    return QStringLiteral("\"%1\" has no button %2 (buttons: %3)")
        .arg(modal->windowTitle(), caption, seen.join(QStringLiteral(", ")));
}

} // namespace vesk::ui::test

#define FIND_WIDGET(var, Type, root, name)                                                        \
    Type* var = ::vesk::ui::test::findNamed<Type>((root), QString(name));                  \
    QVERIFY2(var != nullptr, qPrintable(QStringLiteral("no " #Type " named %1").arg(QString(name))))

#define CLICK_BUTTON(root, name)                                                                   \
    do {                                                                                           \
        const QString why_ = ::vesk::ui::test::clickNamed((root), QString(name));           \
        QVERIFY2(why_.isEmpty(), qPrintable(why_));                                                \
    } while (false)

#define WAIT_FOR_MODAL(var, Type)                                                                  \
    Type* var = nullptr;                                                                           \
    QTRY_VERIFY2((var = qobject_cast<Type*>(QApplication::activeModalWidget())) != nullptr,        \
                 "no " #Type " is open")

#define ANSWER_MODAL(caption)                                                                      \
    do {                                                                                           \
        const QString why_ = ::vesk::ui::test::answerModal(QString(caption));               \
        QVERIFY2(why_.isEmpty(), qPrintable(why_));                                                \
    } while (false)
