#include "text/regex_dialect.h"

// pcre2.h needs this before it is included; 8 selects the functions that work on bytes, which
// suits UTF-8.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdio>

namespace vesk::regex_dialect {
namespace {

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

// The braces keep a following digit apart: code point 0x41 before a literal "1" gives \x{41}1. The
// buffer suffices even for a 64-bit value, which needs 3 + 16 + 1 characters and the terminator.
std::string codePointEscape(unsigned long cp) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "\\x{%lX}", cp);
    return buf;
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
        // Stops before the value outgrows one byte: for the digits 400 it takes "40" (32), because
        // the next step would give 256, and leaves the last 0 to be read as ordinary text.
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
            // Skips the escaped character, so that "\(" opens no group and "\[" no class.
            ++i;
        } else if (inClass) {
            if (c == ']') inClass = false;
        } else if (c == '[') {
            size_t k = i + 1;
            if (k < p.size() && p[k] == '^') ++k;
            if (k < p.size() && p[k] == ']') i = k;  // "[]" and "[^]" end at once
            else inClass = true;
        } else if (c == '(') {
            // A plain "(" captures, and so do the named forms; other "(?" constructs, lookbehind
            // included, do not. "(a)(?:b)(?<n>c)" gives 2.
            if (i + 1 >= p.size() || p[i + 1] != '?') ++groups;
            else if (p.substr(i + 1, 3) == "?P<" || p.substr(i + 1, 2) == "?'" ||
                     (p.substr(i + 1, 2) == "?<" && i + 3 < p.size() && p[i + 3] != '=' && p[i + 3] != '!'))
                ++groups;
        }
    }
    return groups;
}

// One pass over the pattern; see translatePattern.
class PatternTranslator {
public:
    // The groups are counted ahead of the translation because a back reference may stand before
    // the group it names.
    PatternTranslator(std::string_view p, bool multiLine) : p_(p), multiLine_(multiLine), groups_(countGroups(p)) {}

    std::string run() {
        size_t i = 0;
        while (i < p_.size()) {
            const char c = p_[i];
            if (c == '\\') i = escape(i);
            else if (c == '[') i = charClass(i);
            else {
                // The anchors and the dot are spelled out so that they do not depend on PCRE2's
                // newline setting. The dot excludes only \n. The multi-line forms are double
                // negatives, "no neighbour that is something other than a line break", and so hold
                // at the edges of the text too. Without multiLine, \z matches only at the very
                // end, whereas PCRE2's own $ also matches before a final line break.
                if (c == '.') out_ += "[^\\n]";
                else if (c == '^') out_ += multiLine_ ? "(?<![^\\n\\r])" : "\\A";
                else if (c == '$') out_ += multiLine_ ? "(?![^\\n\\r])" : "\\z";
                else out_ += c;
                // Advancing by one byte is enough here: the bytes of a multi-byte UTF-8 character
                // are all 0x80 or above, so none is mistaken for a special character.
                ++i;
            }
        }
        return out_;
    }

private:
    // "\uXXXX" or "\xHH" at p_[i] in PCRE2's form, or the bare letter when the digits are
    // missing; returns where the pattern goes on.
    size_t codePoint(size_t i, std::string& text) const {
        // Length of "\xHH"; unicodeEscape replaces it with 6, or 12 for a surrogate pair.
        size_t used = 4;
        const long cp = p_[i + 1] == 'u' ? unicodeEscape(p_, i, used) : hexAt(p_, i + 2, 2);
        if (cp < 0) {
            text.assign(1, p_[i + 1]);
            return i + 2;
        }
        text = codePointEscape(static_cast<unsigned long>(cp));
        return i + used;
    }

    size_t escape(size_t i) {
        if (i + 1 >= p_.size()) {
            out_ += '\\';  // a trailing backslash: the engine rejects the pattern
            return i + 1;
        }
        const unsigned char d = static_cast<unsigned char>(p_[i + 1]);
        size_t used = 0;
        switch (d) {
        case 'u': case 'x': {
            std::string text;
            const size_t next = codePoint(i, text);
            out_ += text;
            return next;
        }
        case 'd': case 'D': case 'w': case 'W': case 's': case 'S':
        case 'b': case 'B': case 'f': case 'n': case 'r': case 't':
            out_ += '\\';
            out_ += static_cast<char>(d);
            return i + 2;
        case 'v':
            // In PCRE2 \v stands for a whole set of vertical white space, so the single character
            // has to be written by its code.
            out_ += "\\x{B}";
            return i + 2;
        case 'c':
            if (i + 2 < p_.size() && isAsciiLetter(static_cast<unsigned char>(p_[i + 2]))) {
                // Upper and lower case give the same control character: J is 74 and j is 106, and
                // both leave 10.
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
                    // Stops accumulating once n reaches 100000, so a long run of digits cannot
                    // overflow it; k still moves past all of them.
                    if (n < 100000) n = n * 10 + static_cast<unsigned>(p_[k] - '0');
                    ++k;
                }
                // With 12 groups \12 refers to group 12; with 2 groups it falls through to the
                // octal reading and becomes \x{A}. The \g{n} form leaves PCRE2 no choice between
                // reference and octal.
                if (n <= groups_) {
                    out_ += "\\g{" + std::to_string(n) + "}";
                    return k;
                }
                // 8 and 9 are not octal digits: octalAt would consume nothing and return 0,
                // putting a NUL in front of the digit.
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
            // The backslash has to go, because PCRE2 gives meanings to letters that have none
            // here, \A and \Q for instance.
            out_ += static_cast<char>(d);  // no meaning of its own: the letter itself
            return i + 2;
        }
        // Any other character stands for itself; keep a multi-byte one whole.
        const size_t len = utf8CharLength(p_, i + 1);
        out_ += '\\';
        out_.append(p_, i + 1, len);
        return i + 1 + len;
    }

