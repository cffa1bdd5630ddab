/*
 * Feeds a TaskSchedule with made-up clock times and checks which row of a TimePointList fires at
 * each tick. The table cases share one schedule over all their steps, so the result of a step
 * depends on the start and the ticks before it. Separate tests change the list between ticks and
 * check the message text. No real clock is read, so the results don't depend on when the tests
 * run.
 */
#include "engine/task_schedule.h"

#include <gtest/gtest.h>
#include <optional>

namespace vesk {
namespace {

// Times on 2026-03-05, or `days` later.
DateTime at(int h, int m, int s, int days = 0) { return DateTime{2026, 3, 5, h, m, s}.addDays(days); }

// One call of tick(). A step that gives just a time expects nothing to fire and no run to be going
// on.
struct Step {
    DateTime now;
    int fires = -1;  // the row expected to fire, -1 for none
    bool running = false;
};

// Rows are numbered from 0 in the order listed, and Step::fires refers to that number. Without a
// start time, start() is not called and the first tick has nothing before it to catch up from.
struct FireCase {
    const char* name;
    std::vector<std::pair<std::string, bool>> rows;  // text, ticked
    std::optional<DateTime> start;
    std::vector<Step> ticks;
};

// A tick covers the time after the previous tick or start up to and including now. From 9:59:30 to
// 10:00:30 is 60 seconds and 10:00:00 still fires; to 10:00:31 is 61 and it is lost. When one gap
// passes 10:00:01 in row 0 and 10:00:00 in row 1, row 0 fires, the first in the list and not the
// earlier time, and row 1 is used up with it.
const std::vector<FireCase> kFireCases = {
    {"FiresInItsSecondOnly", {{"10:00:00", true}}, at(9, 59, 58),
     {{at(9, 59, 59)}, {at(10, 0, 0), 0}, {at(10, 0, 1)}, {at(10, 0, 2)}}},
    {"OneDigitPartsMatchTheSameSecond", {{"9:5:7", true}}, at(9, 5, 5), {{at(9, 5, 6)}, {at(9, 5, 7), 0}}},
    {"BlanksAroundTheTextAreAllowed", {{" 10:00:00 ", true}}, at(9, 59, 59), {{at(10, 0, 0), 0}}},
    {"TwoEqualRowsGiveOneRun", {{"10:00:00", true}, {"10:0:0", true}}, at(9, 59, 59),
     {{at(10, 0, 0), 0}, {at(10, 0, 0)}, {at(10, 0, 1)}}},
    {"UntickedAndInvalidRowsNeverFire",
     {{"10:00:00", false}, {"24:00:00", true}, {"10:00", true}, {"ten", true}, {"", true}, {"10:00:01", true}},
     at(9, 59, 59),
     {{at(10, 0, 0)}, {at(10, 0, 1), 5}, {at(0, 0, 0, 1)}}},
    {"PointDuringARunIsDroppedNotFiredLater", {{"10:00:00", true}, {"10:00:03", true}}, at(9, 59, 59),
     {{at(10, 0, 0), -1, true}, {at(10, 0, 1)}, {at(10, 0, 2)}, {at(10, 0, 3), 1}}},
    {"LateTickStillFires", {{"10:00:00", true}}, at(9, 59, 59), {{at(10, 0, 1), 0}, {at(10, 0, 2)}}},
    {"SkippedTicksCatchUp", {{"10:00:00", true}}, at(9, 59, 58), {{at(9, 59, 59)}, {at(10, 0, 2), 0}}},
    {"PointsPassedInOneGapGiveOneRun", {{"10:00:01", true}, {"10:00:00", true}}, at(9, 59, 59),
     {{at(10, 0, 2), 0}, {at(10, 0, 3)}}},
    {"GapOfAMinuteStillCatchesUp", {{"10:00:00", true}}, at(9, 59, 30), {{at(10, 0, 30), 0}}},
    {"GapOfMoreThanAMinuteCatchesNothingUp", {{"10:00:00", true}}, at(9, 59, 30),
     {{at(10, 0, 31)}, {at(10, 0, 32)}}},
    {"FirstTickWithoutStartSeesOnlyItsSecond", {{"10:00:00", true}, {"10:00:02", true}}, std::nullopt,
     {{at(10, 0, 1)}, {at(10, 0, 2), 1}}},
    {"TheStartSecondIsPast", {{"10:00:00", true}}, at(10, 0, 0), {{at(10, 0, 1)}}},
    {"MidnightWraps", {{"0:0:0", true}}, at(23, 59, 58), {{at(23, 59, 59)}, {at(0, 0, 0, 1), 0}}},
    {"CatchUpAcrossMidnight", {{"23:59:59", true}}, at(23, 59, 57), {{at(23, 59, 58)}, {at(0, 0, 1, 1), 0}}},
    {"ClockSetBackRunsEachPointOncePerDay", {{"10:00:00", true}, {"9:59:58", true}}, at(9, 59, 59),
     {{at(10, 0, 0), 0},
      {at(9, 59, 58), 1},  // not run today yet
      {at(9, 59, 59)},
      {at(10, 0, 0)},
      {at(10, 0, 1)},
      {at(9, 59, 59, 1)},
      {at(10, 0, 0, 1), 0}}},
    {"EveryDayAgain", {{"10:00:00", true}}, at(9, 59, 59),
     {{at(10, 0, 0), 0}, {at(9, 59, 59, 1)}, {at(10, 0, 0, 1), 0}, {at(9, 59, 59, 2)}, {at(10, 0, 0, 2), 0}}},
};

// Makes a failing case show its name instead of a dump of the struct's bytes.
void PrintTo(const FireCase& c, std::ostream* os) { *os << c.name; }

class FiringRule : public testing::TestWithParam<FireCase> {};

TEST_P(FiringRule, FiresTheseRowsTickByTick) {
    const FireCase& c = GetParam();
    TimePointList list;
    for (const auto& [text, ticked] : c.rows) list.append(text, 0, ticked);
    TaskSchedule schedule;
    if (c.start) schedule.start(*c.start);
    // The order of the steps matters: the schedule remembers the last tick and what has already
    // run that day.
    for (const Step& step : c.ticks) {
        SCOPED_TRACE(formatDateTime(0, "", step.now));
        const ScheduleTick tick = schedule.tick(list, step.now, step.running);
        EXPECT_EQ(tick.row, step.fires);
        EXPECT_EQ(tick.fired(), step.fires >= 0);
        // The tick carries the row's text as typed, so 9:5:7 is not padded, and an empty text when
        // nothing fired.
        EXPECT_EQ(tick.text, step.fires >= 0 ? list.row(step.fires).text : "");
    }
}

// The names become part of the test names, so they must be unique and hold no blanks or
// punctuation.
INSTANTIATE_TEST_SUITE_P(TaskSchedule, FiringRule, testing::ValuesIn(kFireCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TaskSchedule, SeesTheListAsItIsAtEachTick) {
    TimePointList list;
    list.append("10:00:05");
    TaskSchedule schedule;
    schedule.start(at(10, 0, 0));
    EXPECT_FALSE(schedule.tick(list, at(10, 0, 1), false).fired());

    // modifyCurrent changes the current row, so one has to be set first. The point moves from
    // 10:00:05 to 10:00:02 and fires by its new text, without a new start().
    list.setCurrentRow(0);
    list.modifyCurrent("10:00:02");
    EXPECT_EQ(schedule.tick(list, at(10, 0, 2), false).row, 0);

    // Ticked only after its second went by: it waits for tomorrow.
    list.append("10:00:03", 0, false);
    EXPECT_FALSE(schedule.tick(list, at(10, 0, 3), false).fired());
    // Row 1 is the one just appended. The tick at 10:00:03 has already covered its second, so the
    // next one looks just at 10:00:04.
    list.setTicked(1, true);
    EXPECT_FALSE(schedule.tick(list, at(10, 0, 4), false).fired());
}

TEST(TaskSchedule, ReachedText) {
    EXPECT_EQ(timePointReachedText("08:00:00"), "时间点已到，开始更新：08:00:00");
}

} // namespace
} // namespace vesk
