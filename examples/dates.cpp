/*
 * Turns date text into a millisecond count and back by integer arithmetic alone. parseDate picks
 * the layout from the length and the characters at fixed places, a Reader takes the digit groups
 * in order, and daysFromCivil and readTime supply the two parts of the sum. civilFromMs undoes the
 * day count for formatDate, while precisionOf finds the coarsest precision that loses nothing of a
 * value.
 */
#include "dates.h"

#include <cstdio>

namespace host {

namespace {

constexpr int64_t kDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, int m, int d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // falls in era -1, not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 2024-03-15, era is 5, yoe 24, doy 14 and doe 8780, which gives 730485 + 8780 - 719468 =
    // 19797 days.
    return era * 146097 + doe - 719468;
}

bool leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int64_t y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

// A cursor over the text that reads fixed-width digit groups.
struct Reader {
    std::string_view s;
    std::size_t at = 0;

    bool done() const { return at == s.size(); }
    bool peek(char c) const { return at < s.size() && s[at] == c; }
    bool take(char c) {
        if (!peek(c)) return false;
        ++at;
        return true;
    }
    // All or nothing: on failure neither the cursor nor *value changes. The cursor never passes
    // the end, so the subtraction below cannot wrap.
    bool digits(int count, int64_t *value) {
        if (s.size() - at < static_cast<std::size_t>(count)) return false;
        int64_t v = 0;
        for (int k = 0; k < count; ++k) {
            char c = s[at + k];
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        at += count;
        *value = v;
        return true;
    }
};

// HH:MM[:SS[.fff]], and with `zone`, an optional Z or +HH:MM after it.
bool readTime(Reader &r, bool zone, int64_t *ms) {
    int64_t h, m, sec = 0, frac = 0;
    if (!r.digits(2, &h) || !r.take(':') || !r.digits(2, &m)) return false;
    if (r.take(':')) {
        if (!r.digits(2, &sec)) return false;
        if (r.take('.') || r.take(',')) {
            // The first digit counts hundreds of milliseconds, so .25 gives 250. After three
            // digits scale is 0 and further ones are read but add nothing.
            int64_t scale = 100;
            bool any = false;
            while (!r.done() && r.s[r.at] >= '0' && r.s[r.at] <= '9') {
                frac += (r.s[r.at++] - '0') * scale;
                scale /= 10;
                any = true;
            }
            if (!any) return false;
        }
    }
    // Second 60 is let through for leap seconds and runs into the next minute.
    if (h > 23 || m > 59 || sec > 60) return false;
    int64_t value = ((h * 60 + m) * 60 + sec) * 1000 + frac;
    if (zone && !r.done()) {
        if (r.take('Z')) {
        } else if (r.peek('+') || r.peek('-')) {
            int64_t sign = r.s[r.at++] == '-' ? -1 : 1, zh, zm = 0;
            if (!r.digits(2, &zh)) return false;
            // Minutes may follow with or without the colon, or be left out: +05:30, +0530 and +05
            // all pass.
            if (r.take(':') || !r.done())
                if (!r.digits(2, &zm)) return false;
            // Takes the offset out to reach UTC. The result can leave the day: 01:00+02:00 gives
            // -3600000, which parseDate's sum carries into the previous date.
            value -= sign * (zh * 60 + zm) * 60000;
        }
    }
    *ms = value;
    return true;
}

}  // namespace

bool parseDate(std::string_view text, int64_t *ms) {
    if (text.empty()) return false;
    bool allDigits = true;
    for (char c : text) allDigits = allDigits && c >= '0' && c <= '9';
    Reader r{text};
    int64_t y = 0, mo = 0, d = 0;
    if (allDigits && (text.size() == 9 || text.size() == 10 ||
                      text.size() == 12 || text.size() == 13)) {
        int64_t v = 0;
        r.digits(static_cast<int>(text.size()), &v);
        *ms = text.size() <= 10 ? v * 1000 : v;
        return true;
    }
    if (allDigits && text.size() == 8) {
        r.digits(4, &y);
        r.digits(2, &mo);
        r.digits(2, &d);
    } else if (text.size() >= 10 && (text[4] == '-' || text[4] == '/')) {
        // The length test comes first, so index 4 exists. The same separator must appear twice:
        // 2024-03/15 is refused.
        const char sep = text[4];
        if (!r.digits(4, &y) || !r.take(sep) || !r.digits(2, &mo) || !r.take(sep) ||
            !r.digits(2, &d))
            return false;
    } else if (text.size() >= 10 && text[2] == '.') {
        if (!r.digits(2, &d) || !r.take('.') || !r.digits(2, &mo) || !r.take('.') ||
            !r.digits(4, &y))
            return false;
    } else {
        return false;
    }
    // The month is checked before daysInMonth uses it as a table index.
    if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, static_cast<int>(mo)))
        return false;
    int64_t time = 0;
    if (!r.done()) {
        if (!(r.take('T') || r.take(' '))) return false;
        while (r.take(' ')) {
        }
        if (!readTime(r, true, &time)) return false;
    }
    if (!r.done()) return false;
    *ms = daysFromCivil(y, static_cast<int>(mo), static_cast<int>(d)) * kDay + time;
    return true;
}

bool parseTimeOfDay(std::string_view text, int64_t *ms) {
    // With no zone allowed, the Z of 09:30Z stays unread and done() refuses it. *ms may already be
    // set by then, so use it only when the result is true.
    Reader r{text};
    return readTime(r, false, ms) && r.done();
}

Civil civilFromMs(int64_t ms) {
    // Rounds down for times before 1970: -1 ms belongs to day -1, 1969-12-31.
    int64_t z = (ms >= 0 ? ms : ms - (kDay - 1)) / kDay + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. The last term keeps the era's final day,
    // 146096, in year 399 instead of 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2), m, d};
}

DatePrecision precisionOf(int64_t ms) {
    // The remainder of a negative time is negative; adding a day and reducing again brings it into
    // 0 to kDay - 1.
    int64_t inDay = ((ms % kDay) + kDay) % kDay;
    if (inDay % 1000) return DatePrecision::Millisecond;
    if (inDay % 60000) return DatePrecision::Second;
    if (inDay) return DatePrecision::Minute;
    return DatePrecision::Day;
}

// Parts finer than the precision are cut off, not rounded.
std::string formatDate(int64_t ms, DatePrecision precision) {
    const Civil c = civilFromMs(ms);
    const int64_t inDay = ((ms % kDay) + kDay) % kDay;
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d",
                          static_cast<long long>(c.year), c.month, c.day);
    if (precision != DatePrecision::Day)
        n += std::snprintf(buf + n, sizeof buf - n, " %02d:%02d",
                           static_cast<int>(inDay / 3600000),
                           static_cast<int>(inDay / 60000 % 60));
    if (precision == DatePrecision::Second || precision == DatePrecision::Millisecond)
        n += std::snprintf(buf + n, sizeof buf - n, ":%02d",
                           static_cast<int>(inDay / 1000 % 60));
    if (precision == DatePrecision::Millisecond)
        std::snprintf(buf + n, sizeof buf - n, ".%03d",
                      static_cast<int>(inDay % 1000));
    return buf;
}

}  // namespace host
