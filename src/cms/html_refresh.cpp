#include "cms/html_refresh.h"

#include <algorithm>

#include "cms/action_tokens.h"
#include "cms/html_elements.h"
#include "text/text_helpers.h"

namespace vesk {

void refreshColumns(AdminSite& site, const std::vector<int>& columnIds) {
    if (columnIds.empty()) return;
    const TextCharset charset = responseCharset(site.config);
    // The add form of a column shows the refresh action's token.
    const auto refresh = [&](const char* dore, int id) {
        const std::string column = IntToText(id);
        adminFetch(site,
                   "ecmsinfo.php?enews=AddInfoToReHtml&dore=" + std::string(dore) + "&classid=" + column +
                       actionToken(site, "AddInfoToReHtml", "AddNews.php?enews=AddNews&classid=" + column),
                   {}, charset);
    };
    for (const int id : columnIds) refresh("4", id);
    refresh("2", columnIds.front());
}

std::vector<int> columnListNumbers(std::string_view page) {
    std::vector<int> numbers;
    const auto table = html::tableWithClass(page, "tableborder");
    if (!table) return numbers;
    // Cells are searched in the whole table, one search for each of the three, so rows
    // left open (all running to the end of the table) are read in one pass. Rows that
    // reach the same third cell end together too, and so read the same number.
    html::StartTagSearch cells[3] = {{*table, "td"}, {*table, "td"}, {*table, "td"}};
    std::size_t lastCell = std::string_view::npos;
    int lastNumber = 0;
    for (const std::string_view row : html::rowsOf(*table)) {
        const std::size_t begin = static_cast<std::size_t>(row.data() - table->data());
        const std::size_t end = begin + row.size();
        const html::StartTag* cell = nullptr;
        std::size_t from = begin;
        for (html::StartTagSearch& search : cells) {
            const std::optional<html::StartTag>& found = search.from(from);
            cell = found && found->begin < end ? &*found : nullptr;
            if (!cell) break;
            from = cell->end;
        }
        if (!cell) {
            numbers.push_back(0);
            continue;
        }
        if (cell->begin != lastCell) {
            const std::size_t textBegin = std::min(cell->end, end);
            const std::string_view rest = table->substr(textBegin, end - textBegin);
            lastNumber = TextToInt(rest.substr(0, rest.find('<')));
            lastCell = cell->begin;
        }
        numbers.push_back(lastNumber);
    }
    return numbers;
}

RefreshEnd refreshAll(AdminSite& site) {
    const TextCharset charset = responseCharset(site.config);
    TimeOutStreak timeOuts;
    RefreshEnd end = RefreshEnd::Done;
    // One request; false when the refresh must end there.
    const auto send = [&](const std::string& query, std::string* answer = nullptr) {
        std::string text = adminFetch(site, query, {}, charset);
        if (answer) *answer = std::move(text);
        if (site.stop.stop_requested()) end = RefreshEnd::Stopped;
        else if (timeOuts.note(site)) end = RefreshEnd::GivenUp;
        return end == RefreshEnd::Done;
    };
    // Where actions carry tokens of their own, the column list that shows them is read
    // first, and its numbers are taken from that reading.
    std::string page;
    if (site.login.actionTokens) {
        if (!send("ListClass.php?", &page)) return end;
        learnActionTokens(site.login, page);
    }
    const auto token = [&](const char* action) { return actionToken(site, action, "ListClass.php?"); };
    if (!send("ecmschtml.php?enews=ReListHtml_all&from=ListClass.php" + token("ReListHtml_all"))) return end;
    if (!site.login.actionTokens && !send("ListClass.php?", &page)) return end;
    int followed = 0;
    for (const int n : columnListNumbers(page)) {
        if (n <= 1) continue;
        if (++followed > kMaxRefreshRows) break;
        if (!send("ecmschtml.php?enews=ReListHtml_all&start=" + IntToText(n) + "&do=class&from=ListClass.php" +
                  token("ReListHtml_all")))
            return end;
    }
    if (send("ecmschtml.php?enews=ReListHtml_all&start=0&from=ListClass.php&do=all" + token("ReListHtml_all")))
        send("ecmschtml.php?enews=ReIndex" + token("ReIndex"));
    return end;
}

} // namespace vesk
