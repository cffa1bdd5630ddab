#include "text/charset.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <strings.h>
#include <iconv.h>
#include <map>
#include <utility>
#include <vector>

namespace vesk {
namespace {

// iconv descriptors are not thread-safe but costly to open: one cache per thread.
class IconvCache {
public:
    ~IconvCache() {
        for (auto& [key, cd] : cache_)
            if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    iconv_t get(const char* from, const char* to) {
        auto key = std::make_pair(std::string(from), std::string(to));
        auto it = cache_.find(key);
        if (it == cache_.end()) it = cache_.emplace(key, iconv_open(to, from)).first;
        return it->second;
    }

private:
    std::map<std::pair<std::string, std::string>, iconv_t> cache_;
};

thread_local IconvCache tlsCache;

bool isUtf16(const char* name) { return strncasecmp(name, "UTF-16", 6) == 0; }

// Bytes of the well-formed UTF-8 character at p (n bytes there), or 0 for broken bytes.
size_t wholeUtf8(const unsigned char* p, size_t n) {
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    size_t len = 0;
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
    for (size_t k = 2; k < len; ++k)
        if ((p[k] & 0xC0) != 0x80) return 0;
    return len;
}

// The conversion through iconv, for any pair of charsets.
std::string iconvConvert(std::string_view bytes, const char* from, const char* to) {
    iconv_t cd = tlsCache.get(from, to);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // fresh shift state

    // Room for the usual case at once (GBK to UTF-8 grows by half, UTF-8 Chinese to
    // GB18030 shrinks); anything larger doubles the buffer as it goes.
    std::string out;
    out.resize((strcasecmp(to, "UTF-8") == 0 ? bytes.size() + bytes.size() / 2 : bytes.size()) + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    size_t used = 0;
    const bool wideIn = isUtf16(from);
    const bool utf8In = strcasecmp(from, "UTF-8") == 0;
    const std::string mark = isUtf16(to) ? (strcasecmp(to, "UTF-16BE") == 0 ? std::string("\0?", 2) : std::string("?\0", 2))
                                         : std::string("?");
    while (true) {
        char* outPtr = out.data() + used;
        size_t outLeft = out.size() - used;
        const size_t rc = iconv(cd, inLeft ? &in : nullptr, inLeft ? &inLeft : nullptr, &outPtr, &outLeft);
        used = out.size() - outLeft;
        if (rc != static_cast<size_t>(-1)) {
            if (inLeft == 0) break;
            continue;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // An invalid or cut sequence: mark it and go on with the rest, never cut the text.
        // A whole character the target has no code for gets one mark, not one a byte.
        size_t skip = wideIn ? std::min<size_t>(2, inLeft) : 1;
        if (utf8In && errno == EILSEQ)
            skip = std::max<size_t>(1, wholeUtf8(reinterpret_cast<const unsigned char*>(in), inLeft));
        in += skip;
        inLeft -= skip;
        if (used + mark.size() > out.size()) out.resize(out.size() * 2 + mark.size());
        std::memcpy(out.data() + used, mark.data(), mark.size());
        used += mark.size();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (inLeft == 0) break;
    }
    // Flush any pending shift state.
    while (true) {
        char* outPtr = out.data() + used;
        size_t outLeft = out.size() - used;
        const size_t rc = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        used = out.size() - outLeft;
        if (rc == static_cast<size_t>(-1) && errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        break;
    }
    out.resize(used);
    return out;
}

// GB18030 and UTF-8 are converted at every regular expression and every UTF-8 site or
// file, and iconv's way through UCS-4 is slow for that. The two-byte GB18030 codes
// and the BMP characters they stand for are therefore taken from two tables; anything
// else (four-byte codes, characters beyond the BMP, invalid bytes) still goes through
// iconv, a run at a time. The tables are built from iconv itself, so both ways give
// the same bytes.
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
    // Both tables from iconv itself, each in one call over every character at once:
    // tens of thousands of calls of one character each cost a start-up of its own.
    Gb18030Tables() : decode_(0x10000, 0), encode_(0x10000, 0) {
        std::vector<uint16_t> codes;
        std::string in;
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F) continue;
                codes.push_back(static_cast<uint16_t>(lead << 8 | trail));
                in += static_cast<char>(lead);
                in += static_cast<char>(trail);
            }

        // Every two-byte code gives one 32-bit unit; a code iconv refuses gives none and
        // keeps its place, all zeros.
        iconv_t cd = iconv_open("UTF-32LE", "GB18030");
        if (cd == reinterpret_cast<iconv_t>(-1)) return;
        std::string units(codes.size() * 4, '\0');
        char* inPtr = in.data();
        size_t inLeft = in.size();
        char* outPtr = units.data();
        size_t outLeft = units.size();
        while (inLeft > 0) {
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) || errno == E2BIG) break;
            inPtr += 2;
            inLeft -= 2;
            outPtr += 4;
            outLeft -= 4;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        iconv_close(cd);
        std::vector<uint16_t> decoded;  // the codes that have a character, in order
        for (size_t i = 0; i < codes.size(); ++i) {
            const auto* o = reinterpret_cast<const unsigned char*>(units.data() + 4 * i);
            const uint32_t u = o[0] | (o[1] << 8) | (o[2] << 16) | (static_cast<uint32_t>(o[3]) << 24);
            // Only what the fast paths can write: BMP, not ASCII, no surrogate.
            if (u < 0x80 || u > 0xFFFF || (u >= 0xD800 && u <= 0xDFFF)) continue;
            decode_[codes[i]] = static_cast<char16_t>(u);
            decoded.push_back(codes[i]);
        }

        // The way back is kept only where iconv itself gives that same two-byte code. The
        // characters go in together; what comes out is told apart by GB18030's own
        // lengths (one byte, two, or four with a digit second), a character iconv refuses
        // giving nothing.
        cd = iconv_open("GB18030", "UTF-32LE");
        if (cd == reinterpret_cast<iconv_t>(-1)) return;
        std::string chars;
        for (const uint16_t code : decoded) {
            const char16_t u = decode_[code];
            chars += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8), '\0', '\0'};
        }
        std::string out(decoded.size() * 4 + 16, '\0');
        inPtr = chars.data();
        inLeft = chars.size();
        outPtr = out.data();
        outLeft = out.size();
        size_t next = 0;    // the first character whose bytes are not yet read back
        size_t readAt = 0;  // where its bytes begin in `out`
        const auto readBack = [&](size_t upTo) {
            const auto* o = reinterpret_cast<const unsigned char*>(out.data());
            const size_t written = static_cast<size_t>(outPtr - out.data());
            for (; next < upTo && readAt < written; ++next) {
                size_t len = 1;
                if (o[readAt] >= 0x80) len = readAt + 1 < written && o[readAt + 1] >= 0x30 && o[readAt + 1] <= 0x39 ? 4 : 2;
                if (len == 2 && readAt + 1 < written && static_cast<uint16_t>(o[readAt] << 8 | o[readAt + 1]) == decoded[next])
                    encode_[decode_[decoded[next]]] = decoded[next];
                readAt += len;
            }
        };
        while (inLeft > 0) {
            const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
            readBack(static_cast<size_t>(inPtr - chars.data()) / 4);
            if (rc != static_cast<size_t>(-1) || errno == E2BIG) break;
            // A character without a code of its own: nothing of it comes out.
            ++next;
            inPtr += 4;
            inLeft -= 4;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        iconv_close(cd);
    }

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
        // What the table does not hold goes to iconv, up to the next sure boundary.
        size_t j = i + 1;
        while (j < n && !gbBoundary(p[j])) ++j;
        const std::string piece = iconvConvert(in.substr(i, j - i), "GB18030", "UTF-8");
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
        // A run of characters without a two-byte code, or broken bytes, through iconv.
        size_t j = i;
        while (j < n && p[j] >= 0x80) {
            size_t l = 0;
            const char16_t v = bmpAt(j, l);
            if (v && t.fromUnicode(v)) break;
            if (v) j += l;
            else if (p[j] >= 0xF0 && cont(j + 1) && cont(j + 2) && cont(j + 3)) j += 4;
            else ++j;
        }
        const std::string piece = iconvConvert(in.substr(i, j - i), "UTF-8", "GB18030");
        room(piece.size());
        std::memcpy(o, piece.data(), piece.size());
        o += piece.size();
        i = j;
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

bool sameName(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

} // namespace

std::string ConvertCharset(std::string_view bytes, const char* from, const char* to) {
    if (sameName(from, "GB18030") && sameName(to, "UTF-8")) return gbToUtf8(bytes);
    if (sameName(from, "UTF-8") && sameName(to, "GB18030")) return utf8ToGb(bytes);
    return iconvConvert(bytes, from, to);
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
    iconv_t cd = tlsCache.get("UTF-32LE", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[4] = {static_cast<char>(cp & 0xFF), static_cast<char>((cp >> 8) & 0xFF),
                  static_cast<char>((cp >> 16) & 0xFF), static_cast<char>((cp >> 24) & 0xFF)};
    char out[8];
    char* inPtr = in;
    size_t inLeft = 4;
    char* outPtr = out;
    size_t outLeft = sizeof out;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return {};
    const size_t len = sizeof out - outLeft;
    if (len != 2) return {};
    return std::string(out, len);
}

} // namespace vesk
