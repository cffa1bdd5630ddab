#include "text/regex_helper.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "text/charset.h"

namespace vesk {
namespace {

// Work limits for one search: a pattern that backtracks without end on a long text
// stops with what was found so far instead of hanging the worker.
constexpr uint32_t kMatchLimit = 10'000'000;
constexpr uint32_t kHeapLimitKiB = 256 * 1024;

bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

int hexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Value of `count` hex digits at p[at], or -1.
long hexAt(std::string_view p, size_t at, size_t count) {
    if (at + count > p.size()) return -1;
    long v = 0;
    for (size_t k = 0; k < count; ++k) {
        const int h = hexDigit(static_cast<unsigned char>(p[at + k]));
        if (h < 0) return -1;
        v = v * 16 + h;
    }
    return v;
}

std::string codePointEscape(unsigned long cp) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "\\x{%lX}", cp);
    return buf;
}

// Bytes of the UTF-8 character that starts at p[i].
size_t utf8Length(std::string_view p, size_t i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return std::min(len, p.size() - i);
}

// "\uXXXX" at p[i] (the backslash), joined with a following low surrogate when it is
// the high half of a pair. Returns the code point and sets `used`, or -1.
long unicodeEscape(std::string_view p, size_t i, size_t& used) {
    const long v = hexAt(p, i + 2, 4);
    if (v < 0) return -1;
    used = 6;
    if (v >= 0xD800 && v <= 0xDBFF && p.substr(i + 6, 2) == "\\u") {
        const long lo = hexAt(p, i + 8, 4);
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
            used = 12;
            return 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
        }
    }
    return v;
}

// Legacy octal escape "\ooo" (at most 0377) starting at p[i]; sets `used`.
unsigned octalAt(std::string_view p, size_t i, size_t& used) {
    unsigned v = 0;
    used = 0;
    while (used < 3 && i + used < p.size() && p[i + used] >= '0' && p[i + used] <= '7') {
        const unsigned next = v * 8 + static_cast<unsigned>(p[i + used] - '0');
        if (next > 0377) break;
        v = next;
        ++used;
    }
    return v;
}

// Number of capturing groups, for telling a back reference from an octal escape.
unsigned countGroups(std::string_view p) {
    unsigned groups = 0;
    bool inClass = false;
    for (size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '\\') {
            ++i;
        } else if (inClass) {
            if (c == ']') inClass = false;
        } else if (c == '[') {
            size_t k = i + 1;
            if (k < p.size() && p[k] == '^') ++k;
            if (k < p.size() && p[k] == ']') i = k;  // "[]" and "[^]" end at once
            else inClass = true;
        } else if (c == '(') {
            if (i + 1 >= p.size() || p[i + 1] != '?') ++groups;
            else if (p.substr(i + 1, 3) == "?P<" || p.substr(i + 1, 2) == "?'" ||
                     (p.substr(i + 1, 2) == "?<" && i + 3 < p.size() && p[i + 3] != '=' && p[i + 3] != '!'))
                ++groups;
        }
    }
    return groups;
}

// Translates the program's ECMAScript-like dialect (UTF-8) into PCRE2 syntax:
// "\uXXXX" and "\xHH" become "\x{...}"; "." excludes only LF; "^" and "$" are the
// text's ends, or with multi-line also the positions after and before CR or LF;
// "\v" is the vertical tab; an escaped letter without meaning is that letter; a number
// after a backslash is a back reference only when that many groups exist, else an
// octal escape; a hyphen next to a class escape inside brackets is a plain hyphen.
class PatternTranslator {
public:
    PatternTranslator(std::string_view p, bool multiLine) : p_(p), multiLine_(multiLine), groups_(countGroups(p)) {}

