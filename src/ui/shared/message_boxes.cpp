/*
 * Builds message boxes that report their answer through a callback. The three public functions
 * differ in their buttons, the button that counts as a yes, and the usual icon; openBox does the
 * rest. It creates the box, puts in the captions, picks the modality and shows it without waiting.
 * When the box finishes, the pressed button is compared with the positive one and the result goes
 * to the caller.
 */
#include "ui/shared/message_boxes.h"

#include <QAbstractButton>
#include <QWidget>

namespace vesk::ui {

using namespace Qt::StringLiterals;

QString infoCaption() { return u"信息："_s; }

QString veskCaption() { return u"Vesk："_s; }

namespace {

struct ButtonText {
    QMessageBox::StandardButton button;
    QStringView text;
};

// The captions a Chinese system gives these buttons; Qt alone would show English.
constexpr ButtonText kButtonTexts[] = {
    {QMessageBox::Ok, u"确定"},
    {QMessageBox::Cancel, u"取消"},
    {QMessageBox::Yes, u"是(&Y)"},
    {QMessageBox::No, u"否(&N)"},
};

QMessageBox* openBox(QWidget* owner, const QString& text, QMessageBox::StandardButtons buttons,
                     QMessageBox::StandardButton positive, QMessageBox::Icon usualIcon,
                     const MessageStyle& style, std::function<void(bool)> answered) {
    // The box is parented to the top-level window, which is what window modality blocks, so it can
    // outlive a child widget passed as owner.
    QWidget* window = owner ? owner->window() : nullptr;
    auto* box = new QMessageBox(style.icon.value_or(usualIcon),
                                style.caption.isEmpty() ? infoCaption() : style.caption, text,
                                buttons, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // button() returns null for a button this box lacks, so one table serves every button set.
    for (const ButtonText& b : kButtonTexts) {
        if (QAbstractButton* button = box->button(b.button)) button->setText(b.text.toString());
    }
    box->setDefaultButton(positive);
    box->setWindowModality(window && !style.systemModal ? Qt::WindowModal : Qt::ApplicationModal);
    // With the box as context, destroying it along with its window drops the connection and the
    // answer never arrives.
    QObject::connect(box, &QDialog::finished, box, [box, positive, answered = std::move(answered)] {
        if (answered) answered(box->standardButton(box->clickedButton()) == positive);
    });
    box->show();
    return box;
}

} // namespace

QMessageBox* showMessage(QWidget* owner, const QString& text, std::function<void()> closed,
                         const MessageStyle& style) {
    std::function<void(bool)> done;
    // An empty `closed` must leave `done` empty too, because a wrapper around it would pass
    // openBox's test and then call nothing.
    if (closed) done = [closed = std::move(closed)](bool) { closed(); };
    return openBox(owner, text, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Information, style,
                   std::move(done));
}

QMessageBox* askOkCancel(QWidget* owner, const QString& text, std::function<void(bool ok)> answered,
                         const MessageStyle& style) {
    return openBox(owner, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok,
                   QMessageBox::Question, style, std::move(answered));
}

QMessageBox* askYesNo(QWidget* owner, const QString& text, std::function<void(bool yes)> answered,
                      const MessageStyle& style) {
    return openBox(owner, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
                   QMessageBox::Question, style, std::move(answered));
}

} // namespace vesk::ui
