#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "article/random_bag.h"
#include "config/site_config.h"
#include "engine/date_time.h"

namespace vesk {

// One site's state during a run. Not saved. Touched only by the site's own worker,
// except the atomics, which the controller and the window read and set.
struct SiteRunState {
    std::atomic<bool> finished{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> counted{false};
    std::atomic<int> successCount{0};

    int failureStreak = 0;
    std::vector<std::string> articlePaths;
    int articleCount = 0;
    int articleIndex = 0;
    RandomBag articleOrderBag;
    std::vector<std::string> keywordLines, tagLines, authorLines;
    RandomBag keywordBag, tagBag, authorBag;
    std::vector<int> targetColumnIds;
    RandomBag columnBag;
    DateTime scheduleBase;
    std::vector<int> refreshColumnIds;
    std::string adminToken;
    // The site's record as the run's back-end work sees it, taken at the start of the
    // run: the date-directory formats it learns grow here, off the list's own record,
    // and reach the list through the run's host when the site finishes.
    SiteConfig runConfig;
};

} // namespace vesk
