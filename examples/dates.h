// Dates and times of the bars, as milliseconds of civil time since
// 1970-01-01 (no time zone is applied beyond an explicit offset in the
// text). They label the chart and the pivot list and tell which way the
// file runs; the zigzag itself knows only bar order.
#ifndef ZIGZAG_HOST_DATES_H
#define ZIGZAG_HOST_DATES_H

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// Reads 2024-03-15, 2024/03/15, 15.03.2024 and 20240315, each optionally
// followed by a time (T or space, HH:MM[:SS[.fff]], then Z or +HH:MM),
// and Unix time in seconds (9-10 digits) or milliseconds (12-13 digits).
bool parseDate(std::string_view text, int64_t *ms);

// A time of day alone, HH:MM[:SS[.fff]], for a separate time column.
bool parseTimeOfDay(std::string_view text, int64_t *ms);

// How much of a date is worth printing: the day only, or down to minutes,
// seconds or milliseconds.
enum class DatePrecision { Day, Minute, Second, Millisecond };

DatePrecision precisionOf(int64_t ms);
std::string formatDate(int64_t ms, DatePrecision precision);

// Calendar parts of a date, for the chart's month and year ticks.
struct Civil {
    int64_t year;
    int month, day;
};
Civil civilFromMs(int64_t ms);

}  // namespace host

#endif
