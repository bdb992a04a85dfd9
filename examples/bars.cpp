/*
 * Turns a delimited price file into parallel arrays of highs, lows and, on request, dates, and
 * refuses the file at the first row it cannot trust. The header fixes the column positions and the
 * field count. Each later row is then split, parsed and checked in file order, and the arrays are
 * turned round at the end if the rows ran newest first. The table keeps the raw text, the
 * separator and the column positions, so a second pass can cut the same cells again and measure
 * what was lost by storing prices as floats. That second pass relies on the first having accepted
 * every row.
 */
#include "bars.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "csv.h"
#include "dates.h"
#include "host.h"
#include "number_format.h"

namespace host {

namespace {

// Compares without regard to case. The sizes are tested first because std::equal reads as many
// characters of b as a has, and the casts are needed because tolower is undefined for negative
// char values.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The names are owned strings, since one scratch buffer serves all the header fields in turn.
struct Header {
    std::vector<std::string> names;

    // Column `wanted`, refused when two columns bear the name.
    long find(const std::string &wanted, const std::string &where) const {
        // Positions count from zero and -1 means absent; the messages add one, so they count
        // columns from 1.
        long at = -1;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (!sameName(names[i], wanted)) continue;
            if (at >= 0)
                fail(where + ": column '" + wanted + "' appears twice, as column " +
                     std::to_string(at + 1) + " and column " + std::to_string(i + 1));
            at = static_cast<long>(i);
        }
        return at;
    }

    [[noreturn]] void missing(const std::string &wanted, const std::string &where,
                              char separator) const {
        std::string found;
        for (const std::string &n : names) found += (found.empty() ? "'" : ", '") + n + "'";
        fail(where + ": no column named '" + wanted + "' in the header; found " +
             found + " (separator " + separatorName(separator) + ")");
    }
};

// A number's text as from_chars takes it: without a leading plus.
std::string_view numberText(std::string_view text) {
    // from_chars accepts a leading minus but not a plus, so "+1.5" would otherwise be refused.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return text;
}

// A number the way it stands in the file; its decimals give the tick.
bool readNumber(std::string_view text, float *value, int *decimals) {
    text = numberText(text);
    const char *b = text.data(), *e = b + text.size();
    // Three tests are needed: an empty cell gives an error code, "12.5x" stops before the end, and
    // "inf" or "nan" parse well but are not finite.
    auto r = std::from_chars(b, e, *value);
    if (r.ec != std::errc() || r.ptr != e || !std::isfinite(*value)) return false;
    const char *dot = static_cast<const char *>(std::memchr(b, '.', e - b));
    int d = 0;
    // Trailing zeros count, so "101.250" gives 3 decimals although its value needs only 2.
    if (dot)
        for (const char *p = dot + 1; p < e && *p >= '0' && *p <= '9'; ++p) ++d;
    *decimals = d;
    return true;
}

// Which way the dates run, checked as they are read.
struct DateOrder {
    int direction = 0;  // +1 oldest first, -1 newest first, 0 not yet known
    int64_t previous = 0;
    std::string previousText, firstText, lastText;
    long firstLine = 0, lastLine = 0;
    bool any = false;

    void add(int64_t date, std::string_view text, long line, const std::string &path) {
        // Equal dates neither set nor break the direction. Dates running 5, 5, 7 settle on +1 at
        // the third row, and a 6 after that fails.
        if (any && date != previous) {
            const int step = date > previous ? 1 : -1;
            if (direction == 0) direction = step;
            if (step != direction)
                fail(path + ":" + std::to_string(line) + ": the dates are not in order: '" +
                     std::string(text) + "' follows '" + previousText + "'");
        }
        if (!any) {
            firstText = text;
            firstLine = line;
        }
        any = true;
        previous = date;
        // After the final row this holds the text of the last date, which readBars quotes when the
        // direction is wrong.
        previousText.assign(text.data(), text.size());
        lastLine = line;
    }
};

}  // namespace

