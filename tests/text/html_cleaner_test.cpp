/*
 * Runs the three HtmlCleaner operations on small texts, then chained as a summary pipeline, alone
 * and from several threads at once. The table tests share one parameterised body, and a value in
 * each row picks the operation. The pipeline tests strip tags, then web addresses, then blanks,
 * and feed each result to the next step.
 */
#include "text/html_cleaner.h"

#include <gtest/gtest.h>

#include "text/text_helpers.h"

#include <string>
#include <thread>
#include <vector>

namespace vesk {
namespace {

enum class Op { Tags, Urls, Blanks };

struct CleanCase {
    const char* name;
    Op op;
    std::string text, expected;
};

void PrintTo(const CleanCase& c, std::ostream* os) { *os << c.name; }

class HtmlCleanerCases : public ::testing::TestWithParam<CleanCase> {};

TEST_P(HtmlCleanerCases, Cleans) {
    const CleanCase& c = GetParam();
    const HtmlCleaner cleaner;
    const std::string got = c.op == Op::Tags   ? cleaner.StripTags(c.text)
                            : c.op == Op::Urls ? cleaner.StripUrls(c.text)
                                               : cleaner.StripBlanks(c.text);
    EXPECT_EQ(got, c.expected);
}

// Angles that belong to a size comparison are made full-width, so the one after HEIGHT opens no
// tag. Entities are decoded only after tags are gone, which is why &lt;b&gt; survives as <b>. A
// line break replaces <br /> and </br>, but <br/> without the space vanishes and leaves "de".
INSTANTIATE_TEST_SUITE_P(
    StripTags, HtmlCleanerCases,
    ::testing::Values(
        CleanCase{"ParagraphsBreaksAndEntities", Op::Tags, "<p>a&amp;b</p><br>c&#20013;&#x4E2D;",
                  "\r\na&b\r\n\r\nc中中"},
        CleanCase{"UpperCaseTagsBreakToo", Op::Tags, "<P>a</P><BR>b", "\r\na\r\n\r\nb"},
        CleanCase{"EveryBreakSpelling", Op::Tags, "a<br />b</br>c</ br>d<br/>e", "a\r\nb\r\nc\r\nde"},
        CleanCase{"TagsBeginningWithP", Op::Tags, "x<pre>y</pre>", "x\r\ny"},
        CleanCase{"SizeComparisonsAreNoTags", Op::Tags, "a width>b <b>c</b> HEIGHT<d", "a Width＞b c Height＜d"},
        CleanCase{"TagAcrossLines", Op::Tags, "a<div\r\nclass=x>b</div>", "ab"},
        CleanCase{"EmptyAnglesStay", Op::Tags, "a<>b", "a<>b"},
        CleanCase{"UnterminatedTagStays", Op::Tags, "a<b c", "a<b c"},
        CleanCase{"UnterminatedEntityStays", Op::Tags, "a&amp", "a&amp"},
        CleanCase{"EntitiesDecodedAfterTagsGo", Op::Tags, "&lt;b&gt;x&lt;/b&gt;", "<b>x</b>"},
        CleanCase{"ChineseBody", Op::Tags, "<p style=\"a\">中文</p>", "\r\n中文\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// An address ends before a blank, a quote, an angle or a Chinese character, and that character is
// kept. The full-width space does not end one: in the last row it goes together with the address
// around it, leaving only 中.
INSTANTIATE_TEST_SUITE_P(
    StripUrls, HtmlCleanerCases,
    ::testing::Values(
        CleanCase{"UpToAChineseCharacter", Op::Urls, "见http://a.b/c?d=1中", "见中"},
        CleanCase{"SchemeInAnyCase", Op::Urls, "HTTPS://x.y z", " z"},
        CleanCase{"WwwUpToAQuote", Op::Urls, "www.x.com'z www.y\"z", "'z \"z"},
        CleanCase{"AnglesEndIt", Op::Urls, "<a href=http://x.y>t</a>", "<a href=>t</a>"},
        CleanCase{"DotAfterWwwIsAnyCharacter", Op::Urls, "wwwXabc 中", " 中"},
        CleanCase{"WwwAloneStays", Op::Urls, "awww", "awww"},
        CleanCase{"RangeAtoZCoversUnderscore", Op::Urls, "a_b://c", ""},
        CleanCase{"FullWidthSpaceDoesNotEndIt", Op::Urls, "http://a　b中", "中"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    StripBlanks, HtmlCleanerCases,
    ::testing::Values(
        CleanCase{"SpacesTabsAndFullWidth", Op::Blanks, "a 　b\tc", "abc"},
        CleanCase{"LineBreaksAndControls", Op::Blanks, "\r\na\f\vb\n", "ab"},
        CleanCase{"ChineseKept", Op::Blanks, "中　文 字", "中文字"},
        CleanCase{"NothingToRemove", Op::Blanks, "中文", "中文"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HtmlCleaner, SummaryPipeline) {
    const HtmlCleaner cleaner;
    const std::string body =
        "<p>　　第一段 http://x.com/a 文字</p>\r\n<p style=\"x\">第二段&nbsp;www.y.cn</p><img src=\"a.jpg\">";
    // A blank ends an address, so blanks must go last; removed earlier, they would let an address
    // swallow the ASCII word after it. Stripping tags also adds line breaks and decodes &nbsp;,
    // which the last step then removes.
    const std::string plain = cleaner.StripBlanks(cleaner.StripUrls(cleaner.StripTags(body)));
    EXPECT_EQ(plain, "第一段文字第二段");
    EXPECT_EQ(CharLeft(plain, 4), "第一段文");
}

TEST(HtmlCleaner, SitesMakeSummariesAtTheSameTime) {
    // Each thread's body differs, so one thread's matches in another's result would show.
    constexpr int kThreads = 8;
    // Sized before the threads start, so no element moves while they run. Each thread writes only
    // its own element, which is why no lock is needed.
    std::vector<std::string> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is copied because the loop changes it while threads run; the results are
        // captured by reference and must outlive the join.
        threads.emplace_back([t, &results] {
            const std::string mark = std::to_string(t);
            std::string body;
            for (int i = 0; i < 200; ++i) body += "<p>第" + mark + "段 http://x" + mark + ".cn/a</p>&nbsp;<br>";
            for (int round = 0; round < 20; ++round) {
                const HtmlCleaner cleaner;  // one per article, as the submission makes them
                results[t] = cleaner.StripBlanks(cleaner.StripUrls(cleaner.StripTags(body)));
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        // Of each of the 200 paragraphs only the marked words remain: thread 3 must give "第3段" 200
        // times, with the address, the entity and the breaks gone.
        std::string expected;
        for (int i = 0; i < 200; ++i) expected += "第" + std::to_string(t) + "段";
        EXPECT_EQ(results[t], expected) << "thread " << t;
    }
}

} // namespace
} // namespace vesk
