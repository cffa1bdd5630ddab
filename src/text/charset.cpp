#include "text/charset.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "text/charset_system.h"

namespace vesk {
namespace {

// GB18030 and UTF-8 are converted at every regular expression and every UTF-8 site or
// file, and iconv's way through UCS-4 is slow for that. The two-byte GB18030 codes
// and the BMP characters they stand for are therefore taken from two tables; anything
// else (four-byte codes, characters beyond the BMP, invalid bytes) still goes through
// the system's conversion, a run at a time. The tables are that conversion's own
// answers, so both ways give the same bytes.
class Gb18030Tables {
public:
    static const Gb18030Tables& get() {
        static const Gb18030Tables tables;
        return tables;
    }

    // The BMP character of the two-byte code lead, trail, or 0.
    char16_t toUnicode(unsigned char lead, unsigned char trail) const { return decode_[(lead << 8) | trail]; }
    const char16_t* decodeTable() const { return decode_.data(); }
    // The two-byte code (lead << 8 | trail) of a BMP character, or 0.
    uint16_t fromUnicode(char16_t u) const { return encode_[u]; }

private:
    Gb18030Tables() { charset_system::twoByteTables(decode_, encode_); }

    std::vector<char16_t> decode_;
    std::vector<uint16_t> encode_;
};

// Where iconv, decoding GB18030, is sure to stand at the start of a character: at a
// byte that no character holds past its first byte (second bytes are 30-39 or 40 and
// above). A run that iconv converts ends only there, so that it cuts no sequence that
// iconv would have read differently (a broken four-byte code is skipped one byte at a
// time, and a real one may start inside it).
bool gbBoundary(unsigned char c) { return c < 0x30 || (c > 0x39 && c < 0x40); }

std::string gbToUtf8(std::string_view in) {
    const Gb18030Tables& t = Gb18030Tables::get();
    std::string out;
    out.resize(in.size() + in.size() / 2 + 8);  // a two-byte code becomes three bytes at most
    char* o = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
            ++i;
            // ASCII tends to come in runs: eight at a time.
            while (i + 8 <= n) {
                uint64_t w;
                std::memcpy(&w, p + i, 8);
                if (w & 0x8080808080808080ull) break;
                std::memcpy(o, &w, 8);
                o += 8;
                i += 8;
            }
            continue;
        }
        const char16_t u = i + 1 < n ? t.toUnicode(c, p[i + 1]) : 0;
        if (u) {
            if (u < 0x800) {
                *o++ = static_cast<char>(0xC0 | (u >> 6));
            } else {
                *o++ = static_cast<char>(0xE0 | (u >> 12));
                *o++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            }
            *o++ = static_cast<char>(0x80 | (u & 0x3F));
            i += 2;
            continue;
        }
        // What the table does not hold goes to the system conversion, up to the next sure boundary.
        size_t j = i + 1;
        while (j < n && !gbBoundary(p[j])) ++j;
        const std::string piece = charset_system::convert(in.substr(i, j - i), "GB18030", "UTF-8");
        const size_t at = static_cast<size_t>(o - out.data());
        if (at + piece.size() + (n - j) * 3 / 2 + 8 > out.size()) out.resize(at + piece.size() + (n - j) * 3 / 2 + 8);
        o = out.data() + at;
        std::memcpy(o, piece.data(), piece.size());
        o += piece.size();
        i = j;
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

std::string utf8ToGb(std::string_view in) {
    const Gb18030Tables& t = Gb18030Tables::get();
    std::string out;
    out.resize(in.size() + 16);  // Chinese shrinks from three bytes to two; more room on demand
    char* o = out.data();
    char* end = out.data() + out.size();
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const size_t n = in.size();
    auto room = [&](size_t need) {
        if (static_cast<size_t>(end - o) >= need) return;
        const size_t at = static_cast<size_t>(o - out.data());
        out.resize(std::max(out.size() * 2, at + need + 16));
        o = out.data() + at;
        end = out.data() + out.size();
    };
    auto cont = [&](size_t k) { return k < n && (p[k] & 0xC0) == 0x80; };
    // The BMP character of a plain two- or three-byte sequence at i with its length, or 0.
    auto bmpAt = [&](size_t k, size_t& len) -> char16_t {
        const unsigned char c = p[k];
        if (c >= 0xC2 && c <= 0xDF && cont(k + 1)) {
            len = 2;
            return static_cast<char16_t>(((c & 0x1F) << 6) | (p[k + 1] & 0x3F));
        }
        if (c >= 0xE0 && c <= 0xEF && cont(k + 1) && cont(k + 2)) {
            const unsigned u = ((c & 0x0F) << 12) | ((p[k + 1] & 0x3F) << 6) | (p[k + 2] & 0x3F);
            if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF)) return 0;
            len = 3;
            return static_cast<char16_t>(u);
        }
        return 0;
    };
    size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            room(1);
            *o++ = static_cast<char>(p[i++]);
            while (i + 8 <= n) {
                uint64_t w;
                std::memcpy(&w, p + i, 8);
                if (w & 0x8080808080808080ull) break;
                room(8);
                std::memcpy(o, &w, 8);
                o += 8;
                i += 8;
            }
            continue;
        }
        size_t len = 0;
        const char16_t u = bmpAt(i, len);
        if (const uint16_t code = u ? t.fromUnicode(u) : 0) {
            room(2);
            *o++ = static_cast<char>(code >> 8);
            *o++ = static_cast<char>(code & 0xFF);
            i += len;
            continue;
        }
        // A run of characters without a two-byte code, or broken bytes, through the system conversion.
        size_t j = i;
        while (j < n && p[j] >= 0x80) {
            size_t l = 0;
            const char16_t v = bmpAt(j, l);
            if (v && t.fromUnicode(v)) break;
            if (v) j += l;
            else if (p[j] >= 0xF0 && cont(j + 1) && cont(j + 2) && cont(j + 3)) j += 4;
            else ++j;
        }
        const std::string piece = charset_system::convert(in.substr(i, j - i), "UTF-8", "GB18030");
        room(piece.size());
        std::memcpy(o, piece.data(), piece.size());
        o += piece.size();
        i = j;
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

