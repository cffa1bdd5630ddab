/*
 * Pins down how form values are percent-encoded for GBK and UTF-8 sites and how that is undone.
 * Texts are GBK bytes in memory; the UTF-8 flag converts them on the way out, and decoding with it
 * brings them back to GBK. Fixed cases give exact outputs, a plain byte-by-byte reference is
 * compared with the encoder over generated input, and the list form joins encoded pairs with
 * ampersands.
 */
#include "cms/form_encoding.h"

#include <gtest/gtest.h>

#include "support/mixed_text.h"
#include "text/charset.h"

namespace vesk {
namespace {

// The text is GBK whatever the flag says: 文章 is CE C4 D5 C2, escaped as it stands when utf8 is
// false and turned into E6 96 87 E7 AB A0 first when it is true.
struct EncodeCase {
    const char* name;
    std::string text;
    bool utf8;
    bool encodeAll;
    std::string expected;
};

class EncodeFormTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeFormTest, Encodes) {
    const EncodeCase& c = GetParam();
    EXPECT_EQ(encodeForm(c.text, c.utf8, c.encodeAll), c.expected);
}

// The zero-byte cases pass a length, since a string built from the bare literal would end at the
// zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeFormTest,
    ::testing::Values(
        EncodeCase{"ChineseUtf8", "文章", true, false, "%E6%96%87%E7%AB%A0"},
        EncodeCase{"ChineseGbk", "文章", false, false, "%CE%C4%D5%C2"},
        EncodeCase{"SeparatorsInsideAValue", "a b&c=d+e%", false, false, "a%20b%26c%3Dd%2Be%25"},
        EncodeCase{"DotUnderscoreDashKept", "a.b_c-d~/", true, false, "a.b_c-d%7E%2F"},
        EncodeCase{"EncodeAllTakesEverything", "aZ9.-_", false, true, "%61%5A%39%2E%2D%5F"},
        EncodeCase{"ZeroByteDroppedOnUtf8", std::string("a\0b", 3), true, false, "ab"},
        EncodeCase{"ZeroByteKeptOnGbk", std::string("a\0b", 3), false, false, "a%00b"},
        EncodeCase{"BeyondGbkSurvivesOnUtf8", Utf8ToGbk("\xF0\x9F\x98\x80"), true, false, "%F0%9F%98%80"},
        EncodeCase{"CrLf", "1\r\n2", false, false, "1%0D%0A2"},
        EncodeCase{"Empty", "", true, false, ""}),
    [](const ::testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });

// The encoder as it was: the text through GbkToUtf8 first, then byte by byte.
std::string referenceEncodeForm(std::string_view text, bool utf8, bool encodeAll) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string bytes = utf8 ? GbkToUtf8(text) : std::string(text);
    std::string out;
    for (const char ch : bytes) {
        // Unsigned, because 0xCE in a signed char would be negative and so a negative index into
        // kHex; this way its halves pick C and E.
        const auto c = static_cast<unsigned char>(ch);
        if (utf8 && c == 0) continue;
        const bool kept = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
                          c == '_' || c == '-';
        if (!encodeAll && kept) {
            out += ch;
            continue;
        }
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
    }
    return out;
}

TEST(EncodeForm, AgreesWithTheConversionThroughGbkToUtf8) {
    std::string everyCode;
    // 128 lead bytes by 208 trail bytes make 26,624 pairs, whether or not a pair stands for a
    // character.
    for (int lead = 0x80; lead <= 0xFF; ++lead)
        for (int trail = 0x30; trail <= 0xFF; ++trail) everyCode += {static_cast<char>(lead), static_cast<char>(trail)};
    std::string everyByte;
    for (int c = 0; c < 256; ++c) everyByte += static_cast<char>(c);
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"EveryTwoByteCode", everyCode},
        {"EveryByte", everyByte},
        {"LeadByteAtTheEnd", "文章°"},
        {"FourByteCodes", "a00" "b26" "c"},
        {"CutFourByteCode", "a0"},
        {"ZeroBytes", std::string("\0文\0", 4)},
        {"MixedArticle", testing::MixedChineseText(8 * 1024)},
    };
    for (const auto& [name, text] : texts)
        for (const bool utf8 : {true, false})
            for (const bool all : {false, true})
                EXPECT_EQ(encodeForm(text, utf8, all), referenceEncodeForm(text, utf8, all))
                    << name << (utf8 ? " utf8" : " gbk") << (all ? " all" : "");
}

// A percent sign without two hex digits after it stays as text, and a plus sign is not turned into
// a blank.
TEST(DecodePercent, DecodesGroupsAndKeepsTheRest) {
    EXPECT_EQ(decodePercent("ehash_x%3Dy"), "ehash_x=y");
    EXPECT_EQ(decodePercent("%4a%4B"), "JK");
    EXPECT_EQ(decodePercent("100%"), "100%");
    EXPECT_EQ(decodePercent("%zz%4"), "%zz%4");
    EXPECT_EQ(decodePercent("a+b"), "a+b");
    EXPECT_EQ(decodePercent("%CE%C4%D5%C2"), "文章");
    EXPECT_EQ(decodePercent("%e6%96%87%e7%ab%a0", true), "文章");
}

// The %00 here is three characters of text: its percent sign goes out as %25, so it returns as
// text and not as a zero byte.
TEST(DecodePercent, UndoesEncodeForm) {
    for (const std::string text : {"文章 & = %00 标题", "plain", "\xA1\xA1全角"}) {
        EXPECT_EQ(decodePercent(encodeForm(text, false), false), text);
        EXPECT_EQ(decodePercent(encodeForm(text, true), true), text);
    }
}

TEST(EncodeFormList, SkipsEmptyPairsAndEncodesValuesOnly) {
    // A pair with an empty name or an empty value leaves no trace, not even a separator. Names are
    // written raw, so the brackets of titlefont[b] stay.
    const std::vector<FormPair> pairs = {
        {"title", "文章"}, {"ftitle", ""}, {"", "lost"}, {"titlefont[b]", "b"}, {"newstext", "a=b&c"}};
    EXPECT_EQ(encodeFormList(pairs, SiteCharset::Utf8), "title=%E6%96%87%E7%AB%A0&titlefont[b]=b&newstext=a%3Db%26c");
    EXPECT_EQ(encodeFormList(pairs, SiteCharset::Gbk), "title=%CE%C4%D5%C2&titlefont[b]=b&newstext=a%3Db%26c");
    EXPECT_EQ(encodeFormList({{"a", ""}, {"b", "1"}}, SiteCharset::Utf8), "b=1");
    EXPECT_EQ(encodeFormList({}, SiteCharset::Utf8), "");
}

} // namespace
} // namespace vesk
