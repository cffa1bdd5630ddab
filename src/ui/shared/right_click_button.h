#pragma once

#include <QPushButton>

namespace vesk::ui {

// A push button that also answers the right mouse button: a right press and release
// over it emit rightClicked() (the left button keeps clicked()). From the keyboard the
// menu key and Shift+F10, the keys of a context menu, are its right click.
class RightClickButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

signals:
    void rightClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool rightDown_ = false;
};

} // namespace vesk::ui
