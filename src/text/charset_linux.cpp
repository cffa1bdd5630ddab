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

// The tables are iconv's own answers, so the fast paths give the bytes iconv gives.
void twoByteTables(std::vector<char16_t>& decode, std::vector<uint16_t>& encode) {
    decode.assign(0x10000, 0);
    encode.assign(0x10000, 0);
    // Every two-byte code through iconv, one 32-bit unit out per code.
    iconv_t cd = iconv_open("UTF-32LE", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            char* inPtr = in;
            size_t inLeft = 2;
            unsigned char out[8];
            char* outPtr = reinterpret_cast<char*>(out);
            size_t outLeft = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || outLeft != 4) continue;
            const uint32_t u = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24);
            // Only what the fast paths can write: BMP, not ASCII, no surrogate.
            if (u < 0x80 || u > 0xFFFF || (u >= 0xD800 && u <= 0xDFFF)) continue;
            decode[(lead << 8) | trail] = static_cast<char16_t>(u);
        }
    }
    iconv_close(cd);
    // The way back is kept only where iconv itself gives that same two-byte code.
    cd = iconv_open("GB18030", "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (uint32_t code = 0x8100; code <= 0xFEFF; ++code) {
        const char16_t u = decode[code];
        if (!u) continue;
        char in[4] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8), 0, 0};
        char* inPtr = in;
        size_t inLeft = 4;
        unsigned char out[8];
        char* outPtr = reinterpret_cast<char*>(out);
        size_t outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || outLeft != sizeof out - 2)
            continue;
        if (static_cast<uint32_t>((out[0] << 8) | out[1]) == code) encode[u] = static_cast<uint16_t>(code);
    }
    iconv_close(cd);
}

} // namespace vesk::charset_system
