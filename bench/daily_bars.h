// Real daily bars for the benchmarks, read at run time from files that
// another package installs: CSV with a header row that names a High and a
// Low column.
#ifndef MORVALEN_BENCH_DAILY_BARS_H
#define MORVALEN_BENCH_DAILY_BARS_H

#include <cstdint>
#include <string>
#include <vector>

// A CSV file split into its header's names and its rows' fields. The
// delimiter is whichever of comma, semicolon and tab the header holds most
// of; names and fields may be quoted; empty lines are dropped.
struct CsvTable {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;
};

bool readCsv(const std::string &path, CsvTable *table, std::string *error);

// The column of that (lower-case) name, whatever its case in the header, or
// -1.
int csvColumn(const CsvTable &table, const char *name);

// Whether the rows read (by index, in file order) run newest first: ISO
// dates in a Date column, the first later than the last.
bool newestFirst(const CsvTable &table, const std::vector<std::size_t> &rowsRead);

// One file's bars in time order, as whole ticks of 0.01.
struct DailyBars {
    std::string path;
    std::vector<std::int64_t> highs, lows;
};

// Reads one file, split by readCsv. Rows whose high or
// low is missing, not a positive number, or below the other are skipped.
// Files listed newest first (ISO dates in a Date column) are turned round.
// Returns false with *error set when the file cannot be read or holds fewer
// than kMinDailyBars usable rows.
bool readDailyBars(const std::string &path, DailyBars *bars, std::string *error);

constexpr std::size_t kMinDailyBars = 20;

// The files of daily bars: those named in MORVALEN_BENCH_BARS (separated by
// ';'), else the chart demo's.
std::vector<std::string> dailyBarPaths();

// The files the benchmarks take their bars from: those named in
// MORVALEN_BENCH_BARS (separated by ';'), else the default list; where none
// of them can be read, the made-up sample of the repository. *source says
// which it came to, for the hosts to print.
std::vector<DailyBars> loadDailyBars(std::string *source);

#endif
