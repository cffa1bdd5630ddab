/*
 * Checks the translation of regex patterns written in another dialect into PCRE2 syntax, and the
 * splitting of replacement strings into pieces. Each pattern row compares the translated text and
 * then compiles it with PCRE2, so a translation must both read as expected and be accepted or
 * refused as expected. Replacement rows compare a short written form of the pieces. The last test
 * covers the helpers that measure UTF-8 text in UTF-16 units and in bytes.
 */
#include "text/regex_dialect.h"

#include <gtest/gtest.h>

// Must come before pcre2.h, which uses it to map the generic names to the 8-bit functions;
// patterns are passed as bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <string>
#include <vector>

namespace vesk::regex_dialect {
namespace {

// Whether PCRE2 compiles a translated pattern with the options meant for it.
bool engineAccepts(const std::string& translated) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // The length is passed explicitly, so a pattern need not end at a zero byte. PCRE2 requires
    // the error code and offset as outputs, though only success matters here.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(),
                                     compileOptions(true), &error, &offset, nullptr);
    pcre2_code_free(code);
    return code != nullptr;
}

struct TranslateCase {
    const char* name;
    std::string pattern;  // UTF-8
    std::string translated;
    // The defaults fit most rows, so rows name only what differs; changing multiLine means writing
    // accepted as well.
    bool accepted = true;
    bool multiLine = true;
};

void PrintTo(const TranslateCase& c, std::ostream* os) { *os << c.name; }

class PatternTranslation : public ::testing::TestWithParam<TranslateCase> {};

TEST_P(PatternTranslation, GivesThePcre2Pattern) {
    const TranslateCase& c = GetParam();
    const std::string out = translatePattern(c.pattern, c.multiLine);
    EXPECT_EQ(out, c.translated);
    EXPECT_EQ(engineAccepts(out), c.accepted);
}

// A surrogate pair is joined into one code point: D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600
// hex. With too few hex digits the backslash is dropped and the letters stand for themselves.
INSTANTIATE_TEST_SUITE_P(
    CodePoints, PatternTranslation,
    ::testing::Values(
        TranslateCase{"UnicodeRangeInClass", "[\\u4e00-\\u9fa5]", "[\\x{4E00}-\\x{9FA5}]"},
        TranslateCase{"NegatedClassWithEscapes", "[^\\u4e00-\\u9fa5\\s'<>\"]+", "[^\\x{4E00}-\\x{9FA5}\\s'<>\"]+"},
        TranslateCase{"UnicodeOutsideClass", "\\u4E2Da", "\\x{4E2D}a"},
        TranslateCase{"TwoHexDigits", "\\x41[\\x42]", "\\x{41}[\\x{42}]"},
        TranslateCase{"SurrogatePairJoined", "\\uD83D\\uDE00", "\\x{1F600}"},
        TranslateCase{"SurrogatePairJoinedInClass", "[\\uD83D\\uDE00]", "[\\x{1F600}]"},
        TranslateCase{"TooFewHexDigitsAreLetters", "\\u12\\xG", "u12xG"},
        TranslateCase{"LoneSurrogateRejected", "\\uD800", "\\x{D800}", false},
        TranslateCase{"LoneLowSurrogateRejected", "[\\uDC00]", "[\\x{DC00}]", false},
        TranslateCase{"MultiByteCharacterEscapedWhole", "\\\xC3\xA9[\\\xC3\xA9]", "\\\xC3\xA9[\\\xC3\xA9]"}),
    [](const auto& info) { return std::string(info.param.name); });

