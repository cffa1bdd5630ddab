#include "engine/task_schedule.h"

#include <chrono>

namespace vesk {
namespace {

constexpr long long kDay = 86400;

long long floorDiv(long long a, long long b) { return a / b - (a % b < 0 ? 1 : 0); }

long long epochSeconds(const DateTime& t) {
    using namespace std::chrono;
    const sys_days day = year{t.year} / month{static_cast<unsigned>(t.month)} / static_cast<unsigned>(t.day);
    return day.time_since_epoch().count() * kDay + t.hour * 3600LL + t.minute * 60LL + t.second;
}

} // namespace

int timePointSecond(std::string_view text) {
    int h = 0, m = 0, s = 0;
    if (!parseTimeOfDay(text, h, m, s)) return -1;
    return h * 3600 + m * 60 + s;
}

std::string timePointReachedText(std::string_view rowText) {
    return "时间点已到，开始更新：" + std::string(rowText);
}

void TaskSchedule::start(const DateTime& now) {
    lastTick_ = epochSeconds(now);
    hasLastTick_ = true;
}

ScheduleTick TaskSchedule::tick(const TimePointList& list, const DateTime& now, bool runGoingOn) {
    const long long nowSec = epochSeconds(now);
    const long long gap = nowSec - lastTick_;
    // A late or skipped tick must not lose the seconds it jumped over; a longer gap
    // (a wake-up hours later, a clock set back) catches nothing up.
    const long long from = hasLastTick_ && gap >= 1 && gap <= kCatchUpSeconds ? lastTick_ + 1 : nowSec;
    lastTick_ = nowSec;
    hasLastTick_ = true;

    const long long today = floorDiv(nowSec, kDay);
    const long long nowOfDay = nowSec - today * kDay;
    ScheduleTick result;
    for (int i = 0; i < list.size(); ++i) {
        const TimePoint& point = list.row(i);
        if (!point.ticked) continue;
        const int second = timePointSecond(point.text);
        if (second < 0) continue;
        // The latest moment up to now at that time of day; the window is shorter than a
        // day, so no earlier one can be due.
        const long long day = second <= nowOfDay ? today : today - 1;
        if (day * kDay + second < from) continue;
        const auto [spent, fresh] = spentOn_.try_emplace(second, day);
        if (!fresh) {
            if (spent->second == day) continue;
            spent->second = day;
        }
        if (!runGoingOn && !result.fired()) {
            result.row = i;
            result.text = point.text;
        }
    }
    return result;
}

} // namespace vesk
