/*
 * Pins down the pattern dialect, the replacement syntax and the failure behaviour of RegexHelper
 * on GBK text. Two parameterized tests run tables of cases, one listing matches and one replacing,
 * while plain tests cover positions, bad patterns, escaping, copies and threads. The order of
 * calls matters: Create sets the pattern, Execute stores the matches, and the numbered getters
 * read what the last Execute left. Match and group numbers start at 1, whereas positions start at
 * 0 and count UTF-16 units.
 */
#include "text/regex_helper.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "text/charset.h"

namespace vesk {
namespace {

const std::string kEmoji = Utf8ToGbk("\xF0\x9F\x98\x80");  // U+1F600, two UTF-16 units

// Runs Execute first because MatchValue reads the matches it stored. Numbers run from 1 to the
// returned count, so two matches are read as 1 and 2, and a count of 0 gives an empty list.
std::vector<std::string> allMatches(RegexHelper& re, const std::string& subject) {
    std::vector<std::string> out;
    const int n = re.Execute(subject);
    for (int i = 1; i <= n; ++i) out.push_back(re.MatchValue(i));
    return out;
}

struct DialectCase {
    const char* name;
    std::string pattern;
    std::string subject;
    std::vector<std::string> matches;
    // The switches are set by position: a case that turns off multiLine has to spell out
    // ignoreCase before it, as in "V{}, true, false".
    bool ignoreCase = true, multiLine = true, global = true;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// a dump of the struct's bytes.
void PrintTo(const DialectCase& c, std::ostream* os) { *os << c.name; }

class RegexDialect : public ::testing::TestWithParam<DialectCase> {};

TEST_P(RegexDialect, Matches) {
    const DialectCase& c = GetParam();
    RegexHelper re;
    re.Create(c.pattern, c.ignoreCase, c.multiLine, c.global);
    // Stops here on a rejected pattern. Execute gives 0 for one, so a case that expects no
    // matches, such as "a[]", would otherwise pass for the wrong reason.
    ASSERT_TRUE(re.IsValid());
    EXPECT_EQ(allMatches(re, c.subject), c.matches);
    EXPECT_EQ(re.MatchCount(), static_cast<int>(c.matches.size()));
}

using V = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Classes, RegexDialect,
    ::testing::Values(
        DialectCase{"DigitIsAsciiOnly", "\\d+", "a12b３４5", V{"12", "5"}},
        DialectCase{"WordIsAsciiOnly", "\\w+", "ab中c_1é", V{"ab", "c_1"}},
        DialectCase{"SpaceIsNotTheFullWidthSpace", "\\s", "a \t　b\r\n\f\v", V{" ", "\t", "\r", "\n", "\f", "\v"}},
        DialectCase{"FullWidthSpaceWrittenOut", "\\s|　", "a 　b", V{" ", "　"}},
        DialectCase{"NonSpace", "\\S+", "ab 中文", V{"ab", "中文"}},
        DialectCase{"UnicodeRangeInClass", "[\\u4e00-\\u9fa5]+", "ab中文cd字", V{"中文", "字"}},
        DialectCase{"NegatedUnicodeRange", "[^\\u4e00-\\u9fa5]+", "ab中文cd", V{"ab", "cd"}},
        DialectCase{"UnicodeEscapeOutsideClass", "\\u4E2D\\x41", "A中A中a", V{"中A", "中a"}},
        DialectCase{"SurrogatePairEscape", "\\uD83D\\uDE00", "a" + kEmoji + "b", V{kEmoji}},
        DialectCase{"UWithoutFourHexIsLetter", "\\u12", "u12", V{"u12"}},
        DialectCase{"VerticalTabOnly", "\\v", "a\vb\nc\f", V{"\v"}},
        DialectCase{"UnknownEscapeIsTheLetter", "\\q\\e", "qe", V{"qe"}},
        DialectCase{"HyphenBesideClassEscape", "[\\w-.]+", "a-b.c d", V{"a-b.c", "d"}},
        DialectCase{"RangeAsciiAtoz", "[A-z]+", "a[_]Z", V{"a[_]Z"}},
        DialectCase{"EmptyClassMatchesNothing", "a[]", "a", V{}},
        DialectCase{"NegatedEmptyClassMatchesAll", "[^]+", "a\nb", V{"a\nb"}},
        DialectCase{"BracketIsNoPosixClass", "[[:alpha:]]", "x a] :]", V{"a]", ":]"}},
        DialectCase{"DotIsAnythingButLf", "a.c", "a\nc a\rc abc", V{"a\rc", "abc"}},
        DialectCase{"AnyCharacterAcrossLines", "<[\\s\\S]+?>", "<a\r\nb><c>", V{"<a\r\nb>", "<c>"}}),
    [](const auto& info) { return std::string(info.param.name); });

// After an empty match the search moves on one character, not one byte: "x*" on "a中" matches
// before "a", before "中" and at the end, three times. A reference to a group that has not matched
// yet matches empty, so "\\1(a)" behaves like "(a)". Counted repeats do not overlap: "\\d{2,3}"
// takes "123" and "456" from "1234567" and leaves the single "7".
INSTANTIATE_TEST_SUITE_P(
    Quantifiers, RegexDialect,
    ::testing::Values(
        DialectCase{"Lazy", "<.+?>", "<a><b>", V{"<a>", "<b>"}},
        DialectCase{"Greedy", "<.+>", "<a><b>", V{"<a><b>"}},
        DialectCase{"LazyStarAndQuestion", "a.*?b|c??d", "aXbYb cd", V{"aXb", "cd"}},
        DialectCase{"Counted", "\\d{2,3}", "1234567", V{"123", "456"}},
        DialectCase{"CountedLazy", "a{2,3}?", "aaaaa", V{"aa", "aa"}},
        DialectCase{"CountedExact", "[a-c]{2}", "abcab", V{"ab", "ca"}},
        DialectCase{"BraceWithoutNumberIsLiteral", "a{x}", "a{x}", V{"a{x}"}},
        DialectCase{"Alternation", "cat|dog", "dog cat", V{"dog", "cat"}},
        DialectCase{"BackReference", "(\\w)\\1", "abbcdd", V{"bb", "dd"}},
        DialectCase{"ForwardReferenceMatchesEmpty", "\\1(a)", "aa", V{"a", "a"}},
        DialectCase{"EmptyMatchesAdvanceOneCharacter", "x*", "a中", V{"", "", ""}},
        DialectCase{"NonCapturingAndLookahead", "(?:a|b)+(?=c)", "abc abd", V{"ab"}}),
    [](const auto& info) { return std::string(info.param.name); });

// With multiLine on, CR and LF each end a line by themselves. In "a\r\n\r\nb" the pattern "^$"
// therefore matches at offsets 2, 3 and 4, including the spots between a CR and its LF. With it
// off, "$" holds only at the very end of the text, not before a final LF, so "b$" finds nothing in
// "ab\n".
INSTANTIATE_TEST_SUITE_P(
    Switches, RegexDialect,
    ::testing::Values(
        DialectCase{"MultiLineLinesEndAtCrOrLf", "^\\w+$", "ab\r\ncd\nef", V{"ab", "cd", "ef"}},
        DialectCase{"MultiLineOffWholeTextOnly", "^\\w+$", "ab\r\ncd", V{}, true, false},
        DialectCase{"MultiLineOffDollarOnlyAtTheEnd", "b$", "ab\n", V{}, true, false},
        DialectCase{"MultiLineOffCaretOnlyAtTheStart", "^a", "a\na", V{"a"}, true, false},
        DialectCase{"EmptyLinesBetweenCrAndLf", "^$", "a\r\n\r\nb", V{"", "", ""}},
        DialectCase{"IgnoreCaseAscii", "ABC", "xabcAbC", V{"abc", "AbC"}},
        DialectCase{"IgnoreCaseFullWidthLetters", "Ａ", "ａＡ", V{"ａ", "Ａ"}},
        DialectCase{"CaseSensitive", "ABC", "xabcABC", V{"ABC"}, false},
        DialectCase{"NotGlobalFirstMatchOnly", "\\d", "a123", V{"1"}, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegexHelper, GroupsAndPositionsInUtf16Units) {
    RegexHelper re;
    // The groups are alternatives, so in each match one of them takes part and the other stays
    // empty.
    re.Create("([\\u4e00-\\u9fa5]+)|(b)");
    // In UTF-16 units the characters start at 0 for "中", 1 for "a", 2 for the emoji, 4 for "b" and
    // 5 for "中文".
    const std::string subject = "中a" + kEmoji + "b中文";
    ASSERT_EQ(re.Execute(subject), 3);
    EXPECT_EQ(re.SubMatchCount(), 2);
    int pos = 99;
    EXPECT_EQ(re.MatchValueAt(1, &pos, true), "中");
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(re.MatchValueAt(2, &pos, true), "b");
    EXPECT_EQ(pos, 4);  // the emoji counts two units
    EXPECT_EQ(re.MatchValueAt(3, &pos, true), "中文");
    EXPECT_EQ(pos, 5);
    // A group reports the position of its match; a group that took no part is empty.
    pos = 99;
    EXPECT_EQ(re.SubMatchAt(2, 2, &pos, true), "b");
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(re.SubMatch(2, 1), "");
    EXPECT_EQ(re.SubMatch(3, 1), "中文");
    pos = 99;
    re.MatchValueAt(3, &pos, false);
    EXPECT_EQ(pos, 99);  // no position asked for, none written
}

TEST(RegexHelper, OutOfRangeNumbersGiveEmptyText) {
    RegexHelper re;
    re.Create("(a)(b)?");
    ASSERT_EQ(re.Execute("xa"), 1);
    int pos = 0;
    // Number 0 is out of range and does not mean the whole match.
    EXPECT_EQ(re.MatchValue(0), "");
    EXPECT_EQ(re.MatchValue(2), "");
    EXPECT_EQ(re.SubMatch(1, 0), "");
    EXPECT_EQ(re.SubMatch(1, 3), "");
    EXPECT_EQ(re.SubMatch(2, 1), "");
    EXPECT_EQ(re.MatchValueAt(-1, &pos, true), "");
    // A number out of range writes -1 when a position is asked for. A group in range that took no
    // part gets the position of its match, 1 here, so the position tells the two empty results
    // apart.
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(re.SubMatchAt(1, 3, &pos, true), "");
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(re.SubMatchAt(1, 2, &pos, true), "");  // in range, took no part
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(re.Execute("zzz"), 0);
    // A search that finds nothing drops the earlier matches, and the group count falls to 0
    // although the pattern still has two groups.
    EXPECT_EQ(re.SubMatchCount(), 0);
    EXPECT_EQ(re.MatchValue(1), "");
}

TEST(RegexHelper, RejectedOrMissingPatternGivesDefinedEmptyResults) {
    for (const std::string pattern : {"(", "[a", "a{2,1}", "\\", "*a", "(?<", "[z-a]", "\\uD800"}) {
        SCOPED_TRACE(pattern);
        RegexHelper re;
        re.Create(pattern);
        EXPECT_FALSE(re.IsValid());
        EXPECT_EQ(re.GetPattern(), pattern);
        // The subject contains "(", "[a" and "\\" literally, so falling back to a plain text
        // search for a rejected pattern would show up as a match.
        EXPECT_EQ(re.Execute("a(b[a\\"), 0);
        EXPECT_EQ(re.MatchCount(), 0);
        EXPECT_EQ(re.MatchValue(1), "");
        EXPECT_EQ(re.SubMatchCount(), 0);
        EXPECT_EQ(re.Replace("a(b[a\\", "x"), "a(b[a\\");
    }
    // An object on which Create was not called behaves like one with a rejected pattern, except
    // that its pattern text is empty.
    RegexHelper never;
    EXPECT_FALSE(never.IsValid());
    EXPECT_EQ(never.GetPattern(), "");
    EXPECT_EQ(never.Execute("abc"), 0);
    EXPECT_EQ(never.Replace("abc", "x"), "abc");
    EXPECT_EQ(never.MatchValue(1), "");
}

struct ReplaceCase {
    const char* name;
    std::string pattern, subject, replacement, expected;
    bool global = true;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class RegexReplace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(RegexReplace, Replaces) {
    const ReplaceCase& c = GetParam();
    RegexHelper re;
    re.Create(c.pattern, true, true, c.global);
    EXPECT_EQ(re.Replace(c.subject, c.replacement), c.expected);
    std::string own = c.subject;  // on the caller's own text, shrinking in place or not
    re.ReplaceIn(own, c.replacement);
    EXPECT_EQ(own, c.expected);
}

// "$10" means group 10 only if the pattern has that many groups; with one group it is "$1"
// followed by "0". A reference to a missing group stays as written. "$`" and "$'" take their text
// from the original subject, not from the result built so far. Bytes that are not GBK become "?"
// when they stand before or between matches, but the tail after the last match, and a text without
// a match, keep their bytes.
INSTANTIATE_TEST_SUITE_P(
    References, RegexReplace,
    ::testing::Values(
        ReplaceCase{"Groups", "(\\w+)@(\\w+)", "x a@b y c@d", "$2 at $1", "x b at a y d at c"},
        ReplaceCase{"DollarForms", "b", "abc", "[$$|$&|$`|$']", "a[$|b|a|c]c"},
        ReplaceCase{"MissingGroupIsLiteral", "(b)", "abc", "$0$2$1$", "a$0$2b$c"},
        ReplaceCase{"TwoDigitsWhenThereAreThatMany", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "abcdefghij", "$10-$01",
                    "j-a"},
        ReplaceCase{"OneDigitThenALiteralDigit", "(a)", "a", "$10", "a0"},
        ReplaceCase{"GroupThatTookNoPartIsEmpty", "(a)|(b)", "b", "[$1]", "[]"},
        ReplaceCase{"EmptyReplacementDeletes", "\\d+", "a12b3", "", "ab"},
        ReplaceCase{"NotGlobalFirstOnly", "\\d", "a1b2", "#", "a#b2", false},
        ReplaceCase{"ChineseInAndOut", "([\\u4e00-\\u9fa5])", "a中b文", "[$1]", "a[中]b[文]"},
        ReplaceCase{"EmptyMatchesEverywhere", "x*", "ab", "-", "-a-b-"},
        ReplaceCase{"NoMatchKeepsBytesThatAreNotGbk", "z", "a\xFF\xB0", "y", "a\xFF\xB0"},
        ReplaceCase{"UntouchedTextAfterTheLastMatchKeepsItsBytes", "<b>", "中<b>文\xFF\xB0", "", "中文\xFF\xB0"},
        ReplaceCase{"BytesThatAreNotGbkBeforeAMatchAreMarked", "<b>", "\xFF中<b>文", "[$&]", "?中[<b>]文"},
        ReplaceCase{"CharactersBeyondGbkSurvive", "a", "a" + kEmoji, "b", "b" + kEmoji},
        ReplaceCase{"CharactersBeyondGbkBetweenMatches", "(\\d)", "1" + kEmoji + "2中3", "<$1>$'",
                    "<1>" + kEmoji + "2中3" + kEmoji + "<2>中3中<3>"},
        ReplaceCase{"DollarFormsInChineseText", "(文)", "中文字", "[$`|$1|$']", "中[中|文|字]字"},
        ReplaceCase{"DeletingAroundCharactersBeyondGbk", "<[^>]*>", "<a>中" + kEmoji + "<b>\xFF<c>文", "",
                    "中" + kEmoji + "?文"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegexHelper, EscapeSets) {
    const std::string all = "\\^$+.{}[]=()?*|\"-";
    // EscapeAll leaves "-" alone. EscapeNoBar also leaves "|", and EscapeNoGroups leaves "|" and
    // the parentheses. EscapeWildcard turns "?" into ".?" and "*" into ".*", keeps "|" as the
    // separator of alternatives and does escape "-".
    EXPECT_EQ(RegexHelper::EscapeAll(all), "\\\\\\^\\$\\+\\.\\{\\}\\[\\]\\=\\(\\)\\?\\*\\|\\\"-");
    EXPECT_EQ(RegexHelper::EscapeNoBar(all), "\\\\\\^\\$\\+\\.\\{\\}\\[\\]\\=\\(\\)\\?\\*|\\\"-");
    EXPECT_EQ(RegexHelper::EscapeNoGroups(all), "\\\\\\^\\$\\+\\.\\{\\}\\[\\]\\=()\\?\\*|\\\"-");
    EXPECT_EQ(RegexHelper::EscapeWildcard(all), "\\\\\\^\\$\\+\\.\\{\\}\\[\\]\\=\\(\\).?.*|\\\"\\-");
    EXPECT_EQ(RegexHelper::EscapeWildcard("*.txt|a?.htm"), ".*\\.txt|a.?\\.htm");
    // The second byte of a two-byte character is never escaped, even when it is "\" or "[".
    EXPECT_EQ(RegexHelper::EscapeAll("\x95\x5C[\x95\x5B]"), "\x95\x5C\\[\x95\x5B\\]");
}

TEST(RegexHelper, EscapedTextMatchesItself) {
    const std::string name = "表\x95\x5C(1)[a]+$^.txt";
    // EscapeNoGroups is not in this list because "(1)" would remain a group, which matches "1"
    // without the parentheses. The name holds no "|", "*" or "?", which some of these functions do
    // not make literal.
    for (auto escape : {&RegexHelper::EscapeAll, &RegexHelper::EscapeNoBar, &RegexHelper::EscapeWildcard}) {
        RegexHelper re;
        re.Create(escape(name));
        ASSERT_TRUE(re.IsValid());
        ASSERT_EQ(re.Execute("x" + name + "y"), 1);
        EXPECT_EQ(re.MatchValue(1), name);
    }
    RegexHelper filter;
    // The parentheses make both anchors apply to every alternative. Without them "^" would bind to
    // the first one only, and "a.txt.bak" would match.
    filter.Create("^(" + RegexHelper::EscapeWildcard("*.txt|文章?.htm") + ")$");
    EXPECT_EQ(filter.Execute("a.txt"), 1);
    EXPECT_EQ(filter.Execute("文章1.htm"), 1);
    EXPECT_EQ(filter.Execute("文章.htm"), 1);
    EXPECT_EQ(filter.Execute("a.txt.bak"), 0);
    EXPECT_EQ(filter.Execute("atxt"), 0);
}

TEST(RegexHelper, CopiesShareMatchesAndCopySubject) {
    RegexHelper a;
    a.Create("\\d");
    a.Execute("1 2");
    RegexHelper b(a);
    EXPECT_EQ(b.GetPattern(), "\\d");
    EXPECT_EQ(b.MatchCount(), 2);
    EXPECT_EQ(b.MatchValue(2), "2");
    // New results on one object leave the other as it was.
    b.Execute("345");
    EXPECT_EQ(a.MatchCount(), 2);
    EXPECT_EQ(b.MatchCount(), 3);
    a.Create("[a-z]");
    EXPECT_EQ(b.GetPattern(), "\\d");
    EXPECT_EQ(a.MatchCount(), 2);  // a new pattern keeps the last matches until the next Execute
    // Assignment copies the pattern "[a-z]" together with the matches that "\\d" found, so an
    // object's matches need not come from its current pattern.
    b = a;
    EXPECT_EQ(b.GetPattern(), "[a-z]");
    EXPECT_EQ(b.MatchValue(1), "1");
}

TEST(RegexHelper, RunawayBacktrackingEndsWithADefinedResult) {
    RegexHelper re;
    re.Create("^(a+)+$");
    // A run of 40 letters can be split among the nested repeats in 2^39 ways, and the "!" makes
    // each of them fail, so trying them all would take far too long.
    const std::string subject = std::string(40, 'a') + "!";
    EXPECT_EQ(re.Execute(subject), 0);
    EXPECT_EQ(re.Replace(subject, "x"), subject);
    // Tags that never close: no match, the text comes back whole.
    RegexHelper tags;
    tags.Create("<[\\s\\S]+?>");
    // Each of the million "<" is a possible start that scans to the end of the text, roughly
    // 5×10^11 steps if nothing stops the search.
    const std::string open(1'000'000, '<');
    EXPECT_EQ(tags.Replace(open, ""), open);
}

TEST(RegexHelper, WorkersUseTheirOwnObjectsAtTheSameTime) {
    std::vector<std::thread> threads;
    std::vector<int> counts(6, 0);
    for (int t = 0; t < 6; ++t) {
        // Each worker has its own text and writes only its own element of a vector that is already
        // at full size, so no lock is needed.
        threads.emplace_back([t, &counts] {
            std::string text;
            for (int i = 0; i < 2000 + t; ++i) text += "<p>中文" + std::to_string(i) + "</p>";
            for (int round = 0; round < 5; ++round) {
                RegexHelper re;
                re.Create("<[\\s\\S]+?>");
                counts[t] = re.Execute(text);
                if (re.Replace(text, "").find('<') != std::string::npos) counts[t] = -1;
            }
        });
    }
    for (auto& th : threads) th.join();
    // Every paragraph has two tags, so worker 5 with 2005 paragraphs must report 4010. Reading the
    // counts has to wait for the joins above.
    for (int t = 0; t < 6; ++t) EXPECT_EQ(counts[t], 2 * (2000 + t));
}

} // namespace
} // namespace vesk