    // One member of a class, its text already in PCRE2's form. Members are collected before
    // anything is written, because the role of a hyphen depends on what stands on both sides of
    // it.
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
            // Closes the class even as the first member, so "[]a]" is an empty class followed by
            // "a]". PCRE2 reads it the same way only with PCRE2_ALLOW_EMPTY_CLASS.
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
                const size_t len = utf8CharLength(p_, i);
                item.text.assign(p_, i, len);
                i += len;
            }
            items.push_back(std::move(item));
        }
        // "a-b" is a range; next to \d, \w or \s a hyphen is itself, and a hyphen
        // at either end, or right after a range, is itself too.
        auto atom = [](const ClassItem& it) { return it.isHyphen ? std::string("\\-") : it.text; };
        // A range takes three items at once, so the hyphen after it cannot start another: [a-c-e]
        // becomes [a-c\-e]. With a set at either end the hyphen is escaped, and [\d-z] becomes
        // [\d\-z].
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
        case 'u': case 'x':
            return codePoint(i, item.text);
        case 'd': case 'D': case 'w': case 'W': case 's': case 'S':
            item.text = std::string("\\") + static_cast<char>(d);
            item.isSet = true;
            return i + 2;
        case 'b':
            // Inside a class \b is the backspace character; outside, escape() passes it on as a
            // word boundary.
            item.text = "\\x{8}";
            return i + 2;
        case 'f': case 'n': case 'r': case 't':
            item.text = std::string("\\") + static_cast<char>(d);
            return i + 2;
        case 'v':
            item.text = "\\x{B}";
            return i + 2;
        case 'c':
            // Digits and the underscore are accepted here, unlike in escape(): \c1 is 49 % 32 =
            // 17, written \x{11}.
            if (i + 2 < p_.size() && (isAsciiLetter(static_cast<unsigned char>(p_[i + 2])) ||
                                      isDigit(static_cast<unsigned char>(p_[i + 2])) || p_[i + 2] == '_')) {
                item.text = codePointEscape(static_cast<unsigned char>(p_[i + 2]) % 32);
                return i + 3;
            }
            // An escaped backslash. Only the backslash is consumed, so the "c" becomes the next
            // item of the class.
            item.text.assign(2, '\\');
            return i + 1;
        default: break;
        }
        // A class has no back references, so digits are not compared with groups_: \1 is code
        // point 1 here, while 8 and 9 stand for themselves.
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
        const size_t len = utf8CharLength(p_, i + 1);
        item.text.assign(1, '\\');
        item.text.append(p_, i + 1, len);
        return i + 1 + len;
    }

    // A view, so the pattern has to outlive the translator; translatePattern keeps to this by
    // using a temporary within one expression.
    std::string_view p_;
    bool multiLine_;
    unsigned groups_;
    std::string out_;
};

} // namespace

std::string translatePattern(std::string_view pattern, bool multiLine) {
    return PatternTranslator(pattern, multiLine).run();
}

std::uint32_t compileOptions(bool ignoreCase) {
    // "[]" matches nothing and "[^]" anything; a reference to a group that took no part
    // matches empty text; "\C" could split a character.
    std::uint32_t options = PCRE2_UTF | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_BACKSLASH_C;
    if (ignoreCase) options |= PCRE2_CASELESS;
    return options;
}

// Judges by the lead byte alone and does not check the bytes after it. A stray continuation byte
// counts as 1, and a character cut off by the end of the string is shortened to what is left. i
// must be below s.size().
size_t utf8CharLength(std::string_view s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return std::min(len, s.size() - i);
}

int utf16Units(std::string_view s, size_t from, size_t to) {
    int units = 0;
    for (size_t i = from; i < to; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Continuation bytes add nothing, and a four-byte character counts 2 because UTF-16 stores
        // it as a surrogate pair. Characters of 1, 3 and 4 bytes give 1 + 1 + 2 = 4 units. A
        // character belongs to the range that holds its lead byte.
        if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

std::vector<ReplacementPiece> parseReplacement(std::string_view r, unsigned groups) {
    std::vector<ReplacementPiece> pieces;
    // Appends to the last piece when that is literal too, so "a$$b" yields one piece, "a$b", and
    // not three.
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
                // Two digits are tried before one. With 12 groups "$12" is group 12; with 3 groups
                // it is group 1 followed by a literal "2". A leading zero is allowed, so "$01" is
                // group 1.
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
                // Only the "$" is taken; the digit is read on the next turn and joins the same
                // literal piece, so "$0" comes out unchanged.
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

} // namespace vesk::regex_dialect
