#pragma once

#include <string>
#include <string_view>

namespace vesk {

// Pinyin of the GB2312 characters of a GBK text; other characters pass unchanged.
// mode: 0 (or below) empty result, 1 first syllable of the text capitalised, 2 every
// syllable capitalised, 3 all upper case, 4 (and any other positive value) all lower case.
std::string ToPinyin(std::string_view text, int mode, bool initialsOnly = false,
                     std::string_view separator = {});

// `count` characters from character `first` (1-based; below 1 means 1), counted as
// CharCount does; empty when count < 1 or first lies beyond the end.
std::string CharMid(std::string_view text, int first, int count);

} // namespace vesk
