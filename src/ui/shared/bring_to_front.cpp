#include "ui/shared/bring_to_front.h"

#include <QWidget>

namespace vesk::ui {

void bringToFront(QWidget* window) {
    if (!window) return;
    window = window->window();
    // Clear only the minimized flag, before showing: show() of a minimized window would
    // show it minimized, and showNormal() would drop a maximized state.
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace vesk::ui
