#pragma once

// Small operations on GBK byte strings. Positions are 1-based byte positions;
// -1 means not found. A byte with the high bit set opens a two-byte character.

#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// TextBetween's search cursor: below 1 = from the start, positive = next start
// position, kCursorExhausted = every later call returns empty at once.
constexpr int kCursorExhausted = -2;

// The text between the first start marker at or after the cursor and the next end
// marker. Markers have "''" expanded to '"'; an empty start marker means "from the
// first byte", an empty end marker "to the last byte". ASCII case is ignored. When
// the first attempt fails, a second one is made with every '"' removed from the
// markers. On failure the cursor becomes kCursorExhausted.
std::string TextBetween(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker, int& cursor);
std::string TextBetween(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker);

// Every "''" becomes one '"', left to right, without overlap.
std::string ExpandQuotes(std::string_view text);

// Entry i of findList (split at separator) is replaced by entry i of replaceList,
// one entry after the other over the running result. Missing replacements delete;
// an empty find entry changes nothing. ASCII case is ignored unless caseSensitive.
std::string MultiReplace(std::string_view text, std::string_view findList,
                         std::string_view replaceList, std::string_view separator = "|",
                         bool caseSensitive = false);
// The same, on a text the caller owns (no copy of it is made).
void MultiReplaceIn(std::string& text, std::string_view findList, std::string_view replaceList,
                    std::string_view separator = "|", bool caseSensitive = false);

// Characters of GBK text: a lead byte and its follower are one, CR LF is one.
// lineBreakMode 0 ignores CR and LF, 1 counts as above, 2 counts every CR and LF byte.
int CharCount(std::string_view text, int lineBreakMode = 1);
// First n characters; n < 0 means all but the last -n; 0 gives empty text.
std::string CharLeft(std::string_view text, int n);
// Last n characters, scanning from the end (meant for ASCII addresses).
std::string CharRight(std::string_view text, int n);

// A site address without blanks, "http://", "https://", "//" and outer slashes.
std::string BareUrl(std::string_view text);

// --- helpers shared across the engine ---

// 1-based position of needle in hay at or after `from`, or -1. Empty needle: -1.
int FindText(std::string_view hay, std::string_view needle, int from = 1, bool ignoreCase = false);
bool ContainsText(std::string_view hay, std::string_view needle, bool ignoreCase = false);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EndsWithNoCase(std::string_view text, std::string_view suffix);
std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);
// Replaces every occurrence, left to right, without overlap.
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement,
                       bool ignoreCase = false);
// Split at every occurrence of sep; keeps empty pieces ("a||b" at "|" gives a, "", b).
// An empty text gives one empty piece.
std::vector<std::string> SplitText(std::string_view text, std::string_view sep);
std::string JoinText(const std::vector<std::string>& parts, std::string_view sep);
// Removes half-width spaces, tabs, CR, LF and full-width spaces (GBK A1 A1) at both ends.
std::string TrimBlanks(std::string_view text);
// Integer value of a text as a number box shows it: optional blanks and sign, then
// decimal digits; anything that is not a number gives 0. Saturates at the int range.
int TextToInt(std::string_view text);
// Decimal number (optional sign, digits, point, exponent); not a number gives 0.
double TextToDouble(std::string_view text);
// Single-precision value of a text, as interval boxes keep it.
float TextToFloat(std::string_view text);
// Decimal text of an integer.
std::string IntToText(long long value);

} // namespace vesk
