/*
 * Finds the last occurrence of a byte before a point, or the first occurrence of a byte string
 * from a point on, by trying neighbouring stretches of growing size; hits are turned back into
 * offsets from the start of the whole text.
 */
#include "text/byte_search.h"

#include <algorithm>
#include <cstring>

namespace vesk {

#ifdef _WIN32
namespace {
// Windows' C library has neither; the same searches, plainly.
const void* memrchr(const void* s, int c, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(s);
    while (n--)
        if (p[n] == static_cast<unsigned char>(c)) return p + n;
    return nullptr;
}
const void* memmem(const void* hay, std::size_t hayLen, const void* needle, std::size_t needleLen) {
    const std::string_view h(static_cast<const char*>(hay), hayLen);
    const std::size_t at = h.find(std::string_view(static_cast<const char*>(needle), needleLen));
    return at == std::string_view::npos ? nullptr : h.data() + at;
}
} // namespace
#endif

std::size_t lastByteBefore(std::string_view text, char c, std::size_t end) {
    std::size_t window = 64;
    while (end > 0) {
        // With end at 200 the stretches are 136 to 200, 8 to 136 and 0 to 8.
        const std::size_t from = end > window ? end - window : 0;
        if (const void* hit = memrchr(text.data() + from, c, end - from))
            return static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        end = from;
        window *= 2;
    }
    return std::string_view::npos;
}

std::size_t firstBytesFrom(std::string_view hay, std::string_view needle, std::size_t from) {
    std::size_t window = 256;  // start positions tried by one call
    while (from <= hay.size() && needle.size() <= hay.size() - from) {
        // The extra needle.size() - 1 bytes let a match begin at the window's last start position:
        // a 3-byte needle gets 258 bytes for starts 0 to 255, and the next call begins at 256.
        const std::size_t span = std::min(hay.size() - from, window + needle.size() - 1);
        if (const void* hit = memmem(hay.data() + from, span, needle.data(), needle.size()))
            return static_cast<std::size_t>(static_cast<const char*>(hit) - hay.data());
        if (from + span == hay.size()) break;
        from += window;
        window = std::min(window * 2, hay.size());
    }
    return std::string_view::npos;
}

} // namespace vesk
