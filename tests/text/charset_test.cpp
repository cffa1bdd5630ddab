#include "text/charset.h"

#include <gtest/gtest.h>

#include "text/charset_system.h"

namespace vesk {
namespace {

TEST(Charset, GbkAndUtf8RoundTrip) {
    const std::string gbk = "中文abc";  // compiled as GBK
    EXPECT_EQ(gbk, "\xD6\xD0\xCE\xC4" "abc");
    EXPECT_EQ(GbkToUtf8(gbk), "\xE4\xB8\xAD\xE6\x96\x87" "abc");
    EXPECT_EQ(Utf8ToGbk("\xE4\xB8\xAD\xE6\x96\x87" "abc"), gbk);
}

TEST(Charset, CharactersBeyondGbkSurviveThroughGb18030) {
    const std::string emoji = "a\xF0\x9F\x98\x80z";  // U+1F600
    const std::string inside = Utf8ToGbk(emoji);
    EXPECT_EQ(inside.size(), 6u);  // four-byte GB18030 form
    EXPECT_EQ(GbkToUtf8(inside), emoji);
    EXPECT_EQ(Utf16ToGbk(GbkToUtf16(inside)), inside);
}

TEST(Charset, InvalidBytesAreMarkedNotCut) {
    EXPECT_EQ(Utf8ToGbk("a\xFF" "b"), "a?b");
    EXPECT_EQ(GbkToUtf8("ab\xB0"), "ab?");  // a lead byte at the very end
    EXPECT_EQ(ConvertCharset("abc", "NO-SUCH-CHARSET", "UTF-8"), "");
}

TEST(Charset, CharacterWithoutAGb18030CodeBecomesOneMark) {
    // Private-use characters that are valid Unicode but that GB18030 (as glibc has it)
    // gives no code: one mark for the character, whichever way it comes in.
    for (const std::string utf8 : {"\xEE\xA0\xBB", "\xEE\x9E\x8D", "\xEE\xA0\x96", "\xEE\xA1\xA4"}) {
        SCOPED_TRACE(utf8);
        EXPECT_EQ(Utf8ToGbk("a" + utf8 + "b"), "a?b");
        EXPECT_EQ(Utf8ToGbk(utf8 + "\xE4\xB8\xAD" + utf8), "?中?");
        EXPECT_EQ(ConvertCharset(utf8, "UTF-8", "GB18030"), "?");
    }
    EXPECT_EQ(Utf16ToGbk(u"a\uE83Bb"), "a?b");
    // Broken bytes still get a mark each: a cut character, an encoded surrogate.
    EXPECT_EQ(Utf8ToGbk("\xEE\xA0" "b"), "??b");
    EXPECT_EQ(Utf8ToGbk("\xED\xA0\x80"), "???");
}

// iconv's own way between GB18030 and UTF-8, through UTF-16, for comparison.
std::string viaUtf16(const std::string& bytes, const char* from, const char* to) {
    return ConvertCharset(ConvertCharset(bytes, from, "UTF-16LE"), "UTF-16LE", to);
}

TEST(Charset, EveryTwoByteCodeConvertsAsIconvDoes) {
    std::string all;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F) {
                all += static_cast<char>(lead);
                all += static_cast<char>(trail);
                all += 'a';  // keeps each code apart even where one is not valid
            }
    const std::string utf8 = GbkToUtf8(all);
    EXPECT_TRUE(utf8 == viaUtf16(all, "GB18030", "UTF-8"));
    EXPECT_TRUE(Utf8ToGbk(utf8) == viaUtf16(utf8, "UTF-8", "GB18030"));
    // Every code that is a character comes back as the same two bytes.
    std::string valid;
    for (size_t i = 0; i + 2 < all.size(); i += 3)
        if (GbkToUtf8(all.substr(i, 2)).find('?') == std::string::npos) valid += all.substr(i, 2);
    EXPECT_GT(valid.size(), 40000u);
    EXPECT_TRUE(Utf8ToGbk(GbkToUtf8(valid)) == valid);
}

TEST(Charset, MixedAndBrokenTextConvertsAsIconvDoes) {
    // Random mixes of ASCII, two-byte codes, four-byte codes, emoji and broken bytes.
    const std::string gbPieces[] = {"a",    "<p>",  "中",     "\x81\x30\x81\x30", "\x95\x32\x82\x36", "\x80",
                                    "\xFF", "\xB0", "\x81", "\x81\x30",           "\xA1\xA1",         "\xFE\x39\xFE\x39"};
    const std::string utfPieces[] = {"a", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xC2\xA0", "\xC3\xA9",
                                     "\xE4\xB8", "\xFF", "\x80", "\xC0\x80", "\xED\xA0\x80", "\xEF\xBF\xBD"};
    unsigned state = 7;
    auto next = [&] { return (state = state * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 2000; ++round) {
        std::string gb, utf;
        for (int k = 0; k < 12; ++k) {
            gb += gbPieces[next() % std::size(gbPieces)];
            utf += utfPieces[next() % std::size(utfPieces)];
        }
        ASSERT_EQ(GbkToUtf8(gb), viaUtf16(gb, "GB18030", "UTF-8")) << round;
        ASSERT_EQ(Utf8ToGbk(utf), viaUtf16(utf, "UTF-8", "GB18030")) << round;
    }
}

// The system conversion takes long texts a piece at a time: wherever a piece ends (inside
// a four-byte code, a surrogate pair, next to a broken byte), the text converts as its
// parts do, and a character cut by the text's own end still gets its mark.
TEST(Charset, LongTextConvertsTheSameWhereverItsPiecesEnd) {
    struct Case {
        const char* from;
        const char* to;
        std::string filler;  // one character, shifting where the pieces end
        std::string unit;    // whole characters, repeated past several pieces
        std::string broken;  // once, between the repeats
        std::string cut;     // the start of a character, at the very end
    };
    const Case cases[] = {
        {"GB18030", "UTF-16LE", "a", "\xD6\xD0" "\x81\x30\x81\x30" "a", "\xFF", "\x81\x30"},
        {"UTF-8", "UTF-16BE", "a", "\xE4\xB8\xAD" "\xF0\x9F\x98\x80", "\xC3", "\xF0\x9F"},
        {"UTF-16LE", "GB18030", std::string("a\0", 2), std::string("\x2D\x4E" "\x3D\xD8\x00\xDE", 6),
         "\x00\xDC", "\x3D\xD8"},
    };
    for (const Case& c : cases)
        for (int shift = 0; shift < 8; ++shift) {
            SCOPED_TRACE(std::string(c.from) + " -> " + c.to + ", shifted by " + std::to_string(shift));
            const auto out = [&](const std::string& bytes) { return charset_system::convert(bytes, c.from, c.to); };
            std::string text, expected;
            for (int i = 0; i < shift; ++i) text += c.filler;
            expected = out(text);
            const std::string unitOut = out(c.unit);
            ASSERT_FALSE(unitOut.empty());
            for (int half = 0; half < 2; ++half) {
                for (int i = 0; i < 3000; ++i) {
                    text += c.unit;
                    expected += unitOut;
                }
                if (half == 0) {
                    text += c.broken;
                    expected += out(c.broken);
                }
            }
            text += c.cut;
            expected += out(c.cut);
            EXPECT_TRUE(out(text) == expected);
        }
}

TEST(Charset, CodePointToGbk) {
    EXPECT_EQ(CodePointToGbk(0x4E2D), "中");
    EXPECT_EQ(CodePointToGbk('A'), "A");
    EXPECT_EQ(CodePointToGbk(0), "");
    EXPECT_EQ(CodePointToGbk(0x1F600), "");  // no GBK form
    EXPECT_EQ(CodePointToGbk(0xD800), "");
    EXPECT_EQ(CodePointToGbk(0x20AC), "\xA2\xE3");  // the euro sign reads back through GB18030
    EXPECT_EQ(GbkToUtf8(CodePointToGbk(0x20AC)), "\xE2\x82\xAC");
    EXPECT_EQ(CodePointToGbk(0xA0), "");              // GB18030 holds it in four bytes only
}

} // namespace
} // namespace vesk
