#include "cms/form_encoding.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "text/charset.h"

namespace vesk {
namespace {

constexpr bool keptAsIs(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '_' ||
           c == '-';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// What every byte becomes, by table: itself, or "%" and two upper-case hex digits, as
// the first one or three of four bytes that are written at once.
struct PercentTable {
    std::uint32_t text[256];
    unsigned char size[256];

    constexpr explicit PercentTable(bool encodeAll) : text{}, size{} {
        constexpr char kHex[] = "0123456789ABCDEF";
        for (unsigned c = 0; c < 256; ++c) {
            if (!encodeAll && keptAsIs(static_cast<unsigned char>(c))) {
                text[c] = c;
                size[c] = 1;
            } else {
                text[c] = '%' | static_cast<std::uint32_t>(kHex[c >> 4]) << 8 |
                          static_cast<std::uint32_t>(kHex[c & 0x0F]) << 16;
                size[c] = 3;
            }
        }
    }
};

constexpr PercentTable kKeepSafe(false);
constexpr PercentTable kEncodeAll(true);

static_assert(std::endian::native == std::endian::little, "the table's bytes are written lowest first");

inline char* put(char* o, const PercentTable& table, unsigned char c) {
    // Four bytes written, size[c] of them kept: the buffer has room for one more.
    std::memcpy(o, &table.text[c], 4);
    return o + table.size[c];
}

// The two hex digits of every byte, for the UTF-8 bytes of a character, which are never
// kept as they are.
struct HexDigits {
    char digits[256][2];
    constexpr HexDigits() : digits{} {
        constexpr char kHex[] = "0123456789ABCDEF";
        for (int c = 0; c < 256; ++c) {
            digits[c][0] = kHex[c >> 4];
            digits[c][1] = kHex[c & 0x0F];
        }
    }
};
constexpr HexDigits kHexDigits;

inline char* putHex(char* o, unsigned char c) {
    o[0] = '%';
    std::memcpy(o + 1, kHexDigits.digits[c], 2);
    return o + 3;
}

// Bytes encoded as they are.
void appendBytes(std::string& out, std::string_view bytes, const PercentTable& table, bool dropZero) {
    const size_t at = out.size();
    out.resize(at + bytes.size() * 3 + 4);
    char* o = out.data() + at;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c != 0 || !dropZero) o = put(o, table, c);
    }
    out.resize(static_cast<size_t>(o - out.data()));
}

// GBK text encoded as the bytes of its UTF-8 form, without a zero byte. The two-byte
// codes are turned into UTF-8 here by the same table GbkToUtf8 uses; a text that holds
// anything else is converted by GbkToUtf8 itself first.
void appendUtf8(std::string& out, std::string_view text, const PercentTable& table) {
    const char16_t* characters = GbkPairCharacters();
    const size_t at = out.size();
    // A two-byte code gives at most three UTF-8 bytes, nine encoded ones.
    out.resize(at + text.size() * 5 + 4);
    char* o = out.data() + at;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (c != 0) o = put(o, table, c);
            ++i;
            continue;
        }
        const char16_t u = i + 1 < n ? characters[c << 8 | p[i + 1]] : 0;
        if (!u) {
            out.resize(at);
            appendBytes(out, GbkToUtf8(text), table, true);
            return;
        }
        if (u < 0x800) {
            o = putHex(o, static_cast<unsigned char>(0xC0 | (u >> 6)));
        } else {
            o = putHex(o, static_cast<unsigned char>(0xE0 | (u >> 12)));
            o = putHex(o, static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F)));
        }
        o = putHex(o, static_cast<unsigned char>(0x80 | (u & 0x3F)));
        i += 2;
    }
    out.resize(static_cast<size_t>(o - out.data()));
}

void appendEncoded(std::string& out, std::string_view text, bool utf8, bool encodeAll) {
    const PercentTable& table = encodeAll ? kEncodeAll : kKeepSafe;
    if (utf8) appendUtf8(out, text, table);
    else appendBytes(out, text, table, false);
}

} // namespace

std::string encodeForm(std::string_view text, bool utf8, bool encodeAll) {
    std::string out;
    appendEncoded(out, text, utf8, encodeAll);
    return out;
}

std::string decodePercent(std::string_view text, bool fromUtf8) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return fromUtf8 ? Utf8ToGbk(out) : out;
}

std::string encodeFormList(const std::vector<FormPair>& pairs, SiteCharset siteEncoding) {
    const bool utf8 = siteEncoding == SiteCharset::Utf8;
    size_t bound = 0;
    for (const FormPair& pair : pairs) bound += pair.first.size() + 2 + pair.second.size() * (utf8 ? 5 : 3);
    std::string body;
    body.reserve(bound);
    for (const FormPair& pair : pairs) {
        if (pair.first.empty() || pair.second.empty()) continue;
        if (!body.empty()) body += '&';
        body += pair.first;
        body += '=';
        appendEncoded(body, pair.second, utf8, false);
    }
    return body;
}

} // namespace vesk
