#pragma once

// The program's message boxes. None of them waits in a nested event loop: each opens
// and returns at once, and the answer arrives later through the callback.

#include <QMessageBox>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace vesk::ui {

// The caption of plain messages and questions, and the one of the text-list dialog and
// the configuration store.
QString infoCaption();
QString veskCaption();

struct MessageStyle {
    QString caption;                          // empty: infoCaption()
    std::optional<QMessageBox::Icon> icon;    // absent: the kind's usual icon
    // Blocks every window of the program, not only the owner's.
    bool systemModal = false;
};

// An information box with one OK button. `closed` runs once the box is gone.
// Without an owner the box blocks the whole program. The box deletes itself when it
// closes; the pointer is only good until then.
QMessageBox* showMessage(QWidget* owner, const QString& text, std::function<void()> closed = {},
                         const MessageStyle& style = {});

// A question with OK and Cancel; `answered(true)` for OK. Escape or the close box is
// Cancel.
QMessageBox* askOkCancel(QWidget* owner, const QString& text, std::function<void(bool ok)> answered,
                         const MessageStyle& style = {});

// A question with Yes and No; `answered(true)` for Yes. Escape is No.
QMessageBox* askYesNo(QWidget* owner, const QString& text, std::function<void(bool yes)> answered,
                      const MessageStyle& style = {});

} // namespace vesk::ui
