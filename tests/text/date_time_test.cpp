/*
 * Checks how durations and dates are turned into text, how dates carry over month and year ends,
 * and how a time of day is parsed. The inputs are fixed values and the clock is not read, so the
 * results do not depend on when the tests run.
 */
#include "text/date_time.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(FormatDuration, UnitsAndRounding) {
    // The expected values fix the unit lengths: 45 days give 1.5 months, so a month is 30 days,
    // and 720 days give 2 years, so a year is 360. 59990 ms is still below a minute and stays in
    // seconds.
    const std::pair<double, const char*> cases[] = {
        {999, "999 毫秒"},      {1000, "1 秒"},        {59990, "59.99 秒"},
        {60000, "1 分"},        {90 * 60000.0, "1.5 时"}, {48 * 3600000.0, "2 天"},
        {12500, "12.5 秒"},     {0, "0 毫秒"},          {532.4, "532.4 毫秒"},
        {45.0 * 86400000, "1.5 月"}, {720.0 * 86400000, "2 年"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(formatDuration(ms), text) << ms;
}

TEST(FormatDateTime, TemplatesAndSeparator) {
    const DateTime t{2026, 3, 5, 7, 8, 9};
    EXPECT_EQ(formatDateTime(0, "", t), "2026-03-05 07:08:09");
    EXPECT_EQ(formatDateTime(1, "", t), "2026-03-05");
    EXPECT_EQ(formatDateTime(2, "", t), "07:08:09");
    // The separator replaces the colons of the time; the dashes of the date stay.
    EXPECT_EQ(formatDateTime(0, "-", t), "2026-03-05 07-08-09");
    // With -1 the second argument is the template itself, and the month and day are padded to two
    // digits.
    EXPECT_EQ(formatDateTime(-1, "#1年#2月#3日", t), "2026年03月05日");
}

TEST(DateTime, CalendarArithmetic) {
    // 2024 is a leap year, so February has a 29th; 2026 below is not.
    EXPECT_EQ((DateTime{2024, 2, 28, 23, 0, 0}.addDays(1)), (DateTime{2024, 2, 29, 23, 0, 0}));
    EXPECT_EQ((DateTime{2026, 12, 31, 23, 59, 59}.addSeconds(1)), (DateTime{2027, 1, 1, 0, 0, 0}));
    EXPECT_EQ((DateTime{2026, 3, 1, 0, 0, 0}.addSeconds(-1)), (DateTime{2026, 2, 28, 23, 59, 59}));
}

TEST(DateTime, ParseTimeOfDay) {
    int h = -1, m = -1, s = -1;
    EXPECT_TRUE(parseTimeOfDay("10:50:33", h, m, s));
    // Packs the three fields into one number to compare them at once: 10, 50 and 33 give 105033. A
    // field left at -1 would change the sum.
    EXPECT_EQ(h * 10000 + m * 100 + s, 105033);
    EXPECT_TRUE(parseTimeOfDay("1:2:3", h, m, s));
    EXPECT_EQ(h * 10000 + m * 100 + s, 10203);
    // Out-of-range values, letters, too few or too many fields and a three-digit hour are refused.
    for (const char* bad : {"", "24:00:00", "10:60:00", "a:b:c", "10:50", "1:2:3:4", "100:0:0"})
        EXPECT_FALSE(parseTimeOfDay(bad, h, m, s)) << bad;
}

} // namespace
} // namespace vesk