    std::string run() {
        size_t i = 0;
        while (i < p_.size()) {
            const char c = p_[i];
            if (c == '\\') i = escape(i);
            else if (c == '[') i = charClass(i);
            else {
                if (c == '.') out_ += "[^\\n]";
                else if (c == '^') out_ += multiLine_ ? "(?<![^\\n\\r])" : "\\A";
                else if (c == '$') out_ += multiLine_ ? "(?![^\\n\\r])" : "\\z";
                else out_ += c;
                ++i;
            }
        }
        return out_;
    }

private:
    size_t escape(size_t i) {
        if (i + 1 >= p_.size()) {
            out_ += '\\';  // a trailing backslash: the engine rejects the pattern
            return i + 1;
        }
        const unsigned char d = static_cast<unsigned char>(p_[i + 1]);
        size_t used = 0;
        switch (d) {
        case 'u': {
            const long cp = unicodeEscape(p_, i, used);
            if (cp < 0) {
                out_ += 'u';
                return i + 2;
            }
            out_ += codePointEscape(static_cast<unsigned long>(cp));
            return i + used;
        }
        case 'x': {
            const long v = hexAt(p_, i + 2, 2);
            if (v < 0) {
                out_ += 'x';
                return i + 2;
            }
            out_ += codePointEscape(static_cast<unsigned long>(v));
            return i + 4;
        }
        case 'd': case 'D': case 'w': case 'W': case 's': case 'S':
        case 'b': case 'B': case 'f': case 'n': case 'r': case 't':
            out_ += '\\';
            out_ += static_cast<char>(d);
            return i + 2;
        case 'v':
            out_ += "\\x{B}";
            return i + 2;
        case 'c':
            if (i + 2 < p_.size() && isAsciiLetter(static_cast<unsigned char>(p_[i + 2]))) {
                out_ += codePointEscape(static_cast<unsigned char>(p_[i + 2]) % 32);
                return i + 3;
            }
            out_ += "\\\\";  // "\c" without a letter is a backslash, then "c"
            return i + 1;
        default: break;
        }
        if (isDigit(d)) {
            if (d != '0') {
                unsigned long n = 0;
                size_t k = i + 1;
                while (k < p_.size() && isDigit(static_cast<unsigned char>(p_[k]))) {
                    if (n < 100000) n = n * 10 + static_cast<unsigned>(p_[k] - '0');
                    ++k;
                }
                if (n <= groups_) {
                    out_ += "\\g{" + std::to_string(n) + "}";
                    return k;
                }
                if (d == '8' || d == '9') {
                    out_ += static_cast<char>(d);
                    return i + 2;
                }
            }
            const unsigned v = octalAt(p_, i + 1, used);
            out_ += codePointEscape(v);
            return i + 1 + used;
        }
        if (isAsciiLetter(d)) {
            out_ += static_cast<char>(d);  // no meaning of its own: the letter itself
            return i + 2;
        }
        // Any other character stands for itself; keep a multi-byte one whole.
        const size_t len = utf8Length(p_, i + 1);
        out_ += '\\';
        out_.append(p_, i + 1, len);
        return i + 1 + len;
    }

    struct ClassItem {
        std::string text;
        bool isSet = false;     // \d \w \s and their negations: no range endpoint
        bool isHyphen = false;
    };

    size_t charClass(size_t i) {
        out_ += '[';
        ++i;
        if (i < p_.size() && p_[i] == '^') {
            out_ += '^';
            ++i;
        }
        std::vector<ClassItem> items;
        bool closed = false;
        while (i < p_.size()) {
            const unsigned char c = static_cast<unsigned char>(p_[i]);
            if (c == ']') {
                closed = true;
                ++i;
                break;
            }
            ClassItem item;
            if (c == '\\' && i + 1 < p_.size()) {
                i = classEscape(i, item);
            } else if (c == '-') {
                item.text = "-";
                item.isHyphen = true;
                ++i;
            } else if (c == '[') {
                item.text = "\\[";  // never the start of a POSIX class
                ++i;
            } else {
                const size_t len = utf8Length(p_, i);
                item.text.assign(p_, i, len);
                i += len;
            }
            items.push_back(std::move(item));
        }
        // "a-b" is a range; next to \d, \w or \s a hyphen is itself, and a hyphen
        // at either end, or right after a range, is itself too.
        auto atom = [](const ClassItem& it) { return it.isHyphen ? std::string("\\-") : it.text; };
        for (size_t k = 0; k < items.size();) {
            const ClassItem& a = items[k];
            if (k + 2 < items.size() && items[k + 1].isHyphen) {
                const ClassItem& b = items[k + 2];
                out_ += atom(a) + (a.isSet || b.isSet ? "\\-" : "-") + atom(b);
                k += 3;
            } else {
                out_ += atom(a);
                ++k;
            }
        }
        if (closed) out_ += ']';  // an open class: the engine rejects the pattern
        return i;
    }

