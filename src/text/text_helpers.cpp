#include "text/text_helpers.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <functional>

namespace vesk {
namespace {

constexpr std::string_view kStartDefault = "#Vesk头#";
constexpr std::string_view kEndDefault = "#Vesk尾#";
constexpr std::string_view kFullWidthSpace = "\xA1\xA1";

inline unsigned char lowerByte(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// 0-based offset of needle in hay at or after `from`, or npos. Never reads past the
// hit, so a caller walking a text with increasing `from` stays linear.
size_t findBytes(std::string_view hay, std::string_view needle, size_t from, bool ignoreCase) {
    if (needle.empty() || from > hay.size() || needle.size() > hay.size() - from) return std::string_view::npos;
    if (!ignoreCase) {
        // memmem skips ahead on texts dense with the needle's first byte ("&&&&..."),
        // where a first-byte scan would stop at every position.
        const void* p = memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
        return p ? static_cast<size_t>(static_cast<const char*>(p) - hay.data()) : std::string_view::npos;
    }
    const unsigned char lo = lowerByte(static_cast<unsigned char>(needle[0]));
    const unsigned char up = (lo >= 'a' && lo <= 'z') ? lo - 32 : lo;
    const size_t last = hay.size() - needle.size();
    const char* base = hay.data();
    for (size_t i = from; i <= last; ++i) {
        if (lo == up) {
            const void* p = std::memchr(base + i, lo, last - i + 1);
            if (!p) return std::string_view::npos;
            i = static_cast<size_t>(static_cast<const char*>(p) - base);
        } else {
            const unsigned char c = static_cast<unsigned char>(base[i]);
            if (c != lo && c != up) continue;
        }
        size_t k = 1;
        while (k < needle.size() &&
               lowerByte(static_cast<unsigned char>(base[i + k])) == lowerByte(static_cast<unsigned char>(needle[k])))
            ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

// Replaces every occurrence in place; the text is only rebuilt when there is a hit.
void replaceAllIn(std::string& text, std::string_view find, std::string_view replacement, bool ignoreCase) {
    if (find.empty()) return;
    size_t hit = findBytes(text, find, 0, ignoreCase);
    if (hit == std::string_view::npos) return;
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (hit != std::string_view::npos) {
        out.append(text, pos, hit - pos);
        out.append(replacement);
        pos = hit + find.size();
        hit = findBytes(text, find, pos, ignoreCase);
    }
    out.append(text, pos, std::string::npos);
    text.swap(out);
}

std::string removeQuotes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '"') out += c;
    return out;
}

// Length in bytes of the character that starts at i.
inline size_t charLength(std::string_view t, size_t i) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (c >= 0x80) return i + 1 < t.size() ? 2 : 1;
    if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') return 2;
    return 1;
}

bool isBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Trims half-width and full-width spaces at both ends, and with `controls` also tabs,
// CR and LF. A trailing A1 A1 counts only when it is a character of its own, not the
// second half of one, so the text is walked character by character once.
std::string trimEnds(std::string_view text, bool controls) {
    auto blankByte = [controls](char c) { return c == ' ' || (controls && isBlankByte(c)); };
    size_t b = 0;
    while (b < text.size()) {
        if (blankByte(text[b])) ++b;
        else if (text.substr(b, 2) == kFullWidthSpace) b += 2;
        else break;
    }
    size_t e = b;
    for (size_t i = b; i < text.size();) {
        const size_t len = charLength(text, i);
        const std::string_view ch = text.substr(i, len);
        const bool blank = ch == kFullWidthSpace || (len == 1 && blankByte(ch[0])) || (controls && ch == "\r\n");
        i += len;
        if (!blank) e = i;
    }
    return std::string(text.substr(b, e - b));
}

} // namespace

std::string TextBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                        int& cursor) {
    if (cursor == kCursorExhausted) return {};
    std::string start = ExpandQuotes(startMarker);
    std::string end = ExpandQuotes(endMarker);

    // Empty markers stand for the defaults glued to a working copy.
    std::string working;
    std::string_view work = text;
    if (start.empty() || end.empty()) {
        working.reserve(text.size() + 16);
        if (start.empty()) {
            working += kStartDefault;
            start = std::string(kStartDefault);
        }
        working += text;
        if (end.empty()) {
            working += kEndDefault;
            end = std::string(kEndDefault);
        }
        work = working;
    }

    const size_t from = cursor < 1 ? 0 : static_cast<size_t>(cursor) - 1;
    auto attempt = [&](const std::string& s, const std::string& e, size_t& p1, size_t& p2) {
        p1 = findBytes(work, s, from, true);
        if (p1 == std::string_view::npos) return false;
        p2 = findBytes(work, e, p1 + s.size(), true);
        return p2 != std::string_view::npos;
    };

    size_t p1 = 0, p2 = 0;
    std::string s = start, e = end;
    if (!attempt(s, e, p1, p2)) {
        s = removeQuotes(start);
        e = removeQuotes(end);
        if (!attempt(s, e, p1, p2)) {
            cursor = kCursorExhausted;
            return {};
        }
    }
    const size_t next = p2 + e.size() + 1;
    cursor = next > static_cast<size_t>(INT_MAX) ? kCursorExhausted : static_cast<int>(next);
    return std::string(work.substr(p1 + s.size(), p2 - (p1 + s.size())));
}

