/*
 * Reads and writes widget state in the form the control-state store uses. The save and restore
 * functions build a WidgetControls over the window and pass it to the store, which reaches the
 * widgets by index. The constructor picks the widgets that take part; controlState and
 * setControlState then switch on the recorded kind. Text is converted between UTF-16 and GBK on
 * the way. Several setters leave a widget alone when it already holds the wanted value.
 */
#include "ui/shared/widget_controls.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>
#include <QWidget>

#include <algorithm>

#include "ui/shared/qt_text.h"

namespace vesk::ui {

using namespace Qt::StringLiterals;

namespace {

std::vector<std::string> toGbkList(const QStringList& list) {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(list.size()));
    for (const QString& s : list) out.push_back(toGbk(s));
    return out;
}

QStringList fromGbkList(const std::vector<std::string>& list) {
    QStringList out;
    out.reserve(static_cast<qsizetype>(list.size()));
    for (const std::string& s : list) out << fromGbk(s);
    return out;
}

QStringList comboItems(const QComboBox& box) {
    QStringList out;
    for (int i = 0; i < box.count(); ++i) out << box.itemText(i);
    return out;
}

QStringList listItems(const QListWidget& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) out << list.item(i)->text();
    return out;
}

bool hasColour(const QWidget& w) {
    bool ok = false;
    // toInt() reports failure for a missing property as well as for one that does not convert, so
    // this one call tests both.
    w.property("colour").toInt(&ok);
    return ok;
}

// Whether the widget's class can hold the state of the kind its name gives.
bool holds(ControlKind kind, QWidget& w) {
    switch (kind) {
    case ControlKind::Button:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton: return qobject_cast<QAbstractButton*>(&w) != nullptr;
    case ControlKind::EditBox:
        return qobject_cast<QLineEdit*>(&w) || qobject_cast<QPlainTextEdit*>(&w) || qobject_cast<QTextEdit*>(&w);
    case ControlKind::ComboBox: return qobject_cast<QComboBox*>(&w) != nullptr;
    case ControlKind::ListBox:
    case ControlKind::CheckListBox: return qobject_cast<QListWidget*>(&w) != nullptr;
    case ControlKind::ColourPicker: return hasColour(w);
    case ControlKind::Other: break;
    }
    return false;
}

// True when no window lies between the widget and the root.
bool inWindow(const QWidget* w, const QWidget* root) {
    // The walk starts at the widget itself, so a child that is a window is excluded too. It stops
    // before testing the root, which is normally a window and would otherwise exclude everything.
    for (const QWidget* p = w; p && p != root; p = p->parentWidget())
        if (p->isWindow()) return false;
    return true;
}

void setChecked(QAbstractButton& b, bool on) {
    // Returning early avoids touching exclusivity when there is nothing to change.
    if (b.isChecked() == on) return;
    QButtonGroup* group = b.group();
    const bool groupExclusive = group && group->exclusive();
    const bool autoExclusive = b.autoExclusive();
    if (on || (!groupExclusive && !autoExclusive)) {
        b.setChecked(on);
        return;
    }
    // An exclusive button will not untick itself, yet the saved state may have none
    // of its group ticked.
    if (group) group->setExclusive(false);
    b.setAutoExclusive(false);
    b.setChecked(false);
    // Both settings go back to the values read above. Left off, a later click could leave two
    // buttons of the group ticked.
    b.setAutoExclusive(autoExclusive);
    if (group) group->setExclusive(groupExclusive);
}

QString editText(QWidget& w) {
    if (auto* line = qobject_cast<QLineEdit*>(&w)) return line->text();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(&w)) return plain->toPlainText();
    if (auto* rich = qobject_cast<QTextEdit*>(&w)) return rich->toPlainText();
    return {};
}

void setEditText(QWidget& w, const QString& text) {
    if (editText(w) == text) return;  // keeps the cursor and the undo history
    if (auto* line = qobject_cast<QLineEdit*>(&w)) line->setText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(&w)) plain->setPlainText(text);
    else if (auto* rich = qobject_cast<QTextEdit*>(&w)) rich->setPlainText(text);
}

void setComboState(QComboBox& box, const ControlState& s) {
    // Taken before the items change, because clear() and setCurrentIndex() rewrite the edit text.
    // If the box shows "a" and the restored index brings "b", a stored text of "a" equals
    // textBefore and "b" stays; a stored "c" differs and replaces it.
    const QString textBefore = box.currentText();
    const QStringList items = fromGbkList(s.items);
    if (items != comboItems(box)) {
        box.clear();
        box.addItems(items);
    }
    // The index comes after the items, since filling an empty box can select its first row by
    // itself. An index of -1 leaves no row selected.
    if (box.currentIndex() != s.currentIndex) box.setCurrentIndex(s.currentIndex);
    // The store hands back the text it was given unless it read a saved one; only a
    // saved one may replace the text that the restored index brought.
    const QString text = fromGbk(s.text);
    if (box.isEditable() && text != textBefore) box.setEditText(text);
}

void setListItems(QListWidget& list, const std::vector<std::string>& items, bool checkable) {
    const QStringList texts = fromGbkList(items);
    // Equal texts keep the existing items, with their flags and any other data attached to them; a
    // single difference rebuilds the whole list.
    if (texts == listItems(list)) return;
    list.clear();
    list.addItems(texts);
    if (!checkable) return;
    for (int i = 0; i < list.count(); ++i) {
        QListWidgetItem* item = list.item(i);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An item shows a check box only once it has a check state, so the flag alone is not
        // enough.
        item->setCheckState(Qt::Unchecked);
    }
}

