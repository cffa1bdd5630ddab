// HtmlCleaner::Summary reads only a beginning of the body; it must give what the three
// clean-up steps give over the whole body, byte for byte.

#include "text/html_cleaner.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/mixed_text.h"
#include "support/repeated_text.h"
#include "support/summary_reference.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

struct SummaryCase {
    const char* name;
    std::string body;
    int chars;
};

void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }

class SummaryCases : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryCases, AgreesWithTheThreeSteps) {
    const SummaryCase& c = GetParam();
    EXPECT_EQ(HtmlCleaner().Summary(c.body, c.chars), reference::Summary(c.body, c.chars));
}

const std::string kArticle = test::Repeated("<p style=\"text-indent:2em\">　　记者从有关部门获悉，今年前三季度&ldquo;稳中求进&rdquo;，"
                                            "详见<a href=\"http://www.example.com/a.html\">这里</a>&nbsp;www.x.cn。</p>\r\n",
                                            60);

INSTANTIATE_TEST_SUITE_P(
    Bodies, SummaryCases,
    ::testing::Values(
        SummaryCase{"Article", kArticle, 200},
        SummaryCase{"ArticleOneCharacter", kArticle, 1},
        SummaryCase{"ArticleLongerThanTheBody", kArticle, 100000},
        SummaryCase{"ShortBody", "<p>正文一段</p>", 100},
        SummaryCase{"OneLongLine", test::Repeated("<b>一行</b>没有换行 http://a.b/c ", 400), 150},
        SummaryCase{"Empty", "", 10},
        SummaryCase{"ZeroCharacters", kArticle, 0},
        SummaryCase{"AllButTheLastThree", "<p>正文一段</p>", -3},
        SummaryCase{"TagOpenAtTheEnd", test::Repeated("文字\n", 300) + "<b class=x", 1000},
        SummaryCase{"FourByteCodeEarly", "甲\x81\x30\x81\x30乙\n" + kArticle, 200},
        SummaryCase{"BytesThatAreNoGbkEarly", "甲\xFF乙\x80\n" + kArticle, 200},
        SummaryCase{"BytesThatAreNoGbkAfterTheSummary", kArticle + "\xFF\x81\x30 http://a\xFF", 100},
        SummaryCase{"LongLetterRun", test::Repeated("abcdefghij", 400) + "://x 中文\n" + kArticle, 100},
        SummaryCase{"EntityMakingAFourByteCharacter", "&#x20AC;&#x0100;甲乙\n" + kArticle, 50}),
    [](const auto& info) { return std::string(info.param.name); });

// What a summary stands on where the body is cut: the beginning is all white space, so
// the characters come from `piece`, placed at every offset around the first place the
// summary may cut at for `chars` characters.
TEST(Summary, AgreesWhereTheBeginningEnds) {
    const std::vector<std::string> pieces = {
        "<span\nclass=x>甲乙丙丁戊\n己庚\n",   // a tag across the cut
        "甲<b\n>乙丙丁戊\n己庚\n",
        "&amp;\nlt;甲乙丙\n丁戊己\n",          // entities next to the cut
        "甲&nbsp\n;乙丙丁\n戊己\n",
        "甲&#\n4E2D;乙丙丁\n戊己\n",           // a reference whose first digit is the LF
        "&#x4E\n2D;甲乙丙丁\n戊己\n",
        "甲&&#35;\n4E2D;乙丙\n丁戊\n",        // a "#" decoded just before the LF
        "甲&amp;#\n4E2D;乙丙\n丁戊\n",       // a "&" decoded just before a "#"
        "http://a.b/c\n甲乙丙丁\n戊己\n",      // addresses up to the cut
        "www\n甲乙丙丁戊\n己庚\n",
        "wwwa\nb甲乙\n丙丁戊\n",
        "ab\n://c甲乙丙\n丁戊\n",
        "甲width>\n乙<b>丙丁\n戊己\n",         // a size comparison and a tag
        "甲<p\n乙>丙丁\n戊己\n",
        "甲\r\n乙\r\n丙丁戊己\r\n庚辛\r\n",
    };
    for (int chars : {2, 5}) {
        const size_t firstCut = 4 * static_cast<size_t>(chars) + 512;
        for (const std::string& piece : pieces) {
            for (size_t before = firstCut - 14; before <= firstCut + 2; ++before) {
                const std::string body = std::string(before, ' ') + piece + test::Repeated("后文\n", 200);
                EXPECT_EQ(HtmlCleaner().Summary(body, chars), reference::Summary(body, chars))
                    << piece << " at " << before << ", " << chars << " characters";
            }
        }
    }
}

