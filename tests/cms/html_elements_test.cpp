/*
 * Checks the small HTML scanner that pulls values, tables and rows out of back-end pages as text,
 * without building a document tree. The pages may be cut off, oddly quoted or deeply nested, so
 * the tests fix what each search returns then, as well as on tidy markup. Two kinds of matching
 * differ on purpose: a table runs to its own balanced end tag, while a row simply stops at the
 * next row end.
 */
#include "cms/html_elements.h"

#include <chrono>
#include <gtest/gtest.h>

#include "text/text_helpers.h"
#include "support/build_speed.h"

namespace vesk::html {
namespace {

// An empty expected string means the input was found but has no usable value; nullopt means no
// input of that name was found.
struct InputCase {
    const char* name;
    std::string page;
    std::optional<std::string> expected;
};

class InputValueTest : public testing::TestWithParam<InputCase> {};

TEST_P(InputValueTest, FindsTheNewspathValue) {
    EXPECT_EQ(inputValue(GetParam().page, "newspath"), GetParam().expected);
}

// Ten blanks are still accepted on each side of the equals sign. With eleven the attribute counts
// as having no value, so the result is empty and not nullopt.
const std::string kBlanks10(10, ' ');
const std::string kBlanks11(11, ' ');

// Names are compared whole, without case and with blanks around them trimmed, and the first
// matching input wins. A quoted value may hold a closing angle bracket, and one that is never
// closed runs to the end of the page.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputValueTest,
    testing::Values(
        InputCase{"RealEditPage",
                  "<tr><td><input name=\"classpath\" value=\"news\"></td><td>"
                  "<input name=\"newspath\" type=\"text\" id=\"newspath\" value=\"Y-m-d\" size=\"38\"></td></tr>",
                  "Y-m-d"},
        InputCase{"SingleQuotedUpperCase", "<INPUT TYPE='text' NAME='NewsPath' VALUE='Y/m'>", "Y/m"},
        InputCase{"Bare", "<input name=newspath value=ymd size=38/>", "ymd"},
        InputCase{"BlanksAroundEquals", "<input name\t=  \"newspath\" value \r\n= Ymd>", "Ymd"},
        InputCase{"FullWidthSpaces", "<input name\xA1\xA1=\xA1\xA1newspath value\xA1\xA1=\xA1\xA1'Y-m'>", "Y-m"},
        InputCase{"TenBlanks", "<input name=newspath value" + kBlanks10 + "=" + kBlanks10 + "\"Y\">", "Y"},
        InputCase{"ElevenBlanksIsNoAssignment", "<input name=newspath value" + kBlanks11 + "=\"Y\">", ""},
        InputCase{"BlanksAroundTheNameValue", "<input name=\" newspath \" value=\"Ymd\">", "Ymd"},
        InputCase{"ValueBeforeName", "<input value=\"a>b\" name=\"newspath\">", "a>b"},
        InputCase{"OtherNamesSkipped",
                  "<input name=\"newspathx\" value=\"no\"><inputs name=newspath value=no>"
                  "<input name=newspath value=yes><input name=newspath value=later>",
                  "yes"},
        InputCase{"GbkTextAround", "<p>栏目日期目录</p><input name=newspath value=\"Y年m月\">", "Y年m月"},
        InputCase{"NoValueAttribute", "<input name=newspath>", ""},
        InputCase{"NoSuchInput", "<b>您还未登录</b>", std::nullopt},
        InputCase{"CutOffPage", "<input name=newspath value=\"Y-m", "Y-m"},
        InputCase{"Empty", "", std::nullopt}),
    [](const testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// The class is compared whole, trimmed and without case, so ' TableBorder ' matches and
// tableborders does not. The inner table's end tag must not close the outer one, and a table
// without an end tag yields the rest of the text.
TEST(TableWithClass, TakesTheFirstMatchingTableToItsOwnEnd) {
    const std::string page =
        "<table class=header><tr><td>no</td></tr></table>"
        "<TABLE width=100% Class=' TableBorder '><tr><td><table><tr><td>inner</td></tr></table></td></tr>"
        "<tr><td>last</td></tr></TABLE><table class=tableborder><tr><td>second</td></tr></table>";
    const auto table = tableWithClass(page, "tableborder");
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(*table, "<tr><td><table><tr><td>inner</td></tr></table></td></tr><tr><td>last</td></tr>");
    EXPECT_FALSE(tableWithClass("<table class=tableborders></table>", "tableborder").has_value());
    EXPECT_EQ(tableWithClass("<table class=tableborder><tr>", "tableborder"), "<tr>");
}

TEST(TableWithClass, DeepNestingIsWalkedInOnePass) {
    std::string page = "<table class=tableborder>";
    for (int i = 0; i < 200'000; ++i) page += "<table>";
    for (int i = 0; i < 200'000; ++i) page += "</table>";
    page += "<tr>after";
    // The added end tag balances the outer table, so both calls must return the same text:
    // everything after the first 25 characters.
    const std::string closed = page + "</table>";
    const std::size_t inside = std::string_view("<table class=tableborder>").size();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(tableWithClass(closed, "tableborder"), std::string_view(page).substr(inside));
    EXPECT_EQ(tableWithClass(page, "tableborder"), std::string_view(page).substr(inside));  // to the end of the text
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5) * test::kBuildSlowdown);  // took half a minute each
}

// The marker stands at 1, 11 and 21. The offsets repeat, step back (11 to 5, 40 to 3) and pass the
// end, so a position remembered from an earlier call must not leak into a later answer. FindText
// counts from one, hence the shifts by one.
TEST(ForwardSearch, AnswersEveryOffsetAsAFreshSearchWould) {
    const std::string text = "a<TD>x</td><td>y</TD><td>z";
    ForwardSearch search(text, "<td", true);
    for (const std::size_t from : {0, 0, 1, 2, 11, 5, 12, 21, 22, 40, 3}) {
        const int fresh = FindText(text, "<td", static_cast<int>(from) + 1, true);
        EXPECT_EQ(search.from(from), fresh < 0 ? std::string_view::npos : static_cast<std::size_t>(fresh) - 1) << from;
    }
    ForwardSearch open(text, "<td", true), close(text, "</td>", true);
    // The text begins right after the three characters of the start marker, so the bracket that
    // closes the tag is part of it.
    EXPECT_EQ(open.between(close, 0, text.size()), ">x");
    EXPECT_EQ(open.between(close, 0, 10), std::nullopt);  // the end marker does not fit
    EXPECT_EQ(open.between(close, 5, text.size()), ">y");
    EXPECT_EQ(open.between(close, 22, text.size()), std::nullopt);
}

// Each row ends at the next row end tag, even one of a nested row: the wrap row is cut where row b
// ends. Row b is then listed again by itself, track is not taken for a row, and the unclosed last
// row runs to the end.
TEST(RowsOf, EveryRowStartIncludingNestedOnes) {
    const std::string html =
        "<tr id=a><td>1</td></tr><tr id=wrap><td><table><tr id=b><td>2</td></tr><TR id=c><td>3</td></TR>"
        "</table></td></tr><track><tr id=d>";
    const std::vector<std::string_view> rows = rowsOf(html);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "<tr id=a><td>1</td>");
    EXPECT_EQ(rows[1], "<tr id=wrap><td><table><tr id=b><td>2</td>");
    EXPECT_EQ(rows[2], "<tr id=b><td>2</td>");
    EXPECT_EQ(rows[3], "<TR id=c><td>3</td>");
    EXPECT_EQ(rows[4], "<tr id=d>");
}

} // namespace
} // namespace vesk::html