    size_t classEscape(size_t i, ClassItem& item) {
        const unsigned char d = static_cast<unsigned char>(p_[i + 1]);
        size_t used = 0;
        switch (d) {
        case 'u': {
            const long cp = unicodeEscape(p_, i, used);
            if (cp < 0) {
                item.text.assign(1, 'u');
                return i + 2;
            }
            item.text = codePointEscape(static_cast<unsigned long>(cp));
            return i + used;
        }
        case 'x': {
            const long v = hexAt(p_, i + 2, 2);
            if (v < 0) {
                item.text.assign(1, 'x');
                return i + 2;
            }
            item.text = codePointEscape(static_cast<unsigned long>(v));
            return i + 4;
        }
        case 'd': case 'D': case 'w': case 'W': case 's': case 'S':
            item.text = std::string("\\") + static_cast<char>(d);
            item.isSet = true;
            return i + 2;
        case 'b':
            item.text = "\\x{8}";
            return i + 2;
        case 'f': case 'n': case 'r': case 't':
            item.text = std::string("\\") + static_cast<char>(d);
            return i + 2;
        case 'v':
            item.text = "\\x{B}";
            return i + 2;
        case 'c':
            if (i + 2 < p_.size() && (isAsciiLetter(static_cast<unsigned char>(p_[i + 2])) ||
                                      isDigit(static_cast<unsigned char>(p_[i + 2])) || p_[i + 2] == '_')) {
                item.text = codePointEscape(static_cast<unsigned char>(p_[i + 2]) % 32);
                return i + 3;
            }
            item.text.assign(2, '\\');
            return i + 1;
        default: break;
        }
        if (d == '8' || d == '9') {
            item.text = std::string(1, static_cast<char>(d));
            return i + 2;
        }
        if (isDigit(d)) {
            const unsigned v = octalAt(p_, i + 1, used);
            item.text = codePointEscape(v);
            return i + 1 + used;
        }
        if (isAsciiLetter(d)) {
            item.text = std::string(1, static_cast<char>(d));
            return i + 2;
        }
        const size_t len = utf8Length(p_, i + 1);
        item.text.assign(1, '\\');
        item.text.append(p_, i + 1, len);
        return i + 1 + len;
    }

    std::string_view p_;
    bool multiLine_;
    unsigned groups_;
    std::string out_;
};

