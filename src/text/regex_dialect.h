#pragma once

// The dialect the program's patterns are written in (ECMAScript-like, as the VBScript
// engine reads them) put into PCRE2's terms: the pattern syntax, the replacement
// references, and match positions in UTF-16 units. Everything here works on UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::regex_dialect {

// PCRE2 syntax for a pattern of the dialect:
// "\uXXXX" (a surrogate pair written as two joins into one) and "\xHH" become
// "\x{...}", inside classes too; "." excludes only LF; "^" and "$" are the text's ends,
// or with multi-line also the positions after and before CR or LF; "\v" is the
// vertical tab; an escaped letter without meaning is that letter; a number after a
// backslash is a back reference only when that many groups exist, else an octal
// escape; a hyphen next to a class escape inside brackets is a plain hyphen; "[" inside
// a class never opens a POSIX class. Quantifiers, lazy ones included, pass as written.
// What the dialect does not accept (an open class or group, a trailing backslash, a
// lone surrogate) stays so that PCRE2 rejects it as well.
std::string translatePattern(std::string_view pattern, bool multiLine);

// The PCRE2 compile options a translated pattern is meant for.
std::uint32_t compileOptions(bool ignoreCase);

// One piece of a replacement text: literal bytes, or a reference.
struct ReplacementPiece {
    enum Kind { Literal, Group, Whole, Before, After } kind;
    std::string text;  // Literal only
    unsigned group = 0;  // Group only, 1..99
};

// "$$" a dollar sign, "$&" the match, "$`" the text before it, "$'" the text after it,
// "$n" and "$nn" group n when the pattern has that many groups (two digits first, then
// one); any other dollar sign is itself. Neighbouring literal bytes form one piece.
// Works on GBK as well: every byte it looks at is ASCII, which no GBK lead byte is.
std::vector<ReplacementPiece> parseReplacement(std::string_view replacement, unsigned groups);

// UTF-16 code units in utf8[from, to): one per character, two beyond U+FFFF.
int utf16Units(std::string_view utf8, std::size_t from, std::size_t to);

// Bytes of the character that starts at utf8[i], never past the end.
std::size_t utf8CharLength(std::string_view utf8, std::size_t i);

} // namespace vesk::regex_dialect
