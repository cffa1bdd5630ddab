// The command-line program as a whole process, run against fake back ends in a process
// of their own: its CPU and peak memory come from the operating system's accounting of
// the reaped child. With VESK_BASELINE_CLI naming another build of the program (an
// earlier commit), every repetition runs that one and this build's in turn on the same
// configuration, so the ratios hold while the machine's speed drifts.
//
//   realistic/mode:N  40 sites x 20 articles of 5.6 KB (automatic keywords and tags, a
//                     summary, no refresh), 20 at a time, 100 ms answers, 访问方式=N
//   many_sites        1,000 sites x 2 articles, 100 at a time, 20 ms answers
//   ten_thousand      10,000 sites x 1 article, 20 at a time, stopped after 3 s: the
//                     peak memory of a whole run with a long list (summary and save
//                     included)
//   delete_articles   delete-articles of ids 1 to 2,002 on 20 sites (40,040 requests)
//
// cpu_ms_per_article (per request for delete_articles), wall_over_ideal (the whole
// process against the launch pacing's schedule), peak_mb; base_* the same for the
// baseline, *_ratio this build over the baseline. VESK_BENCH_PREFIX puts a command in
// front of this build's program (a profiler: "valgrind --tool=callgrind").
//
// The runs that post also run curl_floor after the program: the same sites, requests
// and forms (built by the program's own code from the first article) through bare
// libcurl, nothing read or written. floor_cpu_ms_per_article is its CPU per article,
// above_floor_ms what the program spends per article beyond it.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/config_file.h"
#include "config/config_store.h"
#include "config/site_list.h"
#include "article/article_metadata.h"
#include "article/article_state.h"
#include "cms/article_submission.h"
#include "platform/file_system.h"
#include "support/article_text.h"
#include "support/backend_process.h"
#include "support/ideal_schedule.h"

namespace vesk {
namespace {

namespace stdfs = std::filesystem;

struct Scenario {
    int sites;
    int articles;
    int parallel;
    int delayMs;
    int accessMode;
    int stopAfterMs;  // 0: the run ends by itself
    bool deleteArticles = false;
    int lastId = 0;   // delete_articles: ids 1..lastId on every site
};

struct Measured {
    bool ok = false;
    double cpuMs = 0;
    double sysMs = 0;  // the kernel's part of cpuMs
    double wallMs = 0;
    double peakMb = 0;
    long long posted = 0;
};

// A 5.6 KB body that ends with a whole paragraph.
std::string realisticBody(unsigned seed) {
    std::string text = bench::articleText(5800, seed);
    const size_t end = text.rfind("</p>\r\n");
    if (end != std::string::npos) text.resize(end + 6);
    return text;
}

// The article folders (written once) and a configuration to copy afresh for every run,
// so that each run learns the same date folders and saves them at its end.
class Workspace {
public:
    Workspace(const Scenario& s, const bench::BackendProcess& backends) {
        std::string pattern = "/tmp/vesk-bench-process-XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        root_ = pattern;
        const std::string templateDir = root_ + "/template";
        stdfs::create_directories(templateDir);
        ConfigFile config;
        if (config.open(templateDir + "/bench.ini") != ConfigOpenResult::Opened) return;
        GlobalSettings settings;
        settings.parallelSites = std::to_string(s.parallel);
        settings.accessMode = s.accessMode;
        settings.postInReadOrder = true;
        SiteList sites;
        std::vector<std::string> bodies;
        for (int a = 0; a < std::min(s.articles, 20); ++a) bodies.push_back(realisticBody(static_cast<unsigned>(a + 1)));
        for (int i = 0; i < s.sites; ++i) {
            const std::string folder = root_ + "/articles/s" + std::to_string(i);
            stdfs::create_directories(folder);
            for (int a = 0; a < s.articles; ++a)
                fs::writeFile(folder + "/" + std::to_string(a) + ".txt", bodies[static_cast<size_t>(a) % bodies.size()]);
            sites.appendLoaded(backends.site(i, folder));
        }
        ok_ = globalSave(config, settings, sites);
        config.close();
        // The floor's forms: the first article as the first two sites (one on each back end) post it.
        for (int i = 0; i < 2 && s.articles > 0; ++i) {
            SiteConfig site = backends.site(i, root_ + "/articles/s" + std::to_string(i));
            ArticleFile article{site.articleDir + "/0.txt", "0", bodies[0], 2};
            ArticleState state;
            const ArticlePost post = makeArticlePost(article, site, state, 0);
            const DateTime now = DateTime::now();
            const std::string form =
                encodeFormList(buildArticleForm(site, post, fillDateDirectory("Y-m-d", now), now), site.siteEncoding);
            ok_ = ok_ && fs::writeFile(formPath(i), form);
        }
    }
    ~Workspace() {
        if (!root_.empty()) stdfs::remove_all(root_);
    }
    bool ok() const { return ok_; }

