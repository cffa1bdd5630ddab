#pragma once

// The batch tools' operations over many sites: deleting articles or columns by id
// range, and creating columns from a list of names. They run off the window thread;
// the window hands over the sites as it shows them (its scope choice already applied),
// receives the running captions, and shows the summary that comes back.

#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "cms/admin_site.h"
#include "cms/progress_sink.h"
#include "config/site_config.h"

namespace vesk {

struct DeletionInput {
    std::string startId = "1";  // the range boxes as typed; not a number counts as 0
    std::string endId = "500";
    std::string columnId = "1";  // article deletion only: the column the articles are under
    bool refreshAfter = false;   // refreshAll on each site afterwards
};

// Deletes the articles (or columns) whose ids run from start to end, upwards or
// downwards, on every site in turn. Returns the summary, one line per site.
//
// A stop ends the work after (or during) the current request; that site still gets its
// line and the refresh it asked for, which `secondStop` (a second stop) ends too. A
// request cut by a stop is counted apart: its result is unknown. A site that lets
// kTimeOutsToGiveUp requests in a row time out is given up, with its line saying so,
// and the next site begins. The same holds for createColumns.
std::string deleteArticles(const std::vector<SiteConfig>& sites, const DeletionInput& input,
                           const AdminContext& context, std::stop_token stop = {}, ProgressSink* sink = nullptr,
                           std::stop_token secondStop = {});
std::string deleteColumns(const std::vector<SiteConfig>& sites, const DeletionInput& input,
                          const AdminContext& context, std::stop_token stop = {}, ProgressSink* sink = nullptr,
                          std::stop_token secondStop = {});

// A site's counts as its summary line words them ("删除成功 N；失败 M", 创建成功 for column
// creation, and the requests a stop left unanswered when there are any), and what the
// line of a site given up ends with: for hosts that show the same counts as they go.
std::string batchCountsText(const BatchProgress& counts);
std::string givenUpText();

struct ColumnCreationInput {
    std::vector<std::string> names;  // one column a name, GBK; empty names are posted too
    std::string parentId = "0";      // the parent box as typed
    int mode = 0;                    // 0 every site gets every name; 1 names in turn across sites
    std::string countMin = "5";      // mode 1: names per site, drawn from this range
    std::string countMax = "10";
    bool terminal = false;
    bool articleModel = false;  // article model (7) instead of news (1)
    bool showInNavigation = false;
    bool staticPages = false;
    bool refreshAfter = false;
};

// The name list as the list dialog gives it: one name a line (CR LF), a trailing empty
// line included.
std::vector<std::string> splitNameList(std::string_view text);

// The add-column form body for one name, without the token. parentPath is the parent's
// directory ("news/"), empty for a top-level parent.
std::string columnCreationForm(const std::string& name, const std::string& parentPath,
                               const ColumnCreationInput& input, bool utf8);

// Creates the columns on every site in turn; returns the summary, one line per site.
std::string createColumns(const std::vector<SiteConfig>& sites, const ColumnCreationInput& input,
                          const AdminContext& context, std::stop_token stop = {}, ProgressSink* sink = nullptr,
                          std::stop_token secondStop = {});

} // namespace vesk
