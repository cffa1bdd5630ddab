// The main window under load: the start-up of a process whose configuration holds
// 1,000 sites, up to the window drawn with its list filled and the saved row current;
// showing a site with a 500-column tree; and how long the window thread ever waits for
// its turn while 50 sites run against fake back ends.
//
// `bench_main_window --start-once DIR` is the start-up on its own: it opens DIR's
// configuration, shows the window and ends as soon as the list is drawn, so that
// farm-bench can time the whole process from outside. `--write-config DIR SITES`
// writes such a configuration.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "fake_backend/fake_backend.h"
#include "platform/desktop.h"
#include "platform/file_system.h"
#include "ui/batch_tools/batch_tools_window.h"
#include "ui/main_window/main_window.h"
#include "ui/program_directory.h"
#include "ui/shared/list_input_dialog.h"
#include "ui/shared/qt_text.h"

extern char** environ;

namespace vesk {
namespace {

constexpr int kStartUpSites = 1000;
constexpr int kTreeColumns = 500;
constexpr int kRunSites = 50;
constexpr int kRunBackends = 10;  // five accounts on each
constexpr int kRunArticles = 4;

class NullDesktop final : public Desktop {
public:
    ShutdownResult shutDown() override { return {false, "benchmark"}; }
    bool showInFileManager(const std::string&) override { return false; }
    bool openFolder(const std::string&) override { return false; }
    bool openUrl(const std::string&) override { return false; }
    bool startProgram(const std::string&) override { return false; }
};

SiteConfig benchSite(int i) {
    SiteConfig s = firstStartSiteConfig();
    s.domain = "site" + std::to_string(i) + ".example.com";
    s.password = "pw";
    s.articleDir = "/articles/" + std::to_string(i);
    s.keywordList = "k1\r\nk2\r\nk3";
    s.columnIds = "2,3";
    return s;
}

ColumnTree bigTree() {
    ColumnTree tree;
    for (int i = 0; i < kTreeColumns; ++i) {
        ColumnNode n;
        n.id = i + 1;
        n.terminal = i % 10 != 0;
        n.parent = n.terminal ? (i / 10) * 10 : -1;
        n.tick = n.terminal ? (i % 3 == 0 ? ColumnNode::kTicked : ColumnNode::kUnticked) : ColumnNode::kNotTickable;
        n.text = "column " + std::to_string(n.id) + "[" + std::to_string(n.id) + "]";
        tree.push_back(n);
    }
    return tree;
}

// The configuration a long-used program leaves: every site section and the saved row.
// Writes `sites` into the configuration of `dir`, with `current` as the saved row.
void writeSites(const QString& dir, const std::vector<SiteConfig>& sites, int current,
                const GlobalSettings* settings = nullptr) {
    ConfigFile file;
    if (file.open(ui::toGbk(ui::configurationPath(dir))) != ConfigOpenResult::Opened) std::abort();
    SiteList list(&file);
    for (const SiteConfig& s : sites) list.appendLoaded(s);
    list.setCurrentRow(current);
    saveSiteList(file, list);
    if (settings) saveGlobalSettings(file, *settings);
}

void writeConfiguration(const QString& dir, int sites, int current) {
    std::vector<SiteConfig> records;
    for (int i = 0; i < sites; ++i) {
        records.push_back(benchSite(i));
        if (i == current) records.back().columnTree = bigTree();
    }
    writeSites(dir, records, current);
}

// The program's window on the configuration of `dir`, as the program opens it.
struct OpenWindow {
    explicit OpenWindow(const QString& dir) {
        if (config.open(ui::toGbk(ui::configurationPath(dir))) != ConfigOpenResult::Opened) std::abort();
        ui::MainWindowSetup setup;
        setup.config = &config;
        setup.desktop = &desktop;
        setup.programDir = dir;
        setup.trayIcon = false;
        window = std::make_unique<ui::MainWindow>(std::move(setup));
    }
    ConfigFile config;
    NullDesktop desktop;
    std::unique_ptr<ui::MainWindow> window;
};

// --start-once: the process a user starts, ended once the list has been drawn.
int startOnce(int argc, char** argv, const QString& dir) {
    QApplication app(argc, argv);
    OpenWindow open(dir);
    ui::MainWindow& window = *open.window;
    open.config.setSection("站点配置");
    const int savedSites = int(open.config.readNumber("站点数"));
    const int savedRow = savedSites > 0 ? int(open.config.readNumber("现行项", -1)) : -1;
    auto* view = window.findChild<QListView*>(QStringLiteral("列表框"));
    // The first paint of the list after it is filled and its current row set is the
    // moment the user sees the program ready.
    struct Painted final : QObject {
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            return false;
        }
    } painted;
    view->viewport()->installEventFilter(&painted);
    window.show();
    const int code = QApplication::exec();
    if (window.siteList().size() != savedSites || view->currentIndex().row() != savedRow) return 3;
    return code;
}

void BM_StartUpWith1000Sites(benchmark::State& state) {
    QTemporaryDir dir;
    writeConfiguration(dir.path(), kStartUpSites, kStartUpSites / 2);
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::string target = dir.path().toStdString();
    for (auto _ : state) {
        std::vector<char*> args{const_cast<char*>(self.c_str()), const_cast<char*>("--start-once"),
                                const_cast<char*>(target.c_str()), nullptr};
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, args.data(), environ) != 0) {
            state.SkipWithError("cannot start the child");
            return;
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
        }
        const auto end = std::chrono::steady_clock::now();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child did not reach its window");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_StartUpWith1000Sites)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// One selection: the record into every control, the tree's 500 columns with it.
void BM_SelectSiteWithBigTree(benchmark::State& state) {
    QTemporaryDir dir;
    std::vector<SiteConfig> sites{benchSite(0), benchSite(1)};
    for (SiteConfig& s : sites) s.columnTree = bigTree();
    writeSites(dir.path(), sites, 0);
    OpenWindow open(dir.path());
    ui::MainWindow& window = *open.window;
    window.show();
    QCoreApplication::processEvents();
    int row = 0;
    for (auto _ : state) {
        row = 1 - row;
        window.selectSiteRow(row);
    }
    if (window.shownSite().columnTree.size() != size_t(kTreeColumns)) state.SkipWithError("tree not shown");
}
BENCHMARK(BM_SelectSiteWithBigTree)->Unit(benchmark::kMicrosecond);

// 50 sites at once against fake back ends that answer every post after 20 ms: the
// longest gap between two ticks of a 5 ms timer on the window thread.
void BM_RunOf50SitesWindowThreadGaps(benchmark::State& state) {
    std::vector<std::unique_ptr<fake::FakeBackend>> backends;
    for (int b = 0; b < kRunBackends; ++b) {
        fake::Options o;
        for (int u = 0; u < kRunSites / kRunBackends; ++u) {
            fake::User user;
            user.name = "user" + std::to_string(u);
            user.password = "secret";
            o.users.push_back(user);
        }
        o.columns = fake::demoColumns();
        backends.push_back(std::make_unique<fake::FakeBackend>(o));
        if (backends.back()->start() <= 0) {
            state.SkipWithError("fake back end did not start");
            return;
        }
        backends.back()->setFault("ecmsinfo.php", fake::Fault::delayFor(std::chrono::milliseconds(20)));
    }
    QTemporaryDir dir;
    {
        std::vector<SiteConfig> sites;
        for (int i = 0; i < kRunSites; ++i) {
            const fake::FakeBackend& b = *backends[size_t(i % kRunBackends)];
            SiteConfig s;
            s.domain = b.domain();
            s.userName = "user" + std::to_string(i / kRunBackends);
            s.password = "secret";
            s.siteEncoding = SiteCharset::Gbk;
            const std::string folder = fs::joinPath(ui::toGbk(dir.path()), "articles" + std::to_string(i));
            fs::createDirectories(folder);
            for (int a = 0; a < kRunArticles; ++a)
                fs::writeFile(fs::joinPath(folder, "a" + std::to_string(a) + ".txt"), "第一行。\r\n正文。");
            s.articleDir = folder;
            s.columnIds = "2";
            s.intervalMin = s.intervalMax = 0;
            s.refreshMode = RefreshMode::Never;
            sites.push_back(s);
        }
        GlobalSettings g;
        g.parallelSites = std::to_string(kRunSites);
        writeSites(dir.path(), sites, -1, &g);
    }
    OpenWindow open(dir.path());
    ui::MainWindow& window = *open.window;
    window.show();
    auto* start = window.findChild<QPushButton*>(QStringLiteral("按钮开始更新"));
    const QString idle = start->text();

    double worstGap = 0;
    double gapSum = 0;
    long ticks = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 last = 0;
        double worst = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(5);
        QEventLoop loop;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            const double gap = double(now - last) / 1e6;
            last = now;
            worst = std::max(worst, gap);
            gapSum += gap;
            ++ticks;
            // The end of the run: its message box; closed, and the round is over.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->close();
                loop.quit();
            }
        });
        clock.start();
        probe.start();
        start->click();
        loop.exec();
        worstGap = std::max(worstGap, worst);
        if (start->text() != idle) state.SkipWithError("run did not end");
    }
    int posted = 0;
    for (const auto& b : backends) posted += int(b->liveArticles().size());
    state.counters["worst_gap_ms"] = worstGap;
    state.counters["mean_gap_ms"] = ticks ? gapSum / double(ticks) : 0;
    state.counters["articles"] = posted;
}
BENCHMARK(BM_RunOf50SitesWindowThreadGaps)->Unit(benchmark::kMillisecond)->Iterations(3);

