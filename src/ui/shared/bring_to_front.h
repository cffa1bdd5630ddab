#pragma once

class QWidget;

namespace vesk::ui {

// Puts a top-level window in front of the others with the keyboard focus: shown if
// hidden, restored if minimized (a maximized window stays maximized), raised and
// activated. For a child widget, its window is brought.
void bringToFront(QWidget* window);

} // namespace vesk::ui
