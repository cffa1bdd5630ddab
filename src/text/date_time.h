#pragma once

#include <string>
#include <string_view>

namespace vesk {

// A local calendar date and time, second precision.
struct DateTime {
    int year = 2000, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;

    static DateTime now();
    // Calendar arithmetic: 31 January plus one month-free day step is 1 February,
    // a leap day is respected; negative amounts go back.
    DateTime addSeconds(long long seconds) const;
    DateTime addDays(long long days) const;

    bool operator==(const DateTime&) const = default;
};

// Parses "h:m:s" (one or two digits a part, optional blanks); false when it is not a
// valid time of day.
bool parseTimeOfDay(std::string_view text, int& hour, int& minute, int& second);

// kind 0 "#1-#2-#3 #4:#5:#6", 1 "#1-#2-#3", 2 "#4:#5:#6", -1 the template given in
// `separatorOrTemplate`. For kinds 0..2 a non-empty separator replaces every ":" of
// the template. #1 is the year unpadded, the other parts two digits.
std::string formatDateTime(int kind, std::string_view separatorOrTemplate, const DateTime& time);
std::string formatDateTime(int kind = 0, std::string_view separatorOrTemplate = {});

// A number and one unit: "532 毫秒", "12.5 秒", "3 分", ... rounded to two decimals.
std::string formatDuration(double milliseconds);

} // namespace vesk
