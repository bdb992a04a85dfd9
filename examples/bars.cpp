/*
 * Turns a delimited text table into checked high and low prices in time order, and later checks
 * how closely floats hold those prices. readBars drives the reading: the first record goes through
 * readColumns, each later one through readRow, and the dates through an order check that decides
 * whether the file's direction agrees with the reverse option. The Columns object is shared by all
 * rows and changes as they are read, so rows must be read in file order. The file's text is kept
 * in Bars, since firstCoarsePrice cuts the same records again and compares each price as written
 * with its float.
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

bool sameName(std::string_view a, std::string_view b) {
    // Sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts are needed because tolower is undefined for negative char values.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

struct Header {
    std::vector<std::string> names;

    // Column `wanted`, refused when two columns bear the name.
    long find(const std::string &wanted, const std::string &where) const {
        // Gives -1 when no column matches. Case is ignored, so 'High' and 'HIGH' in one header
        // count as the same name twice and are refused.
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
    // std::from_chars accepts a minus sign but not a plus, so '+1.5' would otherwise be refused.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return text;
}

// A number the way it stands in the file; its decimals give the tick.
bool readNumber(std::string_view text, float *value, int *decimals) {
    text = numberText(text);
    const char *b = text.data(), *e = b + text.size();
    auto r = std::from_chars(b, e, *value);
    // The end check refuses trailing text, as in '12.5x'; the finite check refuses 'inf' and
    // 'nan', which from_chars reads without error. An empty cell fails here as well.
    if (r.ec != std::errc() || r.ptr != e || !std::isfinite(*value)) return false;
    const char *dot = static_cast<const char *>(std::memchr(b, '.', e - b));
    // Trailing zeros count, since they show the precision the file is written in: '101.50' gives 2
    // and '101' gives 0.
    int d = 0;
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

    // Equal neighbours are accepted and settle nothing; the first change sets the direction and
    // each later change must agree. Dates 5, 5, 6 set +1, and a following 4 fails. The flag any
    // keeps the first row from being compared with the initial zero.
    void add(int64_t date, std::string_view text, long line, const std::string &path) {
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
        previousText.assign(text.data(), text.size());
        lastLine = line;
    }
};

}  // namespace

Columns readColumns(const std::string &text, const Record &record, const TableOptions &o,
                    const std::string &headerAt) {
    Columns c;
    c.separator = o.separator ? o.separator : detectSeparator(text, record);
    const char sep = c.separator;
    std::vector<Field> fields;
    std::string scratch;
    splitRecord(text, record, sep, fields);
    Header header;
    // The name is copied into a string of its own, because scratch is used again for the next
    // field.
    for (const Field &f : fields) header.names.emplace_back(fieldValue(text, f, scratch));
    c.fieldCount = fields.size();
    c.highAt = header.find(o.highColumn, headerAt);
    if (c.highAt < 0) header.missing(o.highColumn, headerAt, sep);
    c.lowAt = header.find(o.lowColumn, headerAt);
    if (c.lowAt < 0) header.missing(o.lowColumn, headerAt, sep);

    // The date column: the one named, or the first whose name says so. A
    // separate time column completes a date column that has no time.
    if (!o.dateColumn.empty()) {
        c.dateAt = header.find(o.dateColumn, headerAt);
        if (c.dateAt < 0) header.missing(o.dateColumn, headerAt, sep);
    } else {
        // The order of this list decides, not the order of the columns: with both 'time' and
        // 'date' in the header, 'date' is taken and 'time' can then complete it.
        for (const char *name : {"datetime", "timestamp", "date", "time"}) {
            c.dateAt = header.find(name, headerAt);
            if (c.dateAt >= 0) break;
        }
        if (c.dateAt >= 0 && sameName(header.names[c.dateAt], "date"))
            c.timeAt = header.find("time", headerAt);
    }
    // This also holds when the user named the time column, so its cells may be times of day in
    // either case.
    c.timeOnly = c.dateAt >= 0 && c.timeAt < 0 && sameName(header.names[c.dateAt], "time");
    if (c.dateAt >= 0) c.dateName = header.names[c.dateAt];
    c.dateChosen = !o.dateColumn.empty();
    return c;
}

Row readRow(const std::string &text, const Record &record, Columns &c, const TableOptions &o,
            const std::string &where, std::vector<Field> &fields, std::string &scratch,
            std::vector<std::string> &warnings) {
    Row row;
    splitRecord(text, record, c.separator, fields);
    // Every column index came from a header with fieldCount fields, so this check is what keeps
    // the lookups below within fields.
    if (fields.size() != c.fieldCount)
        fail(where + ": expected " + std::to_string(c.fieldCount) + " fields, found " +
             std::to_string(fields.size()));
    auto number = [&](long at, const std::string &column) {
        std::string_view cell = fieldValue(text, fields[at], scratch);
        float value;
        int decimals;
        if (!readNumber(cell, &value, &decimals))
            fail(where + ": " + column + " '" + std::string(cell) + "' is not a finite number");
        // The larger count of the two prices is kept: a high of 10.5 and a low of 10.25 give 2.
        row.decimals = std::max(row.decimals, decimals);
        return value;
    };
    row.high = number(c.highAt, o.highColumn);
    row.low = number(c.lowAt, o.lowColumn);
    // Equal high and low pass; a bar may have no range.
    if (row.high < row.low)
        fail(where + ": high " + formatFloat(row.high) + " is below low " + formatFloat(row.low));
    if (c.dateAt < 0) return row;

    std::string_view cell = fieldValue(text, fields[c.dateAt], scratch);
    int64_t date = 0, time = 0;
    // A column named time may hold whole dates or the time of day.
    bool ok = parseDate(cell, &date) || (c.timeOnly && parseTimeOfDay(cell, &date));
    row.shown = std::string(cell);
    if (ok && c.timeAt >= 0) {
        std::string timeScratch;
        std::string_view t = fieldValue(text, fields[c.timeAt], timeScratch);
        // The time is added only to a date of day precision; a cell that already holds a time
        // would otherwise have a second one added. An empty time cell leaves the date as it is.
        if (!t.empty() && precisionOf(date) == DatePrecision::Day) {
            ok = parseTimeOfDay(t, &time);
            date += time;
            row.shown += " " + std::string(t);
        }
    }
    if (!ok) {
        // A column that merely bears a date's name may hold something else;
        // one the user chose must be read.
        if (!c.dateSeen && !c.dateChosen) {
            warnings.push_back(where + ": the " + c.dateName + " column holds '" + row.shown +
                               "', not a date this program reads; bars are numbered instead");
            // With dateAt at -1 later rows return before the date is read, so the warning is given
            // once. This can happen only before any row has given a date, so a table's rows are
            // either all dated or all undated.
            c.dateAt = -1;
            c.dateName.clear();
            return row;
        }
        fail(where + ": " + c.dateName + " '" + row.shown + "' is not a date");
    }
    c.dateSeen = true;
    row.dated = true;
    row.date = date;
    return row;
}

Bars readBars(const std::string &path, const TableOptions &o) {
    Bars bars;
    bars.path = path;
    bars.text = readFile(path);
    const std::string &text = bars.text;
    RecordScanner scanner(text, path);
    Record record;
    if (!scanner.next(record)) fail(path + ":1: no header line");
    bars.headerBegin = record.begin;
    bars.headerEnd = record.end;
    Columns c = readColumns(text, record, o, path + ":" + std::to_string(record.line));
    bars.separator = c.separator;
    bars.highAt = c.highAt;
    bars.lowAt = c.lowAt;
    bars.dateName = c.dateName;

    std::vector<Field> fields;
    std::string scratch;
    DateOrder order;
    while (scanner.next(record)) {
        const std::string where = path + ":" + std::to_string(record.line);
        const Row row = readRow(text, record, c, o, where, fields, scratch, bars.warnings);
        bars.maxDecimals = std::max(bars.maxDecimals, row.decimals);
        bars.highs.push_back(row.high);
        bars.lows.push_back(row.low);
        // Bar counts are passed to the C API as int32_t, so a longer table could not be handed
        // over.
        if (bars.highs.size() > static_cast<std::size_t>(INT32_MAX))
            fail(where + ": too many rows");
        if (!row.dated) continue;
        order.add(row.date, row.shown, record.line, path);
        if (o.keepDates) bars.dates.push_back(row.date);
    }
    // Taken again after the rows, because readRow clears the name when it drops the date column.
    bars.dateName = c.dateName;
    if (bars.highs.empty())
        fail(path + ":" + std::to_string(scanner.lastLine() - 1) +
             ": no rows after the header");

    // A direction of 0 means there are no dates or they are all equal; then the reverse option is
    // taken at its word. Otherwise newest first needs the option and oldest first must not have
    // it.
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
        // All three are turned together so that one index stays one bar; dates is empty when not
        // kept. The text stays in file order.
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
    // tick of 0.005, prices near 100 lie about 0.000008 apart and the file is not scanned again;
    // from 131072 the spacing is 0.015625, its half 0.0078 exceeds 0.005, and the scan runs.
    const double spacing =
        static_cast<double>(std::nextafter(largest, INFINITY)) - largest;
    if (!(spacing / 2 > halfTick)) return std::string();

    RecordScanner scanner(bars.text, bars.path);
    Record record;
    std::vector<Field> fields;
    std::string scratch;
    // Steps over the header record.
    scanner.next(record);
    const long columns[2] = {bars.highAt, bars.lowAt};
    const std::string *wanted[2] = {&o.highColumn, &o.lowColumn};
    while (scanner.next(record)) {
        // Field counts and numbers are not checked again, since readBars has already accepted
        // these records with the same separator and columns.
        splitRecord(bars.text, record, bars.separator, fields);
        for (int c = 0; c < 2; ++c) {
            std::string_view cell = fieldValue(bars.text, fields[columns[c]], scratch);
            const std::string_view digits = numberText(cell);
            const char *b = digits.data(), *e = b + digits.size();
            double exact;
            float held;
            // The double stands in for the written decimal, and the float is parsed from the text
            // just as readNumber did it. For example, 131072.01 is held as 131072.015625, which is
            // 0.005625 off and so beyond a half tick of 0.005.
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

