#pragma once

// The work of one site in a run: preparing it (a fresh login, the article list, the
// random lists), posting one article per call, and finishing it.

#include <string>

#include "article/article_source.h"
#include "cms/admin_site.h"
#include "config/site_list.h"
#include "engine/run_log.h"
#include "engine/run_observer.h"
#include "engine/run_options.h"

namespace vesk {

struct UpdateRun;

// Everything a site worker reaches outside its own site.
struct RunContext {
    UpdateRun& run;
    SiteList& sites;
    RunOptions& options;
    RunLog& log;
    RunObserver& observer;
    AdminContext admin;
    // The listing method, read when a site is prepared (a click during the run changes it).
    std::function<ListingMethod()> listingMethod;

    void logSite(int row, const std::string& message) const;
    void logGlobal(const std::string& message) const;
    // The article limit of a site now: the global count when ticked, else its own.
    int siteLimit(const SiteConfig& site) const;
};

bool prepareSite(RunContext& ctx, int row, int attempt);
bool postNextArticle(RunContext& ctx, int row, bool synchronous);
void finishSite(RunContext& ctx, int row);
void runSiteThread(RunContext& ctx, int row);

} // namespace vesk
