#include "ui/shared/right_click_button.h"

#include <QMouseEvent>

namespace vesk::ui {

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
