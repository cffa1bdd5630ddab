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

namespace {

constexpr size_t kSmall = 100 * 1024;   // 100 KB
constexpr size_t kLarge = 10 * kSmall;   // ten times that, about 1 MB
constexpr size_t kMegabyte = 1024 * 1024;

const char* const kSentences[] = {
    "记者从有关部门获悉，今年前三季度全国规模以上工业增加值同比增长百分之四点八。",
    "专家指出，&ldquo;稳中求进&rdquo;仍是当前经济工作的总基调&mdash;&mdash;这一点不会改变。",
    "据统计，该市新建充电桩&#x32;&#x30;&#x30;&#x30;余个，覆盖率达到&#57;&#48;%以上。",
    "会议强调，要坚持以人民为中心的发展思想，切实保障和改善民生&hellip;&hellip;",
    "相关负责人表示：&lsquo;下一步将继续加大投入力度&rsquo;，推动项目尽快落地。",
    "截至目前，累计完成投资&nbsp;12.6&nbsp;亿元，占年度计划的&nbsp;87&nbsp;%。",
    "业内人士认为，价格&lt;成本&gt;的局面难以持久，行业整合在所难免。",
    "此次活动吸引了来自全国各地的数千名游客，现场气氛热烈&amp;井然有序。",
};

const char* const kDecorations[] = {
    "<strong>", "</strong>", "<br />", "<span style=\"color:#333\">", "</span>",
    "<a href=\"http://www.example.com/news/2024/1105/12345.html\" target=\"_blank\">", "</a>",
    "<img src=\"/d/file/p/2024/11-05/a1b2c3.jpg\" width=\"600\" height=\"400\" />",
};

// GBK article of about `size` bytes: paragraphs of sentences with inline tags and entities.
std::string article(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out;
    out.reserve(size + 1024);
    while (out.size() < size) {
        out += "<p style=\"text-indent:2em\">　　";
        const int sentences = 3 + static_cast<int>(rng() % 5);
        for (int i = 0; i < sentences; ++i) {
            out += kSentences[rng() % std::size(kSentences)];
            if (rng() % 3 == 0) out += kDecorations[rng() % std::size(kDecorations)];
        }
        out += "</p>\r\n";
    }
    out.resize(size);
    return out;
}

const std::string& gbkArticle(size_t size) {
    static std::map<size_t, std::string> cache;
    auto it = cache.find(size);
    if (it == cache.end()) it = cache.emplace(size, article(size, 42)).first;
    return it->second;
}

// A 1 MiB UTF-8 article (as a UTF-8 site or an article file saved as UTF-8 gives it).
const std::string& utf8Article() {
    static const std::string text = [] {
        std::string s = vesk::GbkToUtf8(article(kMegabyte, 7));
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

// The summary of one article as the submission makes it, over a typical 5 KB body; with
// several threads as many sites make summaries at once.
void BM_Summary(benchmark::State& state) {
    static const std::string text = article(5 * 1024, 42);  // the threads start at once
    const vesk::HtmlCleaner cleaner;
    for (auto _ : state)
        benchmark::DoNotOptimize(vesk::CharLeft(cleaner.StripBlanks(cleaner.StripUrls(cleaner.StripTags(text))), 200));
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
            const std::string name = r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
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
