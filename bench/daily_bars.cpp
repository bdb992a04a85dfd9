/*
 * Turns CSV files of daily prices into bars of whole ticks for the benchmarks. loadDailyBars takes
 * the list of paths from dailyBarPaths and runs readDailyBars on each, which has readCsv split the
 * text, finds the columns by name, drops unusable rows and puts the rest in time order. A file
 * that fails returns false with its reason in *error, and loadDailyBars gathers these reasons into
 * *source and goes on with the next file. Results are built in locals and moved out on success, so
 * a failed read leaves the caller's table or bars as they were.
 */
#include "daily_bars.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Daily bars of 19 stocks, June to December 2017, that Debian's
// qt5-quick-demos installs as the sample data of a chart demo (one of two
// near-identical share classes left out). Their daily ranges run from 0.40
// to 14 dollars, so that one amount turns the line every bar in some blocks
// and rarely in others; the more bars there are to draw blocks from, the
// less a branch predictor can learn them by heart.
#ifndef MORVALEN_BENCH_BARS_DIR
#define MORVALEN_BENCH_BARS_DIR \
    "/usr/lib/x86_64-linux-gnu/qt5/examples/demos/stocqt/content/data/"
#endif
// The repository's made-up sample, where none of those is installed.
#ifndef MORVALEN_BENCH_SAMPLE
#define MORVALEN_BENCH_SAMPLE "examples/data/sample.csv"
#endif

namespace {

// Starts with one empty field, so n delimiters give n + 1 fields: "a,,b" gives three, the middle
// one empty, and columns keep their positions.
std::vector<std::string> split(const std::string &line, char delimiter) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == delimiter) fields.emplace_back();
        else fields.back() += c;
    }
    for (std::string &f : fields) {
        // Spaces and quotes are stripped from both ends in any mix. The b < e bound makes a field
        // of nothing else come out empty.
        std::size_t b = 0, e = f.size();
        while (b < e && (std::isspace(static_cast<unsigned char>(f[b])) || f[b] == '"')) ++b;
        while (e > b && (std::isspace(static_cast<unsigned char>(f[e - 1])) || f[e - 1] == '"')) --e;
        f = f.substr(b, e - b);
    }
    return fields;
}

std::string lower(std::string s) {
    // The cast matters: std::tolower is undefined for a negative char, which a UTF-8 byte can be.
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A price in whole ticks, or -1 where the field is no positive number.
std::int64_t ticksOf(const std::string &field) {
    if (field.empty()) return -1;
    char *end = nullptr;
    const double v = std::strtod(field.c_str(), &end);
    // The number must fill the whole field, so "12.5x" is refused. The cap of 1e9 keeps the tick
    // count at or below 1e11, well inside 64 bits.
    if (end != field.c_str() + field.size() || !std::isfinite(v) || v <= 0 ||
        v > 1e9)
        return -1;
    // Rounded, not cut: 0.29 * 100 comes out just under 29 in binary, and truncation would give
    // 28.
    return std::llround(v * 100);
}

}  // namespace

bool readCsv(const std::string &path, CsvTable *table, std::string *error) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = path + ": cannot be opened";
        return false;
    }
    std::string text;
    char buffer[1 << 16];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        text.append(buffer, got);
    std::fclose(f);
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);  // UTF-8 mark

    std::vector<std::string> lines;
    std::string line;
    // Either character ends a line, so CRLF makes an empty line between the two, which is dropped
    // like a blank one.
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // The last line may lack a line break.
    if (!line.empty()) lines.push_back(line);
    if (lines.empty()) {
        *error = path + ": empty";
        return false;
    }

    // Only a strictly larger count replaces the choice, so a tie goes to the earlier candidate,
    // and a header with none of them stays one comma-split column.
    char delimiter = ',';
    std::size_t most = 0;
    for (char d : {',', ';', '\t'}) {
        const std::size_t count = static_cast<std::size_t>(
            std::count(lines[0].begin(), lines[0].end(), d));
        if (count > most) most = count, delimiter = d;
    }
    CsvTable read;
    read.names = split(lines[0], delimiter);
    for (std::size_t i = 1; i < lines.size(); ++i)
        read.rows.push_back(split(lines[i], delimiter));
    *table = std::move(read);
    return true;
}

int csvColumn(const CsvTable &table, const char *name) {
    // Where a name occurs twice, the leftmost column wins.
    for (std::size_t i = 0; i < table.names.size(); ++i)
        if (lower(table.names[i]) == name) return static_cast<int>(i);
    return -1;
}

