/*
 * Turns price files on disk into in-memory series, and tells in one text what was found.
 * loadRealSeries draws on two sources in turn: the folder an R script fills, walked through its
 * index.tsv, and then the chart demo's files. Both go through readRealSeries, which picks the
 * columns, filters the rows, puts them in time order and derives the tick. A source or file that
 * fails adds a reason to the report and the rest are still read, so the result may be empty.
 */
#include "real_series.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "daily_bars.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

// Where the R series are written and read: a build folder's, set by the
// build; and the script that writes them.
#ifndef MORVALEN_BENCH_REAL_DIR
#define MORVALEN_BENCH_REAL_DIR "real-series"
#endif
#ifndef MORVALEN_BENCH_R_SCRIPT
#define MORVALEN_BENCH_R_SCRIPT "bench/real_series.R"
#endif

namespace {

// Counts the digits after the first point as written, trailing zeros included, and stops at the
// first other character: "12.340" gives 3, "12" gives 0.
int decimalsOf(const std::string &field) {
    const std::size_t dot = field.find('.');
    if (dot == std::string::npos) return 0;
    std::size_t end = dot + 1;
    while (end < field.size() && std::isdigit(static_cast<unsigned char>(field[end]))) ++end;
    return static_cast<int>(end - dot - 1);
}

// The whole field must be a number: strtof alone would take the 12.5 of "12.5x", hence the check
// on where it stopped. It also accepts "nan" and "inf", which the finite test turns away. *price
// is written only on success.
bool priceOf(const std::string &field, float *price) {
    if (field.empty()) return false;
    char *end = nullptr;
    const float v = std::strtof(field.c_str(), &end);
    if (end != field.c_str() + field.size() || !std::isfinite(v) || v <= 0) return false;
    *price = v;
    return true;
}

// Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
// name. Only the last extension goes.
std::string baseName(const std::string &path) {
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Works from the right, so that an insertion never shifts a place still to come: 1234567 becomes
// 1234,567 and then 1,234,567.
std::string withCommas(std::size_t n) {
    std::string s = std::to_string(n);
    for (int at = static_cast<int>(s.size()) - 3; at > 0; at -= 3) s.insert(static_cast<std::size_t>(at), ",");
    return s;
}

#ifndef _WIN32
// Runs the R script into `dir`; false with *why set where R or the packages
// are missing or the script failed.
bool writeRSeries(const std::string &dir, std::string *why) {
    // Standard error joins the pipe so that a failing script's own message can become *why.
    const std::string command = "Rscript --vanilla '" MORVALEN_BENCH_R_SCRIPT "' '" + dir + "' 2>&1";
    std::FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *why = "cannot run Rscript";
        return false;
    }
    std::string said;
    char buffer[512];
    // Read to the end before pclose, which waits for the child: a child still writing would
    // otherwise lose its reader.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        said.append(buffer, got);
    const int status = pclose(pipe);
    while (!said.empty() && std::isspace(static_cast<unsigned char>(said.back()))) said.pop_back();
    if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    // 127 is the shell's status for a command it cannot find.
    if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 127)
        *why = "R is not installed (apt-get install r-cran-fbasics)";
    else
        *why = said.empty() ? "Rscript failed" : said;
    return false;
}
#endif

}  // namespace

bool readRealSeries(const std::string &path, RealSeries *series, std::string *error) {
    CsvTable table;
    if (!readCsv(path, &table, error)) return false;
    int high = csvColumn(table, "high"), low = csvColumn(table, "low");
    if (high < 0 || low < 0) {
        high = csvColumn(table, "ask");
        low = csvColumn(table, "bid");
    }
    // One column serves as both, so each bar has no height. From here on both indexes are valid or
    // both are negative, which is why testing high alone is enough below.
    if (high < 0 || low < 0) high = low = csvColumn(table, "close");
    if (high < 0) {
        *error = path + ": no High and Low, Bid and Ask, or Close column in the header";
        return false;
    }

    // Filled apart and moved out at the end, so a failed read leaves *series as it was.
    RealSeries read;
    std::vector<std::size_t> rowsRead;
    int decimals = 0;
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const std::vector<std::string> &fields = table.rows[i];
        if (static_cast<int>(fields.size()) <= std::max(high, low)) continue;
        float h, l;
        if (!priceOf(fields[high], &h) || !priceOf(fields[low], &l) || l > h) continue;
        // Only rows that are kept count towards the tick.
        decimals = std::max({decimals, decimalsOf(fields[high]), decimalsOf(fields[low])});
        read.highs.push_back(h);
        read.lows.push_back(l);
        rowsRead.push_back(i);
    }
    if (read.highs.size() < kMinDailyBars) {
        *error = path + ": fewer than " + std::to_string(kMinDailyBars) + " prices";
        return false;
    }
    // rowsRead gives the table row behind each kept bar, since skipped rows make the two
    // numberings differ.
    if (newestFirst(table, rowsRead)) {
        std::reverse(read.highs.begin(), read.highs.end());
        std::reverse(read.lows.begin(), read.lows.end());
    }
    // Parsed from text to get the float nearest the decimal: two decimals make "1e-2", 0.01, and
    // none make "1e-0", 1.
    read.tickValue = std::strtof(("1e-" + std::to_string(decimals)).c_str(), nullptr);
    *series = std::move(read);
    return true;
}

