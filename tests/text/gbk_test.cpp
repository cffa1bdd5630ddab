/*
 * Checks the byte length that gbkCharLength gives for the character at an offset, under three ways
 * of splitting GBK text. A table of texts is cut from the first byte to the last in each split
 * mode, and the resulting lists of lengths are compared. A separate test asks for lengths at
 * offsets in the middle of a text. The expected lengths for Chinese literals hold only if the
 * compiler stores them as GBK, two bytes a character.
 */
#include "text/gbk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

// A text cut into characters from its first byte on, one length per character.
std::vector<size_t> lengths(std::string_view text, GbkSplit split) {
    std::vector<size_t> out;
    // The step is the length just pushed, so the loop relies on gbkCharLength returning at least
    // 1; a zero would never let it end.
    for (size_t i = 0; i < text.size(); i += out.back()) out.push_back(gbkCharLength(text, i, split));
    return out;
}

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<size_t> pairs, pairsAndCrLf, gb18030;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class GbkCharLength : public ::testing::TestWithParam<SplitCase> {};

TEST_P(GbkCharLength, CutsTheTextIntoCharacters) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(lengths(c.text, GbkSplit::Pairs), c.pairs);
    EXPECT_EQ(lengths(c.text, GbkSplit::PairsAndCrLf), c.pairsAndCrLf);
    EXPECT_EQ(lengths(c.text, GbkSplit::Gb18030), c.gb18030);
}

using L = std::vector<size_t>;

// A lead byte claims the next byte before CR LF is looked for, so B0 0D 0A gives 2 and 1 even in
// PairsAndCrLf.
INSTANTIATE_TEST_SUITE_P(
    Texts, GbkCharLength,
    ::testing::Values(
        SplitCase{"AsciiAndTwoByteCharacters", "a中b", L{1, 2, 1}, L{1, 2, 1}, L{1, 2, 1}},
        SplitCase{"TrailByteThatLooksLikeAscii", "\x95\x5C\x95[", L{2, 2}, L{2, 2}, L{2, 2}},
        SplitCase{"CrLfIsOneOnlyWhenAsked", "a\r\nb\r", L{1, 1, 1, 1, 1}, L{1, 2, 1, 1}, L{1, 1, 1, 1, 1}},
        SplitCase{"LoneCrAndLf", "\n\r", L{1, 1}, L{1, 1}, L{1, 1}},
        SplitCase{"LoneLeadByteAtTheEnd", "a\xB0", L{1, 1}, L{1, 1}, L{1, 1}},
        SplitCase{"FourByteCode", "\x81\x30\x81\x30z", L{2, 2, 1}, L{2, 2, 1}, L{4, 1}},
        SplitCase{"FourByteCodeAtTheVeryEnd", "\x95\x32\x82\x36", L{2, 2}, L{2, 2}, L{4}},
        SplitCase{"CutFourByteCode", "\x81\x30\x81", L{2, 1}, L{2, 1}, L{1, 1, 1}},
        SplitCase{"Byte80StandsAloneOnlyInGb18030", "\x80\x41", L{2}, L{2}, L{1, 1}},
        SplitCase{"ByteFFStandsAloneOnlyInGb18030", "\xFF\xA1\xA1", L{2, 1}, L{2, 1}, L{1, 2}},
        SplitCase{"LeadTakesTheCrOfCrLf", "\xB0\r\n", L{2, 1}, L{2, 1}, L{2, 1}},
        SplitCase{"Empty", "", L{}, L{}, L{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GbkCharLength, StartsAnywhereInTheText) {
    const std::string text = "ab\x81\x30\x81\x30\r\n";
    EXPECT_EQ(gbkCharLength(text, 2, GbkSplit::Gb18030), 4u);
    EXPECT_EQ(gbkCharLength(text, 3, GbkSplit::Gb18030), 1u);  // a trail byte 30 is no lead
    EXPECT_EQ(gbkCharLength(text, 5, GbkSplit::Pairs), 1u);
    EXPECT_EQ(gbkCharLength(text, 6, GbkSplit::Pairs), 1u);
    EXPECT_EQ(gbkCharLength(text, 6, GbkSplit::PairsAndCrLf), 2u);
    // Compiles only while gbkCharLength stays constexpr and its split argument keeps a default.
    static_assert(gbkCharLength("\xD6\xD0", 0) == 2);
}

} // namespace
} // namespace vesk
