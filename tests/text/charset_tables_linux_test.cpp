// The built-in charset tables (what Windows converts with) against iconv itself, which
// only Linux has: every code and every character, and broken text, the same bytes out.
#include "text/charset_tables.h"

#include <gtest/gtest.h>

#include "text/charset.h"

namespace vesk {
namespace {

// Where two conversions part, with the bytes around it.
::testing::AssertionResult sameBytes(const std::string& tables, const std::string& iconv) {
    if (tables == iconv) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < tables.size() && at < iconv.size() && tables[at] == iconv[at]) ++at;
    auto hex = [&](const std::string& s) {
        std::string out;
        for (size_t i = at >= 8 ? at - 8 : 0; i < s.size() && i < at + 8; ++i) {
            char b[4];
            std::snprintf(b, sizeof b, "%02X ", static_cast<unsigned char>(s[i]));
            out += b;
        }
        return out;
    };
    return ::testing::AssertionFailure() << "sizes " << tables.size() << " / " << iconv.size() << ", first difference at "
                                         << at << ": tables " << hex(tables) << "| iconv " << hex(iconv);
}

const char* const kTargets[] = {"UTF-8", "UTF-16LE", "UTF-16BE", "GB18030", "BIG5"};

TEST(CharsetTablesLinux, EveryOneAndTwoByteCodeReadsAsIconvReadsIt) {
    // A line feed is never part of a code in these charsets: it keeps the codes apart.
    std::string all;
    for (int b = 0; b < 256; ++b) all += {static_cast<char>(b), '\n'};
    for (int lead = 0x80; lead <= 0xFF; ++lead)
        for (int trail = 0; trail <= 0xFF; ++trail)
            if (trail != '\n') all += {static_cast<char>(lead), static_cast<char>(trail), '\n'};
    for (const char* from : {"GB18030", "BIG5", "BIG5-HKSCS"})
        for (const char* to : kTargets) {
            SCOPED_TRACE(std::string(from) + " -> " + to);
            EXPECT_TRUE(sameBytes(charset_tables::convert(all, from, to), ConvertCharset(all, from, to)));
        }
}

TEST(CharsetTablesLinux, EveryFourByteGb18030CodeReadsAsIconvReadsIt) {
    std::string all;
    all.reserve(126 * 10 * 126 * 10 * 5);
    for (int b1 = 0x81; b1 <= 0xFE; ++b1)
        for (int b2 = 0x30; b2 <= 0x39; ++b2)
            for (int b3 = 0x81; b3 <= 0xFE; ++b3)
                for (int b4 = 0x30; b4 <= 0x39; ++b4)
                    all += {static_cast<char>(b1), static_cast<char>(b2), static_cast<char>(b3), static_cast<char>(b4), '\n'};
    for (const char* to : {"UTF-8", "UTF-16LE", "GB18030"}) {
        SCOPED_TRACE(to);
        EXPECT_TRUE(sameBytes(charset_tables::convert(all, "GB18030", to), ConvertCharset(all, "GB18030", to)));
    }
}

// Characters as UTF-16LE, each followed by a line feed.
std::string utf16Lines(char32_t first, char32_t last, char32_t step = 1) {
    std::string out;
    auto unit = [&](char32_t u) { out += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)}; };
    for (char32_t c = first; c <= last; c += step) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        if (c < 0x10000) {
            unit(c);
        } else {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        unit('\n');
    }
    return out;
}

TEST(CharsetTablesLinux, EveryCharacterIsWrittenAsIconvWritesIt) {
    // iconv marks characters one by one, slowly: BIG5, which lacks most of them, gets
    // the BMP, the language tags iconv drops, and a sample of the planes above.
    const std::string all = utf16Lines(1, 0x10FFFF);
    const std::string someForBig5 = utf16Lines(1, 0xFFFF) + utf16Lines(0xE0000, 0xE00FF) + utf16Lines(0x10000, 0x10FFFF, 97);
    for (const char* to : kTargets) {
        SCOPED_TRACE(to);
        const std::string utf16 = std::string(to) == "BIG5" ? someForBig5 : all;
        const std::string utf8 = ConvertCharset(utf16, "UTF-16LE", "UTF-8");
        ASSERT_GT(utf8.size(), utf16.size() / 2);
        EXPECT_TRUE(sameBytes(charset_tables::convert(utf8, "UTF-8", to), ConvertCharset(utf8, "UTF-8", to)));
        EXPECT_TRUE(sameBytes(charset_tables::convert(utf16, "UTF-16LE", to), ConvertCharset(utf16, "UTF-16LE", to)));
    }
}

TEST(CharsetTablesLinux, BrokenAndMixedTextIsMarkedAsIconvMarksIt) {
    // Pieces of every charset, whole and cut: characters some targets lack, lone bytes,
    // cut and stray surrogates, four-byte codes whole and broken.
    const std::string pieces[] = {"a", "\n", "中", "\x81\x30\x81\x30", "\x95\x32\x82\x36", "\x80", "\xFF", "\xB0",
                                  "\x81\x30", "\xA1\xA1", "\xFE\x39\xFE\x39", "\xA4\x40", "\x88\x62", "\x87\x40",
                                  "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xC2\xA0", "\xE4\xB8", "\xC0\x80",
                                  "\xED\xA0\x80", "\xEE\xA0\xBB", std::string("\0\xD8", 2), std::string("\x3D\xD8\x00\xDE", 4),
                                  std::string("\x00\xDC", 2), "\xFE\x51", "\x84\x31\xA4\x39", "\x90\x30\x81\x30"};
    const char* const sources[] = {"UTF-8", "UTF-16LE", "UTF-16BE", "GB18030", "BIG5", "BIG5-HKSCS"};
    unsigned state = 11;
    auto next = [&] { return (state = state * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 300; ++round) {
        std::string text;
        for (int k = 0; k < 16; ++k) text += pieces[next() % std::size(pieces)];
        for (const char* from : sources)
            for (const char* to : kTargets)
                ASSERT_TRUE(sameBytes(charset_tables::convert(text, from, to), ConvertCharset(text, from, to)))
                    << round << ": " << from << " -> " << to;
    }
}

TEST(CharsetTablesLinux, WhatTheTablesDoNotHoldGivesEmptyText) {
    EXPECT_EQ(charset_tables::convert("abc", "NO-SUCH-CHARSET", "UTF-8"), "");
    EXPECT_EQ(charset_tables::convert("abc", "UTF-8", "NO-SUCH-CHARSET"), "");
    // Nothing writes BIG5-HKSCS; reading it is what the program needs.
    EXPECT_EQ(charset_tables::convert("abc", "UTF-8", "BIG5-HKSCS"), "");
    EXPECT_EQ(charset_tables::convert("abc", "big5-hkscs", "utf-8"), "abc");
}

} // namespace
} // namespace vesk
