#include "text/charset_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <map>
#include <strings.h>
#include <utility>

namespace vesk::charset_system {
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

} // namespace

// The conversion through iconv, for any pair of charsets.
std::string convert(std::string_view bytes, const char* from, const char* to) {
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
    // iconv is handed the input a window at a time: each restart after a mark would
    // otherwise declare the whole rest of the text again (checkers that watch memory
    // then go over it all each time: quadratic in a text full of marks).
    constexpr size_t kWindow = size_t{4} << 10;
    while (true) {
        char* outPtr = out.data() + used;
        size_t outLeft = out.size() - used;
        const size_t window = std::min(inLeft, kWindow);
        size_t windowLeft = window;
        const size_t rc = iconv(cd, inLeft ? &in : nullptr, inLeft ? &windowLeft : nullptr, &outPtr, &outLeft);
        const int error = errno;
        inLeft -= window - windowLeft;
        used = out.size() - outLeft;
        if (rc != static_cast<size_t>(-1)) {
            if (inLeft == 0) break;
            continue;
        }
        if (error == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // A character cut by the window's end: the next window starts with it.
        if (error == EINVAL && windowLeft < inLeft) continue;
        // An invalid or cut sequence: mark it and go on with the rest, never cut the text.
        // A whole character the target has no code for gets one mark, not one a byte.
        size_t skip = wideIn ? std::min<size_t>(2, inLeft) : 1;
        if (utf8In && error == EILSEQ)
            skip = std::max<size_t>(1, wholeUtf8Length(reinterpret_cast<const unsigned char*>(in), inLeft));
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

// The tables are iconv's own answers, so the fast paths give the bytes iconv gives; each
// comes from one call over every character at once (tens of thousands of calls of one
// character each would cost a start-up of their own).
void twoByteTables(std::vector<char16_t>& decode, std::vector<uint16_t>& encode) {
    decode.assign(0x10000, 0);
    encode.assign(0x10000, 0);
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
        decode[codes[i]] = static_cast<char16_t>(u);
        decoded.push_back(codes[i]);
    }

    // The way back is kept only where iconv itself gives that same two-byte code. The
    // characters go in together; what comes out is told apart by GB18030's own lengths
    // (one byte, two, or four with a digit second), a character iconv refuses giving
    // nothing.
    cd = iconv_open("GB18030", "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    std::string chars;
    for (const uint16_t code : decoded) {
        const char16_t u = decode[code];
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
                encode[decode[decoded[next]]] = decoded[next];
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

} // namespace vesk::charset_system
