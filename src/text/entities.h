#pragma once

#include <string>
#include <string_view>

namespace vesk {

// The 40 named entities in the order they are applied, as two "|"-separated lists:
// the names, and the characters they stand for in GBK ("&nbsp;" is a plain space).
const std::string& EntityNameList();
const std::string& EntityCharList();

// Named entities (case-sensitive, in table order), then numeric references "&#...;"
// from the end of the text backwards. A code point without a GBK form, or 0, is
// dropped; "&#" without a later ";" stays as it is.
std::string DecodeEntities(std::string_view text);

} // namespace vesk