// The batch import of N site lines in the program's own window, from the dialog's OK to
// its summary box: the time per line must not grow with the lines (Arg: N).
void BM_BatchImportInTheWindow(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    QString text;
    for (int i = 0; i < lines; ++i) text += QStringLiteral("site%1.example.com|admin|pw\n").arg(i);
    for (auto _ : state) {
        QTemporaryDir dir;
        writeSites(dir.path(), {}, -1);
        OpenWindow open(dir.path());
        ui::MainWindow& window = *open.window;
        window.show();
        window.findChild<QToolButton*>(QStringLiteral("按钮批处理工具"))->click();
        QCoreApplication::processEvents();
        auto* tools = static_cast<QWidget*>(window.batchToolsWindow());
        if (!tools) {
            state.SkipWithError("no batch tools window");
            return;
        }
        tools->findChild<QPushButton*>(QStringLiteral("按钮批量导入"))->click();
        QElapsedTimer clock;
        QEventLoop loop;
        QTimer answer;
        answer.setInterval(5);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* dialog = ui::ListInputDialog::current(); dialog && dialog->isVisible() && !clock.isValid()) {
                dialog->findChild<QPlainTextEdit*>(QStringLiteral("编辑框正文"))->setPlainText(text);
                clock.start();
                dialog->findChild<QPushButton*>(QStringLiteral("按钮确定"))->click();
            } else if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && clock.isValid()) {
                state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
                box->button(QMessageBox::Ok)->click();
                loop.quit();
            }
        });
        answer.start();
        loop.exec();
        if (window.siteList().size() != lines) state.SkipWithError("not every line was imported");
    }
    state.counters["us_per_line"] = benchmark::Counter(static_cast<double>(lines),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_BatchImportInTheWindow)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace vesk

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && std::strcmp(argv[1], "--start-once") == 0)
        return vesk::startOnce(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc >= 4 && std::strcmp(argv[1], "--write-config") == 0) {
        const int sites = std::atoi(argv[3]);
        vesk::writeConfiguration(QString::fromLocal8Bit(argv[2]), sites, sites / 2);
        return 0;
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