Bars readBars(const std::string &path, const TableOptions &o) {
    Bars bars;
    bars.path = path;
    bars.text = readFile(path);
    const std::string &text = bars.text;
    RecordScanner scanner(text, path);
    Record record;
    if (!scanner.next(record)) fail(path + ":1: no header line");
    const std::string headerAt = path + ":" + std::to_string(record.line);
    bars.headerBegin = record.begin;
    bars.headerEnd = record.end;
    bars.separator = o.separator ? o.separator : detectSeparator(text, record);
    const char sep = bars.separator;

    std::vector<Field> fields;
    std::string scratch;
    splitRecord(text, record, sep, fields);
    Header header;
    for (const Field &f : fields) header.names.emplace_back(fieldValue(text, f, scratch));
    // Each row must have this many fields, which keeps the column positions found in the header
    // within range for all rows.
    const std::size_t fieldCount = fields.size();
    const long highAt = header.find(o.highColumn, headerAt);
    if (highAt < 0) header.missing(o.highColumn, headerAt, sep);
    const long lowAt = header.find(o.lowColumn, headerAt);
    if (lowAt < 0) header.missing(o.lowColumn, headerAt, sep);
    bars.highAt = highAt;
    bars.lowAt = lowAt;

    // The date column: the one named, or the first whose name says so. A
    // separate time column completes a date column that has no time.
    long dateAt = -1, timeAt = -1;
    if (!o.dateColumn.empty()) {
        dateAt = header.find(o.dateColumn, headerAt);
        if (dateAt < 0) header.missing(o.dateColumn, headerAt, sep);
    } else {
        // The order is a preference: with both a date and a time column, "date" is met first and
        // "time" is then looked up as its companion.
        for (const char *name : {"datetime", "timestamp", "date", "time"}) {
            dateAt = header.find(name, headerAt);
            if (dateAt >= 0) break;
        }
        if (dateAt >= 0 && sameName(header.names[dateAt], "date"))
            timeAt = header.find("time", headerAt);
    }
    bool timeOnly = dateAt >= 0 && timeAt < 0 && sameName(header.names[dateAt], "time");
    if (dateAt >= 0) bars.dateName = header.names[dateAt];

    DateOrder order;
    // Cleared only once a date has been read, so the date column can be given up on the first row
    // but not later.
    bool firstRow = true;
    while (scanner.next(record)) {
        splitRecord(text, record, sep, fields);
        auto where = [&] { return path + ":" + std::to_string(record.line); };
        if (fields.size() != fieldCount)
            fail(where() + ": expected " + std::to_string(fieldCount) +
                 " fields, found " + std::to_string(fields.size()));
        auto number = [&](long at, const std::string &column) {
            std::string_view cell = fieldValue(text, fields[at], scratch);
            float value;
            int decimals;
            if (!readNumber(cell, &value, &decimals))
                fail(where() + ": " + column + " '" + std::string(cell) +
                     "' is not a finite number");
            bars.maxDecimals = std::max(bars.maxDecimals, decimals);
            return value;
        };
        const float high = number(highAt, o.highColumn);
        const float low = number(lowAt, o.lowColumn);
        if (high < low)
            fail(where() + ": high " + formatFloat(high) + " is below low " +
                 formatFloat(low));
        bars.highs.push_back(high);
        bars.lows.push_back(low);
        // Tested after the push, so exactly INT32_MAX rows still pass and one more fails.
        if (bars.highs.size() > static_cast<std::size_t>(INT32_MAX))
            fail(where() + ": too many rows");

        if (dateAt < 0) continue;
        std::string_view cell = fieldValue(text, fields[dateAt], scratch);
        int64_t date = 0, time = 0;
        // A column named time may hold whole dates or the time of day.
        bool ok = parseDate(cell, &date) || (timeOnly && parseTimeOfDay(cell, &date));
        std::string shown(cell);
        if (ok && timeAt >= 0) {
            std::string timeScratch;
            std::string_view t = fieldValue(text, fields[timeAt], timeScratch);
            // The time cell is used only when the date has day precision, so a date with its own
            // time is not shifted twice.
            if (!t.empty() && precisionOf(date) == DatePrecision::Day) {
                ok = parseTimeOfDay(t, &time);
                date += time;
                shown += " " + std::string(t);
            }
        }
        if (!ok) {
            // A column that merely bears a date's name may hold something
            // else; one the user chose must be read.
            if (firstRow && o.dateColumn.empty()) {
                bars.warnings.push_back(where() + ": the " + bars.dateName +
                                        " column holds '" + shown +
                                        "', not a date this program reads; bars are "
                                        "numbered instead");
                // Later rows now stop at the dateAt test above. This row's prices are already
                // stored and no date has been, so the arrays stay consistent.
                dateAt = -1;
                bars.dateName.clear();
                continue;
            }
            fail(where() + ": " + bars.dateName + " '" + shown + "' is not a date");
        }
        firstRow = false;
        order.add(date, shown, record.line, path);
        if (o.keepDates) bars.dates.push_back(date);
    }
    if (bars.highs.empty())
        fail(path + ":" + std::to_string(scanner.lastLine() - 1) +
             ": no rows after the header");

    // Passes when rows run oldest first without reverse, or newest first with it. Direction 0,
    // from no dates or all equal ones, leaves the option unchecked.
    if (order.direction != 0 && (order.direction < 0) != o.reverse) {
        if (o.reverse)
            fail(path + ": the dates already run oldest first ('" + order.firstText +
                 "' on line " + std::to_string(order.firstLine) + " to '" +
                 order.previousText + "' on line " + std::to_string(order.lastLine) +
                 "); leave out --reverse");
        fail(path + ": the dates run backwards, newest first ('" + order.firstText +
             "' on line " + std::to_string(order.firstLine) + " to '" +
             order.previousText + "' on line " + std::to_string(order.lastLine) +
             "); --reverse reads the rows oldest first");
    }
    if (o.reverse) {
        // All three turn together so that one index still means one bar; dates may be empty here.
        std::reverse(bars.highs.begin(), bars.highs.end());
        std::reverse(bars.lows.begin(), bars.lows.end());
        std::reverse(bars.dates.begin(), bars.dates.end());
    }
    return bars;
}

