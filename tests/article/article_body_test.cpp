/*
 * Checks the steps that turn a saved page or plain text into an article body: cutting out the body
 * element, wrapping lines in paragraph tags, and telling whether anything but blanks is left. Each
 * function has its own table of named cases, run through one parameterized test that compares the
 * result exactly. The functions are called separately, so no case depends on another.
 */
#include "article/article_body.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

struct BodyCase {
    const char* name;
    std::string text;
    std::string body;
};

// GoogleTest finds this overload by argument lookup and prints the case name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class ExtractBodyCases : public ::testing::TestWithParam<BodyCase> {};

TEST_P(ExtractBodyCases, KeepsTheBodyElementContent) { EXPECT_EQ(extractBody(GetParam().text), GetParam().body); }

// The tag names differ in case, the start tag has an attribute with blanks around its `=`, and the
// style rule contains the word body without being a tag.
const std::string kSavedPage =
    "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\r\n"
    "<title>标题</title>\r\n<style>body { color : red }</style>\r\n</head>\r\n"
    "<BODY class = \"page\"><div id = \"main\">正文 a = b</div></Body>\r\n</html>\r\n";

// Blanks around `=` go only when a non-empty body element is found; otherwise the text comes back
// unchanged, as `<body>a = b` does. At most ten blanks are removed on each side: 12 before and 11
// after leave 2 and 1. Case names become part of the test names, so they must be unique and hold
// no spaces.
INSTANTIATE_TEST_SUITE_P(
    Article, ExtractBodyCases,
    ::testing::Values(
        BodyCase{"SavedPageReducedToItsDiv", kSavedPage, "<div id=\"main\">正文 a=b</div>"},
        BodyCase{"PlainTextWithTheWordBody", "the body of the text = 正文\r\n", "the body of the text = 正文\r\n"},
        BodyCase{"OtherTagStartingWithBody", "<bodyguard>x = y</bodyguard>", "<bodyguard>x = y</bodyguard>"},
        BodyCase{"EmptyBodyElement", "<html><body></body></html>", "<html><body></body></html>"},
        BodyCase{"NoEndTag", "<body>a = b", "<body>a = b"},
        BodyCase{"FullWidthAndLineBreaksAroundEquals", "<body>\r\na　=\r\n b</body>", "\r\na=b"},
        BodyCase{"AtMostTenBlanksEachSide", "<body>a" + std::string(12, ' ') + "=" + std::string(11, ' ') + "b</body>",
                 "a  = b"},
        BodyCase{"FirstBodyElementWins", "<body>一</body><body>二</body>", "一"},
        BodyCase{"StartTagOverLines", "<body\r\n  onload=\"f()\">内容</body>", "内容"},
        BodyCase{"LoneEqualsSign", "<body> = </body>", "="}),
    [](const auto& info) { return std::string(info.param.name); });

struct ParagraphCase {
    const char* name;
    std::string body;
    std::string tagged;
};

void PrintTo(const ParagraphCase& c, std::ostream* os) { *os << c.name; }

class ParagraphCases : public ::testing::TestWithParam<ParagraphCase> {};

TEST_P(ParagraphCases, WrapsEveryNonEmptyLine) { EXPECT_EQ(addParagraphTags(GetParam().body), GetParam().tagged); }

// Every kept line ends in `\r\n`, whichever break the input used and even if it had none at its
// end. Only a line without any character is dropped: two spaces still make a paragraph.
INSTANTIATE_TEST_SUITE_P(
    Article, ParagraphCases,
    ::testing::Values(ParagraphCase{"EmptyLineDropped", "a\r\n\r\nb", "<p>a</p>\r\n<p>b</p>\r\n"},
                      ParagraphCase{"BlankLineKeptUntrimmed", "  \r\n 甲 \r\n", "<p>  </p>\r\n<p> 甲 </p>\r\n"},
                      ParagraphCase{"LineFeedOnly", "一\n\n二\n", "<p>一</p>\r\n<p>二</p>\r\n"},
                      ParagraphCase{"HtmlKeptAsItIs", "<b>x</b> & y", "<p><b>x</b> & y</p>\r\n"},
                      ParagraphCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct BlankCase {
    const char* name;
    std::string body;
    bool blank;
};

void PrintTo(const BlankCase& c, std::ostream* os) { *os << c.name; }

class BlankCases : public ::testing::TestWithParam<BlankCase> {};

TEST_P(BlankCases, OnlyBlanksIsNoArticle) { EXPECT_EQ(isBlankBody(GetParam().body), GetParam().blank); }

// In GBK the full-width space is the byte pair A1 A1. A lone A1 is therefore not a blank, and a
// body that ends in one still counts as an article.
INSTANTIATE_TEST_SUITE_P(
    Article, BlankCases,
    ::testing::Values(BlankCase{"Empty", "", true},
                      BlankCase{"LineBreaks", "\r\n\r\n\n", true},
                      BlankCase{"SpacesAndTabs", "  \t \t", true},
                      BlankCase{"FullWidthSpaces", "　　\r\n　", true},
                      BlankCase{"OneCharacterAmongBlanks", " \r\n　字　", false},
                      BlankCase{"HalfAFullWidthSpace", "　\xA1", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
