#include <QEvent>
#include <QPointer>
#include <QtTest>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ui/main_window/run_host.h"

using namespace vesk;
using vesk::ui::RunHost;

namespace {

// Everything a host emitted, one text per engine call (a batch of rows gives one text
// per row), and the size of every batch.
class Recorder : public QObject {
public:
    explicit Recorder(RunHost& host) {
        connect(&host, &RunHost::runStateChanged, this,
                [this](RunState s) { calls.push_back("state " + std::to_string(int(s))); });
        connect(&host, &RunHost::logOpened, this, [this](const std::string& p) { calls.push_back("opened " + p); });
        connect(&host, &RunHost::logRows, this, [this](const std::vector<LogRow>& rows) {
            batches.push_back(rows.size());
            for (const LogRow& r : rows) calls.push_back("row " + r.time + "|" + r.label + "|" + r.message);
        });
        connect(&host, &RunHost::siteStateChanged, this, [this](SiteId id, SitePhase phase, SiteCounts c) {
            calls.push_back("site " + std::to_string(std::uint64_t(id)) + " " + std::to_string(int(phase)) + " " +
                            std::to_string(c.posted) + "/" + std::to_string(c.articles));
        });
        connect(&host, &RunHost::dateDirsLearned, this, [this](SiteId id, const DateDirList& dirs) {
            calls.push_back("dirs " + std::to_string(std::uint64_t(id)) + " " + dirs.front().first + "=" +
                            dirs.front().second);
        });
        connect(&host, &RunHost::runFinished, this,
                [this](const RunEnd& e) { calls.push_back("end " + std::to_string(e.totalPosted) + " " + e.message); });
    }

    std::vector<std::string> calls;
    std::vector<size_t> batches;
};

// Counts the queued drains that reach the host.
class DrainCounter : public QObject {
public:
    explicit DrainCounter(QObject* host) { host->installEventFilter(this); }
    int drains = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MetaCall) ++drains;
        return false;
    }
};

// Makes engine call number `i` of thread `t` (the kinds in turn) and returns the text
// the recorder will show for it.
std::string callOf(RunObserver& o, int t, int i) {
    const std::string tag = std::to_string(t) + "." + std::to_string(i);
    switch (i % 6) {
    case 0:
    case 1:
    case 2: {
        o.logRow(LogRow{"07:08:09", "site" + std::to_string(t), "m" + tag});
        return "row 07:08:09|site" + std::to_string(t) + "|m" + tag;
    }
    case 3: {
        o.siteStateChanged(SiteId(t + 1), SitePhase::Running, SiteCounts{i, 1000});
        return "site " + std::to_string(t + 1) + " 2 " + std::to_string(i) + "/1000";
    }
    case 4: {
        o.dateDirsLearned(SiteId(t + 1), DateDirList{{"c" + tag, "Y-m-d"}});
        return "dirs " + std::to_string(t + 1) + " c" + tag + "=Y-m-d";
    }
    default: {
        if (i % 12 == 11) {
            o.logOpened("/run/" + tag + ".txt");
            return "opened /run/" + tag + ".txt";
        }
        o.runStateChanged(RunState::Stopping);
        return "state 2";
    }
    }
}

} // namespace

