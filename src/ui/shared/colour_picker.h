#pragma once

#include <QToolButton>

class QColor;

namespace vesk::ui {

// A button that shows a colour and lets the operator choose another one or the
// default. The colour is a colour reference with red in the lowest byte; kNoColour
// (the default) means none was chosen.
class ColourPicker : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(int colour READ colour WRITE setColour NOTIFY colourChanged)
public:
    static constexpr int kNoColour = static_cast<int>(0xFF000000u);

    explicit ColourPicker(QWidget* parent = nullptr);

    int colour() const { return colour_; }
    void setColour(int colour);

    static int referenceOf(const QColor& colour);
    static QColor colourOf(int reference);

signals:
    void colourChanged(int colour);

private:
    void chooseOther();
    void showColour();

    int colour_ = kNoColour;
};

} // namespace vesk::ui
