// Keyword extraction over a 100 KB Chinese article: the engine's indexed segmenter
// against the flat dictionary search it replaces, and pinyin conversion of the same
// article. Prints the ratio and the throughputs at the end.

#include "../tests/support/flat_segmenter.h"
#include "../tests/support/mixed_text.h"
#include "support/article_text.h"
#include "text/builtin_data.h"
#include "text/pinyin.h"
#include "text/word_segmenter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace vesk;

// Built on the first call and kept, so the benchmarks and the check in main all work on the same
// text. main calls this first, which keeps the building out of the timings.
const std::string& article() {
    static const std::string text = testing::MixedChineseText(100 * 1024);
    return text;
}

void BM_KeywordsIndexed(benchmark::State& state) {
    const std::string& text = article();
    for (auto _ : state) benchmark::DoNotOptimize(AutoKeywords(text, "", 5));
    // Total bytes over all iterations; the library divides by the time and reports
    // bytes_per_second, which SummaryReporter reads back.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_KeywordsIndexed)->Unit(benchmark::kMillisecond);

// One article as a site posts it (5.6 KB with tags and entities): its keywords and
// tags come from one ranking.
void BM_KeywordsOneArticle(benchmark::State& state) {
    static const std::string text = bench::articleText(5600, 3);
    for (auto _ : state) {
        // Ranked once per iteration; both top() calls draw on that result.
        const RankedWords ranked = RankKeywords(text, "标题");
        benchmark::DoNotOptimize(ranked.top(5));
        benchmark::DoNotOptimize(ranked.top(3));
    }
}
BENCHMARK(BM_KeywordsOneArticle)->Unit(benchmark::kMicrosecond);

// What the first keywords of a process cost before any article: the dictionary's index.
void BM_SegmenterStart(benchmark::State& state) {
    for (auto _ : state) {
        // Constructed inside the loop so that each iteration pays the start cost again, which the
        // shared() instance would hide after its first use.
        WordSegmenter segmenter;
        benchmark::DoNotOptimize(segmenter.SegmentWords("人民", "", nullptr, 5, true, false));
    }
}
BENCHMARK(BM_SegmenterStart)->Unit(benchmark::kMillisecond);

void BM_KeywordsFlat(benchmark::State& state) {
    const std::string& text = article();
    const std::string_view dictionary = builtinDictionary();
    for (auto _ : state) {
        // The flat search is handed text already stripped of markup, so the stripping is timed
        // here as part of the work.
        const auto flat = reference::FlatSegment(dictionary, WordSegmenter::StripMarkup(text), "");
        benchmark::DoNotOptimize(WordSegmenter::RankByFrequency(flat.words, 5));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
// The fixed count keeps the slow search short. It does not change function_name, so main still
// finds the result under the plain name.
BENCHMARK(BM_KeywordsFlat)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ToPinyinSpaced(benchmark::State& state) {
    const std::string& text = article();
    for (auto _ : state) benchmark::DoNotOptimize(ToPinyin(text, 2, false, " "));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ToPinyinSpaced)->Unit(benchmark::kMillisecond);

void BM_ToPinyinInitials(benchmark::State& state) {
    const std::string& text = article();
    for (auto _ : state) benchmark::DoNotOptimize(ToPinyin(text, 4, true));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ToPinyinInitials)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration and throughput for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // A failed run leaves no entry, and main then omits the summary line that needs it.
            if (run.error_occurred) continue;
            Figures& f = figures[run.run_name.function_name];
            // The accumulated time is in seconds whatever unit the benchmark displays: 0.6 s over
            // 3 iterations gives 0.2.
            f.seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            const auto bytes = run.counters.find("bytes_per_second");
            // Decimal megabytes, so 20,000,000 bytes per second becomes 20. Benchmarks that set no
            // byte count keep 0.
            if (bytes != run.counters.end()) f.megabytesPerSecond = bytes->second.value / 1e6;
        }
    }
    struct Figures {
        double seconds = 0;
        double megabytesPerSecond = 0;
    };
    std::map<std::string, Figures> figures;
};

} // namespace

int main(int argc, char** argv) {
    // The comparison only means something if both give the same words.
    const std::string& text = article();
    std::vector<std::string> indexed;
    WordSegmenter::shared().SegmentWords(text, "", &indexed, 0, false, false);
    const auto flat = reference::FlatSegment(builtinDictionary(), WordSegmenter::StripMarkup(text), "");
    // Compares the whole lists, so order and repeated words count too, not just the set of words.
    const bool same = indexed == flat.words;
    std::printf("article: %zu bytes, %zu words; indexed and flat give %s\n", text.size(), indexed.size(),
                same ? "the same words" : "DIFFERENT WORDS");
    // Stops before any benchmark runs, with a failing exit status.
    if (!same) return 1;

    // Removes the library's own flags from argv; whatever remains is reported as unrecognized.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto& f = reporter.figures;
    // A filter on the command line can leave either benchmark out, hence the count() checks before
    // operator[], which would insert zeros. With 400 ms flat and 5 ms indexed the line says 80x.
    if (f.count("BM_KeywordsIndexed") && f.count("BM_KeywordsFlat") && f["BM_KeywordsIndexed"].seconds > 0)
        std::printf("indexed segmenter: %.0fx faster than the flat search (target 50x), %.1f MB/s (target 20)\n",
                    f["BM_KeywordsFlat"].seconds / f["BM_KeywordsIndexed"].seconds,
                    f["BM_KeywordsIndexed"].megabytesPerSecond);
    for (const char* name : {"BM_ToPinyinSpaced", "BM_ToPinyinInitials"})
        if (f.count(name)) std::printf("%s: %.1f MB/s (target 50)\n", name, f[name].megabytesPerSecond);
    // The targets are only printed for comparison; missing one does not change the exit status.
    return 0;
}