bool sameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if ((*a >= 'a' && *a <= 'z' ? *a - 32 : *a) != (*b >= 'a' && *b <= 'z' ? *b - 32 : *b)) return false;
    return *a == *b;
}

} // namespace

std::string ConvertCharset(std::string_view bytes, const char* from, const char* to) {
    if (sameName(from, "GB18030") && sameName(to, "UTF-8")) return gbToUtf8(bytes);
    if (sameName(from, "UTF-8") && sameName(to, "GB18030")) return utf8ToGb(bytes);
    return charset_system::convert(bytes, from, to);
}

std::string Utf8ToGbk(std::string_view utf8) { return utf8ToGb(utf8); }

char16_t GbkPairCharacter(unsigned char lead, unsigned char trail) {
    return Gb18030Tables::get().toUnicode(lead, trail);
}

const char16_t* GbkPairCharacters() { return Gb18030Tables::get().decodeTable(); }

bool GbkPairRoundTrips(unsigned char lead, unsigned char trail) {
    const Gb18030Tables& t = Gb18030Tables::get();
    const char16_t u = t.toUnicode(lead, trail);
    return u != 0 && t.fromUnicode(u) == ((lead << 8) | trail);
}

std::string GbkToUtf8(std::string_view gbk) { return gbToUtf8(gbk); }

std::u16string GbkToUtf16(std::string_view gbk) {
    const std::string bytes = ConvertCharset(gbk, "GB18030", "UTF-16LE");
    std::u16string out(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return out;
}

std::string Utf16ToGbk(std::u16string_view utf16) {
    std::string bytes(utf16.size() * 2, '\0');
    for (size_t i = 0; i < utf16.size(); ++i) {
        bytes[2 * i] = static_cast<char>(utf16[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(utf16[i] >> 8);
    }
    return ConvertCharset(bytes, "UTF-16LE", "GB18030");
}

std::string CodePointToGbk(char32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    if (cp < 0x80) return std::string(1, static_cast<char>(cp));
    // Through GB18030, the form the engine reads its text in: glibc's "GBK" would give
    // the euro sign as the single byte 80, which GB18030 reading does not know. Only a
    // two-byte code is a GBK form; the four-byte ones lie outside GBK.
    std::string utf8;
    if (cp < 0x800) {
        utf8 = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    } else if (cp < 0x10000) {
        utf8 = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                static_cast<char>(0x80 | (cp & 0x3F))};
    } else {
        return {};  // four bytes in GB18030
    }
    const std::string gb = utf8ToGb(utf8);
    return gb.size() == 2 ? gb : std::string();
}

} // namespace vesk
