#pragma once

// Asking a site to regenerate its static HTML pages. The answers are not judged.

#include <string_view>
#include <vector>

#include "cms/admin_site.h"

namespace vesk {

// The pages of the given columns (in the order given), then the home page through the
// first of them. An empty list sends nothing.
void refreshColumns(AdminSite& site, const std::vector<int>& columnIds);

// The most rows of the back end's column list that get a request of their own: more
// than a site has columns. The whole-site request that follows covers any others.
inline constexpr int kMaxRefreshRows = 5000;

enum class RefreshEnd {
    Done,
    Stopped,  // the site's stop token ended it
    GivenUp,  // kTimeOutsToGiveUp requests in a row timed out
};

// Every column list page and the home page, walking the back end's column list (its
// first kMaxRefreshRows numbered rows).
RefreshEnd refreshAll(AdminSite& site);

// The numbers of the column list page: for every row of its tableborder table, the
// number at the start of the third cell (0 when the cell holds no number there, or the
// row has no third cell).
std::vector<int> columnListNumbers(std::string_view page);

} // namespace vesk
