#pragma once

// The tables built into the engine (generated under data/, linked in as they are).
// All GBK bytes; views stay valid for the life of the process.

#include <string_view>

namespace vesk {

// The segmenter's dictionary: a space, then every word followed by a space, longer
// words (in bytes) before shorter ones.
std::string_view builtinDictionary();
// One line per GB2312 character: the character, a space, its toneless reading.
std::string_view builtinPinyinTable();
// One line per simplified character: the simplified then the traditional form.
std::string_view builtinTraditionalTable();
// Character table 0 (most frequent), 1 (common) or 2 (second-tier common), two bytes
// a character; empty for any other number.
std::string_view builtinHanziTable(int table);

} // namespace vesk
