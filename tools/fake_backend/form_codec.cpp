/*
 * Splits query, form and cookie text into name-value pairs, decodes and encodes percent escapes,
 * and offers small text helpers for the values. parseQuery() cuts at the separators first and then
 * passes each part to percentDecode(), so an escaped "&" or "=" stays inside its value. Pairs keep
 * their order and duplicates, which is why firstValue() and lastValue() can differ. Everything
 * works on bytes and leaves the charset to the caller; malformed input is kept literally or
 * skipped, not reported.
 */
#include "fake_backend/form_codec.h"

#include <cctype>

namespace vesk::fake {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Returns a view into the caller's text, which must outlive it.
std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

} // namespace

std::string percentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must lie inside the text. A cut-off "%4" or a bad "%zz" is copied as it
        // stands, while "%41" gives 4 * 16 + 1 = 65, "A".
        if (c == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                // Skips the digits, so output is never decoded twice: "%2541" becomes "%41".
                i += 2;
                continue;
            }
        }
        out.push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

std::string urlEncode(std::string_view bytes) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // The range check keeps bytes of 0x80 and up escaped even if the locale calls them
        // letters. The unsigned cast is needed because isalnum() is undefined for negative values.
        if (std::isalnum(c) && c < 0x80) {
            out.push_back(ch);
        } else if (c == '-' || c == '_' || c == '.') {
            out.push_back(ch);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// "a=1&&b&c=x=y" gives a "1", b with an empty value and c "x=y": empty pieces are skipped, and
// only the first "=" divides.
NameValues parseQuery(std::string_view text) {
    NameValues out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        if (!piece.empty()) {
            const std::size_t eq = piece.find('=');
            if (eq == std::string_view::npos) {
                out.emplace_back(percentDecode(piece, true), std::string());
            } else {
                out.emplace_back(percentDecode(piece.substr(0, eq), true),
                                 percentDecode(piece.substr(eq + 1), true));
            }
        }
        start = end + 1;
    }
    return out;
}

// Values are not percent-decoded here. A piece without "=" or with nothing before it is dropped.
NameValues parseCookieHeader(std::string_view header) {
    NameValues out;
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find(';', start);
        if (end == std::string_view::npos) end = header.size();
        const std::string_view piece = trimSpaces(header.substr(start, end - start));
        const std::size_t eq = piece.find('=');
        if (eq != std::string_view::npos && eq > 0) {
            out.emplace_back(std::string(trimSpaces(piece.substr(0, eq))),
                             std::string(trimSpaces(piece.substr(eq + 1))));
        }
        start = end + 1;
    }
    return out;
}

// An absent name and an empty value look the same here; use lastValue() to tell them apart.
std::string firstValue(const NameValues& pairs, std::string_view name) {
    for (const auto& [n, v] : pairs) {
        if (n == name) return v;
    }
    return {};
}

// Null means absent. The pointer leads into pairs, so it lasts only as long as they stay
// unchanged.
const std::string* lastValue(const NameValues& pairs, std::string_view name) {
    const std::string* found = nullptr;
    for (const auto& [n, v] : pairs) {
        if (n == name) found = &v;
    }
    return found;
}

// Reads leading blanks, one sign and then digits up to the first other character: " -12abc" gives
// -12, and a text without digits gives 0.
int toInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 1000000000LL) v = v * 10 + (text[i++] - '0');
    return static_cast<int>(negative ? -v : v);
}

std::string trimmed(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\r' || text[b] == '\n')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r' || text[e - 1] == '\n')) --e;
    return std::string(text.substr(b, e - b));
}

bool sameNameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace vesk::fake
