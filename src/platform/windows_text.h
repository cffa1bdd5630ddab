/*
 * Lets callers keep paths as byte strings and convert them where a Windows call needs wide text,
 * as the locked file code does for CreateFileW and DeleteFileW. Both directions work through one
 * code point at a time and keep no state between calls. Neither reports an error: widen puts a
 * substitute character where bytes fit no accepted sequence, and narrow encodes an unpaired
 * surrogate like any other three-byte value.
 */
#pragma once

// Native path bytes and Windows' UTF-16. The bytes are UTF-8, and a lone surrogate
// that a Windows name may hold is written the way UTF-8 would write it (WTF-8), so
// every name survives the way there and back exactly.

#include <string>
#include <string_view>

namespace vesk::windows {

inline std::wstring widen(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        // Checks the bound before it reads, so a sequence cut off by the end of the input falls
        // through to the substitute.
        auto cont = [&](size_t k) { return i + k < n && (p[i + k] & 0xC0) == 0x80; };
        char32_t u;
        if (c < 0x80) {
            u = c;
            i += 1;
        } else if (c >= 0xC2 && c <= 0xDF && cont(1)) {
            u = ((c & 0x1F) << 6) | (p[i + 1] & 0x3F);
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
            // Surrogate values are let through here on purpose: ED A0 80 gives the lone unit D800,
            // which narrow turns back into the same three bytes.
            u = ((c & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
            u = ((c & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
            i += 4;
        } else {
            u = 0xFFFD;  // not a name Windows can hold
            // Only the lead byte is consumed, so C3 41 becomes U+FFFD followed by "A".
            i += 1;
        }
        if (u >= 0x10000) {
            // U+1F600 leaves F600 after the subtraction, giving D83D and DE00.
            out += static_cast<wchar_t>(0xD800 + ((u - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((u - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(u);
        }
    }
    return out;
}

inline std::string narrow(std::wstring_view wide) {
    std::string out;
    // Three bytes per unit is the most needed, since a pair takes four bytes for two units.
    out.reserve(wide.size() * 3);
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t u = static_cast<char16_t>(wide[i]);
        // A high surrogate without a low one after it keeps its own value, and the next unit is
        // then handled separately.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < wide.size()) {
            const char32_t low = static_cast<char16_t>(wide[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (u >> 18));
            out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

} // namespace vesk::windows