// A number is a back reference only if the whole pattern, including what follows, has that many
// capturing groups. Otherwise it is octal: \12 with one group is 10, written \x{A}. Octal reading
// stops before the value passes 377, so \400 is \40 (20 hex) and a literal 0. Letters like \K and
// \e lose the backslash because PCRE2 would give them a meaning of its own. Control letters keep
// their low five bits: J is 4A, giving A.
INSTANTIATE_TEST_SUITE_P(
    Escapes, PatternTranslation,
    ::testing::Values(
        TranslateCase{"ClassEscapesPass", "\\d\\D\\w\\W\\s\\S\\b\\B", "\\d\\D\\w\\W\\s\\S\\b\\B"},
        TranslateCase{"VerticalTabOnly", "\\v[\\v]", "\\x{B}[\\x{B}]"},
        TranslateCase{"BackspaceInsideClass", "[\\b]", "[\\x{8}]"},
        TranslateCase{"UnknownLetterIsItself", "\\q\\e\\K", "qeK"},
        TranslateCase{"ControlLetter", "\\cJ[\\c_]", "\\x{A}[\\x{1F}]"},
        TranslateCase{"ControlWithoutLetterIsBackslashC", "\\c1", "\\\\c1"},
        TranslateCase{"BackReferenceWhenTheGroupExists", "(a)\\1", "(a)\\g{1}"},
        TranslateCase{"ForwardReferenceCounts", "\\2(a)(b)", "\\g{2}(a)(b)"},
        TranslateCase{"NumberBeyondTheGroupsIsOctal", "(a)\\12", "(a)\\x{A}"},
        TranslateCase{"OctalStopsAt377", "\\400", "\\x{20}0"},
        TranslateCase{"EightAndNineAreDigits", "\\8\\9", "89"},
        TranslateCase{"NulEscape", "\\0", "\\x{0}"},
        TranslateCase{"NamedGroupsCount", "(?<n>a)(?:b)\\2", "(?<n>a)(?:b)\\x{2}"},
        TranslateCase{"EscapedPunctuationStays", "\\.\\(\\$", "\\.\\(\\$"},
        TranslateCase{"TrailingBackslashRejected", "a\\", "a\\", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The line anchors are double negatives: "no character other than LF or CR on this side" holds
// next to a break and also at the edge of the text. For single-line patterns \z is used because
// PCRE2's $ would also match before a final line feed. Literal hyphens and brackets in a class are
// escaped so that PCRE2 reads no range or POSIX class. Compiling [] as an empty class needs
// PCRE2_ALLOW_EMPTY_CLASS among the compile options.
INSTANTIATE_TEST_SUITE_P(
    ClassesAndAnchors, PatternTranslation,
    ::testing::Values(
        TranslateCase{"DotIsAnythingButLf", "a.b", "a[^\\n]b"},
        TranslateCase{"AnchorsAtLineEnds", "^a$", "(?<![^\\n\\r])a(?![^\\n\\r])"},
        TranslateCase{"AnchorsAtTextEnds", "^a$", "\\Aa\\z", true, false},
        TranslateCase{"AnchorsInsideClassAreCharacters", "[$^.]", "[$^.]"},
        TranslateCase{"HyphenBesideClassEscape", "[\\w-.]", "[\\w\\-.]"},
        TranslateCase{"HyphenAtTheEnds", "[-a-]", "[\\-a\\-]"},
        TranslateCase{"HyphenAfterARange", "[a-c-e]", "[a-c\\-e]"},
        TranslateCase{"BracketIsNoPosixClass", "[[:alpha:]]", "[\\[:alpha:]]"},
        TranslateCase{"EmptyClass", "a[]", "a[]"},
        TranslateCase{"NegatedEmptyClass", "[^]", "[^]"},
        TranslateCase{"BracketRightAfterTheOpeningEndsAnEmptyClass", "[]a]", "[]a]"},
        TranslateCase{"OpenClassRejected", "[a", "[a", false},
        TranslateCase{"ReversedRangeRejected", "[z-a]", "[z-a]", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Quantifiers mean the same in both dialects and pass through untouched, faulty ones included.
INSTANTIATE_TEST_SUITE_P(
    Quantifiers, PatternTranslation,
    ::testing::Values(
        TranslateCase{"LazyQuantifiersPass", "a+?b*?c??", "a+?b*?c??"},
        TranslateCase{"LazyAcrossLines", "<[\\s\\S]+?>", "<[\\s\\S]+?>"},
        TranslateCase{"CountedAndCountedLazy", "a{2,3}b{2}?c{1,}", "a{2,3}b{2}?c{1,}"},
        TranslateCase{"BraceWithoutNumber", "a{x}", "a{x}"},
        TranslateCase{"ReversedCountRejected", "a{2,1}", "a{2,1}", false},
        TranslateCase{"NothingToRepeatRejected", "*a", "*a", false},
        TranslateCase{"OpenGroupRejected", "(a", "(a", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The pieces written out: literal text in brackets, $n as gn, $& as W, $` as B, $' as A.
std::string describe(const std::vector<ReplacementPiece>& pieces) {
    std::string out;
    for (const ReplacementPiece& p : pieces) {
        switch (p.kind) {
        // The brackets show where a literal piece starts and ends, so text wrongly split into two
        // pieces would read as [a][b] instead of [ab].
        case ReplacementPiece::Literal: out += "[" + p.text + "]"; break;
        case ReplacementPiece::Group: out += "g" + std::to_string(p.group); break;
        case ReplacementPiece::Whole: out += "W"; break;
        case ReplacementPiece::Before: out += "B"; break;
        case ReplacementPiece::After: out += "A"; break;
        }
    }
    return out;
}

struct ReplacementCase {
    const char* name;
    std::string replacement;
    // The number of groups in the pattern decides how far a reference reads: $10 is group 10 when
    // there are ten groups, but group 1 and a literal 0 when there are nine.
    unsigned groups;
    std::string pieces;
};

void PrintTo(const ReplacementCase& c, std::ostream* os) { *os << c.name; }

class ReplacementReferences : public ::testing::TestWithParam<ReplacementCase> {};

TEST_P(ReplacementReferences, SplitIntoPieces) {
    const ReplacementCase& c = GetParam();
    EXPECT_EQ(describe(parseReplacement(c.replacement, c.groups)), c.pieces);
}

// At most two digits are read, so $100 with 99 groups is group 10 and a literal 0. A reference to
// no existing group stays as literal text, and $$ adds a single dollar to the literal around it.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReplacementReferences,
    ::testing::Values(
        ReplacementCase{"Groups", "$2 at $1", 2, "g2[ at ]g1"},
        ReplacementCase{"DollarForms", "<$$|$&|$`|$'>", 0, "[<$|]W[|]B[|]A[>]"},
        ReplacementCase{"GroupZeroIsLiteral", "$0", 3, "[$0]"},
        ReplacementCase{"GroupBeyondThePatternIsLiteral", "$3", 2, "[$3]"},
        ReplacementCase{"TwoDigitsWhenThereAreThatMany", "$10", 10, "g10"},
        ReplacementCase{"OneDigitThenALiteralDigit", "$10", 9, "g1[0]"},
        ReplacementCase{"LeadingZero", "$01", 1, "g1"},
        ReplacementCase{"NinetyNine", "$99$100", 99, "g99g10[0]"},
        ReplacementCase{"ThreeDigitsNeverRead", "$123", 99, "g12[3]"},
        ReplacementCase{"DollarAtTheEnd", "a$", 1, "[a$]"},
        ReplacementCase{"DollarBeforeOther", "$x$", 1, "[$x$]"},
        ReplacementCase{"GbkTextAroundReferences", "中$1文", 1, "[中]g1[文]"},
        ReplacementCase{"Empty", "", 1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf16Positions, CountUnitsOfCharacters) {
    const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z";  // a é 中 U+1F600 z
    // The characters start at bytes 0, 1, 3, 6 and 10 and take 1, 1, 1, 2 and 1 units, 6 in total.
    // The arguments are byte offsets, start and end, with the end not included.
    EXPECT_EQ(utf16Units(text, 0, text.size()), 6);
    EXPECT_EQ(utf16Units(text, 0, 1), 1);
    EXPECT_EQ(utf16Units(text, 1, 6), 2);   // é and 中
    EXPECT_EQ(utf16Units(text, 6, 10), 2);  // beyond the BMP: a surrogate pair
    EXPECT_EQ(utf16Units(text, 3, 3), 0);

    const std::vector<size_t> lengths = {1, 2, 3, 4, 1};
    size_t at = 0;
    for (size_t len : lengths) {
        EXPECT_EQ(utf8CharLength(text, at), len) << "at " << at;
        // Steps by the expected length, not the returned one, so one wrong answer does not put the
        // later checks off a character start.
        at += len;
    }
    EXPECT_EQ(at, text.size());
    EXPECT_EQ(utf8CharLength("\xF0\x9F", 0), 2u);  // a cut character ends with the text
}

} // namespace
} // namespace vesk::regex_dialect