class RunHostTest : public QObject {
    Q_OBJECT
private slots:
    // Threads call while the window thread drains; the signals come out in exactly the
    // order the calls were made, and the end after the last row.
    void callsKeepTheirOrderAcrossKindsAndThreads() {
        RunHost host;
        Recorder recorder(host);
        std::mutex order;  // fixes one order of the calls to compare with
        std::vector<std::string> expected;
        constexpr int kThreads = 8, kCalls = 600;
        {
            std::vector<std::jthread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&, t] {
                    for (int i = 0; i < kCalls; ++i) {
                        std::lock_guard lock(order);
                        expected.push_back(callOf(host.observer(), t, i));
                    }
                });
            // Drain while they write.
            QTRY_VERIFY_WITH_TIMEOUT(recorder.calls.size() >= size_t(kThreads * kCalls / 2), 10000);
        }
        host.observer().logRow(LogRow{"07:08:10", "全局", "last"});
        host.observer().runStateChanged(RunState::Idle);
        host.observer().runFinished(RunEnd{RunEnd::Action::ShowMessage, "done", 7, false});
        expected.push_back("row 07:08:10|全局|last");
        expected.push_back("state 0");
        expected.push_back("end 7 done");
        QTRY_COMPARE(recorder.calls.size(), expected.size());
        QCOMPARE(recorder.calls, expected);
    }

    // Calls made while the window thread is busy wait in one buffer behind one queued
    // drain; rows that follow each other come out as one batch.
    void callsWaitingTogetherCostOneDrain() {
        RunHost host;
        Recorder recorder(host);
        DrainCounter counter(&host);
        constexpr int kThreads = 20, kRows = 1000;
        {
            std::vector<std::jthread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&, t] {
                    for (int i = 0; i < kRows; ++i)
                        host.observer().logRow(LogRow{"t", std::to_string(t), std::to_string(i)});
                });
        }  // joined without letting events run
        host.observer().runStateChanged(RunState::Idle);
        for (int i = 0; i < 3; ++i) host.observer().logRow(LogRow{"t", "全局", "summary"});
        host.observer().runFinished(RunEnd{});

        QTRY_VERIFY(!recorder.calls.empty() && recorder.calls.back().rfind("end ", 0) == 0);
        QCOMPARE(counter.drains, 1);
        QCOMPARE(recorder.batches, (std::vector<size_t>{size_t(kThreads * kRows), 3}));
        QCOMPARE(recorder.calls[kThreads * kRows], std::string("state 0"));
        // Each thread's rows in the order it wrote them.
        std::vector<int> next(kThreads, 0);
        for (int n = 0; n < kThreads * kRows; ++n) {
            const std::string& c = recorder.calls[n];
            const size_t bar = c.find('|', 6);
            const int t = std::stoi(c.substr(6, bar - 6));
            QCOMPARE(std::stoi(c.substr(bar + 1)), next[t]++);
        }

        // Once drained, the next call posts the next drain.
        host.observer().logRow(LogRow{"t", "全局", "again"});
        QTRY_COMPARE(counter.drains, 2);
        QCOMPARE(recorder.calls.back(), std::string("row t|全局|again"));
    }

    // A slot that lets events run while later calls wait must not get them ahead of the
    // rest of its own batch.
    void aSlotThatLetsEventsRunKeepsTheOrder() {
        RunHost host;
        Recorder recorder(host);
        connect(&host, &RunHost::runStateChanged, this, [&](RunState) {
            host.observer().logRow(LogRow{"t", "l", "C"});
            QCoreApplication::processEvents();
        });
        host.observer().logRow(LogRow{"t", "l", "A"});
        host.observer().runStateChanged(RunState::Idle);
        host.observer().logRow(LogRow{"t", "l", "B"});
        QTRY_COMPARE(recorder.calls.size(), size_t(4));
        QCOMPARE(recorder.calls, (std::vector<std::string>{"row t|l|A", "state 0", "row t|l|B", "row t|l|C"}));
    }

    void destroyingTheHostIsSafe_data() {
        QTest::addColumn<bool>("deleteInSlot");
        QTest::newRow("with a drain still queued") << false;
        QTest::newRow("by a slot in the middle of a batch") << true;
    }
    void destroyingTheHostIsSafe() {
        QFETCH(bool, deleteInSlot);
        QPointer<RunHost> host = new RunHost;
        QObject sink;
        std::vector<std::string> seen;
        connect(host, &RunHost::logRows, &sink, [&](const std::vector<LogRow>& r) { seen.push_back(r[0].message); });
        connect(host, &RunHost::runStateChanged, &sink, [&](RunState) {
            seen.push_back("state");
            if (deleteInSlot) delete host.data();
        });
        connect(host, &RunHost::runFinished, &sink, [&](const RunEnd&) { seen.push_back("end"); });

        RunObserver& observer = host->observer();
        observer.logRow(LogRow{"t", "l", "first"});
        observer.runStateChanged(RunState::Idle);
        observer.logRow(LogRow{"t", "l", "second"});
        observer.runFinished(RunEnd{});
        if (!deleteInSlot) delete host.data();

        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(host.isNull());
        QCOMPARE(seen, deleteInSlot ? (std::vector<std::string>{"first", "state"}) : std::vector<std::string>{});
    }
};

QTEST_MAIN(RunHostTest)
#include "run_host_test.moc"
