#pragma once

#include <string>
#include <string_view>

namespace vesk {

// The 40 named entities in the order they are applied, as two "|"-separated lists:
// the names, and the characters they stand for in GBK ("&nbsp;" is a plain space).
const std::string& EntityNameList();
const std::string& EntityCharList();

// Named entities (case-sensitive, in table order), then numeric references "&#...;"
// from the end of the text backwards: decimal digits, or else a first character (the
// "x") followed by hexadecimal digits. A code point without a GBK form (which includes
// every one above 65535) or 0 is dropped; "&#" without a later ";" stays as it is, and
// so does a reference whose digits are neither decimal nor hexadecimal ("&#x;", "&#xyz;").
std::string DecodeEntities(std::string_view text);
// The same, on a text the caller owns (no copy of it is made).
void DecodeEntitiesIn(std::string& text);

} // namespace vesk