// UTF-16 code units in a stretch of UTF-8: one per character, two beyond U+FFFF.
int utf16Units(std::string_view s, size_t from, size_t to) {
    int units = 0;
    for (size_t i = from; i < to; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

// One piece of a replacement text: literal bytes, or a reference.
struct ReplacementPiece {
    enum Kind { Literal, Group, Whole, Before, After } kind;
    std::string text;
    unsigned group = 0;
};

// "$$" a dollar sign, "$&" the match, "$`" the text before it, "$'" the text after it,
// "$n" and "$nn" group n when the pattern has that many groups (two digits first, then
// one); any other dollar sign is itself.
std::vector<ReplacementPiece> parseReplacement(std::string_view r, unsigned groups) {
    std::vector<ReplacementPiece> pieces;
    auto literal = [&](std::string_view s) {
        if (pieces.empty() || pieces.back().kind != ReplacementPiece::Literal)
            pieces.push_back({ReplacementPiece::Literal, {}, 0});
        pieces.back().text.append(s);
    };
    for (size_t i = 0; i < r.size();) {
        if (r[i] != '$' || i + 1 >= r.size()) {
            literal(r.substr(i, 1));
            ++i;
            continue;
        }
        const char c = r[i + 1];
        if (c == '$') {
            literal("$");
            i += 2;
        } else if (c == '&') {
            pieces.push_back({ReplacementPiece::Whole, {}, 0});
            i += 2;
        } else if (c == '`') {
            pieces.push_back({ReplacementPiece::Before, {}, 0});
            i += 2;
        } else if (c == '\'') {
            pieces.push_back({ReplacementPiece::After, {}, 0});
            i += 2;
        } else if (isDigit(static_cast<unsigned char>(c))) {
            const unsigned one = static_cast<unsigned>(c - '0');
            if (i + 2 < r.size() && isDigit(static_cast<unsigned char>(r[i + 2]))) {
                const unsigned two = one * 10 + static_cast<unsigned>(r[i + 2] - '0');
                if (two >= 1 && two <= groups) {
                    pieces.push_back({ReplacementPiece::Group, {}, two});
                    i += 3;
                    continue;
                }
            }
            if (one >= 1 && one <= groups) {
                pieces.push_back({ReplacementPiece::Group, {}, one});
                i += 2;
            } else {
                literal("$");
                ++i;
            }
        } else {
            literal("$");
            ++i;
        }
    }
    return pieces;
}

} // namespace

struct RegexHelper::Compiled {
    std::string pattern;  // as the caller wrote it (GBK)
    pcre2_code* code = nullptr;
    bool global = true;
    unsigned groups = 0;

    ~Compiled() { pcre2_code_free(code); }

    // Calls onMatch(ovector, pairs) for each match in order: all of them when global is
    // on, else the first. After an empty match the search goes on one character later.
    // A search that runs into the work limits ends the walk with what was found.
    template <class OnMatch>
    void forEachMatch(std::string_view subject, OnMatch&& onMatch) const {
        pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
        pcre2_match_context* mc = pcre2_match_context_create(nullptr);
        if (!md || !mc) {
            pcre2_match_data_free(md);
            pcre2_match_context_free(mc);
            return;
        }
        pcre2_set_match_limit(mc, kMatchLimit);
        pcre2_set_heap_limit(mc, kHeapLimitKiB);
        const auto* data = reinterpret_cast<PCRE2_SPTR>(subject.data());
        size_t start = 0;
        while (start <= subject.size()) {
            int rc = pcre2_match(code, data, subject.size(), start, PCRE2_NO_UTF_CHECK, md, mc);
            if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
                rc = pcre2_match(code, data, subject.size(), start, PCRE2_NO_UTF_CHECK | PCRE2_NO_JIT, md, mc);
            if (rc <= 0) break;
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
            if (ov[0] > ov[1]) break;  // only \K can do this, and the dialect has none
            onMatch(ov, static_cast<unsigned>(rc));
            if (!global) break;
            size_t next = ov[1];
            if (next == ov[0]) {
                if (next >= subject.size()) break;
                next += utf8Length(subject, next);
            }
            start = next;
        }
        pcre2_match_data_free(md);
        pcre2_match_context_free(mc);
    }
};

struct RegexHelper::Matches {
    std::string subject;             // UTF-8 form of the subject
    unsigned groups = 0;             // capturing groups of the pattern
    std::vector<size_t> spans;       // per match (groups + 1) start/end pairs; unset = npos
    std::vector<int> firstIndex;     // per match, in UTF-16 units of the subject

    int count() const { return static_cast<int>(firstIndex.size()); }
    // Group j (0 = the whole match) of match i (0-based), or empty text.
    std::string text(int i, int j) const {
        if (i < 0 || i >= count() || j < 0 || static_cast<unsigned>(j) > groups) return {};
        const size_t at = (static_cast<size_t>(i) * (groups + 1) + static_cast<size_t>(j)) * 2;
        if (spans[at] == std::string::npos) return {};
        return Utf8ToGbk(std::string_view(subject).substr(spans[at], spans[at + 1] - spans[at]));
    }
};

RegexHelper::RegexHelper() = default;
RegexHelper::~RegexHelper() = default;
RegexHelper::RegexHelper(const RegexHelper& other) = default;
RegexHelper& RegexHelper::operator=(const RegexHelper& other) = default;

namespace {

std::string escapeWith(std::string_view text, std::string_view set, bool wildcards) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A two-byte character is never split: its second byte may look like "\" or "[".
        if (static_cast<unsigned char>(c) >= 0x80 && i + 1 < text.size()) {
            out += c;
            out += text[++i];
            continue;
        }
        if (set.find(c) != std::string_view::npos) out += '\\';
        if (wildcards && (c == '*' || c == '?')) out += '.';
        out += c;
    }
    return out;
}

} // namespace

std::string RegexHelper::EscapeWildcard(std::string_view text) { return escapeWith(text, "\\^$+.{}[]=()-\"", true); }
std::string RegexHelper::EscapeAll(std::string_view text) { return escapeWith(text, "\\^$+.{}[]=()?*|\"", false); }
std::string RegexHelper::EscapeNoBar(std::string_view text) { return escapeWith(text, "\\^$+.{}[]=()?*\"", false); }
std::string RegexHelper::EscapeNoGroups(std::string_view text) { return escapeWith(text, "\\^$+.{}[]=?*\"", false); }

void RegexHelper::Create(std::string_view pattern, bool ignoreCase, bool multiLine, bool global) {
    auto c = std::make_shared<Compiled>();
    c->pattern = std::string(pattern);
    c->global = global;
    const std::string translated = PatternTranslator(GbkToUtf8(pattern), multiLine).run();
    uint32_t options = PCRE2_UTF | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_BACKSLASH_C;
    if (ignoreCase) options |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE offset = 0;
    c->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(), options, &error,
                            &offset, nullptr);
    if (c->code) {
        pcre2_jit_compile(c->code, PCRE2_JIT_COMPLETE);  // without JIT it still matches, only slower
        uint32_t groups = 0;
        pcre2_pattern_info(c->code, PCRE2_INFO_CAPTURECOUNT, &groups);
        c->groups = groups;
    }
    compiled_ = std::move(c);
}

