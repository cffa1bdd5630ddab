/*
 * Checks how the fields sent along with an article are made: keywords, tags, author, file name,
 * publish time, summary and title colour. A SiteConfig chooses the mode and the ranges, while word
 * bags and the schedule are state that moves on with each call, so the order of calls matters in
 * those tests. Results that depend on chance are repeated and checked for properties, such as the
 * set of lengths seen; the others are compared exactly. One test runs the whole path from a file
 * on disk through readArticle to makeArticlePost.
 */
#include "article/article_metadata.h"

#include <climits>
#include <gtest/gtest.h>
#include <set>

#include "article/article_source.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"
#include "text/charset.h"
#include "text/text_helpers.h"
#include "text/word_segmenter.h"

namespace vesk {
namespace {

// Two articles draw two lines each from three. The first takes two different lines, so the second
// must receive the one left over before or beside a line from the refilled bag.
TEST(ChooseKeywords, RandomLinesGoRoundTheBagAcrossArticles) {
    SiteConfig site;
    site.keywordMode = WordMode::RandomLines;
    site.keywordCountMin = site.keywordCountMax = 2;
    const ArticleFile article{"", "标题", "正文", 0};
    for (int run = 0; run < 30; ++run) {
        // A new state for each run starts with a full bag; a line left from the run before would
        // upset the reasoning about `rest`. The 30 runs are there because the draw is random.
        WordBags state;
        state.keywordLines = {"甲", "乙", "丙"};
        const std::vector<std::string> first = SplitText(chooseKeywords(article, site, state), ",");
        ASSERT_EQ(first.size(), 2u);
        EXPECT_NE(first[0], first[1]);
        std::set<std::string> rest = {"甲", "乙", "丙"};
        rest.erase(first[0]);
        rest.erase(first[1]);
        const std::vector<std::string> second = SplitText(chooseKeywords(article, site, state), ",");
        ASSERT_EQ(second.size(), 2u);
        EXPECT_TRUE(second[0] == *rest.begin() || second[1] == *rest.begin());
    }
}

TEST(ChooseKeywords, ModesAndTheirSettings) {
    const ArticleFile article{"", "标题", "正文", 0};
    SiteConfig site;
    WordBags state;
    state.keywordLines = {"k"};
    state.tagLines = {"t"};

    site.keywordMode = WordMode::Title;
    site.tagMode = WordMode::Empty;
    EXPECT_EQ(chooseKeywords(article, site, state), "标题");
    EXPECT_EQ(chooseTags(article, site, state), "");

    site.keywordMode = WordMode::Empty;
    site.tagMode = WordMode::RandomLines;
    site.tagCountMin = site.tagCountMax = 3;  // the bag refills within the article
    EXPECT_EQ(chooseKeywords(article, site, state), "");
    // The single line is drawn three times, so repeats within one article are allowed once the
    // list is used up.
    EXPECT_EQ(chooseTags(article, site, state), "t,t,t");

    site.tagCountMin = site.tagCountMax = 0;
    EXPECT_EQ(chooseTags(article, site, state), "");
    site.tagCountMin = site.tagCountMax = 1;
    // With the lines gone but a count of 1 still asked for, the result is empty text; the refill
    // must cope with an empty list.
    state.tagLines.clear();
    EXPECT_EQ(chooseTags(article, site, state), "");
}

TEST(ChooseKeywords, AutomaticWordsComeFromBodyAndTitleJoinedByCommas) {
    SiteConfig site;
    site.keywordMode = WordMode::Automatic;
    site.keywordCountMin = site.keywordCountMax = 2;
    WordBags state;
    const ArticleFile article{"", "经济", "中国中国中国发展发展", 0};
    const std::string keywords = chooseKeywords(article, site, state);
    EXPECT_EQ(keywords, AutoKeywords(article.body, article.title, 2));
    // Two empty results would also be equal, so the comparison above proves little without this
    // check.
    EXPECT_FALSE(keywords.empty());
    EXPECT_EQ(keywords.find(' '), std::string::npos);
    EXPECT_EQ(SplitText(keywords, ",").size(), 2u);
}

TEST(ChooseAuthor, ListThroughTheBagElseAdmin) {
    WordBags state;
    // With no author lines the name falls back to "admin".
    EXPECT_EQ(chooseAuthor(state), "admin");
    state.authorLines = {"张三", "李四"};
    // Two draws from two lines must give both names, in either order. A draw that ignored the bag
    // could give the same name twice, and the set would then hold one element.
    const std::set<std::string> two = {chooseAuthor(state), chooseAuthor(state)};
    EXPECT_EQ(two, (std::set<std::string>{"张三", "李四"}));
}

// The column marker is an instruction to the program: no field published on the site
// holds it, whichever way keywords and tags are chosen.
TEST(MakeArticlePost, TheColumnMarkerReachesNoPublishedField) {
    test::TempDir tmp;
    // The literals are GBK, and the name is converted to UTF-8 for the file on disk. The `[#5#]`
    // in front of the title is the column marker, which should end up as column 5.
    tmp.write(GbkToUtf8("[#5#]中国经济.txt"), "中国经济发展很快，中国经济规模很大。");
    struct Case {
        const char* name;
        WordMode keywords, tags;
    };
    // Between them the cases take keywords and tags each from the title and from automatic
    // extraction, as a marker left in the title could reach the site by either way.
    const Case cases[] = {
        {"TitleAndTitle", WordMode::Title, WordMode::Title},
        {"AutomaticAndTitle", WordMode::Automatic, WordMode::Title},
        {"TitleAndAutomatic", WordMode::Title, WordMode::Automatic},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SiteConfig site;
        site.keywordMode = k.keywords;
        site.tagMode = k.tags;
        site.keywordCountMin = site.keywordCountMax = site.tagCountMin = site.tagCountMax = 3;
        site.urlNameMode = PageNameMode::TitleInitials;
        ArticleState state;
        state.words.authorLines = {"甲"};
        ArticleFile article = readArticle(fs::joinPath(fs::fromNative(tmp.path()), "[#5#]中国经济.txt"), site);
        const ArticlePost post = makeArticlePost(article, site, state, 0);
        EXPECT_EQ(post.title, "中国经济");
        EXPECT_EQ(post.columnId, 5);
        for (const std::string& field : {post.keywords, post.tags}) {
            EXPECT_FALSE(field.empty());
            // Neither the title nor the body contains `#` or 5, so finding one of them in a field
            // can only mean that the marker got through.
            EXPECT_EQ(field.find('#'), std::string::npos) << field;
            EXPECT_EQ(field.find('5'), std::string::npos) << field;
        }
        if (k.keywords == WordMode::Title) {
            EXPECT_EQ(post.keywords, "中国经济");
        }
        if (k.tags == WordMode::Title) {
            EXPECT_EQ(post.tags, "中国经济");
        }
        EXPECT_EQ(post.body, "中国经济发展很快，中国经济规模很大。");
        EXPECT_EQ(post.author, "甲");
        // One letter for each character of the title: zhong, guo, jing, ji. The marker adds
        // nothing to the name either.
        EXPECT_EQ(post.fileName, "zgjj");
        // The site has no schedule set here, so the time stays empty.
        EXPECT_EQ(post.publishTime, "");
    }
}

struct FileNameCase {
    const char* name;
    const char* title;
    const char* fileName;
};

void PrintTo(const FileNameCase& c, std::ostream* os) { *os << c.name; }

class InitialsCases : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(InitialsCases, TitleInitials) {
    SiteConfig site;
    site.urlNameMode = PageNameMode::TitleInitials;
    EXPECT_EQ(makeFileName(GetParam().title, site), GetParam().fileName);
}

// Digits, blanks, the full stop and the exclamation mark are dropped, while hyphen, underscore and
// comma stay and letters keep their case. "中国abc 2024" thus gives "zg" followed by "abc", and a
// title of digits alone gives an empty name.
INSTANTIATE_TEST_SUITE_P(
    Article, InitialsCases,
    ::testing::Values(FileNameCase{"ChineseLettersAndDigits", "中国abc 2024", "zgabc"},
                      FileNameCase{"DigitsOnly", "2024", ""},
                      FileNameCase{"KeptPunctuation", "A-b_c,d.e!", "A-b_c,de"},
                      // 丂 (81 41) has no reading; its trail byte "A" must not pass for a letter.
                      FileNameCase{"CharacterWithoutReading", "丂x", "x"},
                      FileNameCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MakeFileName, RandomLettersAndDefault) {
    SiteConfig site;
    // A SiteConfig left at its defaults makes no file name.
    EXPECT_EQ(makeFileName("中国", site), "");
    site.urlNameMode = PageNameMode::RandomLetters;
    site.urlLettersMin = 3;
    site.urlLettersMax = 7;
    bool lower = false, upper = false;
    std::set<size_t> lengths;
    // With lengths 3 to 7 there are five possible results, so 300 names make it practically
    // certain that each length and both letter cases turn up.
    for (int i = 0; i < 300; ++i) {
        const std::string name = makeFileName("中国", site);
        lengths.insert(name.size());
        for (char c : name) {
            ASSERT_TRUE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) << name;
            lower |= c >= 'a' && c <= 'z';
            upper |= c >= 'A' && c <= 'Z';
        }
    }
    EXPECT_EQ(lengths, (std::set<size_t>{3, 4, 5, 6, 7}));
    EXPECT_TRUE(lower && upper);
    site.urlLettersMin = site.urlLettersMax = 0;
    // A range of 0 to 0 does not give an empty name: it falls back to 8 letters.
    EXPECT_EQ(makeFileName("中国", site).size(), 8u);
}

// 15:00 is later than the 10:50:33 used in the schedule cases, so a daily schedule has to reach
// its time on a later date.
const DateTime kMay1At15{2026, 5, 1, 15, 0, 0};

// Counts of 1e30 in a record read as the largest int: each is held to what can be
// produced instead of allocating or looping for ever.
TEST(ArticleMetadata, HugeCountsAreHeldToWhatCanBeProduced) {
    const ArticleFile article{"", "标题", "<p>正文 一段</p>", 0};
    SiteConfig site;
    site.keywordMode = site.tagMode = WordMode::RandomLines;
    site.keywordCountMin = site.keywordCountMax = INT_MAX;
    site.tagCountMin = 0;
    site.tagCountMax = INT_MAX;
    WordBags words;
    words.keywordLines = {"甲", "乙", "丙"};
    // More lines than the 100 words allowed for the three-line list, so getting all 150 back shows
    // that the limit does not cut a longer list short.
    for (int i = 0; i < 150; ++i) words.tagLines.push_back("t" + std::to_string(i));

    const std::vector<std::string> keywords = SplitText(chooseKeywords(article, site, words), ",");
    EXPECT_LE(keywords.size(), 100u);
    // The repeats are not counted, only that all three lines appear and nothing else does.
    EXPECT_EQ(std::set<std::string>(keywords.begin(), keywords.end()), (std::set<std::string>{"甲", "乙", "丙"}));
    site.tagCountMin = INT_MAX;
    const std::vector<std::string> tags = SplitText(chooseTags(article, site, words), ",");
    EXPECT_EQ(std::set<std::string>(tags.begin(), tags.end()).size(), 150u);  // every line once
    EXPECT_EQ(tags.size(), 150u);

    site.urlNameMode = PageNameMode::RandomLetters;
    site.urlLettersMin = site.urlLettersMax = INT_MAX;
    // A random name stops at 255 letters, however many are asked for.
    EXPECT_EQ(makeFileName("标题", site).size(), 255u);

    site.summaryLenMin = site.summaryLenMax = INT_MAX;
    // The length asked for is far beyond the text, so the whole cleaned text comes back, without
    // its tags and its space.
    EXPECT_EQ(makeSummary(article.body, site), "正文一段");

    site.scheduleUnit = 4;
    site.scheduleStep = INT_MAX;
    PublishSchedule schedule;
    startSchedule(site, schedule, kMay1At15);
    // The time is held at the last second of year 9999, and the next article gets the same value
    // instead of running past it.
    EXPECT_EQ(nextPublishTime(site, schedule, 0), "9999-12-31 23:59:59");
    EXPECT_EQ(nextPublishTime(site, schedule, 1), "9999-12-31 23:59:59");
    site.scheduleUnit = 3;
    // A negative step goes backwards: this many hours would be roughly 245,000 years, so the time
    // is held at the start of year 1. The year is written without leading zeros.
    site.scheduleStep = INT_MIN;
    startSchedule(site, schedule, kMay1At15);
    EXPECT_EQ(nextPublishTime(site, schedule, 0), "1-01-01 00:00:00");
}

struct ScheduleCase {
    const char* name;
    // 1 counts in seconds, 2 in minutes, 3 in hours and 4 in days; 0 means no schedule.
    int unit;
    int step;
    // Used by the daily unit only: the case in hours sets it too, yet its times follow from `now`.
    const char* timeOfDay;
    // When true, an article gets an empty time as long as none has been posted successfully.
    bool firstPostImmediate;
    DateTime now;
    std::vector<bool> succeeded;       // outcome of each article's submission
    std::vector<std::string> times;    // publish time given to each article
};

void PrintTo(const ScheduleCase& c, std::ostream* os) { *os << c.name; }

class ScheduleCases : public ::testing::TestWithParam<ScheduleCase> {};

// Plays a run of articles: ask for the time, then count the article if its submission succeeded.
// The schedule moves forward inside nextPublishTime, while `posted` only decides whether the first
// post is still to come.
TEST_P(ScheduleCases, PublishTimesOfConsecutiveArticles) {
    const ScheduleCase& c = GetParam();
    SiteConfig site;
    site.scheduleUnit = c.unit;
    site.scheduleStep = c.step;
    site.scheduleTimeOfDay = c.timeOfDay;
    site.firstPostImmediate = c.firstPostImmediate;
    PublishSchedule schedule;
    startSchedule(site, schedule, c.now);
    int posted = 0;
    for (size_t i = 0; i < c.times.size(); ++i) {
        EXPECT_EQ(nextPublishTime(site, schedule, posted), c.times[i]) << "article " << i + 1;
        // `succeeded` may be shorter than `times`; an outcome that is not listed counts as a
        // failure.
        if (i < c.succeeded.size() && c.succeeded[i]) ++posted;
    }
}

// An immediate post uses up no time: after a failed and a successful one, both with empty times,
// the third article gets the first step, 15:00:00 plus 30 s. A scheduled time is used up even if
// the submission fails: 22:00 plus 90 minutes gives 23:30, and the next article gets 01:00 in the
// new year. A time of day that cannot exist, such as 25:00:00, becomes midnight, and 2028 is a
// leap year, so February 29 comes first.
INSTANTIATE_TEST_SUITE_P(
    Article, ScheduleCases,
    ::testing::Values(
        ScheduleCase{"DaysFirstPostImmediate", 4, 1, "10:50:33", true, kMay1At15, {true, true, true},
                     {"", "2026-05-02 10:50:33", "2026-05-03 10:50:33"}},
        ScheduleCase{"DaysWithoutFirstPostImmediate", 4, 1, "10:50:33", false, kMay1At15, {true, true},
                     {"2026-05-02 10:50:33", "2026-05-03 10:50:33"}},
        ScheduleCase{"HoursStepTwo", 3, 2, "10:50:33", false, DateTime{2026, 5, 1, 9, 0, 0}, {},
                     {"2026-05-01 11:00:00", "2026-05-01 13:00:00", "2026-05-01 15:00:00"}},
        ScheduleCase{"FailedFirstPostStaysImmediate", 1, 30, "10:50:33", true, kMay1At15, {false, true, true},
                     {"", "", "2026-05-01 15:00:30"}},
        ScheduleCase{"FailedSubmissionStillConsumesATime", 2, 90, "10:50:33", false,
                     DateTime{2026, 12, 31, 22, 0, 0}, {false, true},
                     {"2026-12-31 23:30:00", "2027-01-01 01:00:00"}},
        ScheduleCase{"InvalidTimeOfDayIsMidnight", 4, 1, "25:00:00", false, DateTime{2028, 2, 28, 8, 0, 0}, {},
                     {"2028-02-29 00:00:00", "2028-03-01 00:00:00"}},
        ScheduleCase{"NoSchedule", 0, 1, "10:50:33", false, kMay1At15, {true}, {"", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// With the default unit 0, startSchedule must not touch the base. With a unit of minutes it takes
// over the given time unchanged.
TEST(StartSchedule, UnitZeroLeavesTheBaseAlone) {
    SiteConfig site;
    PublishSchedule state;
    state.base = DateTime{2020, 1, 2, 3, 4, 5};
    startSchedule(site, state, kMay1At15);
    EXPECT_EQ(state.base, (DateTime{2020, 1, 2, 3, 4, 5}));
    site.scheduleUnit = 2;
    startSchedule(site, state, kMay1At15);
    EXPECT_EQ(state.base, kMay1At15);
}

struct SummaryCase {
    const char* name;
    // Both are numbers of characters, not bytes. Equal values make the result exact, which lets
    // the table compare whole strings.
    int lenMin, lenMax;
    std::string body;
    std::string summary;
};

void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }

class SummaryCases : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryCases, CleanedAndCut) {
    const SummaryCase& c = GetParam();
    SiteConfig site;
    site.summaryLenMin = c.lenMin;
    site.summaryLenMax = c.lenMax;
    EXPECT_EQ(makeSummary(c.body, site), c.summary);
}

// Holds one of each thing that cleaning deals with: tags, spaces, a line break, a web address with
// a query, and an HTML entity.
const std::string kShortBody = "<p>你好 世界</p>\r\n<p>请访问 http://example.com/a?b=1 看看&amp;说明</p>";

// Cleaning comes before cutting: tags, blanks and the address go and `&amp;` becomes `&`, and only
// then are 3 characters taken, giving "你好世". A text shorter than the minimum is returned whole,
// and a length of zero or below gives an empty summary.
INSTANTIATE_TEST_SUITE_P(
    Article, SummaryCases,
    ::testing::Values(SummaryCase{"ShorterThanTheMinimum", 100, 200, kShortBody, "你好世界请访问看看&说明"},
                      SummaryCase{"CutByCharacters", 3, 3, kShortBody, "你好世"},
                      SummaryCase{"ZeroLength", 0, 0, kShortBody, ""},
                      SummaryCase{"NegativeLength", -5, 0, kShortBody, ""},
                      SummaryCase{"EmptyBody", 10, 20, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MakeSummary, LengthWithinTheRange) {
    SiteConfig site;
    site.summaryLenMin = 2;
    site.summaryLenMax = 4;
    std::string body;
    // Makes 100 characters once the spaces are removed, well above the maximum of 4, so the length
    // seen always comes from the range and not from the end of the text.
    for (int i = 0; i < 50; ++i) body += "中文 ";
    std::set<int> lengths;
    for (int i = 0; i < 200; ++i) lengths.insert(CharCount(makeSummary(body, site)));
    // Both ends of the range must occur. With three possible lengths, 200 draws make missing one
    // practically impossible.
    EXPECT_EQ(lengths, (std::set<int>{2, 3, 4}));
}

struct ColourCase {
    const char* name;
    // Unsigned because 0xFF000000 does not fit a signed 32-bit integer; the test casts it to the
    // signed type that titleColorText is given.
    std::uint32_t colour;
    const char* text;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class ColourCases : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourCases, RedInTheLowestByte) {
    EXPECT_EQ(titleColorText(static_cast<std::int32_t>(GetParam().colour)), GetParam().text);
}

// The lowest byte is red, then green, then blue: 0x00563412 has 12, 34 and 56 in that order and
// gives "#123456". 0xFF000000 has the same three colour bytes as black but gives empty text, so
// the highest byte must not be masked off before that check.
INSTANTIATE_TEST_SUITE_P(Article, ColourCases,
                         ::testing::Values(ColourCase{"Red", 0x000000FFu, "#FF0000"},
                                           ColourCase{"PickerDefault", 0xFF000000u, ""},
                                           ColourCase{"Black", 0x00000000u, "#000000"},
                                           ColourCase{"ByteOrder", 0x00563412u, "#123456"},
                                           ColourCase{"LowerCaseNeverUsed", 0x00ABCDEFu, "#EFCDAB"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
