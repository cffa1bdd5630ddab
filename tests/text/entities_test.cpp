/*
 * Pins down how HTML entities in GBK text are decoded: a named step that applies a table of 40
 * rows in order, then a numeric step that works from the end of the text backwards. The table is
 * checked row by row, then named cases cover the edges of both steps. Random texts compare the
 * named step with a plain row-by-row replacement, and very long texts check that size changes
 * nothing in the result.
 */
#include "text/entities.h"

#include <gtest/gtest.h>

#include "text/charset.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

// The 40 rows in the order they are applied, with the character each stands for.
struct EntityRow {
    // Written with its "&" and ";", exactly as it appears in EntityNameList().
    const char* name;
    char32_t codePoint;
};

// The order matters: "&amp;" comes first, so "&amp;lt;" turns into "&lt;" and a later row turns
// that into "<". With "&amp;" last, the result would stay "&lt;".
const EntityRow kTable[] = {
    {"&amp;", 0x26},     {"&ndash;", 0x2013}, {"&mdash;", 0x2014},  {"&ldquo;", 0x201C}, {"&rdquo;", 0x201D},
    {"&nbsp;", 0x20},    {"&lt;", 0x3C},      {"&gt;", 0x3E},       {"&quot;", 0x22},    {"&times;", 0xD7},
    {"&divide;", 0xF7},  {"&middot;", 0xB7},  {"&hellip;", 0x2026}, {"&lsquo;", 0x2018}, {"&rsquo;", 0x2019},
    {"&permil;", 0x2030}, {"&prime;", 0x2032}, {"&Prime;", 0x2033}, {"&larr;", 0x2190},  {"&uarr;", 0x2191},
    {"&rarr;", 0x2192},  {"&darr;", 0x2193},  {"&radic;", 0x221A},  {"&prop;", 0x221D},  {"&infin;", 0x221E},
    {"&ang;", 0x2220},   {"&and;", 0x2227},   {"&or;", 0x2228},     {"&cap;", 0x2229},   {"&cup;", 0x222A},
    {"&int;", 0x222B},   {"&there4;", 0x2234}, {"&sim;", 0xFF5E},   {"&asymp;", 0x2248}, {"&ne;", 0x2260},
    {"&equiv;", 0x2261}, {"&le;", 0x2264},    {"&ge;", 0x2265},     {"&oplus;", 0x2295}, {"&perp;", 0x22A5},
};

TEST(EntityTable, FortyRowsInOrderEachAGbkCharacter) {
    const std::vector<std::string> names = SplitText(EntityNameList(), "|");
    const std::vector<std::string> chars = SplitText(EntityCharList(), "|");
    // ASSERT rather than EXPECT, because the loop below indexes both lists up to 39.
    ASSERT_EQ(names.size(), 40u);
    ASSERT_EQ(chars.size(), 40u);
    for (size_t i = 0; i < 40; ++i) {
        SCOPED_TRACE(kTable[i].name);
        EXPECT_EQ(names[i], kTable[i].name);
        // A single UTF-16 unit means one character from the BMP, so the unit can be compared with
        // the code point directly.
        const std::u16string unit = GbkToUtf16(chars[i]);
        ASSERT_EQ(unit.size(), 1u);
        EXPECT_EQ(static_cast<char32_t>(unit[0]), kTable[i].codePoint);
        EXPECT_LE(chars[i].size(), 2u);  // a GBK code, not a four-byte GB18030 one
        EXPECT_EQ(DecodeEntities(std::string("x") + kTable[i].name + "y"), "x" + chars[i] + "y");
    }
    EXPECT_EQ(DecodeEntities("&sim;"), "\xA1\xAB");
    // A plain space, not the no-break space U+00A0, which has no two-byte code.
    EXPECT_EQ(DecodeEntities("&nbsp;"), " ");
}

struct EntityCase {
    const char* name;
    std::string text, expected;
};

// GoogleTest finds this by argument type and prints the case name in its messages instead of the
// raw GBK bytes.
void PrintTo(const EntityCase& c, std::ostream* os) { *os << c.name; }

class DecodeEntitiesCases : public ::testing::TestWithParam<EntityCase> {};

TEST_P(DecodeEntitiesCases, Decodes) {
    const EntityCase& c = GetParam();
    EXPECT_EQ(DecodeEntities(c.text), c.expected);
}

