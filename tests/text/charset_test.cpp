#include "text/charset.h"

#include <gtest/gtest.h>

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

TEST(Charset, CodePointToGbk) {
    EXPECT_EQ(CodePointToGbk(0x4E2D), "中");
    EXPECT_EQ(CodePointToGbk('A'), "A");
    EXPECT_EQ(CodePointToGbk(0), "");
    EXPECT_EQ(CodePointToGbk(0x1F600), "");  // no GBK form
    EXPECT_EQ(CodePointToGbk(0xD800), "");
}

} // namespace
} // namespace vesk
