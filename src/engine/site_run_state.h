#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "article/article_state.h"
#include "cms/admin_site.h"
#include "config/site_config.h"
#include "config/site_list.h"
#include "http/http_session.h"

namespace vesk {

// One site's state during a run. Touched only by the site's own worker, except the
// atomics, which the controller reads and sets.
struct SiteRunState {
    std::atomic<bool> finished{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> counted{false};  // started in this run, so part of runningSites
    std::atomic<int> successCount{0};

    int failureStreak = 0;
    ArticleState articles;
    std::vector<int> refreshColumnIds;  // columns posted to since the last preparation
    AdminLogin login;
};

// One site as a run works on it: the record as it was when the run started (the
// date-directory formats the run learns grow here, and reach the list through the
// host when the site finishes), its own session and its state. Owned by the run.
struct SiteRun {
    SiteRun(SiteId id, const SiteConfig& config)
        : id(id), label(SiteKey(config)), config(config), startDateDirs(config.columnDateDirs) {}

    const SiteId id;
    const std::string label;  // the site's rows: its SiteKey
    SiteConfig config;
    const DateDirList startDateDirs;
    HttpSession session;
    SiteRunState state;
    // The site's requests stop when its stop button or the run's stop asks for it.
    std::stop_source stop;
    std::optional<std::stop_callback<std::function<void()>>> runStopLink;
};

} // namespace vesk
