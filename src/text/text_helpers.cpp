#include "text/text_helpers.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>

#include "text/byte_search.h"
#include "text/gbk.h"

namespace vesk {
namespace {

constexpr std::string_view kStartDefault = "#Vesk头#";
constexpr std::string_view kEndDefault = "#Vesk尾#";
constexpr std::string_view kFullWidthSpace = "\xA1\xA1";

inline unsigned char lowerByte(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

bool isAsciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// Case-insensitive search. Eight candidate positions are tested at a time against the
// needle's first two bytes (letters folded by setting bit 0x20, which only maps the
// upper-case letter onto its lower-case one); only where both may match is the whole
// needle compared. Reads at most one block beyond the hit.
size_t findNoCase(std::string_view hay, std::string_view needle, size_t from) {
    const auto* h = reinterpret_cast<const unsigned char*>(hay.data());
    const auto* nd = reinterpret_cast<const unsigned char*>(needle.data());
    const size_t n = needle.size();
    const size_t last = hay.size() - n;
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull, kCase = 0x2020202020202020ull;
    const bool letter0 = isAsciiLetter(nd[0]);
    const unsigned char c0 = letter0 ? (nd[0] | 0x20) : nd[0];
    const uint64_t mask0 = letter0 ? kCase : 0, pat0 = c0 * kOnes;
    const bool two = n >= 2;
    const bool letter1 = two && isAsciiLetter(nd[1]);
    const uint64_t mask1 = letter1 ? kCase : 0, pat1 = (two ? (letter1 ? (nd[1] | 0x20) : nd[1]) : 0) * kOnes;
    auto matchesAt = [&](size_t i) {
        for (size_t k = 0; k < n; ++k)
            if (lowerByte(h[i + k]) != lowerByte(nd[k])) return false;
        return true;
    };
    size_t i = from;
    if (!letter0) {
        // A first byte without a case ("&", "<") is found by memchr, many times faster
        // than the eight-at-a-time test; the rest is then compared without case.
        while (i <= last) {
            const void* hit = std::memchr(h + i, c0, last + 1 - i);
            if (!hit) return std::string_view::npos;
            i = static_cast<size_t>(static_cast<const unsigned char*>(hit) - h);
            if (matchesAt(i)) return i;
            ++i;
        }
        return std::string_view::npos;
    }
    while (i <= last) {
        // Skip blocks of eight start positions without a candidate. With two bytes tested,
        // the second load ends at i + 8 + 1 <= i + 7 + n, inside the text.
        while (i + 8 <= last + 1) {
            uint64_t w;
            std::memcpy(&w, h + i, 8);
            uint64_t v = (w | mask0) ^ pat0;
            if (two) {
                std::memcpy(&w, h + i + 1, 8);
                v |= (w | mask1) ^ pat1;
            }
            if ((v - kOnes) & ~v & kHighs) break;  // some byte of v is zero
            i += 8;
        }
        const size_t stop = std::min(last, i + 7);
        for (; i <= stop; ++i)
            if ((letter0 ? (h[i] | 0x20) : h[i]) == c0 && matchesAt(i)) return i;
    }
    return std::string_view::npos;
}

// 0-based offset of needle in hay at or after `from`, or npos. Never reads far past the
// hit, so a caller walking a text with increasing `from` stays linear.
size_t findBytes(std::string_view hay, std::string_view needle, size_t from, bool ignoreCase) {
    if (needle.empty() || from > hay.size() || needle.size() > hay.size() - from) return std::string_view::npos;
    if (ignoreCase && std::any_of(needle.begin(), needle.end(),
                                  [](char c) { return isAsciiLetter(static_cast<unsigned char>(c)); }))
        return findNoCase(hay, needle, from);
    // memmem skips ahead on texts dense with the needle's first byte ("&&&&..."),
    // where a first-byte scan would stop at every position.
    return firstBytesFrom(hay, needle, from);
}

// Writes `src` with every occurrence of `find` (the first at `first`) replaced into
// `out`. A growing replacement gets an eighth more room at once, which covers the
// usual few hits and leaves the next step of a MultiReplace room in the same buffer.
void replaceInto(std::string_view src, std::string_view find, std::string_view rep, bool ignoreCase,
                 size_t first, std::string& out) {
    out.clear();
    out.reserve(rep.size() > find.size() ? src.size() + src.size() / 8 + 64 : src.size());
    size_t pos = 0;
    for (size_t h = first; h != std::string_view::npos; h = findBytes(src, find, pos, ignoreCase)) {
        out.append(src.substr(pos, h - pos));
        out.append(rep);
        pos = h + find.size();
    }
    out.append(src.substr(pos));
}

// Replaces in place where the text grows: the hits are collected first, the text is
// lengthened once, and the pieces move back to front. False (nothing done) when there
// are too many hits to keep their positions; the caller then writes a new buffer.
bool replaceGrowing(std::string& text, std::string_view find, std::string_view rep, bool ignoreCase, size_t first) {
    constexpr size_t kMaxHits = 1 << 16;
    std::vector<size_t> hits;
    for (size_t h = first; h != std::string_view::npos; h = findBytes(text, find, h + find.size(), ignoreCase)) {
        if (hits.size() == kMaxHits) return false;
        hits.push_back(h);
    }
    const size_t oldSize = text.size();
    const size_t grow = rep.size() - find.size();
    if (text.capacity() < oldSize + hits.size() * grow) text.reserve(oldSize + hits.size() * grow + oldSize / 8);
    text.resize(oldSize + hits.size() * grow);
    char* d = text.data();
    size_t end = oldSize;  // end of the piece still to move
    for (size_t k = hits.size(); k-- > 0;) {
        const size_t from = hits[k] + find.size();
        const size_t shift = (k + 1) * grow;
        std::memmove(d + from + shift, d + from, end - from);
        std::memcpy(d + hits[k] + k * grow, rep.data(), rep.size());
        end = hits[k];
    }
    return true;
}

// Replaces in place; the text only shrinks, so every write lands before the next read.
void replaceShrinking(std::string& text, std::string_view find, std::string_view rep, bool ignoreCase, size_t first) {
    char* d = text.data();
    size_t write = first, read = first;
    for (size_t h = first; h != std::string_view::npos; h = findBytes(text, find, read, ignoreCase)) {
        if (write != read) std::memmove(d + write, d + read, h - read);
        write += h - read;
        if (!rep.empty()) std::memcpy(d + write, rep.data(), rep.size());
        write += rep.size();
        read = h + find.size();
    }
    std::memmove(d + write, d + read, text.size() - read);
    text.resize(write + text.size() - read);
}

std::string removeQuotes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '"') out += c;
    return out;
}

// A character as the helpers count them: a GBK pair, CR LF, or one byte.
constexpr size_t charLength(std::string_view t, size_t i) { return gbkCharLength(t, i, GbkSplit::PairsAndCrLf); }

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

namespace {

// The steps of MultiReplace. `current` holds the text once `owned` is set; until the
// first hit the caller's text is only read, and then copied with room to grow. Every
// later step works in that one buffer where it can, so a long list costs no more
// allocations than a short one.
void multiReplace(std::string_view text, std::string& current, bool owned, std::string_view findList,
                  std::string_view replaceList, std::string_view separator, bool caseSensitive) {
    const std::vector<std::string> finds = SplitText(findList, separator);
    const std::vector<std::string> reps = SplitText(replaceList, separator);
    std::string spare;
    for (size_t i = 0; i < finds.size(); ++i) {
        const std::string_view find = finds[i];
        if (find.empty()) continue;
        const std::string_view rep = i < reps.size() ? std::string_view(reps[i]) : std::string_view();
        const std::string_view src = owned ? std::string_view(current) : text;
        const size_t first = findBytes(src, find, 0, !caseSensitive);
        if (first == std::string_view::npos) continue;
        if (owned && rep.size() <= find.size()) {
            replaceShrinking(current, find, rep, !caseSensitive, first);
        } else if (!owned || !replaceGrowing(current, find, rep, !caseSensitive, first)) {
            replaceInto(src, find, rep, !caseSensitive, first, spare);
            current.swap(spare);
            owned = true;
        }
    }
    if (!owned) current.assign(text);
}

} // namespace

std::string MultiReplace(std::string_view text, std::string_view findList, std::string_view replaceList,
                         std::string_view separator, bool caseSensitive) {
    std::string out;
    multiReplace(text, out, false, findList, replaceList, separator, caseSensitive);
    return out;
}

void MultiReplaceIn(std::string& text, std::string_view findList, std::string_view replaceList,
                    std::string_view separator, bool caseSensitive) {
    multiReplace(text, text, true, findList, replaceList, separator, caseSensitive);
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
    const size_t first = findBytes(text, find, 0, ignoreCase);
    if (first == std::string_view::npos) return std::string(text);
    std::string out;
    replaceInto(text, find, replacement, ignoreCase, first, out);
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
