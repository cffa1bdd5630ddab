#pragma once

// What a control shows and what assistive technology reads for it, set in one place.
// A button's accessible name is its caption as read (no mnemonic '&', a two-line
// caption on one line), whenever the caption changes; a control that a label names is
// named by the label's text, with 最小/最大 or 起始/终止 where two share one label.

#include <QString>

class QAbstractButton;
class QGroupBox;
class QLabel;
class QWidget;

namespace vesk::ui {

// The caption as assistive technology reads it.
QString spokenCaption(const QString& caption);
void setCaption(QAbstractButton& button, const QString& caption);

// A button of a window's design under its control name, with its caption.
template <class Button>
Button* makeNamedButton(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new Button(parent);
    b->setObjectName(name);
    setCaption(*b, caption);
    return b;
}

// A label's text as a name: without the colon at its end, the blanks that space its
// characters out and a mnemonic's '&'.
QString labelName(const QString& labelText);
// The names of the two boxes that share one label: its name with 最小 and 最大.
QString leastName(const QString& labelText);
QString mostName(const QString& labelText);
// A group box's title, which is also its own name (Qt would otherwise read the title
// of an enclosing group for it).
void setGroupTitle(QGroupBox& group, const QString& title);

// Top-level windows of QWidget classes read as windows, not as panels. Idempotent;
// every secondary window calls it before it is shown.
void giveWindowsTheirRole();

} // namespace vesk::ui