std::vector<RealSeries> loadRealSeries(std::string *report) {
    std::vector<RealSeries> all;
    std::string skipped;

    const char *named = std::getenv("MORVALEN_BENCH_REAL");
    const std::string dir = named && *named ? named : MORVALEN_BENCH_REAL_DIR;
    bool haveR = true;
#ifndef _WIN32
    // A folder named in the environment is read as it stands, without running the script; an empty
    // variable counts as unset.
    if (!(named && *named)) {
        std::string why;
        haveR = writeRSeries(dir, &why);
        if (!haveR) skipped += "\n    the R packages' series: " + why;
    }
#endif
    if (haveR) {
        const std::string indexPath = dir + "/index.tsv";
        CsvTable index;
        std::string error;
        if (!readCsv(indexPath, &index, &error)) {
            skipped += "\n    the R packages' series: " + error +
                       " (Rscript --vanilla bench/real_series.R DIR writes it)";
        } else {
            // Read as a table whose first line is an entry too.
            index.rows.insert(index.rows.begin(), index.names);
            for (const std::vector<std::string> &entry : index.rows) {
                if (entry.size() < 3) continue;
                RealSeries s;
                if (!readRealSeries(dir + "/" + entry[0], &s, &error)) {
                    skipped += "\n    " + error;
                    continue;
                }
                // Set after the read, which replaces the whole struct, these fields included.
                s.name = baseName(entry[0]);
                s.group = entry[1];
                s.what = entry[2];
                all.push_back(std::move(s));
            }
        }
    }

    // Held back until all the files are tried, because the heading they go under depends on
    // whether any was read.
    std::string demoErrors;
    bool anyDemo = false;
    for (const std::string &path : dailyBarPaths()) {
        RealSeries s;
        std::string error;
        if (!readRealSeries(path, &s, &error)) {
            demoErrors += "\n      " + error;
            continue;
        }
        s.name = baseName(path);
        s.group = "chart demo";
        s.what = "daily bars";
        all.push_back(std::move(s));
        anyDemo = true;
    }
    if (!anyDemo)
        skipped += "\n    the chart demo's daily bars (apt-get install --no-install-recommends "
                   "qt5-quick-demos):" + demoErrors;
    else if (!demoErrors.empty())
        skipped += "\n    of the chart demo's daily bars:" + demoErrors;

    // One line a data set, in the order read.
    std::size_t bars = 0;
    std::vector<std::string> groups;
    for (const RealSeries &s : all) {
        bars += s.highs.size();
        if (std::find(groups.begin(), groups.end(), s.group) == groups.end())
            groups.push_back(s.group);
    }
    *report = all.empty() ? std::string("none")
                          : std::to_string(all.size()) + " series, " + withCommas(bars) + " bars";
    for (const std::string &g : groups) {
        std::size_t count = 0, groupBars = 0;
        std::string what, ticks;
        for (const RealSeries &s : all) {
            if (s.group != g) continue;
            ++count;
            groupBars += s.highs.size();
            // The last series' description stands for the whole group.
            what = s.what;
            char tick[32];
            std::snprintf(tick, sizeof tick, "%g", static_cast<double>(s.tickValue));
            if (ticks.find(tick) == std::string::npos) ticks += (ticks.empty() ? "" : "/") + std::string(tick);
        }
        *report += "\n  " + g + ": " + std::to_string(count) + " x " + what + ", " +
                   withCommas(groupBars) + " bars, tick " + ticks;
    }
    if (!skipped.empty()) *report += "\n  skipped:" + skipped;
    return all;
}
