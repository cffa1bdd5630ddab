// Texts far larger than any article: every operation finishes with the whole text.
#include <gtest/gtest.h>

#include "text/entities.h"
#include "text/html_cleaner.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

constexpr size_t kFiftyMegabytes = 50u << 20;

// One paragraph of an article with tags and entities; it ends where nothing is open,
// so the operations over many copies give many copies of its result.
const std::string kParagraph =
    "<p style=\"text-indent:2em\">　　记者从有关部门获悉，今年&ldquo;双十一&rdquo;期间，"
    "全国快递业务量达到&#x34;&#50;亿件&nbsp;&mdash;&mdash;比去年增长&#49;&#50;%。<br>"
    "<a href=\"http://www.example.com/news/2024.html\">详情</a>&amp;更多</p>\r\n";

std::string repeated(const std::string& unit, size_t count) {
    std::string out;
    out.reserve(unit.size() * count);
    for (size_t i = 0; i < count; ++i) out += unit;
    return out;
}

TEST(LargeText, FiftyMegabytesComeBackWhole) {
    const size_t copies = kFiftyMegabytes / kParagraph.size() + 1;
    const std::string big = repeated(kParagraph, copies);

    EXPECT_EQ(CharCount(big), static_cast<int>(copies) * CharCount(kParagraph));
    EXPECT_TRUE(DecodeEntities(big) == repeated(DecodeEntities(kParagraph), copies));
    EXPECT_TRUE(MultiReplace(big, "<p|</p>", "[p|[/p]") ==
                repeated(MultiReplace(kParagraph, "<p|</p>", "[p|[/p]"), copies));

    const HtmlCleaner cleaner;
    EXPECT_TRUE(cleaner.StripTags(big) == repeated(cleaner.StripTags(kParagraph), copies));

    // A value at the very end of 50 MB is found; a cursor walk visits every paragraph.
    EXPECT_EQ(TextBetween(big + "<i>end</i>", "<i>", "</i>"), "end");
    int cursor = 0;
    size_t found = 0;
    while (TextBetween(big, "<a href=''", "''>", cursor) == "http://www.example.com/news/2024.html") ++found;
    EXPECT_EQ(found, copies);
    EXPECT_EQ(cursor, kCursorExhausted);
}

TEST(LargeText, UnterminatedTagAndEntityOverMegabytes) {
    const HtmlCleaner cleaner;
    const std::string open = "正文<" + std::string(5u << 20, 'x');
    EXPECT_TRUE(cleaner.StripTags(open) == open);
    const std::string ref = "&#" + std::string(5u << 20, '1');
    EXPECT_TRUE(DecodeEntities(ref) == ref);
    const std::string lead = std::string(5u << 20, 'a') + "\xB0";
    EXPECT_EQ(CharCount(lead), (5 << 20) + 1);
    EXPECT_TRUE(cleaner.StripBlanks(lead) == lead);
}

} // namespace
} // namespace vesk
