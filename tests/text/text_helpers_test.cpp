/*
 * Checks the byte-level text functions: cutting text between markers, replacing lists of entries,
 * counting and cutting by GBK characters, reducing addresses, and searching, splitting, trimming
 * and number parsing. Positions taken and returned by the searches start at 1, and -1 or
 * kCursorExhausted reports that nothing was found. TextBetween carries its state in the caller's
 * cursor, so repeated calls must pass the same variable. Much of the rest guards the edges: lead
 * bytes without a second half, negative counts and empty arguments.
 */
#include "text/text_helpers.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(TextBetween, CursorWalksEveryOccurrenceThenStaysExhausted) {
    const std::string page = "<b>x</b><b>y</b>";
    int cursor = 0;
    EXPECT_EQ(TextBetween(page, "<b>", "</b>", cursor), "x");
    EXPECT_EQ(TextBetween(page, "<b>", "</b>", cursor), "y");
    EXPECT_EQ(TextBetween(page, "<b>", "</b>", cursor), "");
    EXPECT_EQ(cursor, kCursorExhausted);
    // An exhausted cursor stays so and does not start over at the first marker, so a loop over the
    // occurrences can end on it. An empty result alone is no sign of the end, since touching
    // markers give one too.
    EXPECT_EQ(TextBetween(page, "<b>", "</b>", cursor), "");
    EXPECT_EQ(cursor, kCursorExhausted);
}

struct BetweenCase {
    const char* name;
    std::string text, start, end, expected;
};

void PrintTo(const BetweenCase& c, std::ostream* os) { *os << c.name; }

class TextBetweenCases : public ::testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetweenCases, Finds) {
    const BetweenCase& c = GetParam();
    EXPECT_EQ(TextBetween(c.text, c.start, c.end), c.expected);
}

