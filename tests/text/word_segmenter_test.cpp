/*
 * Checks how text is cut into dictionary words and how the most frequent of them become keywords.
 * The text is first stripped of tags and named entities, then lower-cased and matched against the
 * built-in dictionary, taking the longest word that fits at each place, and the words found are
 * ranked by count. Fixed examples pin down the rules, while slower reference versions of the
 * stripping and the dictionary search are compared on mixed and random texts. The last test checks
 * the dictionary itself, since the matching depends on its form.
 */
#include "text/word_segmenter.h"

#include "support/flat_segmenter.h"
#include "support/mixed_text.h"
#include "text/builtin_data.h"
#include "text/entities.h"
#include "text/text_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <thread>

namespace vesk {
namespace {

struct KeywordCase {
    const char* name;
    std::string text;
    int n;
    std::string expected;
};

void PrintTo(const KeywordCase& c, std::ostream* os) { *os << c.name; }

class AutoKeywordsCases : public ::testing::TestWithParam<KeywordCase> {};

TEST_P(AutoKeywordsCases, RanksTheWordsOfTheText) {
    const KeywordCase& c = GetParam();
    EXPECT_EQ(AutoKeywords(c.text, "", c.n), c.expected);
}

// Words with equal counts are listed with the one that first appears later in front: 人民 and 成立
// both occur twice, 成立 starts later and so leads. A count of 0 or less means five, which drops 中国
// and 人民, the earliest of seven equal words. Matching does not respect the borders of Latin words:
// "Mainland" yields "in" and "and". Markup is deleted without leaving a space, so the halves of a
// word on either side of a tag join up.
INSTANTIATE_TEST_SUITE_P(
    Texts, AutoKeywordsCases,
    ::testing::Values(
        KeywordCase{"LongestWordWholeAndCountedTwice", "中华人民共和国中华人民共和国成立", 5, "中华人民共和国,成立"},
        KeywordCase{"EqualCountsLaterFirstOccurrenceFirst", "人民，成立，历史，人民，成立", 5, "成立,人民,历史"},
        KeywordCase{"NLimitsTheList", "人民，成立，历史，人民，成立", 2, "成立,人民"},
        KeywordCase{"NZeroMeansFive", "中国，人民，历史，经济，发展，社会，文化", 0, "文化,社会,发展,经济,历史"},
        KeywordCase{"NNegativeMeansFive", "中国，人民，历史，经济，发展，社会，文化", -3, "文化,社会,发展,经济,历史"},
        KeywordCase{"UpperCaseAsciiMatchesLowerCaseWords", "WINDOWS系统和GDP总值", 5, "gdp总值,系统,windows"},
        KeywordCase{"MixedWords", "2月1949年四A景区", 5, "四a景区,1949年,2月"},
        KeywordCase{"AsciiWordsInsideALatinWord", "Mainland", 5, "and,in"},
        KeywordCase{"TagsVanishWithoutASpace", "<p>人</p><b>民</b>", 5, "人民"},
        KeywordCase{"EntitiesVanishWithoutASpace", "中&nbsp;国 win&NBSP;dows", 5, "windows,中国"},
        KeywordCase{"OnlyMarkupAndEntities", "<p>&nbsp;</p><br />&amp;&hellip;", 5, ""},
        KeywordCase{"OneCharacter", "国", 5, ""},
        KeywordCase{"NoDictionaryWord", "abc，。", 5, ""},
        KeywordCase{"Empty", "", 5, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutoKeywords, JoinsBodyAndTitleWithoutASpace) {
    // The body ends and the title starts in the middle of one word.
    EXPECT_EQ(AutoKeywords("今天人", "民很好", 5), "人民,今天");
    // Tags in the body are stripped, so the same text with and without them gives the same
    // keywords.
    EXPECT_EQ(AutoKeywords("<p>人民</p>", "", 5), AutoKeywords("人民", "", 5));
}

TEST(SegmentWords, JoinsEveryWordAndUnmatchedCharacterWithTheSeparator) {
    WordSegmenter& s = WordSegmenter::shared();
    std::vector<std::string> words;
    // The joined text ends with a separator and holds every character, while the list receives
    // only dictionary words: 了 is in the first and not in the second.
    EXPECT_EQ(s.SegmentWords("中华人民共和国成立了", "/", &words, 0, false, false), "中华人民共和国/成立/了/");
    EXPECT_EQ(words, (std::vector<std::string>{"中华人民共和国", "成立"}));
    // Lower-cased; CR LF is one character; a GBK character whose second byte looks like
    // a capital letter stays as it is.
    EXPECT_EQ(s.SegmentWords("Windows7\r\n人民\x81\x41", "|", &words, 0, false, false),
              "windows|7|\r\n|人民|\x81\x41|");
    EXPECT_EQ(words, (std::vector<std::string>{"windows", "人民"}));
    // A cut-off long word falls back to the longest word that does fit.
    EXPECT_EQ(s.SegmentWords("中华人民共和", "/", &words, 0, false, false), "中华/人民/共和/");
    // skip cleaning keeps markup as text.
    EXPECT_EQ(s.SegmentWords("<b>人民</b>", "", &words, 0, false, true), "<b>人民</b>");
    EXPECT_EQ(words, (std::vector<std::string>{"人民"}));
    EXPECT_EQ(s.SegmentWords("", "/", &words, 0, false, false), "");
    // The list still held 人民 from the call before, so each call must clear it even when there is
    // no text.
    EXPECT_TRUE(words.empty());
}

TEST(SegmentWords, RankedGivesTheKeywordsAndStillReportsTheWords) {
    std::vector<std::string> words;
    // With ranking on, the result is joined by commas whatever separator is passed, and the 5
    // limits the keywords. The list keeps text order and repeats.
    EXPECT_EQ(WordSegmenter::shared().SegmentWords("人民，成立，人民", "", &words, 5, true, false), "人民,成立");
    EXPECT_EQ(words, (std::vector<std::string>{"人民", "成立", "人民"}));
}

struct StripCase {
    const char* name;
    std::string text, expected;
};

void PrintTo(const StripCase& c, std::ostream* os) { *os << c.name; }

class StripMarkupCases : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripMarkupCases, Strips) {
    EXPECT_EQ(WordSegmenter::StripMarkup(GetParam().text), GetParam().expected);
}

// A ">" with no "<" of its own stays, as does a "<" that is never closed. "&amp;" is deleted last,
// and what follows it is then plain text: "&amp;nbsp;" leaves "nbsp;". Numeric references are
// kept.
INSTANTIATE_TEST_SUITE_P(
    Texts, StripMarkupCases,
    ::testing::Values(
        StripCase{"Tags", "<p class=\"a\">人民</p><br />x", "人民x"},
        StripCase{"GreaterThanWithoutItsOwnTagStays", "a>b<c>d", "a>bd"},
        StripCase{"DoubleClosingBracket", "<a>>", ">"},
        StripCase{"UnclosedTagStays", "x<b>y</b", "xy</b"},
        StripCase{"LessThanWithoutClosingStays", "1 < 2", "1 < 2"},
        StripCase{"TagAcrossLines", "a<p\r\nclass=x>b", "ab"},
        StripCase{"NamedEntitiesIgnoringCase", "a&nbsp;b&NBSP;c&Hellip;d&prime;&Prime;e", "abcde"},
        StripCase{"AmpersandEntityLast", "&amp;nbsp;&amp;lt;", "nbsp;lt;"},
        StripCase{"NumericReferencesStay", "&#20013;&#x4E2D;", "&#20013;&#x4E2D;"},
        StripCase{"InvalidByteRunsSurvive",
                  std::string(12, '\xFF') + "<i>" + std::string(10, '\xFF'), std::string(22, '\xFF')},
        StripCase{"PlainText", "人民 and 成立", "人民 and 成立"},
        StripCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StripMarkup, DeletesEveryNamedEntityOfTheTableInAnyCase) {
    const std::vector<std::string> names = SplitText(EntityNameList(), "|");
    // Stops if the table has a different size, so that an empty or badly split list cannot let the
    // loop pass without testing anything.
    ASSERT_EQ(names.size(), 40u);
    for (const std::string& name : names) {
        EXPECT_EQ(WordSegmenter::StripMarkup("中" + name + "国"), "中国") << name;
        EXPECT_EQ(WordSegmenter::StripMarkup("中" + ToUpperAscii(name) + "国"), "中国") << name;
    }
}

// Entity names are deleted one name after the other over the whole text, "&amp;" last,
// as a MultiReplace of the list would: a deletion can join the text around it into a
// name that a later one deletes.
TEST(StripMarkup, DeletesNamesAsTheListInTurnDoes) {
    std::vector<std::string> names = SplitText(EntityNameList(), "|");
    // Moves "&amp;" to the end and lets the names behind it close up in their old order, so A,
    // "&amp;", B, C becomes A, B, C, "&amp;".
    std::rotate(std::find(names.begin(), names.end(), "&amp;"), std::find(names.begin(), names.end(), "&amp;") + 1,
                names.end());
    const std::string list = JoinText(names, "|");
    // With an empty replacement each name in the list is deleted in turn. For "&am&lt;p;lt;",
    // removing "&lt;" forms "&amp;lt;", and the final "&amp;" step leaves "lt;".
    const auto inTurn = [&](const std::string& text) { return MultiReplace(text, list, ""); };

    const std::vector<std::string> cases = {"&l&nbsp;t;", "&am&lt;p;lt;", "&n&lt;bsp;x", "&&lt;lt;", "&lt&gt;;",
                                            "&a&hellip;mp;nbsp;", "&l&lt;&gt;t;", "&THE&NBSP;RE4;", "中&nbsp;&nbsp;文"};
    for (const std::string& text : cases) EXPECT_EQ(WordSegmenter::StripMarkup(text), inTurn(text)) << text;

    // Mostly broken halves of names, so that deletions often join their surroundings into a new
    // name.
    static const char* const kPieces[] = {"&", "&l", "t;", "&lt;", "&nbsp;", "&NBSP;", "&amp;", "amp;", "&a", "mp;",
                                          "&there4;", "&#", "x", "中", ";", "&prime;", "&Prime;", "nb", "sp;", "4"};
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int pieces = 1 + static_cast<int>(rng() % 12);
        for (int i = 0; i < pieces; ++i) text += kPieces[rng() % std::size(kPieces)];
        ASSERT_EQ(WordSegmenter::StripMarkup(text), inTurn(text)) << text;
    }
}

// Tags as they were found before, from the end towards the start: a ">" with a "<"
// before it and no other ">" in between closes a tag.
std::string tagsRemovedFromTheEnd(const std::string& text) {
    std::vector<std::pair<size_t, size_t>> tags;
    size_t gt = text.rfind('>');
    // The check for 0 keeps gt - 1 from wrapping round to npos, which would make rfind search the
    // whole text again.
    while (gt != std::string::npos && gt > 0) {
        const size_t lt = text.rfind('<', gt - 1);
        // With no "<" before this ">", no earlier ">" can close a tag either.
        if (lt == std::string::npos) break;
        const size_t previous = text.rfind('>', gt - 1);
        // In "a>b<c>d" the last ">" is at 5, its "<" at 3 and the ">" before it at 1. Since 3 > 1
        // the pair is a tag; the ">" at 1 has no "<" before it and ends the search, leaving
        // "a>bd".
        if (previous == std::string::npos || lt > previous) tags.emplace_back(lt, gt);
        gt = previous;
    }
    std::string out;
    size_t pos = 0;
    // The tags were collected from the end, so walking them in reverse copies the kept pieces in
    // text order.
    for (auto it = tags.rbegin(); it != tags.rend(); ++it) {
        out += text.substr(pos, it->first - pos);
        pos = it->second + 1;
    }
    return out + text.substr(pos);
}

TEST(StripMarkup, RemovesTagsAsTheSearchFromTheEndDid) {
    // No piece contains "&", so deleting entities cannot affect the comparison. In "\x81<" the "<"
    // is too low to be the second byte of a GBK character and still opens a tag.
    static const char* const kPieces[] = {"<", ">", "<b>", "a", "中", "</p>", "<<", ">>", "=", "?", "\x81<", "x>y"};
    std::mt19937 rng(11);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int pieces = static_cast<int>(rng() % 30);
        for (int i = 0; i < pieces; ++i) text += kPieces[rng() % std::size(kPieces)];
        ASSERT_EQ(WordSegmenter::StripMarkup(text), tagsRemovedFromTheEnd(text)) << text;
    }
}

TEST(RankByFrequency, MostFrequentFirstTiesToTheLaterFirstOccurrence) {
    // "c" occurs three times, "a" and "b" twice and "d" once. "b" comes before "a" because its
    // first occurrence is later.
    EXPECT_EQ(WordSegmenter::RankByFrequency({"a", "b", "a", "c", "b", "d", "c", "c"}, 5), "c,b,a,d");
    EXPECT_EQ(WordSegmenter::RankByFrequency({"a", "b", "a", "c", "b", "d", "c", "c"}, 2), "c,b");
    EXPECT_EQ(WordSegmenter::RankByFrequency({"x1", "x2", "x3", "x4", "x5", "x6"}, 0), "x6,x5,x4,x3,x2");
    EXPECT_EQ(WordSegmenter::RankByFrequency({}, 5), "");
}

// The index must find exactly what a search of the flat dictionary finds.
TEST(SegmentWords, AgreesWithTheFlatDictionarySearch) {
    WordSegmenter& s = WordSegmenter::shared();
    std::vector<std::string> texts = {
        testing::MixedChineseText(64 * 1024),
        "中华人民共和国中华人民共和国成立 GDP总值 四A景区 1949年2月 THE WINDOWS cn in",
        "中华人民共和\r\n国 一九四九 年文化大革\n命 燕雀安知鸿鹄之",
        std::string("\xB0") + "中国" + "\xB0",  // lone lead bytes
    };
    for (const std::string& text : texts) {
        std::vector<std::string> words;
        const std::string joined = s.SegmentWords(text, "|", &words, 0, false, false);
        // SegmentWords strips the markup itself, whereas the reference takes the text as given and
        // must be handed the stripped form.
        const reference::FlatSegmentation flat =
            reference::FlatSegment(builtinDictionary(), WordSegmenter::StripMarkup(text), "|");
        EXPECT_EQ(words, flat.words);
        EXPECT_EQ(joined, flat.joined);
        EXPECT_EQ(AutoKeywords(text, "", 20), WordSegmenter::RankByFrequency(flat.words, 20));
    }
}

TEST(WordSegmenter, ConcurrentCallersEachGetTheirOwnResult) {
    const std::string first = testing::MixedChineseText(40 * 1024, 1);
    const std::string second = testing::MixedChineseText(40 * 1024, 2);
    const std::string expectFirst = AutoKeywords(first, "", 10);
    const std::string expectSecond = AutoKeywords(second, "", 10);
    // If both texts gave the same keywords, a result that reached the wrong caller would go
    // unnoticed.
    ASSERT_NE(expectFirst, expectSecond);

    // Each thread counts its own mismatches, and the counters are read after both joins. The
    // arguments go through std::ref and std::cref because std::thread otherwise copies them.
    auto worker = [](const std::string& text, const std::string& expected, int& wrong) {
        for (int i = 0; i < 40; ++i)
            if (AutoKeywords(text, "", 10) != expected) ++wrong;
    };
    int wrongFirst = 0, wrongSecond = 0;
    std::thread a(worker, std::cref(first), std::cref(expectFirst), std::ref(wrongFirst));
    std::thread b(worker, std::cref(second), std::cref(expectSecond), std::ref(wrongSecond));
    a.join();
    b.join();
    EXPECT_EQ(wrongFirst, 0);
    EXPECT_EQ(wrongSecond, 0);
}

// The built-in dictionary has the form the matching relies on.
TEST(BuiltinDictionary, HasTheFormTheSegmenterReliesOn) {
    const std::string_view d = builtinDictionary();
    ASSERT_GE(d.size(), 2u);
    EXPECT_EQ(d.front(), ' ');
    // The loop below depends on the closing space: find then succeeds for every word, the last one
    // included.
    EXPECT_EQ(d.back(), ' ');

    std::set<std::string_view> seen;
    // Starts at the largest value so that the first word passes the length check.
    size_t previousLength = SIZE_MAX;
    size_t problems = 0;
    auto complain = [&problems](std::string_view word, const char* why) {
        // Reports the first ten problems but counts them all, which keeps a badly damaged
        // dictionary from flooding the output.
        if (++problems <= 10) ADD_FAILURE() << why << ": " << std::string(word);
    };
    for (size_t pos = 1; pos < d.size();) {
        const size_t space = d.find(' ', pos);
        const std::string_view word = d.substr(pos, space - pos);
        pos = space + 1;
        if (word.empty()) {
            complain(word, "empty word (two spaces in a row)");
            continue;
        }
        // Lengths are compared in bytes and equal ones are allowed; they must not grow from one
        // word to the next.
        if (word.size() > previousLength) complain(word, "longer than the word before it");
        previousLength = word.size();
        if (!seen.insert(word).second) complain(word, "repeated");
        int chars = 0;
        for (size_t i = 0; i < word.size(); ++chars) {
            const unsigned char c = static_cast<unsigned char>(word[i]);
            // A lead byte with a byte after it makes one character of two bytes, so "四a景区" has 4
            // characters in 7 bytes. A lead byte at the end of a word falls to the other branch
            // and is reported there.
            if (c >= 0x81 && c <= 0xFE && i + 1 < word.size()) {
                const unsigned char t = static_cast<unsigned char>(word[i + 1]);
                if (t < 0x40 || t == 0x7F || t == 0xFF) complain(word, "not a GBK character");
                i += 2;
            } else {
                // Texts are lower-cased before matching, so a word with a capital letter could not
                // be found.
                if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) complain(word, "not a lower-case letter or digit");
                ++i;
            }
        }
        if (chars < 2 || chars > 8) complain(word, "not 2 to 8 characters");
    }
    EXPECT_EQ(problems, 0u);
    // The bounds on the size catch a dictionary that was cut short or grew by accident, which the
    // checks on single words would not notice.
    EXPECT_GT(seen.size(), 39000u);
    EXPECT_LT(seen.size(), 42000u);
    for (const char* w : {"中华人民共和国", "文化大革命", "一九四九年", "中央人民广播电台", "gdp总值", "四a景区",
                          "1949年", "2月", "windows", "the", "in", "cn"})
        EXPECT_TRUE(seen.count(w)) << w;
}

} // namespace
} // namespace vesk
