/*
 * Checks the conversion of GBK text to pinyin and the cutting of text by characters. Table rows
 * give ToPinyin a text, a mode, an initials flag and a separator, grouped by what they vary. A
 * sweep over the GB2312 character area then checks the form of each reading and how many there
 * are. CharMid is tested on its own at the end.
 */
#include "text/pinyin.h"

#include <gtest/gtest.h>

#include <regex>

namespace vesk {
namespace {

struct PinyinCase {
    const char* name;
    std::string text;
    int mode;
    bool initials;
    std::string separator;
    std::string expected;
};

void PrintTo(const PinyinCase& c, std::ostream* os) { *os << c.name; }

class ToPinyinCases : public ::testing::TestWithParam<PinyinCase> {};

TEST_P(ToPinyinCases, Converts) {
    const PinyinCase& c = GetParam();
    EXPECT_EQ(ToPinyin(c.text, c.mode, c.initials, c.separator), c.expected);
}

// Mode 1 capitalises the first syllable of the text, 2 each syllable, 3 gives capitals throughout,
// and other positive modes give lower case. Zero and below give an empty result, not the text
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Modes, ToPinyinCases,
    ::testing::Values(
        PinyinCase{"FirstOfTextCapitalised", "中国", 1, false, " ", "Zhong guo"},
        PinyinCase{"EverySyllableCapitalised", "中国", 2, false, " ", "Zhong Guo"},
        PinyinCase{"AllUpper", "中国", 3, false, " ", "ZHONG GUO"},
        PinyinCase{"AllLower", "中国", 4, false, " ", "zhong guo"},
        PinyinCase{"AnyOtherPositiveModeIsLower", "中国", 9, false, " ", "zhong guo"},
        PinyinCase{"InitialsFirstOfTextCapitalised", "中国", 1, true, " ", "Z g"},
        PinyinCase{"InitialsEveryCapitalised", "中国", 2, true, " ", "Z G"},
        PinyinCase{"InitialsAllUpper", "中国", 3, true, " ", "Z G"},
        PinyinCase{"InitialsAllLower", "中国", 4, true, " ", "z g"},
        PinyinCase{"ModeZeroGivesNothing", "中国", 0, false, " ", ""},
        PinyinCase{"NegativeModeGivesNothing", "中国", -1, false, " ", ""},
        PinyinCase{"EmptyText", "", 2, false, " ", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A separator goes between two neighbours when at least one of them was converted. So 中ab国 has one
// on either side of "ab" but none between a and b, and none at the start or end.
INSTANTIATE_TEST_SUITE_P(
    Separators, ToPinyinCases,
    ::testing::Values(
        PinyinCase{"OneSeparatorAroundASyllable", "a中b", 4, false, " ", "a zhong b"},
        PinyinCase{"UnconvertedCharactersNotSeparated", "ab", 4, false, " ", "ab"},
        PinyinCase{"NoSeparatorAtLineEnds", "中ab国", 4, false, "-", "zhong-ab-guo"},
        PinyinCase{"PageNameFromTitle", "中国abc", 4, true, "", "zgabc"},
        PinyinCase{"ColumnDirectory", "新闻", 4, false, "", "xinwen"},
        PinyinCase{"FullWidthPunctuationPassesThrough", "中，国", 4, false, " ", "zhong ， guo"}),
    [](const auto& info) { return std::string(info.param.name); });

// CR LF, a lone LF and a lone CR each end a line, and lines are joined again with CR LF. One break
// at the end is dropped: two after 国 leave one after "guo". Mode 1 remembers across lines that the
// first syllable has been seen.
INSTANTIATE_TEST_SUITE_P(
    Lines, ToPinyinCases,
    ::testing::Values(
        PinyinCase{"OnlyFirstSyllableOfTheWholeText", "中\r\n国", 1, false, " ", "Zhong\r\nguo"},
        PinyinCase{"FirstSyllableMayComeLate", "ab\r\n中国", 1, false, " ", "ab\r\nZhong guo"},
        PinyinCase{"SeparatorsStayInsideLines", "中国\r\n人民", 4, false, " ", "zhong guo\r\nren min"},
        PinyinCase{"FinalLineBreakDropped", "中国\r\n", 4, false, "", "zhongguo"},
        PinyinCase{"EmptyLinesKept", "中\r\n\r\n国\r\n\r\n", 4, false, "", "zhong\r\n\r\nguo\r\n"},
        PinyinCase{"BareLineFeedAndCarriageReturn", "中\n国\r人", 4, false, "", "zhong\r\nguo\r\nren"}),
    [](const auto& info) { return std::string(info.param.name); });

// The umlaut is written v in "nv" but u in "lue". A character with several readings gets one fixed
// reading, whatever stands beside it. Bytes without a reading come back unchanged, yet still count
// as neighbours for the separator.
INSTANTIATE_TEST_SUITE_P(
    Readings, ToPinyinCases,
    ::testing::Values(
        PinyinCase{"UmlautU", "女", 4, false, "", "nv"},
        PinyinCase{"UmlautUE", "略", 4, false, "", "lue"},
        PinyinCase{"UE", "学", 4, false, "", "xue"},
        PinyinCase{"SyllabicN", "嗯", 2, false, "", "N"},
        PinyinCase{"FirstOfSeveralReadings", "万乾", 4, false, " ", "wan qian"},
        PinyinCase{"OutsideGb2312PassesThrough", "\x81\x40中\xFE\x4F", 4, false, " ",
                   "\x81\x40 zhong \xFE\x4F"},
        PinyinCase{"UnassignedGb2312CellPassesThrough", "\xD7\xFA", 4, false, " ", "\xD7\xFA"},
        PinyinCase{"SymbolsPassThrough", "ＡＢ　", 4, false, " ", "ＡＢ　"},
        PinyinCase{"LoneLeadByteAtTheEnd", "中\xB0", 4, false, " ", "zhong \xB0"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every GB2312 character reads as an initial and a final of the table.
TEST(PinyinTable, EveryGb2312CharacterHasAReadingOfTheTable) {
    // The initial is optional because syllables such as "ai" and "er" have none. The order of the
    // finals does not matter, since regex_match must cover the whole reading and goes back to try
    // longer ones.
    const std::regex syllable(
        "(zh|ch|sh|b|p|m|f|d|t|n|l|g|k|h|j|q|x|r|z|c|s|y|w)?"
        "(ang|eng|an|ai|ao|ou|er|en|ei|a|o|e|uang|iang|iong|ing|ong|uai|uan|iao|ian|ui|iu|ie|ue|in|un|ia|ua|uo|i|u|v)");
    int readings = 0;
    for (int lead = 0xB0; lead <= 0xF7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const std::string ch{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string reading = ToPinyin(ch, 4);
            // ToPinyin returns a character it cannot convert as it is, so equality here means a
            // cell without a reading.
            if (reading == ch) continue;
            ++readings;
            // Its reading is a bare "n" with no final, which the pattern above would refuse.
            if (ch == "嗯") {
                EXPECT_EQ(reading, "n");
                continue;
            }
            EXPECT_TRUE(std::regex_match(reading, syllable)) << std::hex << lead << trail << ": " << reading;
        }
    }
    // The 72 lead bytes and 94 trail bytes span 6768 cells; GB2312 leaves five of them unassigned,
    // D7 FA to D7 FE, so 6763 remain.
    EXPECT_EQ(readings, 6763);
}

TEST(CharMid, CutsByCharacters) {
    // Positions count characters from 1, so position 2 is 文 whatever its byte offset.
    EXPECT_EQ(CharMid("中文abc", 2, 2), "文a");
    EXPECT_EQ(CharMid("中文abc", 0, 1), "中");
    // A start below 1 is moved to 1 and the count is kept whole: -5 with count 2 still gives two
    // characters.
    EXPECT_EQ(CharMid("中文abc", -5, 2), "中文");
    EXPECT_EQ(CharMid("中文abc", 4, 10), "bc");
    EXPECT_EQ(CharMid("中文abc", 6, 1), "");
    EXPECT_EQ(CharMid("中文abc", 1, 0), "");
    EXPECT_EQ(CharMid("中文abc", 1, -1), "");
    // CR LF counts as one character: a is 1, the break is 2 and b is 3.
    EXPECT_EQ(CharMid("a\r\nb", 2, 1), "\r\n");
    EXPECT_EQ(CharMid("a\r\nb", 3, 1), "b");
    EXPECT_EQ(CharMid("", 1, 1), "");
}

} // namespace
} // namespace vesk
