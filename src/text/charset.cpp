#include "text/charset.h"

#include <cerrno>
#include <cstring>
#include <strings.h>
#include <iconv.h>
#include <map>
#include <utility>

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

} // namespace

std::string ConvertCharset(std::string_view bytes, const char* from, const char* to) {
    iconv_t cd = tlsCache.get(from, to);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // fresh shift state

    std::string out;
    out.resize(bytes.size() * 2 + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    size_t used = 0;
    const bool wideIn = isUtf16(from);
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
        const size_t skip = wideIn ? std::min<size_t>(2, inLeft) : 1;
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

std::string Utf8ToGbk(std::string_view utf8) { return ConvertCharset(utf8, "UTF-8", "GB18030"); }

std::string GbkToUtf8(std::string_view gbk) { return ConvertCharset(gbk, "GB18030", "UTF-8"); }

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
