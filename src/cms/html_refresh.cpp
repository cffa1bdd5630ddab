#include "cms/html_refresh.h"

#include "cms/html_elements.h"
#include "text/text_helpers.h"

namespace vesk {

void refreshColumns(AdminSite& site, const std::vector<int>& columnIds) {
    if (columnIds.empty()) return;
    const TextCharset charset = responseCharset(site.config);
    for (const int id : columnIds)
        adminFetch(site, "ecmsinfo.php?enews=AddInfoToReHtml&dore=4&classid=" + IntToText(id), {}, charset);
    adminFetch(site, "ecmsinfo.php?enews=AddInfoToReHtml&dore=2&classid=" + IntToText(columnIds.front()), {},
               charset);
}

std::vector<int> columnListNumbers(std::string_view page) {
    std::vector<int> numbers;
    const auto table = html::tableWithClass(page, "tableborder");
    if (!table) return numbers;
    for (const std::string_view row : html::rowsOf(*table)) {
        std::optional<html::StartTag> cell;
        std::size_t from = 0;
        for (int n = 0; n < 3; ++n) {
            cell = html::findStartTag(row, "td", from);
            if (!cell) break;
            from = cell->end;
        }
        if (!cell) {
            numbers.push_back(0);
            continue;
        }
        const std::string_view rest = row.substr(cell->end);
        numbers.push_back(TextToInt(rest.substr(0, rest.find('<'))));
    }
    return numbers;
}

void refreshAll(AdminSite& site) {
    const TextCharset charset = responseCharset(site.config);
    adminFetch(site, "ecmschtml.php?enews=ReListHtml_all&from=ListClass.php", {}, charset);
    const std::string page = adminFetch(site, "ListClass.php?", {}, charset);
    for (const int n : columnListNumbers(page)) {
        if (n <= 1) continue;
        adminFetch(site, "ecmschtml.php?enews=ReListHtml_all&start=" + IntToText(n) + "&do=class&from=ListClass.php",
                   {}, charset);
    }
    adminFetch(site, "ecmschtml.php?enews=ReListHtml_all&start=0&from=ListClass.php&do=all", {}, charset);
    adminFetch(site, "ecmschtml.php?enews=ReIndex", {}, charset);
}

} // namespace vesk