// Checks the shape of the first ten characters only, so a time may follow the date and month 13
// passes.
bool isoDate(const std::string &s) {
    if (s.size() < 10 || s[4] != '-' || s[7] != '-') return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

bool newestFirst(const CsvTable &table, const std::vector<std::size_t> &rowsRead) {
    const int date = csvColumn(table, "date");
    if (date < 0 || rowsRead.empty()) return false;
    const auto field = [&](std::size_t row) -> std::string {
        const std::vector<std::string> &r = table.rows[row];
        return date < static_cast<int>(r.size()) ? r[date] : std::string();
    };
    const std::string first = field(rowsRead.front()), last = field(rowsRead.back());
    // Fixed-width ISO dates sort as text in time order: "2017-12-29" > "2017-06-01" means newest
    // first. Equal or malformed dates leave the file's order alone.
    return isoDate(first) && isoDate(last) && first > last;
}

bool readDailyBars(const std::string &path, DailyBars *bars, std::string *error) {
    CsvTable table;
    if (!readCsv(path, &table, error)) return false;
    const int high = csvColumn(table, "high"), low = csvColumn(table, "low");
    if (high < 0 || low < 0) {
        *error = path + ": no High and Low columns in the header";
        return false;
    }

    DailyBars read;
    read.path = path;
    std::vector<std::size_t> rowsRead;
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const std::vector<std::string> &fields = table.rows[i];
        // The row must reach the further of the two columns: with High at 2 and Low at 3, it needs
        // four fields.
        if (static_cast<int>(fields.size()) <= std::max(high, low)) continue;
        const std::int64_t h = ticksOf(fields[high]), l = ticksOf(fields[low]);
        if (h < 0 || l < 0 || l > h) continue;
        read.highs.push_back(h);
        read.lows.push_back(l);
        // Indexes into table.rows, which differ from positions in highs once a row has been
        // skipped.
        rowsRead.push_back(i);
    }
    if (read.highs.size() < kMinDailyBars) {
        *error = path + ": fewer than " + std::to_string(kMinDailyBars) +
                 " bars with a high and a low";
        return false;
    }
    if (newestFirst(table, rowsRead)) {
        // Both are reversed together, so that highs[i] and lows[i] stay the same day.
        std::reverse(read.highs.begin(), read.highs.end());
        std::reverse(read.lows.begin(), read.lows.end());
    }
    *bars = std::move(read);
    return true;
}

std::vector<std::string> dailyBarPaths() {
    std::vector<std::string> paths;
    const char *named = std::getenv("MORVALEN_BENCH_BARS");
    // A variable set to nothing counts as unset.
    if (named && *named) {
        for (const std::string &p : split(named, ';'))
            if (!p.empty()) paths.push_back(p);
    } else {
        for (const char *name :
             {"AAPL", "ADSK", "AMD", "AMZN", "CSCO", "EA", "EBAY", "FB", "GOOG",
              "INTC", "MSFT", "NCLH", "NFLX", "NTAP", "NVDA", "PYPL", "QCOM",
              "TSLA", "TXN"})
            paths.push_back(std::string(MORVALEN_BENCH_BARS_DIR) + name + ".csv");
    }
    return paths;
}

std::vector<DailyBars> loadDailyBars(std::string *source) {
    const std::vector<std::string> paths = dailyBarPaths();

    std::vector<DailyBars> files;
    std::string errors;
    std::size_t bars = 0;
    for (const std::string &p : paths) {
        DailyBars b;
        std::string error;
        if (readDailyBars(p, &b, &error)) {
            // Counted before the move, after which b.highs can't be relied on.
            bars += b.highs.size();
            files.push_back(std::move(b));
        } else {
            errors += "\n  " + error;
        }
    }
    // One readable file is enough to keep the sample out. If the sample fails too, the result is
    // empty and *source starts with "none:".
    if (files.empty()) {
        DailyBars b;
        std::string error;
        if (readDailyBars(MORVALEN_BENCH_SAMPLE, &b, &error)) {
            *source = "made-up sample " + b.path + " (" +
                      std::to_string(b.highs.size()) + " bars); real bars " +
                      "not found:" + errors;
            files.push_back(std::move(b));
        } else {
            *source = "none: " + error + errors;
        }
        return files;
    }
    // The folder once, where the files share it.
    std::string folder = files[0].path.substr(0, files[0].path.rfind('/') + 1);
    // One file outside the first one's folder clears it, and full paths are printed. Otherwise
    // "/a/x.csv" and "/a/y.csv" print as "/a/" once, then "x.csv" and "y.csv".
    for (const DailyBars &b : files)
        if (b.path.compare(0, folder.size(), folder) != 0) folder.clear();
    *source = std::to_string(bars) + " daily bars from " +
              std::to_string(files.size()) + " files" +
              (folder.empty() ? "" : " in " + folder) + ":";
    for (const DailyBars &b : files) *source += " " + b.path.substr(folder.size());
    if (!errors.empty()) *source += "; skipped:" + errors;
    return files;
}
