#pragma once

// The work of one site in a run: preparing it (a fresh login, the article list, the
// random lists), posting one article per call, and finishing it.

#include <functional>
#include <string>

#include "article/article_source.h"
#include "cms/admin_site.h"
#include "engine/run_log.h"
#include "engine/run_observer.h"
#include "engine/run_options.h"
#include "engine/site_run_state.h"

namespace vesk {

struct UpdateRun;

// Everything a site worker reaches outside its own site.
struct RunContext {
    UpdateRun& run;
    RunOptions& options;
    RunLog& log;
    AdminContext admin;
    // The listing method, read when a site is prepared (a click during the run changes it).
    std::function<ListingMethod()> listingMethod;
    // The program's own files, never listed as articles.
    ProgramFiles programFiles = {};

    void logSite(const SiteRun& site, const std::string& message) const;
    void logGlobal(const std::string& message) const;
    // Tells the host where the site stands, with its counts now.
    void siteState(const SiteRun& site, SitePhase phase) const;
    // The article limit of a site now: the global count when ticked, else its own.
    int siteLimit(const SiteConfig& site) const;
};

// Seconds of a single-precision setting as whole milliseconds, the fraction dropped
// (0.01 lies just below 0.01, so it gives 9). A huge value saturates: a long pause, not
// none; not a number is 0.
int millisecondsOf(float seconds);

bool prepareSite(RunContext& ctx, SiteRun& site, int attempt);
bool postNextArticle(RunContext& ctx, SiteRun& site, bool synchronous);
void finishSite(RunContext& ctx, SiteRun& site);
void runSiteThread(RunContext& ctx, SiteRun& site);

} // namespace vesk
