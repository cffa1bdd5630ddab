/*
 * Turns dates into a running day count and back, so that adding time is plain integer arithmetic,
 * and writes times and durations as text. A DateTime is broken into total seconds, shifted, and
 * rebuilt from whole days and a remainder. No time zone enters after the clock is read, so a day
 * is 86400 seconds here. The formatting functions fill a "#1" to "#6" template or climb a table of
 * units.
 */
#include "text/date_time.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "text/text_helpers.h"

namespace vesk {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // January and February count with the year before, which puts the leap day at the very end of
    // a year that starts in March.
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is shifted first: -1 gives era -1 and
    // year 399 within it.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year from 1 March: 1 March gives 0, 1 April (153 * 1 + 2) / 5 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The inverse of daysFromCivil: day 11017 becomes 730485, era 5 with remainder 0, hence 1 March
// 2000.
void civilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out leap days, so that the last day of an era (146096) still gives year
    // 399, not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

std::string pad2(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

} // namespace

DateTime DateTime::now() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

DateTime DateTime::addSeconds(long long seconds) const {
    long long total = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400LL +
                      hour * 3600LL + minute * 60LL + second + seconds;
    long long days = total / 86400;
    long long rest = total % 86400;
    // The remainder takes the sign of the total: one second before 1970 gives 0 days and -1, made
    // day -1 and 86399, or 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    DateTime r;
    civilFromDays(days, r.year, r.month, r.day);
    r.hour = static_cast<int>(rest / 3600);
    r.minute = static_cast<int>(rest / 60 % 60);
    r.second = static_cast<int>(rest % 60);
    return r;
}

DateTime DateTime::addDays(long long days) const { return addSeconds(days * 86400LL); }

bool parseTimeOfDay(std::string_view text, int& hour, int& minute, int& second) {
    const std::vector<std::string> parts = SplitText(TrimBlanks(text), ":");
    if (parts.size() != 3) return false;
    int values[3];
    for (int i = 0; i < 3; ++i) {
        const std::string p = TrimBlanks(parts[i]);
        // At most two digits keep the number within 99 before it is converted.
        if (p.empty() || p.size() > 2) return false;
        for (char c : p)
            if (c < '0' || c > '9') return false;
        values[i] = TextToInt(p);
    }
    if (values[0] > 23 || values[1] > 59 || values[2] > 59) return false;
    // The outputs are written only once every part has passed, so a failed parse leaves the
    // caller's values alone.
    hour = values[0];
    minute = values[1];
    second = values[2];
    return true;
}

std::string formatDateTime(int kind, std::string_view separatorOrTemplate, const DateTime& t) {
    std::string tmpl;
    switch (kind) {
    case 0: tmpl = "#1-#2-#3 #4:#5:#6"; break;
    case 1: tmpl = "#1-#2-#3"; break;
    case 2: tmpl = "#4:#5:#6"; break;
    default: tmpl = std::string(separatorOrTemplate); break;
    }
    // This must precede the numbers, while the only ":" are the template's own; kind 1 has none
    // and ignores the separator.
    if (kind >= 0 && kind <= 2 && !separatorOrTemplate.empty())
        tmpl = ReplaceAll(tmpl, ":", separatorOrTemplate);
    tmpl = ReplaceAll(tmpl, "#1", std::to_string(t.year));
    tmpl = ReplaceAll(tmpl, "#2", pad2(t.month));
    tmpl = ReplaceAll(tmpl, "#3", pad2(t.day));
    tmpl = ReplaceAll(tmpl, "#4", pad2(t.hour));
    tmpl = ReplaceAll(tmpl, "#5", pad2(t.minute));
    tmpl = ReplaceAll(tmpl, "#6", pad2(t.second));
    return tmpl;
}

std::string formatDateTime(int kind, std::string_view separatorOrTemplate) {
    return formatDateTime(kind, separatorOrTemplate, DateTime::now());
}

std::string formatDuration(double d) {
    // Each unit with how many of it make the next one.
    struct Unit {
        const char* name;
        double perNext;
    };
    static constexpr Unit kUnits[] = {{" 毫秒", 1000}, {" 秒", 60}, {" 分", 60}, {" 时", 24},
                                      {" 天", 30},     {" 月", 12}, {" 年", 0}};
    constexpr double eps = 1e-7;
    double value = d;
    size_t u = 0;
    // The last unit's 0 ends the climb. 90000 goes to 90 seconds, then 1.5 minutes; negative
    // amounts stay in milliseconds.
    while (kUnits[u].perNext > 0 && !(value < kUnits[u].perNext - eps)) {
        value /= kUnits[u].perNext;
        ++u;
    }
    const char* unit = kUnits[u].name;
    double rounded = std::round(value * 100.0) / 100.0;
    if (rounded == 0) rounded = 0;  // no "-0"
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", rounded);
    std::string text = buf;
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    return text + unit;
}

} // namespace vesk
