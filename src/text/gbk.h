#pragma once

// Where the characters of GBK (GB18030) text begin and end.

#include <cstddef>
#include <string_view>

namespace vesk {

// The ways the program splits GBK text into characters.
enum class GbkSplit {
    // A byte with the high bit set and the byte after it are one character, whatever
    // that byte is; one at the very end stands alone. This never cuts a real two-byte
    // character and is how characters are counted and cut everywhere.
    Pairs,
    // The same, and CR LF is one character as well.
    PairsAndCrLf,
    // GB18030's own lengths: lead bytes 81 to FE; a digit after one opens a four-byte
    // code, taken whole when the text still holds four bytes. 80, FF, a lead byte at the
    // very end and a cut four-byte code stand alone.
    Gb18030,
};

// Bytes of the character that starts at text[i] (i < text.size()); never more than
// the text has left.
constexpr std::size_t gbkCharLength(std::string_view text, std::size_t i, GbkSplit split = GbkSplit::Pairs) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool more = i + 1 < text.size();
    if (split == GbkSplit::Gb18030) {
        if (c < 0x81 || c == 0xFF || !more) return 1;
        const auto d = static_cast<unsigned char>(text[i + 1]);
        if (d >= 0x30 && d <= 0x39) return i + 3 < text.size() ? 4 : 1;
        return 2;
    }
    if (c >= 0x80) return more ? 2 : 1;
    if (split == GbkSplit::PairsAndCrLf && c == '\r' && more && text[i + 1] == '\n') return 2;
    return 1;
}

} // namespace vesk
