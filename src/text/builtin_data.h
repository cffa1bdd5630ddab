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
// The cells of GB2312's Chinese characters (lead bytes B0 to F7, trail bytes A1 to FE),
// which the pinyin and traditional-form tables are indexed by.
constexpr int kGb2312Cells = (0xF7 - 0xB0 + 1) * (0xFE - 0xA1 + 1);
// The cell of a two-byte character, or -1 outside that area.
constexpr int gb2312Cell(unsigned char lead, unsigned char trail) {
    if (lead < 0xB0 || lead > 0xF7 || trail < 0xA1 || trail > 0xFE) return -1;
    return (lead - 0xB0) * (0xFE - 0xA1 + 1) + (trail - 0xA1);
}

// Calls `line` with every line of a table (without its "\n"), empty ones included.
template <class F>
void forEachTableLine(std::string_view table, F&& line) {
    size_t pos = 0;
    while (pos < table.size()) {
        size_t end = table.find('\n', pos);
        if (end == std::string_view::npos) end = table.size();
        line(table.substr(pos, end - pos));
        pos = end + 1;
    }
}

// Character table 0 (most frequent), 1 (common) or 2 (second-tier common), two bytes
// a character; empty for any other number.
std::string_view builtinHanziTable(int table);

} // namespace vesk
