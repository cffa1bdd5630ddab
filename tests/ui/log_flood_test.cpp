// Measures the log window under a flood: 20 threads write 1,000 rows each through a
// RunLog into a RunHost into a shown LogWindow, at once or spread over about two
// seconds, while a 10 ms timer on the window thread records how late it fires. The order and count of the rows are checked; the
// timings are printed, never judged (the machine is shared).

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/run_log.h"
#include "support/run_log_file.h"
#include "platform/file_system.h"
#include "support/recording_desktop.h"
#include "ui/main_window/log_model.h"
#include "ui/main_window/log_window.h"
#include "ui/main_window/run_host.h"
#include "ui/shared/qt_text.h"

using namespace vesk;
using namespace vesk::ui;

class LogFloodTest : public QObject {
    Q_OBJECT
private slots:
    void twentyThreadsOfRowsReachTheWindowInOrder_data() {
        QTest::addColumn<int>("pauseUs");  // each writer's pause after a row
        QTest::newRow("as fast as they can") << 0;
        QTest::newRow("spread over about two seconds") << 2000;
    }
    void twentyThreadsOfRowsReachTheWindowInOrder() {
        QFETCH(int, pauseUs);
        constexpr int kThreads = 20, kRows = 1000, kTotal = kThreads * kRows;
        const int kRounds = pauseUs ? 1 : 3;  // a paced round takes its two seconds
        for (int round = 1; round <= kRounds; ++round) {
            QWidget owner;
            vesk::test::RecordingDesktop desktop;
            LogWindow window(desktop, &owner);
            RunHost host;
            connect(&host, &RunHost::logOpened, &window, &LogWindow::logOpened);
            connect(&host, &RunHost::logRows, &window, &LogWindow::appendRows);
            int batches = 0;
            size_t largest = 0;
            connect(&host, &RunHost::logRows, this, [&](const std::vector<LogRow>& rows) {
                ++batches;
                largest = std::max(largest, rows.size());
            });
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));

            QTemporaryDir dir;
            RunLog log(&host.observer());
            QVERIFY(!log.open(fs::fromNative(dir.path().toStdString()), DateTime::now()).empty());

            // The probe: how much later than its 10 ms each tick comes.
            QElapsedTimer clock;
            qint64 lastTick = -1, worstLateness = 0;
            int ticks = 0;
            QTimer probe;
            probe.setTimerType(Qt::PreciseTimer);
            probe.setInterval(10);
            connect(&probe, &QTimer::timeout, this, [&] {
                const qint64 now = clock.elapsed();
                if (lastTick >= 0) worstLateness = std::max(worstLateness, now - lastTick - 10);
                lastTick = now;
                ++ticks;
            });

            QEventLoop loop;  // stands in for the program's own event loop
            qint64 allShownAt = -1;
            connect(window.model(), &QAbstractItemModel::rowsInserted, &loop, [&] {
                if (window.model()->rowCount() >= kTotal) {
                    allShownAt = clock.elapsed();
                    loop.quit();
                }
            });
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);

            std::vector<std::string> messages;
            for (int i = 0; i < kRows; ++i) messages.push_back(toGbk(QStringLiteral("已成功发布文章：第%1篇").arg(i)));
            clock.start();
            probe.start();
            std::vector<std::jthread> writers;
            for (int t = 0; t < kThreads; ++t)
                writers.emplace_back([&, t] {
                    const std::string label = "site" + std::to_string(t) + ".example.com(admin)";
                    for (int i = 0; i < kRows; ++i) {
                        log.line(messages[i], label);
                        if (pauseUs) std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
                    }
                });
            loop.exec();
            probe.stop();
            writers.clear();  // joins; they are done once every row has been shown

            QVERIFY2(allShownAt >= 0, "not every row reached the window within a minute");
            const std::vector<LogRow> written = vesk::test::rowsOfLogFile(log.path());
            QCOMPARE(int(written.size()), kTotal);
            QCOMPARE(window.model()->rowCount(), kTotal);
            const auto& shown = window.model()->rows();
            for (int r = 0; r < kTotal; ++r) {
                QCOMPARE(shown[r].label, written[r].label);
                QCOMPARE(shown[r].message, written[r].message);
            }
            qInfo("round %d: %d rows shown after %lld ms in %d batches (largest %zu); "
                  "probe: %d ticks, worst lateness %lld ms",
                  round, kTotal, allShownAt, batches, largest, ticks, worstLateness);
        }
    }
};

QTEST_MAIN(LogFloodTest)
#include "log_flood_test.moc"
