#pragma once

#include <QDialog>
#include <QTimer>
#include <chrono>

#include "ui/shared/background_work.h"

class QLabel;
class QPushButton;

namespace vesk {
class Desktop;
struct ShutdownResult;
}

namespace vesk::ui {

// "更新完毕，准备关机..": counts 30 seconds down, once a second, then asks the system to
// shut down; the operator may shut down at once or stop. The request runs off the
// window thread (the system may ask for a password first); a refusal is shown in the
// window, which stays open. Closed while the request is out, the window goes out of
// sight at once and away when the answer has come.
class ShutdownCountdown : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSeconds = 30;

    // `desktop` outlives the window. `step` is the length of one counted second.
    explicit ShutdownCountdown(Desktop& desktop, QWidget* parent = nullptr,
                               std::chrono::milliseconds step = std::chrono::seconds(1));

    // A countdown modal to `owner`, opened without waiting for it and gone when closed.
    static ShutdownCountdown* openOver(QWidget* owner, Desktop& desktop);

    int remaining() const { return remaining_; }
    // One counted second: at 0 the shutdown is asked for half a second later.
    void countOneSecond();

    // Esc and the close box stop the countdown as "停止关机！" does, rather than hide a
    // window that would still shut the computer down.
    void reject() override;

signals:
    void shutdownAnswered(bool accepted);

private:
    void shutDownNow();
    void answered(const ShutdownResult& result);

    Desktop& desktop_;
    int remaining_ = kSeconds;
    bool stopped_ = false;
    QTimer clock_;
    QTimer grace_;
    QLabel* label_ = nullptr;
    QLabel* refusal_ = nullptr;
    QPushButton* now_ = nullptr;
    bool deleteWhenAnswered_ = false;
    BackgroundWork request_;
};

} // namespace vesk::ui
