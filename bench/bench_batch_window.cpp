// The batch tools window against slow fake back ends, 20 ms added to every answer:
// creation of 20 columns on 20 sites, and deletion of the articles with ids 1 to 200 on
// 20 sites, from the click to the summary box. Each run is reported next to the floor
// the sites set (the requests they received times 20 ms, one site after the other),
// with the longest a 10 ms timer on the window thread waited beyond its period.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "fake_backend/fake_backend.h"
#include "platform/file_system.h"
#include "support/site_builder.h"
#include "ui/batch_tools/batch_tools_window.h"
#include "ui/fake_batch_host.h"
#include "ui/shared/list_input_dialog.h"
#include "ui/shared/qt_text.h"

namespace vesk {
namespace {

constexpr int kSites = 20;
constexpr int kDelayMs = 20;
constexpr int kColumns = 20;
constexpr int kLastId = 200;
constexpr int kProbeMs = 10;

enum class Job { CreateColumns, DeleteArticles };

struct Measured {
    double wallMs = 0;
    std::size_t requests = 0;
    qint64 worstWaitMs = 0;
    int sitesWithoutFailure = 0;
};

QString columnNames() {
    QStringList names;
    for (int i = 0; i < kColumns; ++i) names << QStringLiteral("栏目") + QChar(u'a' + i);
    return names.join(QLatin1Char('\n'));
}

Measured runInWindow(Job job, int accessMode) {
    QTemporaryDir dir;
    ConfigFile config;
    config.open(ui::toGbk(dir.filePath(QStringLiteral("bench.ini"))));
    ui::test::FakeBatchHost host(config, fs::fromNative(dir.path().toStdString()));
    host.accessMode->store(accessMode);
    std::vector<std::unique_ptr<fake::FakeBackend>> sites;
    for (int i = 0; i < kSites; ++i) {
        fake::Options options;
        options.users = {fake::User{"admin", "secret", 0, "", false}};
        options.columns = fake::demoColumns();
        auto site = std::make_unique<fake::FakeBackend>(options);
        if (site->start() == 0) return {};
        if (job == Job::DeleteArticles)
            for (int n = 1; n <= kLastId; ++n) site->addArticle(2, "a");
        site->setFault("*", fake::Fault::delayFor(std::chrono::milliseconds(kDelayMs)));
        host.add(test::SiteBuilder(*site), true);
        sites.push_back(std::move(site));
    }
    host.show(0);

    QWidget owner;
    auto* window = new ui::BatchToolsWindow(host, &owner);
    window->show();
    window->findChild<QRadioButton*>(QStringLiteral("单选框全部"))->setChecked(true);
    window->findChild<QLineEdit*>(QStringLiteral("编辑框起始ID"))->setText(QStringLiteral("1"));
    window->findChild<QLineEdit*>(QStringLiteral("编辑框终止ID"))->setText(QString::number(kLastId));
    window->findChild<QLineEdit*>(QStringLiteral("编辑框栏目ID"))->setText(QStringLiteral("2"));
    const QString summaryTitle = job == Job::CreateColumns ? QStringLiteral("全部创建完成！") : QStringLiteral("全部删除完成！");

    Measured m;
    QElapsedTimer clock;
    qint64 lastTick = -1;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(kProbeMs);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (lastTick >= 0) m.worstWaitMs = std::max(m.worstWaitMs, now - lastTick - kProbeMs);
        lastTick = now;
    });

    // Answers what the window opens as a user would: the question or the name list,
    // then the summary, which ends the run.
    QEventLoop loop;  // stands in for the program's own event loop
    QString summary;
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<ui::ListInputDialog*>(modal)) {
            dialog->findChild<QPlainTextEdit*>(QStringLiteral("编辑框正文"))->setPlainText(columnNames());
            dialog->findChild<QPushButton*>(QStringLiteral("按钮确定"))->click();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (box->windowTitle() == summaryTitle) {
                m.wallMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                summary = box->text();
                loop.quit();
            }
            box->button(QMessageBox::Ok)->click();
        }
    });

    clock.start();
    probe.start();
    answer.start();
    window->findChild<QPushButton*>(job == Job::CreateColumns ? QStringLiteral("按钮创建栏目")
                                                              : QStringLiteral("按钮删除文章"))
        ->click();
    loop.exec();
    probe.stop();
    answer.stop();
    delete window;

    for (const auto& site : sites) m.requests += site->requestCount();
    m.sitesWithoutFailure = static_cast<int>(summary.count(QStringLiteral("；失败 0")));
    return m;
}

void report(benchmark::State& state, const Measured& m) {
    const double floorMs = static_cast<double>(m.requests) * kDelayMs;
    state.SetIterationTime(m.wallMs / 1000.0);
    state.counters["requests"] = static_cast<double>(m.requests);
    state.counters["floor_ms"] = floorMs;
    state.counters["wall_ms"] = m.wallMs;
    state.counters["over_floor_pct"] = floorMs > 0 ? (m.wallMs / floorMs - 1) * 100 : 0;
    state.counters["worst_wait_ms"] = static_cast<double>(m.worstWaitMs);
    state.counters["sites_ok"] = m.sitesWithoutFailure;
}

// Arg: the access-mode index (1 the reusable handle, 0 a thread per request).
void BM_CreateColumnsInWindow(benchmark::State& state) {
    for (auto _ : state) report(state, runInWindow(Job::CreateColumns, static_cast<int>(state.range(0))));
}

void BM_DeleteArticlesInWindow(benchmark::State& state) {
    for (auto _ : state) report(state, runInWindow(Job::DeleteArticles, static_cast<int>(state.range(0))));
}

BENCHMARK(BM_CreateColumnsInWindow)->Arg(1)->Arg(0)->ArgName("mode")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteArticlesInWindow)->Arg(1)->Arg(0)->ArgName("mode")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vesk

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
