/*
 * Runs the shutdown countdown as a chain of two timers and one background request. clock_ drives
 * countOneSecond(); at zero it hands over to grace_, which leads to shutDownNow(), the slot the
 * immediate button uses too. The request's result comes back through answered(), which either
 * reports it or finishes the deletion of a window closed in the meantime. stopped_ is set once by
 * reject() and blocks further counting and new requests.
 */
#include "ui/main_window/shutdown_countdown.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/desktop.h"
#include "ui/shared/control_names.h"
#include "ui/shared/message_boxes.h"
#include "ui/shared/qt_text.h"
#include "ui/shared/widget_controls.h"

namespace vesk::ui {

using namespace Qt::StringLiterals;

namespace {

QString countdownText(int seconds) { return u"距离关机还有 %1 秒"_s.arg(seconds); }

} // namespace

ShutdownCountdown::ShutdownCountdown(Desktop& desktop, QWidget* parent, std::chrono::milliseconds step)
    : QDialog(parent), desktop_(desktop) {
    setWindowTitle(u"更新完毕，准备关机.."_s);

    label_ = new QLabel(countdownText(remaining_), this);
    label_->setObjectName(u"标签1"_s);
    label_->setAlignment(Qt::AlignCenter);
    QFont big = label_->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    label_->setFont(big);
    refusal_ = new QLabel(this);
    refusal_->setObjectName(u"标签原因"_s);
    refusal_->setAlignment(Qt::AlignCenter);
    refusal_->setWordWrap(true);
    refusal_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    refusal_->hide();
    auto* stop = makeNamedButton<QPushButton>(this, u"按钮停止"_s, u"停止关机！"_s);
    now_ = makeNamedButton<QPushButton>(this, u"按钮立即"_s, u"立即关机！"_s);
    // Enter must not shut the computer down or stop the countdown by accident.
    for (QPushButton* b : {stop, now_}) b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(stop);
    buttons->addStretch();
    buttons->addWidget(now_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_, 1);
    layout->addWidget(refusal_);
    layout->addLayout(buttons);

    connect(stop, &QPushButton::clicked, this, &ShutdownCountdown::reject);
    connect(now_, &QPushButton::clicked, this, &ShutdownCountdown::shutDownNow);
    clock_.setInterval(step);
    connect(&clock_, &QTimer::timeout, this, &ShutdownCountdown::countOneSecond);
    // The half second between reaching 0 and the request lets the label show 0 and leaves a last
    // moment in which reject() can still stop grace_.
    grace_.setSingleShot(true);
    grace_.setInterval(500);
    connect(&grace_, &QTimer::timeout, this, &ShutdownCountdown::shutDownNow);
    // Counting begins at construction, not when the dialog is shown.
    clock_.start();
    resize(484, 166);
}

ShutdownCountdown* ShutdownCountdown::openOver(QWidget* owner, Desktop& desktop) {
    auto* countdown = new ShutdownCountdown(desktop, owner);
    countdown->setAttribute(Qt::WA_DeleteOnClose);
    countdown->open();
    return countdown;
}

void ShutdownCountdown::countOneSecond() {
    // This method is public, so it may be called after the end: the guard keeps remaining_ from
    // going below 0 and grace_ from being started again.
    if (remaining_ <= 0 || stopped_) return;
    --remaining_;
    label_->setText(countdownText(remaining_));
    if (remaining_ == 0) {
        clock_.stop();
        grace_.start();
    }
}

void ShutdownCountdown::reject() {
    // A second call would show the message again.
    if (stopped_) return;
    stopped_ = true;
    clock_.stop();
    grace_.stop();
    // The message outlives this window, on its owner.
    showMessage(parentWidget(), u"已停止关机倒计时！"_s);
    // Deleting the window now would wait for the request on the window thread.
    if (request_.busy() && testAttribute(Qt::WA_DeleteOnClose)) {
        // With the attribute off, closing below merely hides the dialog, and answered() deletes it
        // later.
        setAttribute(Qt::WA_DeleteOnClose, false);
        deleteWhenAnswered_ = true;
    }
    QDialog::reject();
}

void ShutdownCountdown::shutDownNow() {
    // The button and grace_ can both arrive here; while one request is out, the other call does
    // nothing.
    if (request_.busy() || stopped_) return;
    now_->setEnabled(false);
    // The work captures the Desktop pointer rather than this, so it touches no widget off the
    // window thread.
    request_.run(
        this, [desktop = &desktop_](std::stop_token) { return desktop->shutDown(); },
        [this](const ShutdownResult& result) { answered(result); });
}

void ShutdownCountdown::answered(const ShutdownResult& result) {
    // The window was closed while waiting, so nothing is shown or emitted any more.
    if (deleteWhenAnswered_) {
        deleteLater();
        return;
    }
    if (!result.accepted) {
        // Counting on would only ask again and be refused again.
        clock_.stop();
        refusal_->setText(u"关机请求被拒绝："_s + fromGbk(result.reason));
        refusal_->show();
        // After a refusal the operator may ask again by hand; after an acceptance the button stays
        // disabled.
        now_->setEnabled(true);
    }
    emit shutdownAnswered(result.accepted);
}

} // namespace vesk::ui
