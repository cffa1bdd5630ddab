/*
 * Checks how decodeText turns raw bytes into GBK text and which charset it reports. Gzip input is
 * inflated first; a byte order mark, a charset named in a meta tag or the look of the bytes then
 * settles Detect, and malformed bytes become question marks. A table feeds the small cases to one
 * parameterised test, while the other tests call metaCharset, gunzipBytes and looksLikeUtf8
 * directly or cover size and files. Chinese literals here must compile to GBK bytes.
 */
#include "http/text_decoding.h"

#include <gtest/gtest.h>

#include "support/gzip.h"
#include "support/temp_dir.h"
#include "text/charset.h"

namespace vesk {
namespace {

using C = TextCharset;

// Spelled as escapes because a plain 中 literal has to be the GBK bytes D6 D0, which decoded text
// is compared with.
const std::string kUtf8Zhong = "\xE4\xB8\xAD";  // 中 in UTF-8

// `bytes` read under the requested `code` must give `text` in GBK. The charset reported can differ
// from the one requested: Detect resolves to a concrete one, and the unknown code 9 comes back as
// Gbk.
struct DecodeCase {
    const char* name;
    std::string bytes;
    TextCharset code;
    std::string text;
    TextCharset used;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in DecodeCase's namespace;
// without it a failing row prints as raw object bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeCases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeCases, Decodes) {
    const DecodeCase& c = GetParam();
    const DecodedText d = decodeText(c.bytes, c.code);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.charset, c.used);
}

// The gzip sample holds a zero byte, so its length is given: 4 header bytes plus 7 letters. The
// mark before "a" is a literal of its own because \xBFa would be read as one escape. 联通 is C1 AA
// CD A8 in GBK, the shape of two lead and continuation pairs; C1 never starts valid UTF-8, so C1
// and AA each become a question mark and CD A8 converts.
INSTANTIATE_TEST_SUITE_P(
    Detection, DecodeCases,
    ::testing::Values(
        DecodeCase{"Utf8BomDropped", "\xEF\xBB\xBF" + kUtf8Zhong, C::Detect, "中", C::Utf8},
        DecodeCase{"Utf16LeBom", std::string("\xFF\xFE\x2D\x4E", 4), C::Detect, "中", C::Utf16Le},
        DecodeCase{"Utf16BeBom", std::string("\xFE\xFF\x4E\x2D", 4), C::Detect, "中", C::Utf16Be},
        DecodeCase{"Code3AlwaysSkipsTwoBytes", std::string("AB\x2D\x4E", 4), C::Utf16Le, "中", C::Utf16Le},
        DecodeCase{"PureAsciiTakenAsIs", "plain text", C::Detect, "plain text", C::Gbk},
        DecodeCase{"GbkTakenAsIs", "\xD6\xD0\xCE\xC4", C::Detect, "中文", C::Gbk},
        DecodeCase{"PlausibleUtf8", "a" + kUtf8Zhong + "b", C::Detect, "a中b", C::Utf8},
        DecodeCase{"FourByteSequenceIsUtf8", "\xF0\x9F\x98\x80" + kUtf8Zhong, C::Detect,
                   Utf8ToGbk("\xF0\x9F\x98\x80") + "中", C::Utf8},
        DecodeCase{"Code1NeverConverts", kUtf8Zhong, C::Gbk, kUtf8Zhong, C::Gbk},
        DecodeCase{"Code2WithoutBom", kUtf8Zhong, C::Utf8, "中", C::Utf8},
        DecodeCase{"OnlyABomIsEmpty", "\xEF\xBB\xBF", C::Detect, "", C::Utf8},
        DecodeCase{"EmptyInput", "", C::Detect, "", C::Gbk},
        DecodeCase{"LeadByteAtEnd", "ab\xB0", C::Detect, "ab\xB0", C::Gbk},
        DecodeCase{"InvalidUtf8FallsBackToGbk", "\xC3\x28", C::Detect, "\xC3\x28", C::Gbk},
        // GBK for 联通 happens to read as two-byte UTF-8 sequences: taken as UTF-8.
        DecodeCase{"GbkThatLooksLikeUtf8IsConvertedAsUtf8", "联通", C::Detect, "??" + Utf8ToGbk("\xCD\xA8"), C::Utf8},
        DecodeCase{"Code4AlwaysSkipsTwoBytes", std::string("AB\x4E\x2D", 4), C::Utf16Be, "中", C::Utf16Be},
        DecodeCase{"Code3OddLastByteIsMarked", std::string("\xFF\xFE\x2D\x4E\x41", 5), C::Utf16Le, "中?", C::Utf16Le},
        DecodeCase{"Code2InvalidBytesAreMarkedNotCut", "a\xFF" + kUtf8Zhong + "\xE4", C::Utf8, "a?中?", C::Utf8},
        DecodeCase{"Code2WithBomDropsIt", "\xEF\xBB\xBF" "a", C::Utf8, "a", C::Utf8},
        DecodeCase{"Code5Big5", "\xA4\xA4", C::Big5, "中", C::Big5},
        DecodeCase{"UnknownCodeTakenAsIs", "ab", static_cast<C>(9), "ab", C::Gbk},
        DecodeCase{"Utf16BomOnlyIsEmpty", "\xFF\xFE", C::Detect, "", C::Utf16Le},
        DecodeCase{"GzipHeaderThenGarbageKeptAsIs", std::string("\x1F\x8B\x08\x00garbage", 11), C::Detect,
                   std::string("\x1F\x8B\x08\x00garbage", 11), C::Gbk}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeText, MetaCharsetBig5UnquotedTakesBig5First) {
    // 中 in BIG5 is A4 A4.
    const std::string unquoted = "<html><head><meta charset=Big5-HKSCS></head><body>\xA4\xA4</body></html>";
    // metaCharset has its own numbering: 2 ends up as C::Big5, 3 as C::Big5Hkscs, and 1 stands for
    // utf-8.
    EXPECT_EQ(metaCharset(unquoted), 2);
    const std::string quoted = "<head><meta content=\"text/html; charset=\"Big5-HKSCS\"\"></head>";
    EXPECT_EQ(metaCharset(quoted), 3);
    const DecodedText d = decodeText(unquoted, C::Detect);
    EXPECT_EQ(d.charset, C::Big5);
    EXPECT_NE(d.text.find("中"), std::string::npos);
}

// Quoted, 88 66 converts as one character, written C3 8A in UTF-8 for the comparison. Under plain
// Big5 only 88 is replaced and 66 stays as the letter f.
TEST(DecodeText, QuotedHkscsConvertsTheSupplementUnquotedDoesNot) {
    // 88 66 is a character of the Hong Kong supplement only (U+00CA).
    const std::string body = "<body>\xA4\xA4\x88\x66</body>";
    const DecodedText quoted = decodeText("<head><meta charset=\"Big5-HKSCS\"></head>" + body, C::Detect);
    EXPECT_EQ(quoted.charset, C::Big5Hkscs);
    EXPECT_NE(quoted.text.find("中" + Utf8ToGbk("\xC3\x8A")), std::string::npos);
    const DecodedText unquoted = decodeText("<head><meta charset=Big5-HKSCS></head>" + body, C::Detect);
    EXPECT_EQ(unquoted.charset, C::Big5);
    EXPECT_NE(unquoted.text.find("中?f"), std::string::npos);  // marked, not cut
}

TEST(DecodeText, MetaCharsetLooksOnlyInHeadWhenThereIsOne) {
    // A meta tag after the head does not count, even when the head names no charset.
    EXPECT_EQ(metaCharset("<head><title>x</title></head><meta charset=utf-8>"), 0);
    EXPECT_EQ(metaCharset("<META HTTP-EQUIV=x CONTENT='text/html; CHARSET=UTF-8'>"), 1);
    EXPECT_EQ(metaCharset("<meta><meta charset=utf-8>"), 0);  // an empty piece ends the walk
    EXPECT_EQ(metaCharset(""), 0);
}

TEST(DecodeText, GzipIsInflatedFirst) {
    const std::string page = "<meta charset=utf-8>" + kUtf8Zhong;
    const DecodedText d = decodeText(test::gzipBytes(page), C::Detect);
    EXPECT_EQ(d.text, "<meta charset=utf-8>中");
    EXPECT_EQ(d.charset, C::Utf8);
}

TEST(DecodeText, DamagedGzipGivesWhatWasInflated) {
    std::string big;
    for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + "\n";
    const std::string z = test::gzipBytes(big);
    const std::string cut = gunzipBytes(z.substr(0, z.size() / 2));
    // An empty result would pass the prefix comparison below, so it is ruled out first.
    EXPECT_FALSE(cut.empty());
    EXPECT_EQ(big.compare(0, cut.size(), cut), 0);
    EXPECT_EQ(gunzipBytes(z), big);
    EXPECT_EQ(gunzipBytes(z, 1000), big.substr(0, 1000));  // inflating stops at the cap
    // decodeText returns these same 11 bytes untouched in the table above, yet the gzip of an
    // empty file must give empty text, so it has to tell a broken stream from an empty one.
    EXPECT_EQ(gunzipBytes(std::string("\x1F\x8B\x08\x00garbage", 11)), "");
    EXPECT_EQ(gunzipBytes(""), "");
    // Cut after the header: what came out is decoded, nothing else.
    const DecodedText d = decodeText(z.substr(0, z.size() / 2), C::Detect);
    EXPECT_EQ(d.text, cut);
    EXPECT_EQ(d.charset, C::Gbk);
    // An empty file, compressed, is empty text.
    EXPECT_EQ(decodeText(test::gzipBytes(""), C::Detect).text, "");
}

TEST(DecodeText, GzipWithByteOrderMarkInside) {
    const DecodedText d = decodeText(test::gzipBytes(std::string("\xFF\xFE\x2D\x4E", 4)), C::Detect);
    EXPECT_EQ(d.text, "中");
    EXPECT_EQ(d.charset, C::Utf16Le);
}

TEST(DecodeText, FiftyMegabytesWholeAndUnchanged) {
    std::string unit;  // one paragraph of a UTF-8 article
    for (int i = 0; i < 10; ++i) unit += kUtf8Zhong + "\xE6\x96\x87 text, " + kUtf8Zhong + "\r\n";
    std::string big;
    big.reserve(50u << 20);
    while (big.size() < (50u << 20)) big += unit;
    // A unit is 180 bytes, so the loop ends at 291272 whole units and the division is exact. Each
    // unit converts independently to 150 bytes of GBK, so repeating one gives the expected text.
    const size_t units = big.size() / unit.size();
    std::string expected;
    const std::string gbkUnit = Utf8ToGbk(unit);
    expected.reserve(units * gbkUnit.size());
    for (size_t i = 0; i < units; ++i) expected += gbkUnit;
    const DecodedText d = decodeText(big, C::Detect);
    EXPECT_EQ(d.charset, C::Utf8);
    EXPECT_TRUE(d.text == expected);  // no gtest diff of 50 MB on failure
    EXPECT_EQ(d.text.size(), expected.size());
    // The same bytes as GBK that is not UTF-8 (a lead byte at the very end) come back whole.
    const DecodedText raw = decodeText(big + "\xB0", C::Gbk);
    EXPECT_EQ(raw.text.size(), big.size() + 1);
}

TEST(DecodeText, LooksLikeUtf8) {
    // At least one multi-byte sequence is required, in line with decodeText reporting ASCII and
    // empty input as Gbk.
    EXPECT_FALSE(looksLikeUtf8(""));
    EXPECT_FALSE(looksLikeUtf8("ascii"));
    EXPECT_TRUE(looksLikeUtf8(kUtf8Zhong));
    // D6 opens a two-byte sequence, but D0 is outside the continuation range 80 to BF.
    EXPECT_FALSE(looksLikeUtf8("\xD6\xD0"));
    EXPECT_FALSE(looksLikeUtf8("\xE4\xB8"));  // cut sequence
}

TEST(DecodeText, FromFile) {
    test::TempDir dir;
    const std::string path = dir.write("a.txt", "\xEF\xBB\xBF" + kUtf8Zhong);
    EXPECT_EQ(decodeTextFile(path, C::Detect).text, "中");
    // A path that cannot be read gives empty text and no exception.
    EXPECT_EQ(decodeTextFile(dir.file("missing.txt"), C::Detect).text, "");
    EXPECT_EQ(decodeTextFile(dir.path(), C::Detect).text, "");  // a folder is not a file
}

} // namespace
} // namespace vesk
