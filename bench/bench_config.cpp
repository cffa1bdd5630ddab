// The site list save and load of 1,000 sites: the store (edits of one save applied in
// memory, the file written once and safely; reads through a section index) against the
// reference that edits the open file in place one key at a time and searches the whole
// text for every read. Prints the ratios at the end.

#include <memory>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "config/config_store.h"
#include "platform/file_system.h"
#include "support/ini_reference.h"

namespace vesk {
namespace {

constexpr int kSites = 1000;

// The same n and variant give the same site, so a loaded list can be compared with a freshly made
// one. The variants differ in domain, password, tags, limit and interval: site 7 has limit 7 in
// the first and 107 in the second.
SiteConfig benchSite(int n, bool second) {
    SiteConfig s = firstStartSiteConfig();
    s.domain = "www.site" + std::to_string(n) + (second ? ".example.com.cn" : ".cn");
    s.userName = "admin";
    s.password = second ? "another-password-" + std::to_string(n) : "pw" + std::to_string(n);
    s.keywordList = "关键词一\r\n关键词二\r\n关键词三\r\n关键词四\r\n关键词五\r\n关键词六";
    s.tagList = second ? "标签一\r\n标签二\r\n标签三" : "标签一\r\n标签二";
    s.authorList = "Tessivane\r\n小编\r\n编辑部";
    s.articleDir = "/home/operator/articles/site" + std::to_string(n);
    s.postLimit = second ? 100 + n : n;
    s.intervalMin = second ? 1.5f : 0.01f;
    s.columnDateDirs = {{"3", "Y-m-d"}, {"7", "Y/m"}, {"12", "Ymd"}};
    for (int c = 0; c < 15; ++c) {
        // Fifteen nodes in three groups: a folder at positions 0, 5 and 10, each followed by four
        // terminal columns. Position 7 gets id 8 and refers to 5, its folder's position in the
        // vector rather than that folder's id 6; being odd, it is ticked.
        const bool folder = c % 5 == 0;
        s.columnTree.push_back({"栏目名称" + std::to_string(c) + "[" + std::to_string(c + 1) + "]", c + 1,
                                folder ? -1 : (c / 5) * 5, !folder,
                                folder ? ColumnNode::kNotTickable : (c % 2 ? ColumnNode::kTicked : ColumnNode::kUnticked)});
    }
    // Derived from the finished tree, so it has to come after the loop.
    s.columnIds = tickedColumnIds(s.columnTree);
    return s;
}

// Both lists are built on the first call and kept. Each benchmark reaches this before its timed
// loop, so building the sites is not measured.
const std::vector<SiteConfig>& sites(bool second) {
    static const auto make = [](bool b) {
        std::vector<SiteConfig> v;
        for (int n = 1; n <= kSites; ++n) v.push_back(benchSite(n, b));
        return v;
    };
    static const std::vector<SiteConfig> a = make(false), b = make(true);
    return second ? b : a;
}

std::unique_ptr<SiteList> listOf(bool second) {
    auto list = std::make_unique<SiteList>();
    for (const SiteConfig& s : sites(second)) list->appendLoaded(s);
    return list;
}

// A temporary directory that lives as long as the object. Declare it before the files opened in
// it, so that it is destroyed, and its content deleted, after them.
struct BenchDir {
    BenchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vesk-bench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the pattern's own buffer and returns that buffer, which
        // is copied into path before pattern goes away.
        path = ::mkdtemp(pattern.data());
    }
    ~BenchDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return fs::joinPath(fs::fromNative(path), name); }
    std::string path;
};

// A file holding one full save of list A, as both stores write it.
const std::string& savedBytes() {
    static const std::string bytes = [] {
        BenchDir dir;
        ConfigFile file;
        file.open(dir.file("c.ini"));
        saveSiteList(file, *listOf(false));
        return file.text();
    }();
    return bytes;
}

void BM_SiteListSave(benchmark::State& state) {
    BenchDir dir;
    ConfigFile file;
    file.open(dir.file("c.ini"));
    const auto a = listOf(false), b = listOf(true);
    // List A is in the file before timing starts and the first timed save writes B. Alternating
    // from there means each save changes values of every site instead of repeating what is stored.
    saveSiteList(file, *a);
    bool second = true;
    for (auto _ : state) {
        if (!saveSiteList(file, second ? *b : *a)) state.SkipWithError("save failed");
        second = !second;
    }
    state.counters["sites"] = kSites;
    state.counters["bytes"] = static_cast<double>(file.text().size());
}

