#pragma once

// Percent-encoding as PHP reads and writes it, the small parsers the fake back end
// needs for queries, form bodies and cookies, and reading their values as PHP does.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::fake {

using NameValues = std::vector<std::pair<std::string, std::string>>;

// "%hh" becomes the byte (either case); with plusIsSpace "+" becomes a blank, as PHP
// does for query strings, form bodies and cookies. Anything else is kept.
std::string percentDecode(std::string_view text, bool plusIsSpace);
// PHP's urlencode: letters, digits and "-_." stay, a blank becomes "+", every other
// byte "%HH".
std::string urlEncode(std::string_view bytes);

// Splits "a=1&b=2" into decoded pairs, skipping empty pieces; a piece without "="
// gives an empty value.
NameValues parseQuery(std::string_view text);
// "a=1; b=2" from a Cookie header; values stay as sent.
NameValues parseCookieHeader(std::string_view header);

// The first value of `name`, empty when absent.
std::string firstValue(const NameValues& pairs, std::string_view name);
// The last value of `name`, which PHP keeps of repeated keys; null when absent.
const std::string* lastValue(const NameValues& pairs, std::string_view name);
// The leading integer as intval() reads it (blanks, then a sign); 0 when there is none.
int toInt(std::string_view text);
// Without the blanks, tabs and line ends around it.
std::string trimmed(std::string_view text);

// Lower-case comparison of ASCII names.
bool sameNameNoCase(std::string_view a, std::string_view b);

} // namespace vesk::fake