// These cases hold no "&#", so they exercise the named rows alone. In "&amp;amp;" the first row
// produces a new "&amp;", which stays because a row does not go over its own output.
INSTANTIATE_TEST_SUITE_P(
    Named, DecodeEntitiesCases,
    ::testing::Values(
        EntityCase{"LaterRowsSeeEarlierResults", "&amp;lt;", "<"},
        EntityCase{"OneRowDoesNotRescanItsOutput", "&amp;amp;", "&amp;"},
        EntityCase{"NamesAreCaseSensitive", "&Prime;&prime;&AMP;&Lt;", "″′&AMP;&Lt;"},
        EntityCase{"UnknownNameStays", "&copy;&reg", "&copy;&reg"},
        EntityCase{"UnterminatedNameStays", "a&amp", "a&amp"},
        EntityCase{"InsideChineseText", "中&ldquo;文&rdquo;", "中“文”"},
        EntityCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The backward order decides the cases about produced characters. In "&#65&#59;" the last
// reference becomes ";" first, which closes the earlier one: "&#65;" gives "A". In "&#38;#65;" the
// "&" appears where the search has already been, so "&#65;" stays. Content that is not decimal
// loses its first character and is read as hex, so "12a" becomes 2A, which is "*".
INSTANTIATE_TEST_SUITE_P(
    Numeric, DecodeEntitiesCases,
    ::testing::Values(
        EntityCase{"Decimal", "&#20013;&#65;", "中A"},
        EntityCase{"HexEitherCase", "&#x4E2D;&#X4e2d;", "中中"},
        EntityCase{"AnyFirstCharacterIsDropped", "&#u4E2D;", "中"},
        EntityCase{"NoSemicolonStays", "&#abc", "&#abc"},
        EntityCase{"NoSemicolonAfterButBefore", "&#65;&#66", "A&#66"},
        EntityCase{"ZeroIsNothing", "a&#0;b&#x0;c&#00;d", "abcd"},
        EntityCase{"NoGbkFormIsNothing", "a&#160;b", "ab"},                    // no-break space: four bytes only
        EntityCase{"EuroHasATwoByteForm", "&#8364;", "\xA2\xE3"},
        EntityCase{"AboveSixteenBitsIsNothing", "a&#128512;b&#x1F600;c", "abc"},
        EntityCase{"HugeNumberIsNothing", "a&#99999999999999999999;b", "ab"},
        EntityCase{"SurrogateIsNothing", "a&#xD800;b", "ab"},
        EntityCase{"NeitherDecimalNorHexStays", "&#;&#x;&#xyz;&#zz;", "&#;&#x;&#xyz;&#zz;"},
        EntityCase{"DecimalFailsThenHexAfterFirstCharacter", "&#12a;", "*"},  // "2a" is hex 2A
        EntityCase{"FirstSemicolonAfterTheReference", "&#65 x;", "&#65 x;"},
        EntityCase{"NamedFirstThenNumeric", "&amp;#65;", "A"},
        EntityCase{"NumericOutputIsNotNamedAgain", "&#38;lt;", "&lt;"},
        EntityCase{"ProducedAmpersandBeforeIsNotReread", "&#38;#65;", "&#65;"},
        EntityCase{"ProducedSemicolonClosesAnEarlierReference", "&#65&#59;", "A"},
        EntityCase{"ProducedHashOpensAnEarlierReference", "&&#35;66;", "B"},
        EntityCase{"AdjacentReferences", "x&#65;&#66;&#x43;y", "xABCy"},
        EntityCase{"LeadByteAtTheEnd", "&#65;\xB0", "A\xB0"},
        EntityCase{"LoneAmpersandsAndHashes", "&&##&;#", "&&##&;#"}),
    [](const auto& info) { return std::string(info.param.name); });

// MultiReplace serves as the independent reference, so a faster way of doing the named step has to
// keep the effects between rows, such as an "&" from "&amp;" joining a following "lt;".
TEST(DecodeEntities, NamedStepEqualsTheTableRowAfterRow) {
    // Random texts of name fragments: the result must be what applying the 40 rows one
    // after the other with MultiReplace gives (no "#", so no numeric references).
    const char* const pieces[] = {"&amp;", "&", "amp;", "lt;", "&lt;", "&Prime;", "prime;", "&nbsp;", "gt",
                                  ";",     "x", "中",    "&ndash;", "ndash", "&there4;", "&sim;", "&AMP;", "a"};
    // A fixed start value repeats the same texts in each run, so a failing one can be reproduced.
    // Unsigned arithmetic wraps without undefined behaviour.
    unsigned state = 12345;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int count = 1 + static_cast<int>(state % 12);
        for (int k = 0; k < count; ++k) {
            state = state * 1103515245u + 12345u;
            // The upper bits are used because the low bits of such a generator repeat after short
            // cycles.
            text += pieces[(state >> 16) % std::size(pieces)];
        }
        ASSERT_EQ(DecodeEntities(text), MultiReplace(text, EntityNameList(), EntityCharList(), "|", true)) << text;
    }
}

TEST(DecodeEntities, ManyReferencesDecodeEveryOne) {
    // Thousands of references, with text between, decode one by one from the end.
    std::string text, expected;
    // Every third round takes a named reference and the others a hex one, so both steps change the
    // text's length many times over.
    for (int i = 0; i < 20000; ++i) {
        text += "&#20013;段";
        text += (i % 3 == 0) ? "&amp;" : "&#x41;";
        expected += "中段";
        expected += (i % 3 == 0) ? "&" : "A";
    }
    text += "&#";  // an unterminated one at the very end
    expected += "&#";
    EXPECT_EQ(DecodeEntities(text), expected);
}

// A search for ";" that ran to the end of the text from each "&#" would take quadratic time here,
// with 500,000 references in the second text.
TEST(DecodeEntities, LongRunsWithoutSemicolonStayWhole) {
    // Every "&#" looks for a ";" that is not there; the text must come back unchanged.
    const std::string text(2'000'000, '&');
    std::string hashes;
    for (int i = 0; i < 500'000; ++i) hashes += "&#1";
    EXPECT_EQ(DecodeEntities(text), text);
    EXPECT_EQ(DecodeEntities(hashes), hashes);
    // The added ";" closes the last "&#1" alone, which becomes the byte 1. That uses up the
    // semicolon, so the 499,999 references before it stay as they are; the substr cuts off the
    // three characters of the decoded one.
    EXPECT_EQ(DecodeEntities(hashes + ";"), hashes.substr(0, hashes.size() - 3) + "\x01");
}

} // namespace
} // namespace vesk
