#include "http/text_decoding.h"

#include <gtest/gtest.h>

#include "support/gzip.h"
#include "support/temp_dir.h"
#include "text/charset.h"

namespace vesk {
namespace {

const std::string kUtf8Zhong = "\xE4\xB8\xAD";  // 中 in UTF-8

struct DecodeCase {
    const char* name;
    std::string bytes;
    int code;
    std::string text;
    int used;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeCases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeCases, Decodes) {
    const DecodeCase& c = GetParam();
    const DecodedText d = decodeText(c.bytes, c.code);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.charset, c.used);
}

INSTANTIATE_TEST_SUITE_P(
    Detection, DecodeCases,
    ::testing::Values(
        DecodeCase{"Utf8BomDropped", "\xEF\xBB\xBF" + kUtf8Zhong, 0, "中", 2},
        DecodeCase{"Utf16LeBom", std::string("\xFF\xFE\x2D\x4E", 4), 0, "中", 3},
        DecodeCase{"Utf16BeBom", std::string("\xFE\xFF\x4E\x2D", 4), 0, "中", 4},
        DecodeCase{"Code3AlwaysSkipsTwoBytes", std::string("AB\x2D\x4E", 4), 3, "中", 3},
        DecodeCase{"PureAsciiTakenAsIs", "plain text", 0, "plain text", 1},
        DecodeCase{"GbkTakenAsIs", "\xD6\xD0\xCE\xC4", 0, "中文", 1},
        DecodeCase{"PlausibleUtf8", "a" + kUtf8Zhong + "b", 0, "a中b", 2},
        DecodeCase{"FourByteSequenceIsUtf8", "\xF0\x9F\x98\x80" + kUtf8Zhong, 0,
                   Utf8ToGbk("\xF0\x9F\x98\x80") + "中", 2},
        DecodeCase{"Code1NeverConverts", kUtf8Zhong, 1, kUtf8Zhong, 1},
        DecodeCase{"Code2WithoutBom", kUtf8Zhong, 2, "中", 2},
        DecodeCase{"OnlyABomIsEmpty", "\xEF\xBB\xBF", 0, "", 2},
        DecodeCase{"EmptyInput", "", 0, "", 1},
        DecodeCase{"LeadByteAtEnd", "ab\xB0", 0, "ab\xB0", 1},
        DecodeCase{"InvalidUtf8FallsBackToGbk", "\xC3\x28", 0, "\xC3\x28", 1},
        // GBK for 联通 happens to read as two-byte UTF-8 sequences: taken as UTF-8.
        DecodeCase{"GbkThatLooksLikeUtf8IsConvertedAsUtf8", "联通", 0, "??" + Utf8ToGbk("\xCD\xA8"), 2},
        DecodeCase{"Code4AlwaysSkipsTwoBytes", std::string("AB\x4E\x2D", 4), 4, "中", 4},
        DecodeCase{"Code3OddLastByteIsMarked", std::string("\xFF\xFE\x2D\x4E\x41", 5), 3, "中?", 3},
        DecodeCase{"Code2InvalidBytesAreMarkedNotCut", "a\xFF" + kUtf8Zhong + "\xE4", 2, "a?中?", 2},
        DecodeCase{"Code2WithBomDropsIt", "\xEF\xBB\xBF" "a", 2, "a", 2},
        DecodeCase{"Code5Big5", "\xA4\xA4", 5, "中", 5},
        DecodeCase{"UnknownCodeTakenAsIs", "ab", 9, "ab", 1},
        DecodeCase{"Utf16BomOnlyIsEmpty", "\xFF\xFE", 0, "", 3},
        DecodeCase{"GzipHeaderThenGarbageKeptAsIs", std::string("\x1F\x8B\x08\x00garbage", 11), 0,
                   std::string("\x1F\x8B\x08\x00garbage", 11), 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeText, MetaCharsetBig5UnquotedTakesBig5First) {
    // 中 in BIG5 is A4 A4.
    const std::string unquoted = "<html><head><meta charset=Big5-HKSCS></head><body>\xA4\xA4</body></html>";
    EXPECT_EQ(metaCharset(unquoted), 2);
    const std::string quoted = "<head><meta content=\"text/html; charset=\"Big5-HKSCS\"\"></head>";
    EXPECT_EQ(metaCharset(quoted), 3);
    const DecodedText d = decodeText(unquoted, 0);
    EXPECT_EQ(d.charset, 5);
    EXPECT_NE(d.text.find("中"), std::string::npos);
}

TEST(DecodeText, QuotedHkscsConvertsTheSupplementUnquotedDoesNot) {
    // 88 66 is a character of the Hong Kong supplement only (U+00CA).
    const std::string body = "<body>\xA4\xA4\x88\x66</body>";
    const DecodedText quoted = decodeText("<head><meta charset=\"Big5-HKSCS\"></head>" + body, 0);
    EXPECT_EQ(quoted.charset, 6);
    EXPECT_NE(quoted.text.find("中" + Utf8ToGbk("\xC3\x8A")), std::string::npos);
    const DecodedText unquoted = decodeText("<head><meta charset=Big5-HKSCS></head>" + body, 0);
    EXPECT_EQ(unquoted.charset, 5);
    EXPECT_NE(unquoted.text.find("中?f"), std::string::npos);  // marked, not cut
}

TEST(DecodeText, MetaCharsetLooksOnlyInHeadWhenThereIsOne) {
    EXPECT_EQ(metaCharset("<head><title>x</title></head><meta charset=utf-8>"), 0);
    EXPECT_EQ(metaCharset("<META HTTP-EQUIV=x CONTENT='text/html; CHARSET=UTF-8'>"), 1);
    EXPECT_EQ(metaCharset("<meta><meta charset=utf-8>"), 0);  // an empty piece ends the walk
    EXPECT_EQ(metaCharset(""), 0);
}

TEST(DecodeText, GzipIsInflatedFirst) {
    const std::string page = "<meta charset=utf-8>" + kUtf8Zhong;
    const DecodedText d = decodeText(test::gzipBytes(page), 0);
    EXPECT_EQ(d.text, "<meta charset=utf-8>中");
    EXPECT_EQ(d.charset, 2);
}

TEST(DecodeText, DamagedGzipGivesWhatWasInflated) {
    std::string big;
    for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + "\n";
    const std::string z = test::gzipBytes(big);
    const std::string cut = gunzipBytes(z.substr(0, z.size() / 2));
    EXPECT_FALSE(cut.empty());
    EXPECT_EQ(big.compare(0, cut.size(), cut), 0);
    EXPECT_EQ(gunzipBytes(z), big);
    EXPECT_EQ(gunzipBytes(z, 1000), big.substr(0, 1000));  // inflating stops at the cap
    EXPECT_EQ(gunzipBytes(std::string("\x1F\x8B\x08\x00garbage", 11)), "");
    EXPECT_EQ(gunzipBytes(""), "");
    // Cut after the header: what came out is decoded, nothing else.
    const DecodedText d = decodeText(z.substr(0, z.size() / 2), 0);
    EXPECT_EQ(d.text, cut);
    EXPECT_EQ(d.charset, 1);
    // An empty file, compressed, is empty text.
    EXPECT_EQ(decodeText(test::gzipBytes(""), 0).text, "");
}

TEST(DecodeText, GzipWithByteOrderMarkInside) {
    const DecodedText d = decodeText(test::gzipBytes(std::string("\xFF\xFE\x2D\x4E", 4)), 0);
    EXPECT_EQ(d.text, "中");
    EXPECT_EQ(d.charset, 3);
}

TEST(DecodeText, FiftyMegabytesWholeAndUnchanged) {
    std::string unit;  // one paragraph of a UTF-8 article
    for (int i = 0; i < 10; ++i) unit += kUtf8Zhong + "\xE6\x96\x87 text, " + kUtf8Zhong + "\r\n";
    std::string big;
    big.reserve(50u << 20);
    while (big.size() < (50u << 20)) big += unit;
    const size_t units = big.size() / unit.size();
    std::string expected;
    const std::string gbkUnit = Utf8ToGbk(unit);
    expected.reserve(units * gbkUnit.size());
    for (size_t i = 0; i < units; ++i) expected += gbkUnit;
    const DecodedText d = decodeText(big, 0);
    EXPECT_EQ(d.charset, 2);
    EXPECT_TRUE(d.text == expected);  // no gtest diff of 50 MB on failure
    EXPECT_EQ(d.text.size(), expected.size());
    // The same bytes as GBK that is not UTF-8 (a lead byte at the very end) come back whole.
    const DecodedText raw = decodeText(big + "\xB0", 1);
    EXPECT_EQ(raw.text.size(), big.size() + 1);
}

TEST(DecodeText, LooksLikeUtf8) {
    EXPECT_FALSE(looksLikeUtf8(""));
    EXPECT_FALSE(looksLikeUtf8("ascii"));
    EXPECT_TRUE(looksLikeUtf8(kUtf8Zhong));
    EXPECT_FALSE(looksLikeUtf8("\xD6\xD0"));
    EXPECT_FALSE(looksLikeUtf8("\xE4\xB8"));  // cut sequence
}

TEST(DecodeText, FromFile) {
    test::TempDir dir;
    const std::string path = dir.write("a.txt", "\xEF\xBB\xBF" + kUtf8Zhong);
    EXPECT_EQ(decodeTextFile(path, 0).text, "中");
    EXPECT_EQ(decodeTextFile(dir.file("missing.txt"), 0).text, "");
    EXPECT_EQ(decodeTextFile(dir.path(), 0).text, "");  // a folder is not a file
}

} // namespace
} // namespace vesk