bool RegexHelper::IsValid() const { return compiled_ && compiled_->code; }

std::string RegexHelper::GetPattern() const { return compiled_ ? compiled_->pattern : std::string(); }

int RegexHelper::Execute(std::string_view subject) {
    subject_ = std::string(subject);
    auto m = std::make_shared<Matches>();
    if (IsValid()) {
        m->subject = GbkToUtf8(subject);
        m->groups = compiled_->groups;
        const size_t pairs = m->groups + 1;
        size_t counted = 0;
        int units = 0;
        compiled_->forEachMatch(m->subject, [&](const PCRE2_SIZE* ov, unsigned set) {
            for (size_t k = 0; k < pairs; ++k) {
                const bool used = k < set && ov[2 * k] != PCRE2_UNSET;
                m->spans.push_back(used ? ov[2 * k] : std::string::npos);
                m->spans.push_back(used ? ov[2 * k + 1] : std::string::npos);
            }
            units += utf16Units(m->subject, counted, ov[0]);
            counted = ov[0];
            m->firstIndex.push_back(units);
        });
    }
    matches_ = std::move(m);
    return matches_->count();
}

namespace {

// Walks a GBK text and its UTF-8 form side by side, for as long as they correspond
// character for character in the plain way: an ASCII byte for the same byte, a
// two-byte code for one multi-byte character. Anything else (a four-byte code, bytes
// that are not GBK and came out as "?") ends the walk for good.
class GbkUtf8Walk {
public:
    GbkUtf8Walk(std::string_view gbk, std::string_view utf8) : g_(gbk), u_(utf8) {}

    bool ok() const { return ok_; }
    // GBK offset of UTF-8 offset `target` (not before the last one asked for).
    bool advanceTo(size_t target) {
        while (ok_ && ui_ < target) {
            if (gi_ >= g_.size()) {
                ok_ = false;
                break;
            }
            const unsigned char c = static_cast<unsigned char>(g_[gi_]);
            const unsigned char d = static_cast<unsigned char>(u_[ui_]);
            if (c < 0x80) {
                if (d != c) ok_ = false;
                ++gi_;
                ++ui_;
            } else if (gi_ + 1 < g_.size() && static_cast<unsigned char>(g_[gi_ + 1]) >= 0x40 && d >= 0xC0 && d < 0xF0) {
                gi_ += 2;
                ui_ += d >= 0xE0 ? 3 : 2;
            } else {
                ok_ = false;
            }
        }
        ok_ = ok_ && ui_ == target;
        return ok_;
    }
    size_t gbk() const { return gi_; }

private:
    std::string_view g_, u_;
    size_t gi_ = 0, ui_ = 0;
    bool ok_ = true;
};

} // namespace

std::string RegexHelper::Replace(std::string_view subject, std::string_view replacement) {
    return replace(subject, replacement, nullptr);
}

void RegexHelper::ReplaceIn(std::string& subject, std::string_view replacement) {
    if (!replacement.empty()) {
        subject = replace(subject, replacement, nullptr);
        return;
    }
    replace(subject, replacement, &subject);
}