// Callers ask about rows the list has, so a saved row beyond its end is ignored.
bool marks(const std::vector<int>& rows, int row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); }

} // namespace

QString tagOf(const QWidget& widget) { return widget.property(kTagProperty).toString(); }
void setTag(QWidget& widget, const QString& tag) { widget.setProperty(kTagProperty, tag); }
QString noSaveTag() { return u"禁止保存"_s; }

std::string plainTextToGbk(const QString& text) {
    QString crlf = text;
    // Existing CR LF pairs are reduced first, so that none becomes CR CR LF: "a\r\nb\nc" turns
    // into "a\nb\nc" and then "a\r\nb\r\nc".
    crlf.replace(u"\r\n"_s, u"\n"_s).replace(u'\n', u"\r\n"_s);
    return toGbk(crlf);
}

QString plainTextFromGbk(std::string_view gbk) {
    return fromGbk(gbk).replace(u"\r\n"_s, u"\n"_s);
}

WidgetControls::WidgetControls(QWidget& window) {
    // The pointers are collected once and not owned. Widgets added later are not seen, and the
    // object must not be used after one of the collected widgets is destroyed.
    for (QWidget* w : window.findChildren<QWidget*>()) {
        const std::string name = toGbk(w->objectName());
        const ControlKind kind = controlKindOf(name);
        // The holds() test is what allows the casts in controlState and setControlState to be
        // dereferenced without a null check.
        if (kind == ControlKind::Other || !inWindow(w, &window) || !holds(kind, *w)) continue;
        controls_.push_back({w, name, kind});
    }
}

int WidgetControls::controlCount() const { return static_cast<int>(controls_.size()); }

std::string WidgetControls::controlName(int index) const { return controls_[static_cast<size_t>(index)].name; }

ControlState WidgetControls::controlState(int index) const {
    // The index is not checked; it must lie between 0 and controlCount() - 1.
    const Control& c = controls_[static_cast<size_t>(index)];
    QWidget& w = *c.widget;
    ControlState s;
    // The tag is reported for every kind, though setControlState writes it back for buttons alone.
    s.tag = toGbk(tagOf(w));
    switch (c.kind) {
    case ControlKind::Button: break;
    case ControlKind::EditBox: s.text = plainTextToGbk(editText(w)); break;
    case ControlKind::CheckBox:
    case ControlKind::RadioButton: s.checked = qobject_cast<QAbstractButton*>(&w)->isChecked(); break;
    case ControlKind::ComboBox: {
        auto& box = *qobject_cast<QComboBox*>(&w);
        s.currentIndex = box.currentIndex();
        s.items = toGbkList(comboItems(box));
        s.text = toGbk(box.currentText());
        break;
    }
    case ControlKind::ListBox: {
        auto& list = *qobject_cast<QListWidget*>(&w);
        s.items = toGbkList(listItems(list));
        for (int i = 0; i < list.count(); ++i)
            if (list.item(i)->isSelected()) s.marked.push_back(i);
        break;
    }
    case ControlKind::CheckListBox: {
        auto& list = *qobject_cast<QListWidget*>(&w);
        s.items = toGbkList(listItems(list));
        s.currentIndex = list.currentRow();
        for (int i = 0; i < list.count(); ++i)
            if (list.item(i)->checkState() == Qt::Checked) s.marked.push_back(i);
        break;
    }
    case ControlKind::ColourPicker: s.colour = w.property("colour").toInt(); break;
    case ControlKind::Other: break;
    }
    return s;
}

void WidgetControls::setControlState(int index, const ControlState& s) {
    const Control& c = controls_[static_cast<size_t>(index)];
    QWidget& w = *c.widget;
    switch (c.kind) {
    case ControlKind::Button: setTag(w, fromGbk(s.tag)); break;
    case ControlKind::EditBox: setEditText(w, plainTextFromGbk(s.text)); break;
    case ControlKind::CheckBox:
    case ControlKind::RadioButton: setChecked(*qobject_cast<QAbstractButton*>(&w), s.checked); break;
    case ControlKind::ComboBox: setComboState(*qobject_cast<QComboBox*>(&w), s); break;
    case ControlKind::ListBox: {
        auto& list = *qobject_cast<QListWidget*>(&w);
        setListItems(list, s.items, false);
        // Rows are set both ways, so a selection made before the restore goes unless it was saved.
        for (int i = 0; i < list.count(); ++i) list.item(i)->setSelected(marks(s.marked, i));
        break;
    }
    case ControlKind::CheckListBox: {
        auto& list = *qobject_cast<QListWidget*>(&w);
        setListItems(list, s.items, true);
        // A saved row past the end means no current row: 5 in a list of 3 rows becomes -1.
        list.setCurrentRow(s.currentIndex < list.count() ? s.currentIndex : -1);
        for (int i = 0; i < list.count(); ++i)
            list.item(i)->setCheckState(marks(s.marked, i) ? Qt::Checked : Qt::Unchecked);
        break;
    }
    case ControlKind::ColourPicker: w.setProperty("colour", s.colour); break;
    case ControlKind::Other: break;
    }
}

void saveWindowControls(ConfigFile& file, QWidget& window, const QString& section,
                        const ControlStoreOptions& options) {
    const WidgetControls controls(window);
    saveControls(file, controls, toGbk(section), options);
}

void restoreWindowControls(ConfigFile& file, QWidget& window, const QString& section,
                           const ControlStoreOptions& options) {
    // Built anew for this call, so it covers the widgets that exist now; the window must be fully
    // populated first.
    WidgetControls controls(window);
    restoreControls(file, controls, toGbk(section), options);
}

} // namespace vesk::ui