// Bodies made of what the clean-up steps react to, in random order and with line breaks
// everywhere.
TEST(Summary, AgreesOnRandomMarkup) {
    static const char* const kTokens[] = {
        "<", ">", "<p>", "</p>", "<br />", "</ br>", "<P", "<b>", "</b>", "<a href=\"x\">", "<>", "&", "&#", "&#x",
        ";", "&amp;", "&lt;", "&nbsp;", "&NBSP;", "&hellip;", "&#20013;", "&#x4E2D;", "&#60;", "&#32;", "&#10;",
        "4E2D", "20013", "x", "www", "WWW.", "http://", "HTTPS://", "a.b/c", "://", "abc", "Width>", "height<", "中",
        "文", "，", "。", "　", " ", "\t", "\v", "\f", "\r\n", "\n", "\n", "\n", "'", "\"", "\x81\x30\x81\x30", "\xA1\xA1",
    };
    std::mt19937 rng(20261225);
    auto pick = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    for (int round = 0; round < 1500; ++round) {
        std::string body;
        const size_t size = 200 + pick(3000);
        // Most bodies are GBK throughout; a few carry a four-byte code somewhere.
        const bool fourByte = pick(10) == 0;
        while (body.size() < size) {
            const char* token = kTokens[pick(std::size(kTokens))];
            if (!fourByte && token[0] == '\x81') continue;
            body += token;
        }
        const int chars = 1 + static_cast<int>(pick(300));
        EXPECT_EQ(HtmlCleaner().Summary(body, chars), reference::Summary(body, chars)) << "round " << round;
    }
    for (unsigned seed = 1; seed <= 40; ++seed) {
        const std::string body = testing::MixedChineseText(6 * 1024, seed);
        EXPECT_EQ(HtmlCleaner().Summary(body, 200), reference::Summary(body, 200)) << "seed " << seed;
    }
}

// Every two-byte code in the places where a character's kind matters: after a scheme's
// letters, as the character after "www", inside and at the end of an address, as a blank.
TEST(Summary, AgreesForEveryTwoByteCode) {
    std::vector<std::string> codes;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F) codes.push_back({static_cast<char>(lead), static_cast<char>(trail)});
    constexpr size_t kPerBody = 64;
    for (size_t from = 0; from < codes.size(); from += kPerBody) {
        std::string body;
        for (size_t k = from; k < std::min(codes.size(), from + kPerBody); ++k) {
            const std::string& c = codes[k];
            body += "ab" + c + "://c" + c + "d www" + c + "e http://f" + c + "\n" + c + " " + c + "<i" + c + ">";
        }
        EXPECT_EQ(HtmlCleaner().Summary(body, 100000), reference::Summary(body, 100000))
            << "codes from " << std::hex << static_cast<int>(static_cast<unsigned char>(codes[from][0]));
    }
}

TEST(Summary, GivesTheFirstCharactersOfThePlainText) {
    const std::string body = "<p>　　第一段 http://x.com/a 文字</p>\r\n<p style=\"x\">第二段&nbsp;www.y.cn</p>";
    EXPECT_EQ(HtmlCleaner().Summary(body, 4), "第一段文");
    EXPECT_EQ(HtmlCleaner().Summary(body, 100), "第一段文字第二段");
}

} // namespace
} // namespace vesk
