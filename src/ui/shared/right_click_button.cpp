/*
 * Turns a right press and release inside the button, or a context-menu key, into rightClicked(),
 * and hands other keys and mouse buttons on to QPushButton.
 */
#include "ui/shared/right_click_button.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace vesk::ui {

void RightClickButton::keyPressEvent(QKeyEvent* event) {
    const bool menuKey = event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier;
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (!menuKey && !shiftF10) {
        QPushButton::keyPressEvent(event);
        return;
    }
    event->accept();
    if (isEnabled()) emit rightClicked();
}

void RightClickButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        rightDown_ = isEnabled();
        setDown(rightDown_);
        event->accept();
        return;
    }
    QPushButton::mousePressEvent(event);
}

void RightClickButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // The flag is cleared before the signal goes out, so a slot finds the button at rest.
        // Releasing outside the button's rectangle emits nothing, which lets the user cancel by
        // dragging off.
        const bool wasDown = rightDown_;
        rightDown_ = false;
        setDown(false);
        event->accept();
        if (wasDown && isEnabled() && rect().contains(event->position().toPoint())) emit rightClicked();
        return;
    }
    QPushButton::mouseReleaseEvent(event);
}

} // namespace vesk::ui