// Two single quotes in a marker stand for one double quote. The first attempt looks for id=" and
// finds the quoted 7; if that fails, the second drops the quotes from both markers and looks for
// "id=" and ">", which finds the bare 7. The end marker is searched only behind the start marker,
// so in "x>a<b>c" the first ">" is passed over.
INSTANTIATE_TEST_SUITE_P(
    Markers, TextBetweenCases,
    ::testing::Values(
        BetweenCase{"EmptyStartMeansFromFirstByte", "host/path", "", "/", "host"},
        BetweenCase{"EmptyEndMeansToLastByte", "a=b", "=", "", "b"},
        BetweenCase{"EmptyStartMissingEnd", "host", "", "/", ""},
        BetweenCase{"QuotedMarkerFirstAttempt", "<td id=\"7\">", "id=''", "''>", "7"},
        BetweenCase{"QuotedMarkerSecondAttemptWithoutQuotes", "<td id=7>", "id=''", "''>", "7"},
        BetweenCase{"CaseOfLettersIgnored", "<TD>v</Td>", "<td>", "</td>", "v"},
        BetweenCase{"TouchingMarkersGiveEmpty", "ab", "a", "b", ""},
        BetweenCase{"GbkText", "前中后", "前", "后", "中"},
        BetweenCase{"BothMarkersEmptyGiveTheWholeText", "abc", "", "", "abc"},
        BetweenCase{"EndMarkerSearchedAfterStartMarker", "x>a<b>c", "<b", ">", ""},
        BetweenCase{"EndMarkerAfterTheStartMarkersEnd", "<b>>c", "<b>", ">", ""},
        BetweenCase{"SecondAttemptRemovesQuotesFromBoth", "value=x;", "value=''", "'';", "x"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextBetween, CursorPositionsAndItsLifeCycle) {
    const std::string page = "<i>1</i>-<I>2</I>";
    int cursor = -7;  // anything below 1 is the start
    EXPECT_EQ(TextBetween(page, "<i>", "</i>", cursor), "1");
    // The first element fills bytes 1 to 8.
    EXPECT_EQ(cursor, 9);  // just after the first end marker
    EXPECT_EQ(TextBetween(page, "<i>", "</i>", cursor), "2");
    int late = 100;  // beyond the text: nothing found, exhausted
    EXPECT_EQ(TextBetween(page, "<i>", "</i>", late), "");
    EXPECT_EQ(late, kCursorExhausted);
    // With an empty start marker the positions count the 8 bytes glued to the front.
    int glued = 0;
    EXPECT_EQ(TextBetween("ab/cd", "", "/", glued), "ab");
    // "ab/" takes positions 9 to 11 behind the glued bytes, so the cursor ends at 12. The next
    // search starts beyond the glued start marker and finds nothing.
    EXPECT_EQ(glued, 12);
    EXPECT_EQ(TextBetween("ab/cd", "", "/", glued), "");
    EXPECT_EQ(glued, kCursorExhausted);
}

TEST(MultiReplace, LaterEntriesSeeEarlierResults) {
    // The first entry turns "ab" into "bb", and the second then changes both letters.
    EXPECT_EQ(MultiReplace("ab", "a|b", "b|c"), "cc");
    // Entries without a replacement of their own delete: "y" and "z" vanish.
    EXPECT_EQ(MultiReplace("xyz", "x|y|z", "1"), "1");
    EXPECT_EQ(MultiReplace("aXa", "x", "-"), "a-a");
    EXPECT_EQ(MultiReplace("aXa", "x", "-", "|", true), "aXa");
    // The empty entry still uses up its replacement, so "b" is paired with "2" and not with "1".
    EXPECT_EQ(MultiReplace("abc", "|b", "1|2"), "a2c");  // an empty find entry changes nothing
    EXPECT_EQ(MultiReplace("a,b", "a,b", "1,2", ","), "1,2");
    EXPECT_EQ(MultiReplace("ab", "a", "1|2"), "1b");        // surplus replacements are ignored
    EXPECT_EQ(MultiReplace("WIDTH>", "width>", "Width＞"), "Width＞");  // inserted as written
    EXPECT_EQ(MultiReplace("aaa", "aa", "a"), "aa");          // left to right, no overlap, one pass
    EXPECT_EQ(MultiReplace("", "a|b", "c|d"), "");
    EXPECT_EQ(MultiReplace("abc", "", ""), "abc");
}

TEST(MultiReplace, GrowingStepsOnTheWorkingCopy) {
    // A lengthening step after one that already made the copy, with hits at both ends.
    EXPECT_EQ(MultiReplace("<p>a<P>b<p", "a|<p", "x|\r\n<p"), "\r\n<p>x\r\n<p>b\r\n<p");
    // Few hits and more hits than the step keeps track of in place.
    for (int count : {1000, 70000}) {
        std::string text, expected;
        for (int i = 0; i < count; ++i) {
            text += "ab";
            expected += "1[2]";
        }
        // Compared inside EXPECT_TRUE so that a failure prints the count and not strings of up to
        // 280000 bytes.
        EXPECT_TRUE(MultiReplace(text, "a|b", "1|[2]") == expected) << count;
        // Deleting the outer "x" comes first, so the lengthening step for "b" works on text an
        // earlier step has already changed.
        EXPECT_TRUE(MultiReplace("x" + text + "x", "x|a|b", "|1|[2]") == expected) << count;
    }
}

TEST(CharCount, LineBreakModes) {
    // Mode 1 counts CR LF as one character, mode 0 leaves it out and mode 2 counts both bytes.
    EXPECT_EQ(CharCount("a\r\nb", 1), 3);
    EXPECT_EQ(CharCount("a\r\nb", 0), 2);
    EXPECT_EQ(CharCount("a\r\nb", 2), 4);
    EXPECT_EQ(CharCount("中文abc"), 5);
    EXPECT_EQ(CharCount("a\xB0"), 2);  // a lead byte at the very end counts as one
    EXPECT_EQ(CharCount(""), 0);
}

TEST(CharLeftRight, CountCharactersNotBytes) {
    EXPECT_EQ(CharLeft("中文abc", 3), "中文a");
    // A negative count drops that many characters from the other end: 5 - 1 leaves four. If more
    // are dropped than exist, the result is empty.
    EXPECT_EQ(CharLeft("中文abc", -1), "中文ab");
    EXPECT_EQ(CharLeft("中文abc", 0), "");
    EXPECT_EQ(CharLeft("中文abc", 10), "中文abc");
    EXPECT_EQ(CharLeft("中文abc", -10), "");
    // CR LF is one character here, so a cut cannot fall between the two.
    EXPECT_EQ(CharLeft("a\r\nb", 2), "a\r\n");
    EXPECT_EQ(CharLeft("a\xB0", 2), "a\xB0");  // a lead byte at the very end is one character
    EXPECT_EQ(CharLeft("\xB0", 1), "\xB0");
    EXPECT_EQ(CharRight("www.a.com", 3), "com");
    EXPECT_EQ(CharRight("ab中", 1), "中");
    EXPECT_EQ(CharRight("abc", -1), "bc");
}

TEST(BareUrl, StripsBlanksSchemesAndOuterSlashes) {
    EXPECT_EQ(BareUrl(" HTTP://www.a.com/"), "www.a.com");
    EXPECT_EQ(BareUrl("//a/b//"), "a/b");
    EXPECT_EQ(BareUrl("https://a.com/zml/"), "a.com/zml");
    // The literals are split because a hex escape takes every hex digit that follows, and the "a"
    // of "a.com" is one. A1 A1 is the full-width space in GBK.
    EXPECT_EQ(BareUrl("\xA1\xA1" "a.com" "\xA1\xA1"), "a.com");
    EXPECT_EQ(BareUrl("/e/admin/"), "e/admin");
    EXPECT_EQ(BareUrl(""), "");
    EXPECT_EQ(BareUrl("www. a .com"), "www.a.com");
    EXPECT_EQ(BareUrl("HtTpS://A.com"), "A.com");
    EXPECT_EQ(BareUrl("a.com\t"), "a.com\t");  // only spaces go, half- and full-width
}

TEST(TextHelpers, FindSplitTrimAndNumbers) {
    // The third argument is the position to start from, and true ignores case. The result counts
    // from the beginning of the text, not from that start, as the 6 below shows.
    EXPECT_EQ(FindText("abcABC", "C", 1, true), 3);
    EXPECT_EQ(FindText("abcABC", "C", 4, true), 6);
    EXPECT_EQ(FindText("abcABC", "C", 1, false), 6);
    EXPECT_EQ(FindText("abc", "", 1), -1);
    EXPECT_EQ(FindText("abc", "d", 1), -1);
    EXPECT_EQ(SplitText("a||b", "|"), (std::vector<std::string>{"a", "", "b"}));
    // Splitting an empty text gives one empty entry, not an empty list.
    EXPECT_EQ(SplitText("", "|"), (std::vector<std::string>{""}));
    EXPECT_EQ(TrimBlanks(" \t\xA1\xA1x y\r\n"), "x y");
    EXPECT_EQ(TrimBlanks("\xB0 "), "\xB0 ");            // the space is the second half of a character
    EXPECT_EQ(TrimBlanks("\xB0\xA1\xA1"), "\xB0\xA1\xA1");  // so is the first A1
    EXPECT_EQ(TrimBlanks("中\xA1\xA1\xA1\xA1"), "中");
    EXPECT_EQ(TrimBlanks("\xA1\xA1"), "");
    EXPECT_EQ(FindText("xAxaxAB", "ab", 1, true), 6);
    EXPECT_EQ(FindText("aaaa", "AA", 2, true), 2);
    EXPECT_EQ(FindText("<P", "<p", 1, true), 1);
    EXPECT_EQ(FindText("ab", "abc", 1, true), -1);
    EXPECT_EQ(FindText("abc", "c", 4), -1);
    EXPECT_EQ(TextToInt(" 42"), 42);
    EXPECT_EQ(TextToInt("-7x"), -7);
    EXPECT_EQ(TextToInt("abc"), 0);
    // A value beyond the range of int is held at its maximum and does not wrap round.
    EXPECT_EQ(TextToInt("99999999999"), 2147483647);
    EXPECT_FLOAT_EQ(TextToFloat("0.01"), 0.01f);
    // The C library's strtod would accept "inf"; here it counts as no number.
    EXPECT_EQ(TextToDouble("inf"), 0);
    EXPECT_EQ(TextToDouble("x"), 0);
    EXPECT_EQ(ReplaceAll("aAa", "a", "b", true), "bbb");
}

} // namespace
} // namespace vesk
