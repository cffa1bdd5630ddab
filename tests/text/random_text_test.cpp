/*
 * Checks the random letter and Chinese character generators, the character tables they draw from,
 * and the conversions to full-width and traditional forms. Since draws cannot be predicted, the
 * tests check length, membership in an allowed set and spread over it instead of exact output.
 * Tables and results are walked two bytes at a time, so the length assertions come before the
 * loops that rely on them. The fixed tables and the conversions are compared with exact text.
 */
#include "text/random_text.h"

#include <gtest/gtest.h>

#include <set>

namespace vesk {
namespace {

struct LettersCase {
    const char* name;
    bool noDigits, noLower, noUpper;
    // Each class must stand here as one unbroken run in its usual order, because the test looks
    // for the whole run to decide whether the class is wanted.
    std::string allowed;
};

void PrintTo(const LettersCase& c, std::ostream* os) { *os << c.name; }

class RandomLettersCases : public ::testing::TestWithParam<LettersCase> {};

// Long enough that a class left out would show and every allowed one shows up.
TEST_P(RandomLettersCases, DrawsFromTheAllowedClassesOnly) {
    const LettersCase& c = GetParam();
    const std::string text = RandomLetters(3000, false, c.noDigits, c.noLower, c.noUpper);
    ASSERT_EQ(text.size(), 3000u);
    EXPECT_EQ(text.find_first_not_of(c.allowed), std::string::npos) << text;
    for (const std::string cls : {"0123456789", "abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}) {
        // Both directions are checked: an allowed class must turn up among the 3000 letters, and
        // an excluded one must not.
        const bool wanted = c.allowed.find(cls) != std::string::npos;
        EXPECT_EQ(text.find_first_of(cls) != std::string::npos, wanted) << cls;
    }
}

// With all three classes excluded, capitals are used all the same, so the generator has something
// to draw from.
INSTANTIATE_TEST_SUITE_P(
    Classes, RandomLettersCases,
    ::testing::Values(
        LettersCase{"All", false, false, false,
                    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        LettersCase{"NoDigits", true, false, false, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        LettersCase{"NoDigitsNoUpper", true, false, true, "abcdefghijklmnopqrstuvwxyz"},
        LettersCase{"DigitsOnly", false, true, true, "0123456789"},
        LettersCase{"AllExcludedGivesUpper", true, true, true, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RandomLetters, CountBelowOneMeansEight) {
    EXPECT_EQ(RandomLetters(0).size(), 8u);
    EXPECT_EQ(RandomLetters(-4).size(), 8u);
    EXPECT_EQ(RandomLetters(1).size(), 1u);
}

TEST(RandomLetters, FullWidthGivesTwoBytesACharacterOfTheFullWidthForms) {
    const std::string text = RandomLetters(500, true);
    ASSERT_EQ(text.size(), 1000u);
    for (size_t i = 0; i < text.size(); i += 2) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const unsigned char trail = static_cast<unsigned char>(text[i + 1]);
        // The full-width form of an ASCII letter or digit is A3 followed by the ASCII code plus 80
        // hex. So '0' (30) becomes A3 B0, 'A' (41) A3 C1 and 'a' (61) A3 E1, which gives the three
        // ranges below.
        EXPECT_EQ(lead, 0xA3);
        const bool digit = trail >= 0xB0 && trail <= 0xB9;
        const bool upper = trail >= 0xC1 && trail <= 0xDA;
        const bool lower = trail >= 0xE1 && trail <= 0xFA;
        EXPECT_TRUE(digit || upper || lower) << std::hex << int(trail);
    }
}

TEST(RandomLetters, TwoCallsInARowDiffer) {
    // 26^32 possibilities: equal results would mean the source repeats itself.
    EXPECT_NE(RandomLetters(32, false, true, true), RandomLetters(32, false, true, true));
}

// Cuts by fixed pairs, so it fits only text made wholly of two-byte characters; one single byte
// would shift each pair after it. Repeats collapse in the set, which the table test uses to find
// duplicates. An odd last byte is ignored.
std::set<std::string> charactersOf(const std::string& table) {
    std::set<std::string> out;
    for (size_t i = 0; i + 1 < table.size(); i += 2) out.insert(table.substr(i, 2));
    return out;
}

TEST(RandomHanzi, DrawsWholeCharactersOfTheChosenTable) {
    for (int table = 0; table < 3; ++table) {
        const std::set<std::string> members = charactersOf(HanziTable(table));
        const std::string text = RandomHanzi(2000, table);
        // Counts are in characters, sizes in bytes: 2000 characters make 4000 bytes. Stopping here
        // on a wrong length keeps the pair loop from reporting a flood of misleading failures.
        ASSERT_EQ(text.size(), 4000u);
        std::set<std::string> drawn;
        for (size_t i = 0; i < text.size(); i += 2) {
            const std::string ch = text.substr(i, 2);
            EXPECT_TRUE(members.count(ch)) << "table " << table << " offset " << i;
            drawn.insert(ch);
        }
        // The smallest table has 498 characters (996 bytes), so a floor of 100 distinct ones is
        // far below what 2000 even draws give, yet catches a source stuck on a few.
        EXPECT_GT(drawn.size(), 100u) << "table " << table;  // draws spread over the table
    }
    EXPECT_EQ(RandomHanzi(5, 1).size(), 10u);
}

TEST(RandomHanzi, CountBelowOneMeansEightAndUnknownTablesGiveNothing) {
    EXPECT_EQ(RandomHanzi(0, 0).size(), 16u);
    EXPECT_EQ(RandomHanzi(-1, 2).size(), 16u);
    EXPECT_EQ(RandomHanzi(5, 3), "");
    EXPECT_EQ(RandomHanzi(5, -1), "");
}

TEST(RandomHanzi, TraditionalDrawsAreTheTraditionalFormsOfTheTable) {
    const std::set<std::string> simplified = charactersOf(HanziTable(0));
    std::set<std::string> traditional;
    // Many characters map to themselves, so this set overlaps the simplified one.
    for (const std::string& ch : simplified) traditional.insert(ToTraditional(ch));
    const std::string text = RandomHanzi(1000, 0, true);
    ASSERT_EQ(text.size(), 2000u);
    bool converted = false;
    for (size_t i = 0; i < text.size(); i += 2) {
        const std::string ch = text.substr(i, 2);
        EXPECT_TRUE(traditional.count(ch)) << i;
        // Membership above would also hold for an unconverted character that has no separate
        // traditional form. Only a draw outside the simplified table proves that conversion took
        // place.
        converted = converted || !simplified.count(ch);
    }
    EXPECT_TRUE(converted);  // table 0 is full of characters with a traditional form (这, 个, 国...)
}

struct TableFacts {
    int table;
    size_t bytes;
    std::string first, last;
};

TEST(HanziTables, HoldTheListedCharacters) {
    const TableFacts facts[] = {
        {0, 996, "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出", "照参红细引听该铁价严"},
        {1, 5000, "一乙二十丁厂七卜人入八九几儿了力乃刀又三于干亏士工土才寸下大", "嚼嚷籍魔灌蠢霸露囊罐"},
        {2, 2000, "匕刁丐歹戈夭仑讥冗邓艾夯凸卢叭叽皿凹囚矢乍尔冯玄邦迂邢芋芍吏", "鳞糯譬霹躏髓蘸镶瓤矗"},
    };
    for (const TableFacts& f : facts) {
        const std::string& t = HanziTable(f.table);
        // Must stop the test on a wrong size: the subtraction in the tail check below would wrap
        // around on a table shorter than the expected ending.
        ASSERT_EQ(t.size(), f.bytes) << f.table;
        EXPECT_EQ(t.substr(0, f.first.size()), f.first) << f.table;
        EXPECT_EQ(t.substr(t.size() - f.last.size()), f.last) << f.table;
        // Distinct characters must equal half the bytes, so table 0 needs 498 different ones out
        // of 996 bytes. A repeated character would be drawn more often than the others.
        EXPECT_EQ(charactersOf(t).size(), f.bytes / 2) << "repeats in table " << f.table;
        // GBK lead bytes start at 81 hex, so an ASCII byte that slipped into the table and shifted
        // the pairs would show up here.
        for (size_t i = 0; i < t.size(); i += 2)
            EXPECT_GE(static_cast<unsigned char>(t[i]), 0x81) << "table " << f.table << " offset " << i;
    }
    EXPECT_EQ(HanziTable(3), "");
}

TEST(ToFullWidth, AsciiBecomesTheFullWidthForms) {
    EXPECT_EQ(ToFullWidth("a b~"), "ａ　ｂ～");
    EXPECT_EQ(ToFullWidth("!}09AZ"), "！｝０９ＡＺ");
    // Two-byte characters stay whole even when the second byte is in the ASCII range;
    // control characters stay.
    EXPECT_EQ(ToFullWidth("\x81\x41中\t\r\n"), "\x81\x41中\t\r\n");
    EXPECT_EQ(ToFullWidth(""), "");
}

TEST(ToTraditional, MapsSimplifiedCharactersToThePreferredForm) {
    // The mapping goes character by character without context, so one that has several traditional
    // counterparts, such as 发, gets a single fixed form.
    EXPECT_EQ(ToTraditional("么后里干发国"), "麼後裏幹發國");
    EXPECT_EQ(ToTraditional("中文 abc ABC 123"), "中文 abc ABC 123");
    // Characters outside the simplified set, full-width forms and stray bytes stay.
    EXPECT_EQ(ToTraditional("\x81\x40ＡＢ國\xB0"), "\x81\x40ＡＢ國\xB0");
    // Only the length is compared: a character replaced by one of another width would break code
    // that walks the result in pairs.
    const std::string table1 = HanziTable(1);
    EXPECT_EQ(ToTraditional(table1).size(), table1.size());
}

} // namespace
} // namespace vesk
