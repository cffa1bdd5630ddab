/*
 * Runs a tool button whose menu either drops the colour or opens a colour dialog; both ways end in
 * setColour, which redraws the swatch and signals the change.
 */
#include "ui/shared/colour_picker.h"

#include <QColorDialog>
#include <QMenu>
#include <QPixmap>

namespace vesk::ui {

using namespace Qt::StringLiterals;

ColourPicker::ColourPicker(QWidget* parent) : QToolButton(parent) {
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(this);
    menu->addAction(u"默认"_s, this, [this] { setColour(kNoColour); });
    menu->addAction(u"其他颜色…"_s, this, &ColourPicker::chooseOther);
    setMenu(menu);
    showColour();
}

void ColourPicker::setColour(int colour) {
    // Setting the present colour again signals nothing, so two properties bound to each other do
    // not echo.
    if (colour == colour_) return;
    colour_ = colour;
    showColour();
    emit colourChanged(colour_);
}

// Red 255, green 128, blue 0 gives 255 + 32768 = 33023. The top byte stays 0, so a chosen black
// (0) remains distinct from kNoColour.
int ColourPicker::referenceOf(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

QColor ColourPicker::colourOf(int reference) {
    return QColor(reference & 0xFF, (reference >> 8) & 0xFF, (reference >> 16) & 0xFF);
}

void ColourPicker::chooseOther() {
    // open(), not exec(): the window's event loop keeps running while the dialog is up.
    auto* dialog = new QColorDialog(colour_ == kNoColour ? QColor(Qt::black) : colourOf(colour_), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& c) { setColour(referenceOf(c)); });
    dialog->open();
}

void ColourPicker::showColour() {
    const int side = fontMetrics().height();
    QPixmap swatch(side * 2, side);
    if (colour_ == kNoColour) {
        swatch.fill(Qt::transparent);
        setText(u"默认"_s);
    } else {
        swatch.fill(colourOf(colour_));
        setText(QString());
    }
    setIcon(QIcon(swatch));
}

} // namespace vesk::ui
