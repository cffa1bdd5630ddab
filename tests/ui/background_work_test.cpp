// The window layer's one way of working off the window thread: results come back on the
// window thread in the order they were sent, never to a context that has gone or after
// a cancel, and no work outlives its BackgroundWork.

#include <QObject>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "ui/shared/background_work.h"

using namespace vesk::ui;

class BackgroundWorkTest : public QObject {
    Q_OBJECT

private slots:
    // What the work posts and what it returns arrive on the window thread, in order,
    // while the work itself ran elsewhere.
    void resultsArriveOnTheWindowThreadInOrder() {
        QObject context;
        BackgroundWork work;
        std::atomic<bool> ranElsewhere = false;
        std::vector<int> seen;
        QThread* const windowThread = QThread::currentThread();
        work.start(&context, [&](std::stop_token, const BackgroundWork::Post& post) -> BackgroundWork::Completion {
            ranElsewhere = QThread::currentThread() != windowThread;
            for (int i = 1; i <= 3; ++i) post([&, i] { seen.push_back(QThread::currentThread() == windowThread ? i : -i); });
            return [&] { seen.push_back(QThread::currentThread() == windowThread ? 4 : -4); };
        });
        QVERIFY(work.busy());
        QTRY_VERIFY(!work.busy());
        QVERIFY(ranElsewhere);
        QCOMPARE(seen, (std::vector<int>{1, 2, 3, 4}));
    }

    // The context goes while the work runs: the result is dropped.
    void aResultForAContextThatHasGoneIsDropped() {
        auto context = std::make_unique<QObject>();
        BackgroundWork work;
        std::latch contextGone(1);
        bool delivered = false;
        work.run(
            context.get(),
            [&](std::stop_token) {
                contextGone.wait();
                return 7;
            },
            [&](int) { delivered = true; });
        context.reset();
        contextGone.count_down();
        QTest::qWait(100);
        QVERIFY(!delivered);
    }

    // Cancelled once the work has ended and sent everything, before the window thread
    // took any of it: all of it is dropped.
    void cancelDropsWhatIsStillQueued() {
        QObject context;
        BackgroundWork work;
        int delivered = 0;
        std::atomic<bool> posted = false;
        work.start(&context, [&](std::stop_token, const BackgroundWork::Post& post) -> BackgroundWork::Completion {
            post([&] { ++delivered; });
            posted = true;
            return [&] { ++delivered; };
        });
        while (!posted) std::this_thread::yield();  // no events are processed meanwhile
        work.cancel();
        QVERIFY(!work.busy());
        QTest::qWait(50);
        QCOMPARE(delivered, 0);
    }

    // A new start, and the BackgroundWork's end, stop the work in hand and wait for it.
    void noWorkOutlivesItsStarter_data() {
        QTest::addColumn<bool>("restart");
        QTest::newRow("started again") << true;
        QTest::newRow("destroyed") << false;
    }
    void noWorkOutlivesItsStarter() {
        QFETCH(bool, restart);
        QObject context;
        auto work = std::make_unique<BackgroundWork>();
        std::atomic<bool> started = false, stopped = false;
        bool firstDelivered = false;
        work->run(
            &context,
            [&](std::stop_token stop) {
                started = true;
                while (!stop.stop_requested()) QThread::msleep(1);
                stopped = true;
                return 0;
            },
            [&](int) { firstDelivered = true; });
        QTRY_VERIFY(started.load());
        int second = 0;
        if (restart) work->run(&context, [](std::stop_token) { return 2; }, [&](int n) { second = n; });
        else work.reset();
        QVERIFY(stopped.load());  // waited for, not left running
        if (restart) QTRY_COMPARE(second, 2);
        QTest::qWait(50);
        QVERIFY(!firstDelivered);
    }
};

QTEST_MAIN(BackgroundWorkTest)
#include "background_work_test.moc"
