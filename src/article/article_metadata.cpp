#include "article/article_metadata.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "article/article_source.h"
#include "text/gbk.h"
#include "text/html_cleaner.h"
#include "text/pinyin.h"
#include "text/random_source.h"
#include "text/random_text.h"
#include "text/text_helpers.h"
#include "text/word_segmenter.h"

namespace vesk {
namespace {

// A count from the record feeds a loop: a random-words count is held to every line of
// the list, or to this many items for a short list (whose bag refills within an
// article), so a count of 1e30 can neither exhaust the memory nor run for ever.
constexpr int kMaxRepeatedWords = 100;
// A page name is a file name on the site: at most 255 bytes.
constexpr int kMaxPageNameBytes = 255;
// The latest publish time a back end can store, and the earliest.
const DateTime kLatestPublishTime{9999, 12, 31, 23, 59, 59};
const DateTime kEarliestPublishTime{1, 1, 1, 0, 0, 0};

// The ranking of an article's words, made at most once for its keywords and tags.
class ArticleWords {
public:
    explicit ArticleWords(const ArticleFile& article) : article_(article) {}
    const RankedWords& ranked() {
        if (!ranked_) ranked_ = RankKeywords(article_.body, article_.title);
        return *ranked_;
    }

private:
    const ArticleFile& article_;
    std::optional<RankedWords> ranked_;
};

std::string chooseWords(const ArticleFile& article, WordMode mode, int countMin, int countMax,
                        const std::vector<std::string>& lines, RandomBag& bag, ArticleWords& ranking) {
    std::string words;
    switch (mode) {
    case WordMode::RandomLines: {
        if (lines.empty()) return words;
        const int count = static_cast<int>(lines.size());
        const int n = std::min(RandomBetween(countMin, countMax), std::max(count, kMaxRepeatedWords));
        for (int i = 0; i < n; ++i) {
            const int index = bag.draw(1, count);
            if (index < 1 || index > count) continue;
            if (!words.empty()) words += ',';
            words += lines[static_cast<size_t>(index) - 1];
        }
        return words;
    }
    case WordMode::Automatic: {
        const int n = RandomBetween(countMin, countMax);
        return ReplaceAll(ranking.ranked().top(n < 1 ? 5 : n), " ", ",");
    }
    case WordMode::Title:
        return article.title;
    default:
        return words;
    }
}

std::string keywordsOf(const ArticleFile& article, const SiteConfig& site, WordBags& words, ArticleWords& ranking) {
    return chooseWords(article, site.keywordMode, site.keywordCountMin, site.keywordCountMax, words.keywordLines,
                       words.keywordBag, ranking);
}

std::string tagsOf(const ArticleFile& article, const SiteConfig& site, WordBags& words, ArticleWords& ranking) {
    return chooseWords(article, site.tagMode, site.tagCountMin, site.tagCountMax, words.tagLines, words.tagBag,
                       ranking);
}

} // namespace

std::string chooseKeywords(const ArticleFile& article, const SiteConfig& site, WordBags& words) {
    ArticleWords ranking(article);
    return keywordsOf(article, site, words, ranking);
}

std::string chooseTags(const ArticleFile& article, const SiteConfig& site, WordBags& words) {
    ArticleWords ranking(article);
    return tagsOf(article, site, words, ranking);
}

std::string chooseAuthor(WordBags& words) {
    const int count = static_cast<int>(words.authorLines.size());
    if (count == 0) return "admin";
    const int index = words.authorBag.draw(1, count);
    if (index < 1 || index > count) return "admin";
    return words.authorLines[static_cast<size_t>(index) - 1];
}

std::string makeFileName(std::string_view title, const SiteConfig& site) {
    switch (site.urlNameMode) {
    case PageNameMode::TitleInitials: {
        // Keeps ASCII letters, "-", "_" and ","; a wider character goes whole, so the
        // trail bytes of characters without a reading never pass for letters.
        const std::string initials = ToPinyin(title, 4, true, {});
        std::string name;
        for (size_t i = 0; i < initials.size();) {
            const size_t len = gbkCharLength(initials, i, GbkSplit::Gb18030);
            const char c = initials[i];
            if (len == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == ','))
                name += c;
            i += len;
        }
        return name;
    }
    case PageNameMode::RandomLetters:
        return RandomLetters(std::min(RandomBetween(site.urlLettersMin, site.urlLettersMax), kMaxPageNameBytes), false,
                             true);
    default:
        return {};
    }
}

void startSchedule(const SiteConfig& site, PublishSchedule& schedule, const DateTime& now) {
    if (site.scheduleUnit == 4) {
        DateTime base = now;
        if (!parseTimeOfDay(site.scheduleTimeOfDay, base.hour, base.minute, base.second))
            base.hour = base.minute = base.second = 0;
        schedule.base = base;
    } else if (site.scheduleUnit >= 1 && site.scheduleUnit <= 3) {
        schedule.base = now;
    }
}

std::string nextPublishTime(const SiteConfig& site, PublishSchedule& schedule, int postedSoFar) {
    const int unit = site.scheduleUnit;
    if (unit < 1 || unit > 4) return {};
    if (site.firstPostImmediate && postedSoFar == 0) return {};
    const long long step = site.scheduleStep;
    static constexpr long long kUnitSeconds[] = {0, 1, 60, 3600};
    schedule.base = unit == 4 ? schedule.base.addDays(step) : schedule.base.addSeconds(step * kUnitSeconds[unit]);
    // A huge step saturates, so the base never runs past what a date can hold.
    if (schedule.base.year > kLatestPublishTime.year) schedule.base = kLatestPublishTime;
    if (schedule.base.year < kEarliestPublishTime.year) schedule.base = kEarliestPublishTime;
    return formatDateTime(0, {}, schedule.base);
}

std::string makeSummary(std::string_view body, const SiteConfig& site) {
    const int n = RandomBetween(site.summaryLenMin, site.summaryLenMax);
    if (n < 1) return {};
    return HtmlCleaner().Summary(body, n);
}

std::string titleColorText(std::int32_t colour) {
    const auto value = static_cast<std::uint32_t>(colour);
    if (value == 0xFF000000u) return {};
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
    return text;
}

ArticlePost makeArticlePost(ArticleFile& article, const SiteConfig& site, ArticleState& state, int postedSoFar) {
    ArticlePost post;
    // The "[#id#]" marker is the operator's instruction, never text for the site: the
    // column goes first, so keywords and tags see the title without it.
    chooseColumn(article, state.columns);
    ArticleWords ranking(article);
    post.keywords = keywordsOf(article, site, state.words, ranking);
    post.tags = tagsOf(article, site, state.words, ranking);
    post.author = chooseAuthor(state.words);
    post.title = article.title;
    post.body = article.body;
    post.columnId = article.columnId;
    post.fileName = makeFileName(post.title, site);
    post.publishTime = nextPublishTime(site, state.schedule, postedSoFar);
    return post;
}

} // namespace vesk
