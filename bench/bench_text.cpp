// Text toolbox over realistic Chinese articles of 100 KB and 1 MB, and the summary of a
// 5 KB one. The summary at the end gives, per operation, how much longer ten times the
// input takes (linear growth keeps that near 10), and the decoding speed of a 1 MB
// UTF-8 article.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "http/text_decoding.h"
#include "text/charset.h"
#include "text/entities.h"
#include "text/html_cleaner.h"
#include "text/text_helpers.h"
#include "support/article_text.h"
#include "support/summary_reference.h"

namespace {

constexpr size_t kSmall = 100 * 1024;   // 100 KB
constexpr size_t kLarge = 10 * kSmall;   // ten times that, about 1 MB
constexpr size_t kMegabyte = 1024 * 1024;

const std::string& gbkArticle(size_t size) {
    static std::map<size_t, std::string> cache;
    auto it = cache.find(size);
    if (it == cache.end()) it = cache.emplace(size, vesk::bench::articleText(size, 42)).first;
    return it->second;
}

// A 1 MiB UTF-8 article (as a UTF-8 site or an article file saved as UTF-8 gives it).
const std::string& utf8Article() {
    static const std::string text = [] {
        std::string s = vesk::GbkToUtf8(vesk::bench::articleText(kMegabyte, 7));
        s.resize(kMegabyte);
        while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
        if (!s.empty() && static_cast<unsigned char>(s.back()) >= 0xC0) s.pop_back();
        return s;
    }();
    return text;
}

void BM_DecodeEntities(benchmark::State& state) {
    const std::string& text = gbkArticle(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(vesk::DecodeEntities(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeEntities)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_MultiReplace(benchmark::State& state) {
    const std::string& text = gbkArticle(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vesk::MultiReplace(text, "<p|</p>|<br>|</ br>|</br>|<br />",
                                                    "\r\n<p|\r\n</p>|\r\n<br>|\r\n</ br>|\r\n</br>|\r\n<br />"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MultiReplace)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_StripTags(benchmark::State& state) {
    const std::string& text = gbkArticle(static_cast<size_t>(state.range(0)));
    const vesk::HtmlCleaner cleaner;
    for (auto _ : state) benchmark::DoNotOptimize(cleaner.StripTags(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StripTags)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The summary of one article as the submission made it before (the three steps over the
// whole body through their regular expressions, kept here to compare with), and as it
// makes it now from a beginning of the body; over a typical 5 KB body, with several
// threads as many sites make summaries at once. The result is checked to be the same.
const std::string& summaryBody() {
    static const std::string text = vesk::bench::articleText(5 * 1024, 42);
    return text;
}

void BM_SummaryThreeSteps(benchmark::State& state) {
    const std::string& text = summaryBody();  // the threads start at once
    for (auto _ : state) benchmark::DoNotOptimize(vesk::reference::Summary(text, 200));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SummaryThreeSteps)->Unit(benchmark::kMicrosecond)->Repetitions(5)->Threads(1)->Threads(4);

void BM_Summary(benchmark::State& state) {
    const std::string& text = summaryBody();
    const vesk::HtmlCleaner cleaner;
    if (cleaner.Summary(text, 200) != vesk::reference::Summary(text, 200)) {
        state.SkipWithError("the summaries differ");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(cleaner.Summary(text, 200));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Summary)->Unit(benchmark::kMicrosecond)->Repetitions(5)->Threads(1)->Threads(4);

void BM_DecodeTextUtf8(benchmark::State& state) {
    const std::string& bytes = utf8Article();
    for (auto _ : state) benchmark::DoNotOptimize(vesk::decodeText(bytes, vesk::TextCharset::Detect));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeTextUtf8)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Prints the usual table, keeps the median of each benchmark's repetitions (other
// processes on the machine disturb single runs), and sums up at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            if (!median && !single) continue;
            std::string name = r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
            if (!r.run_name.threads.empty()) name += "/" + r.run_name.threads;
            seconds_[name] = r.GetAdjustedRealTime() / 1e3;  // reported in ms
            auto bps = r.counters.find("bytes_per_second");
            if (bps != r.counters.end()) rate_[name] = bps->second.value;
        }
    }

    void Summarise() const {
        std::printf("\nsummary (bounds: ten times the input at most 12x the time; decodeText >= 100 MB/s)\n");
        for (const char* op : {"BM_DecodeEntities", "BM_MultiReplace", "BM_StripTags"}) {
            const auto s = seconds_.find(std::string(op) + "/" + std::to_string(kSmall));
            const auto l = seconds_.find(std::string(op) + "/" + std::to_string(kLarge));
            if (s == seconds_.end() || l == seconds_.end()) continue;
            const double ratio = l->second / s->second;
            std::printf("  %-18s time ratio 1 MB / 100 KB: %5.2f  %s\n", op + 3, ratio, ratio <= 12.0 ? "ok" : "OVER");
        }
        const auto before = seconds_.find("BM_SummaryThreeSteps/threads:1");
        const auto after = seconds_.find("BM_Summary/threads:1");
        if (before != seconds_.end() && after != seconds_.end())
            std::printf("  %-18s %.1f us before, %.1f us now: %.1fx faster\n", "summary", before->second * 1e3,
                        after->second * 1e3, before->second / after->second);
        const auto d = rate_.find("BM_DecodeTextUtf8");
        if (d != rate_.end())
            std::printf("  %-18s %.0f MB/s  %s\n", "decodeText UTF-8", d->second / 1e6,
                        d->second >= 100e6 ? "ok" : "UNDER");
    }

private:
    std::map<std::string, double> seconds_;
    std::map<std::string, double> rate_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Summarise();
    benchmark::Shutdown();
    return 0;
}
