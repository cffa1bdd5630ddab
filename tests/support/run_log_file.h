#pragma once

// The rows a run log's file holds, read back: time TAB label TAB message per CR LF line;
// the separator line of 35 dashes is a row with an empty message (and no time or label).

#include <string>
#include <vector>

#include "engine/run_observer.h"
#include "platform/file_system.h"
#include "text/text_helpers.h"

namespace vesk::test {

inline std::vector<LogRow> rowsOfLogFile(const std::string& path) {
    std::string bytes;
    if (!fs::readFile(path, bytes)) return {};
    std::vector<LogRow> rows;
    for (std::string& line : SplitText(bytes, "\r\n")) {
        if (line.empty()) continue;  // after the last CR LF
        if (line == std::string(35, '-')) {
            rows.push_back({});
            continue;
        }
        const size_t tab1 = line.find('\t');
        const size_t tab2 = tab1 == std::string::npos ? std::string::npos : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos) {
            rows.push_back({{}, {}, line});
            continue;
        }
        rows.push_back({line.substr(0, tab1), line.substr(tab1 + 1, tab2 - tab1 - 1), line.substr(tab2 + 1)});
    }
    return rows;
}

} // namespace vesk::test
