#include "text/html_cleaner.h"

#include <bitset>
#include <cstring>

#include "text/charset.h"
#include "text/entities.h"
#include "text/regex_helper.h"
#include "text/text_helpers.h"

namespace vesk {
namespace {

// The fixed patterns are compiled once for the process: compiling (with JIT) cost more
// than cleaning a whole article. Copies share the compiled pattern, and every search
// makes its own match data, so many site threads clean summaries at once.
RegexHelper compiled(std::string_view pattern) {
    RegexHelper re;
    re.Create(pattern);
    return re;
}

void removeMatches(std::string& text, const RegexHelper& pattern) {
    RegexHelper re(pattern);
    re.ReplaceIn(text, "");
}

// The full-width characters of the clean-up, written as their GBK bytes so that every
// build cleans alike (the fuzz build compiles literals as UTF-8): "Width＞|Height＞|
// Width＜|Height＜" and the full-width space.
constexpr const char* kFullWidthAngles = "Width\xA3\xBE|Height\xA3\xBE|Width\xA3\xBC|Height\xA3\xBC";
constexpr std::string_view kFullWidthSpace = "\xA1\xA1";

// A line break before every paragraph and break tag keeps the lines once the tags go;
// size comparisons written in the text must not pass for tags.
std::string markTagBreaks(std::string_view text) {
    std::string s = MultiReplace(text, "<p|</p>|<br>|</ br>|</br>|<br />",
                                 "\r\n<p|\r\n</p>|\r\n<br>|\r\n</ br>|\r\n</br>|\r\n<br />");
    MultiReplaceIn(s, "Width>|Height>|Width<|Height<", kFullWidthAngles);
    return s;
}

} // namespace

std::string HtmlCleaner::StripTags(std::string_view text) const {
    static const RegexHelper tag = compiled("<[\\s\\S]+?>");
    std::string s = markTagBreaks(text);
    removeMatches(s, tag);
    DecodeEntitiesIn(s);
    return s;
}

std::string HtmlCleaner::StripUrls(std::string_view text) const {
    static const RegexHelper url = compiled("([a-zA-z]+://|www.)[^\\u4e00-\\u9fa5\\s'<>\"]+");
    std::string s(text);
    removeMatches(s, url);
    return s;
}

std::string HtmlCleaner::StripBlanks(std::string_view text) const {
    static const RegexHelper blank = compiled(std::string("\\s|") + std::string(kFullWidthSpace));
    std::string s(text);
    removeMatches(s, blank);
    return s;
}

namespace {

// The summary's fast way works on GBK bytes directly. It holds only where the regular
// expressions would see the text character for character: ASCII, and two-byte codes
// that convert by table both ways ("plain"). Anything else takes the regular expressions.
// The classes of the two-byte codes, looked up for every character, fit the cache.
class PairClasses {
public:
    static const PairClasses& get() {
        static const PairClasses classes;
        return classes;
    }
    bool plain(unsigned char lead, unsigned char trail) const { return plain_[lead << 8 | trail]; }
    // A common Chinese character, U+4E00 to U+9FA5.
    bool hanzi(unsigned char lead, unsigned char trail) const { return hanzi_[lead << 8 | trail]; }

private:
    PairClasses() {
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                plain_[lead << 8 | trail] = GbkPairRoundTrips(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
                const char16_t u = GbkPairCharacter(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
                hanzi_[lead << 8 | trail] = u >= 0x4E00 && u <= 0x9FA5;
            }
    }
    std::bitset<0x10000> plain_, hanzi_;
};

bool isPlain(std::string_view t) {
    const PairClasses& classes = PairClasses::get();
    const auto* p = reinterpret_cast<const unsigned char*>(t.data());
    const size_t n = t.size();
    for (size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
        } else {
            if (i + 1 >= n || !classes.plain(p[i], p[i + 1])) return false;
            i += 2;
        }
    }
    return true;
}

// Bytes of the character at t[i] in plain text.
size_t plainLength(std::string_view t, size_t i) { return static_cast<unsigned char>(t[i]) < 0x80 ? 1 : 2; }

// "<[\s\S]+?>" removed: from each "<" to the first ">" that follows at least one
// character later. False when a "<" finds none (it and all after it stay).
bool removeTags(std::string& s) {
    char* d = s.data();
    const size_t n = s.size();
    size_t read = 0, write = 0;
    bool closed = true;
    while (read < n) {
        const void* lt = std::memchr(d + read, '<', n - read);
        if (!lt) break;
        const size_t at = static_cast<size_t>(static_cast<const char*>(lt) - d);
        // The character after "<" is taken whatever it is; a ">" is never the second
        // byte of a two-byte one.
        const void* gt = at + 2 < n ? std::memchr(d + at + 2, '>', n - at - 2) : nullptr;
        if (!gt) {
            closed = false;
            break;
        }
        std::memmove(d + write, d + read, at - read);
        write += at - read;
        read = static_cast<size_t>(static_cast<const char*>(gt) - d) + 1;
    }
    std::memmove(d + write, d + read, n - read);
    s.resize(write + n - read);
    return closed;
}

// What ends an address for StripUrls: a common Chinese character, white space, a quote,
// "<" or ">".
bool endsAddress(std::string_view t, size_t i, size_t len) {
    if (len == 2)
        return PairClasses::get().hanzi(static_cast<unsigned char>(t[i]), static_cast<unsigned char>(t[i + 1]));
    switch (t[i]) {
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r': case '\'': case '"': case '<': case '>':
        return true;
    default:
        return false;
    }
}

// "[a-zA-z]" without case: every byte from "A" to "z".
bool schemeLetter(char c) { return c >= 'A' && c <= 'z'; }

// Letters in a row beyond this take the regular expression: its work on them grows with
// the square of their number and is bounded, which a plain walk would not copy.
constexpr size_t kLongestLetterRun = 2000;

// "([a-zA-z]+://|www.)[^\u4e00-\u9fa5\s'<>"]+" removed, all three switches on. False
// when the text holds a letter run too long for this walk.
bool removeUrls(std::string& s) {
    const std::string_view t = s;
    std::string out;
    out.reserve(s.size());
    size_t runEnd = 0;  // end of the letter run the walk stands in
    size_t kept = 0;    // start of the text not yet copied
    auto runFrom = [&](size_t k) {
        const size_t from = k;
        while (k < t.size()) {
            const size_t len = plainLength(t, k);
            if (endsAddress(t, k, len)) break;
            k += len;
        }
        return k == from ? std::string_view::npos : k;
    };
    for (size_t i = 0; i < t.size();) {
        size_t end = std::string_view::npos;
        if (schemeLetter(t[i])) {
            if (runEnd <= i) {
                runEnd = i;
                while (runEnd < t.size() && schemeLetter(t[runEnd])) ++runEnd;
                if (runEnd - i > kLongestLetterRun) return false;
            }
            if (t.substr(runEnd, 3) == "://") end = runFrom(runEnd + 3);
        }
        if (end == std::string_view::npos && i + 3 < t.size() && (t[i] | 0x20) == 'w' && (t[i + 1] | 0x20) == 'w' &&
            (t[i + 2] | 0x20) == 'w' && t[i + 3] != '\n')
            end = runFrom(i + 3 + plainLength(t, i + 3));
        if (end == std::string_view::npos) {
            i += plainLength(t, i);
            continue;
        }
        out.append(t.substr(kept, i - kept));
        kept = i = end;
    }
    out.append(t.substr(kept));
    s.swap(out);
    return true;
}

// "\s|　" removed.
void removeBlanks(std::string& s) {
    size_t write = 0;
    for (size_t i = 0; i < s.size();) {
        const size_t len = plainLength(s, i);
        const char c = s[i];
        const bool blank = len == 2 ? c == kFullWidthSpace[0] && s[i + 1] == kFullWidthSpace[1]
                                    : c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        if (!blank) {
            s[write++] = c;
            if (len == 2) s[write++] = s[i + 1];
        }
        i += len;
    }
    s.resize(write);
}

enum class PrefixSummary { Done, NeedMore, Slow };

// The summary from `prefix`, a beginning of the text that ends with LF (or the whole
// text). A beginning stands for the whole when nothing in it can change with what comes
// after. The texts that mark tags and sizes hold no LF, so none is cut; no tag may be
// open at the end, so the LF itself stays. Entity names hold no LF either; a numeric
// reference could reach past it only with the LF as its first digit, right after a "#"
// that stands just before the LF when references are decoded: one written there, or one
// decoded from a reference whose ";" stands there. An address cannot run past the LF
// (white space ends it, and "www." does not take an LF), and every other step works
// character by character.
PrefixSummary summaryOfPrefix(std::string_view prefix, bool whole, int chars, std::string& out) {
    std::string s = markTagBreaks(prefix);
    if (!isPlain(s)) return PrefixSummary::Slow;
    if (!removeTags(s) && !whole) return PrefixSummary::NeedMore;
    if (!whole && s.size() >= 2 && (s[s.size() - 2] == '#' || s[s.size() - 2] == ';')) return PrefixSummary::NeedMore;
    DecodeEntitiesIn(s);
    if (!isPlain(s) || !removeUrls(s)) return PrefixSummary::Slow;
    removeBlanks(s);
    if (!whole && CharCount(s) < chars) return PrefixSummary::NeedMore;
    out = CharLeft(s, chars);
    return PrefixSummary::Done;
}

// Beyond this the regular expressions' own work limits could matter: the slow way.
constexpr size_t kLongestFastPrefix = 1 << 20;

} // namespace

std::string HtmlCleaner::Summary(std::string_view text, int chars) const {
    if (chars >= 1) {
        // Most characters of a summary come from a byte or two of the body each.
        size_t want = 4 * static_cast<size_t>(chars) + 512;
        while (want <= kLongestFastPrefix) {
            size_t cut = text.size();
            if (want < text.size()) {
                const size_t lf = text.find('\n', want - 1);
                if (lf != std::string_view::npos) cut = lf + 1;
            }
            if (cut > kLongestFastPrefix) break;
            std::string out;
            const bool whole = cut == text.size();
            const PrefixSummary got = summaryOfPrefix(text.substr(0, cut), whole, chars, out);
            if (got == PrefixSummary::Done) return out;
            if (got == PrefixSummary::Slow || whole) break;
            want = 2 * cut;
        }
    }
    return CharLeft(StripBlanks(StripUrls(StripTags(text))), chars);
}

} // namespace vesk
