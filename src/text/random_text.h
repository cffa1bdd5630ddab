#pragma once

#include <string>
#include <string_view>

namespace vesk {

// count characters (8 when below 1) of digits and Latin letters, the excluded classes
// left out (all three excluded: upper case only); full width through ToFullWidth.
std::string RandomLetters(int count, bool fullWidth = false, bool noDigits = false,
                          bool noLower = false, bool noUpper = false);
// count Chinese characters (8 when below 1) from table 0 (most frequent), 1 (common)
// or 2 (second-tier common); empty for any other table number.
std::string RandomHanzi(int count, int table, bool traditional = false);
// The built-in character table n (GBK, two bytes a character); empty for any other n.
const std::string& HanziTable(int table);

// Simplified GB2312 characters to their traditional GBK forms; same length in bytes.
std::string ToTraditional(std::string_view text);
// ASCII to full-width GBK forms (space to A1 A1, "~" to A1 AB).
std::string ToFullWidth(std::string_view text);

} // namespace vesk
