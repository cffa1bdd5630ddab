#pragma once

// The wall time of a run as the controller's own pacing allows it: a site started,
// 100 ms waited, then the next one started as soon as fewer than `parallel` sites run,
// each site taking `siteMs`.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vesk::bench {

inline double idealScheduleMs(int sites, int parallel, double siteMs) {
    std::vector<double> finishes;
    double t = 0;
    for (int i = 0; i < sites; ++i) {
        finishes.push_back(t + siteMs);
        t += 100;
        std::vector<double> running;
        for (double f : finishes)
            if (f > t) running.push_back(f);
        if (static_cast<int>(running.size()) >= parallel) {
            std::sort(running.begin(), running.end());
            t = running[running.size() - static_cast<size_t>(parallel)];  // the first place to free up
        }
    }
    return finishes.empty() ? 0 : *std::max_element(finishes.begin(), finishes.end());
}

} // namespace vesk::bench
