#pragma once

// Scanning helpers for GBK (GB18030) text shared by the article files.

#include <cstddef>
#include <string_view>
#include <vector>

#include "text/gbk.h"

namespace vesk::article_detail {

// First occurrence of `needle` that starts on a character boundary at or after `from`.
inline std::size_t findOnBoundary(std::string_view text, std::string_view needle, std::size_t from = 0) {
    if (needle.empty()) return std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); i += gbkCharLength(text, i, GbkSplit::Gb18030))
        if (i >= from && text.compare(i, needle.size(), needle) == 0) return i;
    return std::string_view::npos;
}

struct Line {
    std::string_view text;  // without its line end
    std::size_t next;       // offset just after its line end
};

// Lines end with LF; a CR before the LF belongs to the line end. Files written on
// Windows end lines with CR LF, others with LF alone.
inline std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::size_t cut = end;
        if (lf != std::string_view::npos && cut > start && text[cut - 1] == '\r') --cut;
        const std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
        lines.push_back({text.substr(start, cut - start), next});
        start = next;
    }
    return lines;
}

} // namespace vesk::article_detail
