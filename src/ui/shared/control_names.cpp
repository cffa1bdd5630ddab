#include "ui/shared/control_names.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QDialog>
#include <QGroupBox>
#include <QMainWindow>
#include <QWidget>

namespace vesk::ui {

using namespace Qt::StringLiterals;

QString spokenCaption(const QString& caption) {
    QString spoken;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // A mnemonic's mark is dropped; "&&" is one '&'.
        if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
        if (caption[i] != u'\n') spoken += caption[i];
    }
    return spoken;
}

void setCaption(QAbstractButton& button, const QString& caption) {
    button.setText(caption);
    button.setAccessibleName(spokenCaption(caption));
}

QString labelName(const QString& labelText) {
    QString name = spokenCaption(labelText).trimmed();
    while (name.endsWith(u'：') || name.endsWith(u':')) name.chop(1);
    return name.remove(u' ');
}

QString leastName(const QString& labelText) { return labelName(labelText) + u"最小"_s; }
QString mostName(const QString& labelText) { return labelName(labelText) + u"最大"_s; }

void setGroupTitle(QGroupBox& group, const QString& title) {
    group.setTitle(title);
    group.setAccessibleName(spokenCaption(title));
}

namespace {

// Qt gives a plain QWidget the client role even when it is a window of its own; dialogs,
// main windows and everything Qt itself names keep their interfaces.
QAccessibleInterface* windowRole(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->isWindow() || !className.startsWith(u"vesk::ui::"_s)) return nullptr;
    if (qobject_cast<QDialog*>(widget) || qobject_cast<QMainWindow*>(widget)) return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

void giveWindowsTheirRole() {
    static const bool installed = [] {
        QAccessible::installFactory(windowRole);
        return true;
    }();
    (void)installed;
}

} // namespace vesk::ui
