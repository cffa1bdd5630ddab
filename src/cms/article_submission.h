#pragma once

// Publishing one prepared article through the back end's add-information form.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "article/article_post.h"
#include "cms/admin_site.h"
#include "cms/form_encoding.h"

namespace vesk {

// Receives a run-log message (the caller adds the time and the site label).
using AdminLog = std::function<void(const std::string& message)>;

// The 48 fields of the add-information form in the back end's order, values in GBK.
// Summary, click and download counts are drawn here; newspath is given filled.
std::vector<FormPair> buildArticleForm(const SiteConfig& site, const ArticlePost& post, std::string_view newspath,
                                       const DateTime& now);

// A date-directory format with every y, m and d (either case) replaced by the
// four-digit year, the two-digit month and the two-digit day.
std::string fillDateDirectory(std::string_view format, const DateTime& date);

// The column's date-directory format: from site.config.columnDateDirs, or read once from
// the column's edit page (logged, and kept there when not empty). Empty when unknown.
std::string columnDateFormat(AdminSite& site, int columnId, const AdminLog& log);

// The add action's token where the back end demands one: read from the column's add
// form once per column and login. Empty otherwise.
std::string addArticleToken(AdminSite& site, int columnId);

// Posts the article; true when the back end says it was published.
bool submitArticle(AdminSite& site, const ArticlePost& post, const AdminLog& log = {});

} // namespace vesk