void BM_SiteListSaveReference(benchmark::State& state) {
    BenchDir dir;
    fs::writeFile(dir.file("c.ini"), savedBytes());
    bench::ReferenceIniStore store;
    store.open(dir.file("c.ini"));
    bool second = true;
    for (auto _ : state) {
        bench::referenceSaveSiteList(store, sites(second), -1);
        second = !second;
    }
    // Same bytes as the store writes, or the comparison means nothing.
    ConfigFile check;
    // Replays the saves through the store in a second directory. The flag has already flipped
    // after the last save, so false means B was written last and must be saved over A here; after
    // two iterations it is true and A alone is enough.
    BenchDir other;
    check.open(other.file("c.ini"));
    saveSiteList(check, *listOf(false));
    if (!second) saveSiteList(check, *listOf(true));
    std::string onDisk;
    fs::readFile(dir.file("c.ini"), onDisk);
    if (onDisk != check.text() || store.text() != onDisk) state.SkipWithError("reference bytes differ");
}

void BM_SiteListFirstSave(benchmark::State& state) {
    const auto a = listOf(false);
    for (auto _ : state) {
        // Only the save is timed. The inner block closes while the clock is paused, which keeps
        // destroying the file and deleting the directory out of the result.
        state.PauseTiming();
        {
            BenchDir dir;
            ConfigFile file;
            file.open(dir.file("c.ini"));
            state.ResumeTiming();
            if (!saveSiteList(file, *a)) state.SkipWithError("save failed");
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

void BM_SiteListLoad(benchmark::State& state) {
    BenchDir dir;
    {
        ConfigFile file;
        file.open(dir.file("c.ini"));
        saveSiteList(file, *listOf(false));
    }
    for (auto _ : state) {
        ConfigFile file;
        file.open(dir.file("c.ini"));
        SiteList list;
        loadSiteList(file, list);
        // The size is tested first, so the last entry is asked for only when it exists.
        if (list.size() != kSites || list.entry(kSites - 1).config != sites(false).back()) state.SkipWithError("load wrong");
        benchmark::DoNotOptimize(list);
    }
}

void BM_SiteListLoadReference(benchmark::State& state) {
    BenchDir dir;
    {
        ConfigFile file;
        file.open(dir.file("c.ini"));
        saveSiteList(file, *listOf(false));
    }
    for (auto _ : state) {
        bench::ReferenceIniStore store;
        store.open(dir.file("c.ini"));
        const std::vector<SiteConfig> loaded = bench::referenceLoadSiteList(store);
        if (loaded != sites(false)) state.SkipWithError("load wrong");
    }
}

// The modifiers become part of the reported name, as in "/min_time:1.000/real_time". Changing one
// here means changing the names looked up in RatioReporter::Finalize, or the ratio line
// disappears.
BENCHMARK(BM_SiteListSave)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_SiteListSaveReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_SiteListFirstSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SiteListLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_SiteListLoadReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Keeps each run's time so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The runs are reported in milliseconds, so 250 is stored as 0.25 s. Failed runs are left
        // out, and the base class still has to be called to print the table.
        for (const Run& r : runs)
            if (!r.error_occurred) seconds_[r.benchmark_name()] = r.GetAdjustedRealTime() / 1000.0;
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto ratio = [&](const char* fast, const char* slow) {
            const auto f = seconds_.find(fast), s = seconds_.find(slow);
            // A benchmark that was filtered out or failed has no entry, and its ratio is then left
            // out.
            if (f == seconds_.end() || s == seconds_.end()) return;
            // With 0.05 s against 2 s this prints 40.0 times less. The limits are only printed and
            // do not affect the exit status.
            std::printf("%-26s %8.4f s, reference %8.3f s: %6.1f times less (limit 0.3 s, at least 20 times)\n", fast,
                        f->second, s->second, s->second / f->second);
        };
        ratio("BM_SiteListSave/min_time:1.000/real_time", "BM_SiteListSaveReference/iterations:2/real_time");
        ratio("BM_SiteListLoad/min_time:1.000/real_time", "BM_SiteListLoadReference/iterations:2/real_time");
    }

private:
    std::map<std::string, double> seconds_;
};

} // namespace
} // namespace vesk

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Arguments that Initialize did not consume end the program with status 1 before anything is
    // measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    vesk::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
