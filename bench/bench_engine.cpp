// Update runs against slow fake back ends, next to the ideal schedule that the launch
// pacing allows; and the CPU an article costs outside the network.

#include <condition_variable>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <mutex>
#include <optional>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "article/article_body.h"
#include "article/article_metadata.h"
#include "article/article_source.h"
#include "cms/article_submission.h"
#include "cms/form_encoding.h"
#include "config/site_list.h"
#include "engine/run_log.h"
#include "engine/update_run.h"
#include "platform/file_system.h"
#include "support/backend_process.h"
#include "support/ideal_schedule.h"
#include "text/charset.h"

namespace vesk {
namespace {

constexpr int kSites = 40;
constexpr int kArticles = 20;
constexpr int kParallel = 20;
constexpr int kDelayMs = 100;
// Requests of one site: login post, admin page, one edit page for its column, the articles.
constexpr int kRequestsPerSite = 2 + 1 + kArticles;

GlobalSettings fixedSettings(int mode) {
    GlobalSettings s;
    s.parallelSites = std::to_string(kParallel);
    s.postInReadOrder = true;
    s.accessMode = mode;
    return s;
}

// Waits for the end of a run.
class EndWaiter final : public RunObserver {
public:
    void runFinished(const RunEnd& end) override {
        {
            std::lock_guard lock(mutex_);
            end_ = end;
        }
        cv_.notify_all();
    }
    RunEnd wait() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return end_.has_value(); });
        return *end_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<RunEnd> end_;
};

std::string makeTempDir() {
    std::string pattern = "/tmp/vesk-bench-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

const std::string& articleBody() {
    static const std::string body = [] {
        std::string b;
        for (int i = 0; i < 60; ++i)
            b += "<p>今天是个好日子，城市地铁新线路开通运营，沿线居民出行更方便了。经济发展带动了就业。</p>\r\n";
        return b;
    }();
    return body;
}

// CPU time of this process so far (every thread, user and kernel), in milliseconds.
double processCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

void BM_RunAgainstSlowBackends(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const std::string dir = makeTempDir();
    // The back ends answer from a process of their own, so that the CPU counted below is
    // the runner's alone.
    bench::BackendProcess backends(kSites / 2, kDelayMs);
    if (!backends.ok()) {
        state.SkipWithError("the fake back ends did not start");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        SiteList sites;
        for (int i = 0; i < kSites; ++i) {
            const std::string folder = dir + "/s" + std::to_string(i);
            fs::createDirectories(folder);
            for (int a = 0; a < kArticles; ++a)
                fs::writeFile(folder + "/" + std::to_string(a) + ".txt", articleBody());
            sites.appendLoaded(backends.site(i, folder));
        }
        SettingsRunOptions options(fixedSettings(mode));
        EndWaiter observer;
        RunLog log(&observer);
        UpdateRunController controller(sites, options, log, observer, dir);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        const double cpuBefore = processCpuMs();
        controller.start(StartTrigger::LeftClick);
        const RunEnd end = observer.wait();
        controller.waitUntilIdle();
        const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const double cpuMs = processCpuMs() - cpuBefore;

        const double ideal = bench::idealScheduleMs(kSites, kParallel, kRequestsPerSite * kDelayMs);
        state.counters["posted"] = end.totalPosted;
        state.counters["wall_ms"] = wallMs;
        state.counters["ideal_ms"] = ideal;
        state.counters["wall_over_ideal"] = wallMs / ideal;
        state.counters["cpu_ms_per_article"] = end.totalPosted > 0 ? cpuMs / end.totalPosted : 0;
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RunAgainstSlowBackends)->Arg(1)->Arg(0)->ArgName("mode")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Everything an article costs between picking its file and handing its form to the
// transport: read and decode, body, title, keywords and tags by segmentation, page
// name, schedule, the 48 fields and their encoding.
void BM_ArticleOutsideTheNetwork(benchmark::State& state) {
    const std::string dir = makeTempDir();
    const std::string path = dir + "/[#2#]春天的公园.txt";
    fs::writeFile(path, "春天的公园\r\n" + articleBody());
    SiteConfig site;
    site.keywordMode = WordMode::Automatic;
    site.tagMode = WordMode::Automatic;
    site.firstLineTitle = true;
    site.urlNameMode = PageNameMode::TitleInitials;
    site.scheduleUnit = 2;
    site.summaryLenMin = 100;
    site.summaryLenMax = 200;
    ArticleState run;
    startSchedule(site, run.schedule, DateTime::now());
    const DateTime now = DateTime::now();
    size_t bytes = 0;
    for (auto _ : state) {
        ArticleFile article = readArticle(path, site);
        article.body = extractBody(article.body);
        takeFirstLineTitle(article);
        const ArticlePost post = makeArticlePost(article, site, run, 0);
        const std::string body = encodeFormList(buildArticleForm(site, post, "2026-12-22", now), SiteCharset::Utf8);
        bytes += body.size();
        benchmark::DoNotOptimize(body);
    }
    state.counters["form_bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ArticleOutsideTheNetwork)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

} // namespace
} // namespace vesk

BENCHMARK_MAIN();
