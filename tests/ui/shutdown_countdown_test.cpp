/*
 * Exercises the shutdown countdown window against a fake desktop that counts shutdown requests and
 * gives a preset answer. Some tests give the window an hour-long tick and step it by hand, so the
 * label and remaining seconds can be checked exactly; others use ticks of a few milliseconds to
 * watch its own clock. Requests run on another thread, so a test that sends one waits for the
 * answer signal, or for the window's deletion, before the fake goes out of scope.
 */
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <thread>

#include "platform/desktop.h"
#include "ui/main_window/shutdown_countdown.h"

using namespace vesk;
using namespace vesk::ui;
using namespace std::chrono_literals;

namespace {

// Records the shutdown requests and answers them as told; nothing reaches the machine.
// A test waits for the window's answer signal before it lets the fake go, as the request
// runs on a thread of its own.
class RecordingDesktop final : public Desktop {
public:
    explicit RecordingDesktop(ShutdownResult answer = {true, {}}) : answer_(std::move(answer)) {}
    ShutdownResult shutDown() override {
        // Counted before the hold, so a test can see that a request is out while its answer is
        // still pending.
        ++shutdowns;
        while (holdAnswer) std::this_thread::sleep_for(1ms);  // the system asks for a password
        return answer_;
    }
    bool showInFileManager(const std::string&) override { return false; }
    bool openFolder(const std::string&) override { return false; }
    bool openUrl(const std::string&) override { return false; }
    bool startProgram(const std::string&) override { return false; }

    // Atomic because the request's thread and the test's thread use both fields at the same time.
    std::atomic<int> shutdowns{0};
    std::atomic<bool> holdAnswer{false};

private:
    const ShutdownResult answer_;
};

constexpr auto kByHand = 1h;  // the test counts the seconds itself

QString label(ShutdownCountdown& c) { return c.findChild<QLabel*>(QStringLiteral("标签1"))->text(); }
QLabel* refusal(ShutdownCountdown& c) { return c.findChild<QLabel*>(QStringLiteral("标签原因")); }
QPushButton* button(ShutdownCountdown& c, const char* name) { return c.findChild<QPushButton*>(QString::fromUtf8(name)); }

// Visible boxes only, so one that is closed but not yet destroyed is not counted.
QList<QMessageBox*> messageBoxes() {
    QList<QMessageBox*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) out << box;
    return out;
}

// Does not return to the event loop between seconds, so after 30 of them the grace period before
// the request is still running.
void count(ShutdownCountdown& c, int seconds) {
    for (int i = 0; i < seconds; ++i) c.countOneSecond();
}

} // namespace

class ShutdownCountdownTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before every test function and data row; a box left open by an earlier one
    // would upset the exact box counts.
    void init() {
        for (QMessageBox* box : messageBoxes()) delete box;
    }

    void countsDownThenShutsDown() {
        // Declared before the window so that it is destroyed after it.
        RecordingDesktop desktop;
        ShutdownCountdown countdown(desktop, nullptr, kByHand);
        QSignalSpy answers(&countdown, &ShutdownCountdown::shutdownAnswered);
        countdown.show();
        QCOMPARE(label(countdown), QStringLiteral("距离关机还有 30 秒"));
        count(countdown, 1);
        QCOMPARE(label(countdown), QStringLiteral("距离关机还有 29 秒"));
        count(countdown, 28);
        QCOMPARE(label(countdown), QStringLiteral("距离关机还有 1 秒"));
        count(countdown, 1);
        QCOMPARE(label(countdown), QStringLiteral("距离关机还有 0 秒"));
        QCOMPARE(desktop.shutdowns.load(), 0);  // half a second's grace first
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(desktop.shutdowns.load(), 1);
        QCOMPARE(label(countdown), QStringLiteral("距离关机还有 0 秒"));
        // Seconds counted past zero must neither go negative nor ask again. The 600 ms wait
        // outlasts the half-second grace, so a second request would show up in the count.
        count(countdown, 3);
        QCOMPARE(countdown.remaining(), 0);
        QTest::qWait(600);
        QCOMPARE(desktop.shutdowns.load(), 1);
        QVERIFY(countdown.isVisible());  // until the system goes down
        QVERIFY(!refusal(countdown)->isVisible());
    }

    void itsOwnClockDrivesIt() {
        RecordingDesktop desktop;
        ShutdownCountdown countdown(desktop, nullptr, 10ms);
        QSignalSpy answers(&countdown, &ShutdownCountdown::shutdownAnswered);
        // Thirty ticks of 10 ms plus the grace come to about 0.8 s; the long limit only leaves
        // room for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 20000);
        QCOMPARE(desktop.shutdowns.load(), 1);
        QCOMPARE(label(countdown), QStringLiteral("距离关机还有 0 秒"));
    }

    void stopping_data() {
        QTest::addColumn<int>("secondsFirst");
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("at once") << 0 << false;
        QTest::newRow("half-way") << 12 << false;
        // Thirty counted seconds reach 0, and the stop follows before the event loop has run, so
        // it must cancel a request that is already due.
        QTest::newRow("in the grace after 0") << 30 << false;
        QTest::newRow("by Esc") << 5 << true;
    }

    void stopping() {
        QFETCH(int, secondsFirst);
        QFETCH(bool, byEscape);
        RecordingDesktop desktop;
        ShutdownCountdown countdown(desktop, nullptr, kByHand);
        countdown.show();
        count(countdown, secondsFirst);
        if (byEscape) QTest::keyClick(&countdown, Qt::Key_Escape);
        else button(countdown, "按钮停止")->click();
        QVERIFY(!countdown.isVisible());
        // The click or key press has returned with the box still open, so the box cannot be run by
        // a blocking exec(), which would hang the test.
        const QList<QMessageBox*> boxes = messageBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0]->text(), QStringLiteral("已停止关机倒计时！"));
        QCOMPARE(boxes[0]->windowTitle(), QStringLiteral("信息："));
        // Forty seconds is more than the whole countdown and 700 ms more than the grace, so a
        // stopped window that still counted would be caught.
        count(countdown, 40);
        QTest::qWait(700);
        QCOMPARE(desktop.shutdowns.load(), 0);
        QCOMPARE(messageBoxes().size(), 1);
    }

    void shutsDownAtOnce() {
        RecordingDesktop desktop;
        ShutdownCountdown countdown(desktop, nullptr, kByHand);
        QSignalSpy answers(&countdown, &ShutdownCountdown::shutdownAnswered);
        countdown.show();
        auto* now = button(countdown, "按钮立即");
        now->click();
        QVERIFY(!now->isEnabled());
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers[0][0].toBool(), true);
        QCOMPARE(desktop.shutdowns.load(), 1);
        // The button bypasses the countdown and leaves the seconds untouched.
        QCOMPARE(countdown.remaining(), 30);
        QVERIFY(countdown.isVisible());
        QVERIFY(messageBoxes().isEmpty());
    }

    // A refusal is said in the window, with the system's reason; the window stays, stops
    // counting and lets the operator try again or stop.
    void refusalIsShown() {
        RecordingDesktop desktop({false, "Access denied"});
        // The clock really runs here, so that its halt can be observed: 200 ms would be ten ticks
        // if the refusal had not stopped it.
        ShutdownCountdown countdown(desktop, nullptr, 20ms);
        countdown.show();
        QSignalSpy answers(&countdown, &ShutdownCountdown::shutdownAnswered);
        auto* now = button(countdown, "按钮立即");
        now->click();
        QTRY_VERIFY(refusal(countdown)->isVisible());
        QCOMPARE(refusal(countdown)->text(), QStringLiteral("关机请求被拒绝：Access denied"));
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers[0][0].toBool(), false);
        QVERIFY(countdown.isVisible());
        QVERIFY(now->isEnabled());
        const int left = countdown.remaining();
        QVERIFY(left > 0);
        QTest::qWait(200);
        QCOMPARE(countdown.remaining(), left);
        now->click();
        QTRY_COMPARE(answers.size(), 2);
        QCOMPARE(desktop.shutdowns.load(), 2);
    }

    // Stopped while the request is out: the window goes out of sight at once, without
    // waiting for the system's answer, and away once the answer has come.
    void stoppedWhileTheRequestIsOut() {
        RecordingDesktop desktop;
        // Set before the click, so the request's thread is sure to stay inside shutDown().
        desktop.holdAnswer = true;
        QWidget owner;
        owner.show();
        // The window deletes itself; QPointer turns null when it does, which the checks below rely
        // on.
        QPointer<ShutdownCountdown> countdown = ShutdownCountdown::openOver(&owner, desktop);
        QSignalSpy answers(countdown.data(), &ShutdownCountdown::shutdownAnswered);
        button(*countdown, "按钮立即")->click();
        // Stopping only makes sense here once the request has entered the fake; an earlier stop
        // would test a different case.
        QTRY_COMPARE(desktop.shutdowns.load(), 1);
        button(*countdown, "按钮停止")->click();
        QVERIFY(!countdown.isNull());
        QVERIFY(!countdown->isVisible());
        desktop.holdAnswer = false;
        QTRY_VERIFY(countdown.isNull());
        QCOMPARE(answers.size(), 0);  // nobody is told of a shutdown that was stopped
    }

    void opensModalToItsOwnerWithoutWaiting() {
        RecordingDesktop desktop;
        QWidget owner;
        owner.show();
        QPointer<ShutdownCountdown> countdown = ShutdownCountdown::openOver(&owner, desktop);
        QVERIFY(countdown->isVisible());
        QCOMPARE(countdown->windowModality(), Qt::WindowModal);
        QCOMPARE(countdown->windowTitle(), QStringLiteral("更新完毕，准备关机.."));
        button(*countdown, "按钮停止")->click();
        QTRY_VERIFY(countdown.isNull());  // deleted once closed
        QCOMPARE(messageBoxes().size(), 1);
        // The box belongs to the owner and not to the countdown, whose deletion would otherwise
        // take the message away with it.
        QCOMPARE(messageBoxes()[0]->parentWidget(), &owner);
        QCOMPARE(desktop.shutdowns.load(), 0);
    }
};

QTEST_MAIN(ShutdownCountdownTest)
#include "shutdown_countdown_test.moc"
