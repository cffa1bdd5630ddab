#pragma once

// When the scheduled task starts a run. The same rule serves the window's one-second
// timer and headless scheduled runs; the clock and the run state are the caller's, so
// the rule can be driven by any clock.

#include <string>
#include <string_view>
#include <unordered_map>

#include "text/date_time.h"
#include "engine/time_points.h"

namespace vesk {

// The second of the day (0..86399) a row's text names: hours:minutes:seconds, one or
// two digits a part, blanks around allowed, so "9:5:7" and "09:05:07" are the same
// second. -1 for any other text; such a row never fires.
int timePointSecond(std::string_view text);

// The status text of a fired row: "时间点已到，开始更新：" + its text.
std::string timePointReachedText(std::string_view rowText);

struct ScheduleTick {
    // The row that fired, -1 for none. The caller starts an unattended run for it.
    int row = -1;
    std::string text;
    bool fired() const { return row >= 0; }
};

class TaskSchedule {
public:
    // A tick this long after the one before still sees the seconds in between; after a
    // longer gap (or when the clock went back) only its own second counts.
    static constexpr long long kCatchUpSeconds = 60;

    // The task starts now: seconds up to now are past. Without it the first tick sees
    // its own second only.
    void start(const DateTime& now);

    // One tick at `now`. Every ticked row whose second lies after the previous tick and
    // up to now is due, and is spent for that day whatever happens: the first due row in
    // list order fires unless `runGoingOn`; the others (the same second, or passed
    // within the same gap) are dropped with it, as are all due rows during a run.
    ScheduleTick tick(const TimePointList& list, const DateTime& now, bool runGoingOn);

private:
    bool hasLastTick_ = false;
    long long lastTick_ = 0;  // seconds since the epoch, local calendar
    // Second of the day -> the day (since the epoch) it was last spent on, so that a
    // clock set back does not run it twice; keyed by the second, so equal rows share it.
    std::unordered_map<int, long long> spentOn_;
};

} // namespace vesk