std::string firstCoarsePrice(const Bars &bars, const TableOptions &o, double halfTick) {
    // A float is within half its spacing of any decimal; only prices whose
    // floats lie wider apart than a tick can miss by more than half of one.
    float largest = 0;
    for (std::size_t i = 0; i < bars.highs.size(); ++i)
        largest = std::max({largest, std::fabs(bars.highs[i]), std::fabs(bars.lows[i])});
    // Float spacing grows with size, so the largest price bounds the error of all. With a half
    // tick of 0.005, a largest price of 100000 has spacing 0.0078 and returns at once, while
    // 150000 has 0.0156 and needs the scan.
    const double spacing =
        static_cast<double>(std::nextafter(largest, INFINITY)) - largest;
    if (!(spacing / 2 > halfTick)) return std::string();

    RecordScanner scanner(bars.text, bars.path);
    Record record;
    std::vector<Field> fields;
    std::string scratch;
    // Steps over the header, which readBars has already found to exist.
    scanner.next(record);
    const long columns[2] = {bars.highAt, bars.lowAt};
    const std::string *wanted[2] = {&o.highColumn, &o.lowColumn};
    // Rows come in file order even if the arrays were reversed, so the first hit is the one
    // nearest the top of the file.
    while (scanner.next(record)) {
        splitRecord(bars.text, record, bars.separator, fields);
        for (int c = 0; c < 2; ++c) {
            std::string_view cell = fieldValue(bars.text, fields[columns[c]], scratch);
            const std::string_view digits = numberText(cell);
            const char *b = digits.data(), *e = b + digits.size();
            double exact;
            float held;
            // The from_chars results go unchecked because readBars parsed these same cells. The
            // double stands in for the exact text: 150000.01 is held as 150000.015625, off by
            // about 0.0056, and so is reported at a half tick of 0.005.
            std::from_chars(b, e, exact);
            std::from_chars(b, e, held);
            if (std::fabs(static_cast<double>(held) - exact) > halfTick)
                return std::to_string(record.line) + ": " + *wanted[c] + " " +
                       std::string(cell) + " is held as " + formatFloat(held);
        }
    }
    return std::string();
}

}  // namespace host