    // A fresh copy of the configuration; returns its path.
    std::string freshConfig() const {
        const std::string run = root_ + "/run";
        stdfs::remove_all(run);
        stdfs::copy(root_ + "/template", run, stdfs::copy_options::recursive);
        return run + "/bench.ini";
    }
    std::string outputPath() const { return root_ + "/output.txt"; }
    std::string formPath(int which) const { return root_ + "/form" + std::to_string(which) + ".txt"; }

private:
    std::string root_;
    bool ok_ = false;
};

// The total the run's last summary row gives ("总更新了 N 篇文章"), or for a batch the
// sum of its sites' "删除成功 N" in the summary lines.
long long postedIn(const std::string& output, bool batch) {
    const std::string marker = batch ? reinterpret_cast<const char*>(u8" 删除成功 ") : reinterpret_cast<const char*>(u8"总更新了 ");
    long long total = 0;
    for (size_t at = output.find(marker); at != std::string::npos; at = output.find(marker, at + 1)) {
        const long long n = std::atoll(output.c_str() + at + marker.size());
        total = batch ? total + n : n;
    }
    return total;
}

// The words of a command line split at blanks.
std::vector<std::string> words(const char* text) {
    std::vector<std::string> out;
    std::istringstream in(text ? text : "");
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The programs are started by a small process of their own, forked before this one has
// grown: a child's peak memory counts the image it was forked from, so a fork of the
// benchmark itself (with the 10,000 sites it wrote) would report that instead.
class Spawner {
public:
    struct Result {
        bool started = false;
        int status = 0;
        double wallMs = 0, userMs = 0, sysMs = 0;
        long maxRssKb = 0;
    };

    static Spawner& instance() {
        static Spawner spawner;
        return spawner;
    }

    // Runs args[0] with `args`, its output to `output`, stopped with SIGINT after
    // stopAfterMs when that is above 0.
    Result run(const std::vector<std::string>& args, const std::string& output, int stopAfterMs) {
        std::string request = std::to_string(stopAfterMs) + '\0' + output + '\0';
        for (const std::string& a : args) request += a + '\0';
        const std::uint32_t size = static_cast<std::uint32_t>(request.size());
        Result r;
        if (!writeAll(toChild_, &size, sizeof size) || !writeAll(toChild_, request.data(), size) ||
            !readAll(fromChild_, &r, sizeof r))
            return {};
        return r;
    }

private:
    Spawner() {
        int down[2], up[2];
        if (pipe(down) != 0 || pipe(up) != 0) return;
        if (fork() == 0) {
            close(down[1]);
            close(up[0]);
            serve(down[0], up[1]);
            _exit(0);
        }
        close(down[0]);
        close(up[1]);
        toChild_ = down[1];
        fromChild_ = up[0];
    }

    static bool writeAll(int fd, const void* data, size_t size) {
        return fs::writeAll(fd, std::string_view(static_cast<const char*>(data), size));
    }
    static bool readAll(int fd, void* data, size_t size) {
        char* p = static_cast<char*>(data);
        while (size > 0) {
            const ssize_t n = read(fd, p, size);
            if (n <= 0) return false;
            p += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    static void serve(int in, int out) {
        for (;;) {
            std::uint32_t size = 0;
            if (!readAll(in, &size, sizeof size)) return;
            std::string request(size, '\0');
            if (!readAll(in, request.data(), size)) return;
            std::vector<std::string> fields;
            for (size_t at = 0; at < request.size();) {
                const size_t end = request.find('\0', at);
                fields.push_back(request.substr(at, end - at));
                at = end + 1;
            }
            Result r;
            if (fields.size() >= 3) r = spawn(std::stoi(fields[0]), fields[1], {fields.begin() + 2, fields.end()});
            if (!writeAll(out, &r, sizeof r)) return;
        }
    }

    static Result spawn(int stopAfterMs, const std::string& output, std::vector<std::string> args) {
        Result r;
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid < 0) return r;
        if (pid == 0) {
            const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        if (stopAfterMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMs));
            kill(pid, SIGINT);
        }
        rusage ru{};
        if (wait4(pid, &r.status, 0, &ru) != pid) return r;
        r.started = true;
        r.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
        r.userMs = ms(ru.ru_utime);
        r.sysMs = ms(ru.ru_stime);
        r.maxRssKb = ru.ru_maxrss;
        return r;
    }

    int toChild_ = -1;
    int fromChild_ = -1;
};

// Made before the benchmarks run, while this process is small.
const bool kSpawnerReady = (Spawner::instance(), true);

Measured runOnce(const std::vector<std::string>& prefix, const std::string& cli, const Scenario& s,
                 const Workspace& ws) {
    Measured m;
    const std::string config = ws.freshConfig();
    const std::string output = ws.outputPath();
    std::vector<std::string> args = prefix;
    args.push_back(cli);
    if (s.deleteArticles)
        args.insert(args.end(), {"delete-articles", "--config", config, "--scope", "all", "--from", "1", "--to",
                                 std::to_string(s.lastId), "--column", "2"});
    else
        args.insert(args.end(), {"run", "--config", config});
    const Spawner::Result r = Spawner::instance().run(args, output, s.stopAfterMs);
    if (!r.started) return m;
    m.wallMs = r.wallMs;
    m.cpuMs = r.userMs + r.sysMs;
    m.sysMs = r.sysMs;
    m.peakMb = static_cast<double>(r.maxRssKb) / 1024.0;
    std::ifstream in(output, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    m.posted = postedIn(text.str(), s.deleteArticles);
    m.ok = WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0;
    return m;
}

void report(benchmark::State& state, const std::string& prefix, const Scenario& s, const Measured& m) {
    const double work = s.deleteArticles ? static_cast<double>(s.sites) * s.lastId : static_cast<double>(m.posted);
    state.counters[prefix + "posted"] = static_cast<double>(m.posted);
    state.counters[prefix + "cpu_ms_per_article"] = work > 0 ? m.cpuMs / work : 0;
    state.counters[prefix + "sys_ms_per_article"] = work > 0 ? m.sysMs / work : 0;
    state.counters[prefix + "peak_mb"] = m.peakMb;
    if (s.stopAfterMs == 0 && !s.deleteArticles) {
        // Requests of one site: login post, admin page, the edit page of its column, the articles.
        const double ideal = bench::idealScheduleMs(s.sites, s.parallel, (3.0 + s.articles) * s.delayMs);
        state.counters[prefix + "wall_over_ideal"] = m.wallMs / ideal;
    } else {
        state.counters[prefix + "wall_ms"] = m.wallMs;
    }
}

// curl_floor over the workspace's sites and forms.
Measured runFloor(const Scenario& s, const Workspace& ws, const bench::BackendProcess& backends) {
    Measured m;
    std::vector<std::string> args{VESK_FLOOR_PATH, std::to_string(s.articles), std::to_string(s.parallel),
                                  ws.formPath(0), ws.formPath(1)};
    for (int i = 0; i < s.sites; ++i) args.push_back(backends.domain(i % 2));
    const Spawner::Result r = Spawner::instance().run(args, ws.outputPath(), 0);
    m.ok = r.started && WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0;
    m.cpuMs = r.userMs + r.sysMs;
    m.sysMs = r.sysMs;
    m.posted = static_cast<long long>(s.sites) * s.articles;
    return m;
}

void runScenario(benchmark::State& state, Scenario s) {
    const char* own = VESK_CLI_PATH;
    const char* baseline = std::getenv("VESK_BASELINE_CLI");
    bench::BackendProcess backends((s.sites + 1) / 2, s.delayMs);
    if (!backends.ok()) {
        state.SkipWithError("the fake back ends did not start");
        return;
    }
    const Workspace ws(s, backends);
    if (!ws.ok()) {
        state.SkipWithError("the configuration could not be written");
        return;
    }
    for (auto _ : state) {
        Measured base;
        if (baseline && *baseline) base = runOnce({}, baseline, s, ws);
        const Measured mine = runOnce(words(std::getenv("VESK_BENCH_PREFIX")), own, s, ws);
        if (!mine.ok || (baseline && *baseline && !base.ok)) {
            state.SkipWithError("a run failed");
            return;
        }
        report(state, "", s, mine);
        if (s.stopAfterMs == 0 && !s.deleteArticles) {
            const Measured floor = runFloor(s, ws, backends);
            if (!floor.ok) {
                state.SkipWithError("the floor's requests did not all get an answer");
                return;
            }
            const double perArticle = floor.cpuMs / static_cast<double>(floor.posted);
            state.counters["floor_cpu_ms_per_article"] = perArticle;
            state.counters["above_floor_ms"] = state.counters["cpu_ms_per_article"] - perArticle;
        }
        if (!(baseline && *baseline)) continue;
        report(state, "base_", s, base);
        const auto ratio = [&](const std::string& name) {
            const double b = state.counters["base_" + name];
            if (b > 0) state.counters[name + "_ratio"] = state.counters[name] / b;
        };
        ratio("cpu_ms_per_article");
        ratio("peak_mb");
    }
}

void BM_Realistic(benchmark::State& state) {
    runScenario(state, Scenario{40, 20, 20, 100, static_cast<int>(state.range(0)), 0});
}
BENCHMARK(BM_Realistic)->ArgName("mode")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ManySites(benchmark::State& state) {
    runScenario(state, Scenario{1000, 2, 100, 20, static_cast<int>(state.range(0)), 0});
}
BENCHMARK(BM_ManySites)->ArgName("mode")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TenThousandSites(benchmark::State& state) {
    runScenario(state, Scenario{10000, 1, 20, 20, 1, 3000});
}
BENCHMARK(BM_TenThousandSites)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeleteArticles(benchmark::State& state) {
    Scenario s{20, 0, 1, 0, 1, 0};
    s.deleteArticles = true;
    s.lastId = 2002;
    runScenario(state, s);
}
BENCHMARK(BM_DeleteArticles)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vesk

BENCHMARK_MAIN();