// With `inPlace` (the subject itself, and an empty replacement) the kept pieces move
// down inside the subject, which only ever shrinks; the result is then in *inPlace and
// the returned text is empty.
std::string RegexHelper::replace(std::string_view subject, std::string_view replacement, std::string* inPlace) {
    if (!IsValid()) return inPlace ? std::string() : std::string(subject);
    const std::string s = GbkToUtf8(subject);
    // The replacement is read in GBK: "$" and what may follow it are ASCII bytes that
    // no GBK character holds as its first byte, so they are found as they are.
    const std::vector<ReplacementPiece> pieces = parseReplacement(replacement, compiled_->groups);
    // The text is put together from the subject's own GBK bytes where the walk allows
    // it; from the first place where it does not, in UTF-8, converted at the end.
    GbkUtf8Walk walk(subject, s);
    std::vector<std::string> utf8Literals;  // the literal pieces in UTF-8, once needed
    std::string out, tail;
    size_t written = 0;  // in place: the length of the result so far
    if (!inPlace) out.reserve(subject.size());
    size_t last = 0;      // UTF-8 offset after the previous match
    size_t lastGbk = 0;   // the same in the subject, while the walk holds
    bool any = false;
    compiled_->forEachMatch(s, [&](const PCRE2_SIZE* ov, unsigned set) {
        any = true;
        auto group = [&](unsigned g) -> std::string_view {
            if (g >= set || ov[2 * g] == PCRE2_UNSET) return {};
            return std::string_view(s).substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]);
        };
        size_t startGbk = 0, endGbk = 0;
        if (walk.ok() && walk.advanceTo(ov[0])) {
            startGbk = walk.gbk();
            if (walk.advanceTo(ov[1])) endGbk = walk.gbk();
        }
        if (walk.ok() && inPlace) {
            std::memmove(inPlace->data() + written, subject.data() + lastGbk, startGbk - lastGbk);
            written += startGbk - lastGbk;
            lastGbk = endGbk;
        } else if (walk.ok()) {
            out.append(subject.substr(lastGbk, startGbk - lastGbk));
            for (const ReplacementPiece& piece : pieces) {
                switch (piece.kind) {
                case ReplacementPiece::Literal: out += piece.text; break;
                case ReplacementPiece::Whole: out.append(subject.substr(startGbk, endGbk - startGbk)); break;
                case ReplacementPiece::Before: out.append(subject.substr(0, startGbk)); break;
                case ReplacementPiece::After: out.append(subject.substr(endGbk)); break;
                case ReplacementPiece::Group: out += Utf8ToGbk(group(piece.group)); break;
                }
            }
            lastGbk = endGbk;
        } else {
            if (utf8Literals.empty())
                for (const ReplacementPiece& piece : pieces) utf8Literals.push_back(GbkToUtf8(piece.text));
            tail.append(s, last, ov[0] - last);
            for (size_t k = 0; k < pieces.size(); ++k) {
                const ReplacementPiece& piece = pieces[k];
                switch (piece.kind) {
                case ReplacementPiece::Literal: tail += utf8Literals[k]; break;
                case ReplacementPiece::Whole: tail.append(s, ov[0], ov[1] - ov[0]); break;
                case ReplacementPiece::Before: tail.append(s, 0, ov[0]); break;
                case ReplacementPiece::After: tail.append(s, ov[1], std::string::npos); break;
                case ReplacementPiece::Group: tail += group(piece.group); break;
                }
            }
        }
        last = ov[1];
    });
    // Without a match the subject comes back byte for byte, even where it is not valid GBK.
    if (!any) return inPlace ? std::string() : std::string(subject);
    if (inPlace) {
        // What follows the last piece kept in place: the rest of the subject as it is, or
        // the converted remainder from where the walk stopped (never longer than that rest).
        if (walk.ok()) {
            std::memmove(inPlace->data() + written, subject.data() + lastGbk, subject.size() - lastGbk);
            inPlace->resize(written + subject.size() - lastGbk);
        } else {
            tail.append(s, last, std::string::npos);
            inPlace->resize(written);
            *inPlace += Utf8ToGbk(tail);
        }
        return {};
    }
    if (walk.ok()) {
        out.append(subject.substr(lastGbk));
    } else {
        tail.append(s, last, std::string::npos);
        out += Utf8ToGbk(tail);
    }
    return out;
}

int RegexHelper::MatchCount() const { return matches_ ? matches_->count() : 0; }

std::string RegexHelper::MatchValue(int i) const { return matches_ ? matches_->text(i - 1, 0) : std::string(); }

std::string RegexHelper::SubMatch(int i, int j) const {
    if (!matches_ || j < 1) return {};
    return matches_->text(i - 1, j);
}

int RegexHelper::SubMatchCount() const {
    return matches_ && matches_->count() > 0 ? static_cast<int>(matches_->groups) : 0;
}

std::string RegexHelper::MatchValueAt(int i, int* position, bool wantPosition) const {
    const bool inRange = matches_ && i >= 1 && i <= matches_->count();
    if (wantPosition && position) *position = inRange ? matches_->firstIndex[static_cast<size_t>(i - 1)] : -1;
    return inRange ? matches_->text(i - 1, 0) : std::string();
}

std::string RegexHelper::SubMatchAt(int i, int j, int* position, bool wantPosition) const {
    const bool inRange = matches_ && i >= 1 && i <= matches_->count() && j >= 1 &&
                         static_cast<unsigned>(j) <= matches_->groups;
    if (wantPosition && position) *position = inRange ? matches_->firstIndex[static_cast<size_t>(i - 1)] : -1;
    return inRange ? matches_->text(i - 1, j) : std::string();
}

} // namespace vesk