std::string TextBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker) {
    int cursor = 0;
    return TextBetween(text, startMarker, endMarker, cursor);
}

std::string ExpandQuotes(std::string_view text) { return ReplaceAll(text, "''", "\""); }

std::string MultiReplace(std::string_view text, std::string_view findList, std::string_view replaceList,
                         std::string_view separator, bool caseSensitive) {
    const std::vector<std::string> finds = SplitText(findList, separator);
    const std::vector<std::string> reps = SplitText(replaceList, separator);
    std::string result(text);
    for (size_t i = 0; i < finds.size(); ++i) {
        const std::string_view rep = i < reps.size() ? std::string_view(reps[i]) : std::string_view();
        replaceAllIn(result, finds[i], rep, !caseSensitive);
    }
    return result;
}

int CharCount(std::string_view text, int lineBreakMode) {
    long long count = 0;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (lineBreakMode == 0) {
                ++i;
                continue;
            }
            if (lineBreakMode == 2) {
                ++count;
                ++i;
                continue;
            }
        }
        i += charLength(text, i);
        ++count;
    }
    return static_cast<int>(std::min<long long>(count, INT_MAX));
}

std::string CharLeft(std::string_view text, int n) {
    if (n == 0) return {};
    if (n < 0) {
        n = CharCount(text) + n;
        if (n <= 0) return {};
    }
    size_t i = 0;
    int count = 0;
    while (i < text.size() && count < n) {
        i += charLength(text, i);
        ++count;
    }
    return std::string(text.substr(0, i));
}

std::string CharRight(std::string_view text, int n) {
    if (n == 0) return {};
    if (n < 0) {
        n = CharCount(text) + n;
        if (n <= 0) return {};
    }
    size_t i = text.size();
    int count = 0;
    while (i > 0 && count < n) {
        const unsigned char c = static_cast<unsigned char>(text[i - 1]);
        if (i >= 2 && ((c == '\n' && text[i - 2] == '\r') || c >= 0x80)) i -= 2;
        else i -= 1;
        ++count;
    }
    return std::string(text.substr(i));
}

std::string BareUrl(std::string_view text) {
    std::string noSpaces;
    noSpaces.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t len = charLength(text, i);
        const std::string_view ch = text.substr(i, len);
        if (ch != " " && ch != kFullWidthSpace) noSpaces += ch;
        i += len;
    }
    std::string s = MultiReplace(noSpaces, "http://|https://|//", "");
    while (!s.empty() && s.back() == '/') s.pop_back();
    size_t lead = 0;
    while (lead < s.size() && s[lead] == '/') ++lead;
    return trimEnds(std::string_view(s).substr(lead), false);
}

int FindText(std::string_view hay, std::string_view needle, int from, bool ignoreCase) {
    const size_t start = from < 1 ? 0 : static_cast<size_t>(from) - 1;
    const size_t pos = findBytes(hay, needle, start, ignoreCase);
    if (pos == std::string_view::npos || pos >= static_cast<size_t>(INT_MAX)) return -1;
    return static_cast<int>(pos) + 1;
}

bool ContainsText(std::string_view hay, std::string_view needle, bool ignoreCase) {
    return findBytes(hay, needle, 0, ignoreCase) != std::string_view::npos;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lowerByte(static_cast<unsigned char>(text[i])) != lowerByte(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    if (suffix.size() > text.size()) return false;
    return StartsWithNoCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

std::string ToUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement,
                       bool ignoreCase) {
    std::string out(text);
    replaceAllIn(out, find, replacement, ignoreCase);
    return out;
}

std::vector<std::string> SplitText(std::string_view text, std::string_view sep) {
    std::vector<std::string> parts;
    if (sep.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    size_t pos = 0;
    while (true) {
        const size_t hit = text.find(sep, pos);
        if (hit == std::string_view::npos) {
            parts.emplace_back(text.substr(pos));
            break;
        }
        parts.emplace_back(text.substr(pos, hit - pos));
        pos = hit + sep.size();
    }
    return parts;
}

std::string JoinText(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out.append(sep);
        out.append(parts[i]);
    }
    return out;
}

std::string TrimBlanks(std::string_view text) { return trimEnds(text, true); }

int TextToInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlankByte(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    bool any = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        any = true;
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
        ++i;
    }
    if (!any) return 0;
    if (negative) return static_cast<int>(std::max<long long>(-value, INT_MIN));
    return static_cast<int>(std::min<long long>(value, INT_MAX));
}

double TextToDouble(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlankByte(text[i])) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    // Only plain decimal numbers: "inf" or "nan" in a box is not a number.
    const size_t digit = i < text.size() && text[i] == '-' ? i + 1 : i;
    if (digit >= text.size() || !((text[digit] >= '0' && text[digit] <= '9') || text[digit] == '.')) return 0;
    double value = 0;
    const auto r = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (r.ec != std::errc()) return 0;
    return value;
}

float TextToFloat(std::string_view text) { return static_cast<float>(TextToDouble(text)); }

std::string IntToText(long long value) { return std::to_string(value); }

} // namespace vesk
