#pragma once

// What ConvertCharset stands on: the system's conversion (iconv on Linux, the built-in
// tables of text/charset_tables.h on Windows).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::charset_system {

// ConvertCharset's conversion between any two charsets the system knows.
std::string convert(std::string_view bytes, const char* fromCharset, const char* toCharset);

// For the fast paths: the BMP character of each two-byte GB18030 code (at lead << 8 |
// trail, 0 for none, nor for ASCII or a surrogate), and the two-byte code of each BMP
// character where reading that code gives the character back (0 for none).
void twoByteTables(std::vector<char16_t>& decode, std::vector<uint16_t>& encode);

// Bytes of the well-formed UTF-8 character at p (n bytes there), or 0 for broken bytes.
inline std::size_t wholeUtf8Length(const unsigned char* p, std::size_t n) {
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    std::size_t len = 0;
    unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) low = 0xA0;   // no overlong form
        if (c == 0xED) high = 0x9F;  // no surrogate
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (n < len || p[1] < low || p[1] > high) return 0;
    for (std::size_t k = 2; k < len; ++k)
        if ((p[k] & 0xC0) != 0x80) return 0;
    return len;
}

} // namespace vesk::charset_system
