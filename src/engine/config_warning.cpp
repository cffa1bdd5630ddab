/*
 * Explains why a configuration file gave no sites, by looking in its raw bytes for signs of a
 * foreign encoding or foreign line ends. Without such signs no warning is made.
 */
#include "engine/config_warning.h"

#include <utility>
#include <vector>

#include "http/text_decoding.h"
#include "text/text_helpers.h"

namespace vesk {

std::vector<std::string> foreignTextTraits(std::string_view text) {
    std::vector<std::string> found;
    // At most one encoding is named, and the UTF-16 signs are tried first; a zero byte anywhere in
    // the text is enough.
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF") || text.find('\0') != std::string_view::npos)
        found.push_back("UTF-16 编码");
    else if (text.starts_with("\xEF\xBB\xBF") || looksLikeUtf8(text))
        found.push_back("UTF-8 编码");
    for (std::string& trait : lineEndTraits(text)) found.push_back(std::move(trait));
    return found;
}

std::vector<std::string> lineEndTraits(std::string_view text) {
    bool lf = false, cr = false;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a lone LF or CR counts. In "a\r\r\n" the first CR is followed by another CR and
        // sets cr, while the final pair sets nothing.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) lf = true;
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) cr = true;
    }
    std::vector<std::string> found;
    if (lf) found.push_back("LF 换行");
    if (cr) found.push_back("CR 换行");
    return found;
}

std::string joinTraits(const std::vector<std::string>& traits) { return JoinText(traits, "、"); }

std::string unreadSitesWarning(std::string_view path, std::string_view text, int sitesRead) {
    if (sitesRead > 0 || text.empty()) return {};
    const std::vector<std::string> found = foreignTextTraits(text);
    if (found.empty()) return {};
    return "配置文件中没有读到站点：" + std::string(path) + "（文件为 " + joinTraits(found) +
           "；配置文件须为 GBK 编码、CR LF 换行）";
}

} // namespace vesk
