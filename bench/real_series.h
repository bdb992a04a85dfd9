// Real price series for the benchmarks, each to be its own call on its own
// tick grid, as a backtest over many symbols calls the library: read at run
// time from what other packages install, never kept in the repository.
#ifndef MORVALEN_BENCH_REAL_SERIES_H
#define MORVALEN_BENCH_REAL_SERIES_H

#include <string>
#include <vector>

struct RealSeries {
    std::string name;   // e.g. "DowJones30-AA"
    std::string group;  // the data set, e.g. "DowJones30"
    std::string what;   // e.g. "daily closes"
    std::vector<float> highs, lows;
    // One unit of the last decimal that any price of the file was written
    // with: the series' tick.
    float tickValue = 0;
};

// Reads one CSV file (bench/daily_bars.h, readCsv), its prices as floats
// nearest to their decimals, in time order (a newest-first file with ISO
// dates is turned round). The columns make the bars:
// - High and Low: the bar as given;
// - else Bid and Ask: a quote, its low the bid and its high the ask;
// - else Close: the close alone, as high and low: the line over closing
//   prices. Nothing is made up between two closes; the market's bars were
//   wider, so on closes the line turns at smaller amounts than it would on
//   the same market's bars. (A bar spanning the previous close and this one
//   would make up a range, and its shared ends swallow every one-bar dip: on
//   such bars no amount turns the line more often than every 3.4 bars or
//   so.)
// Rows with a missing, non-positive or unreadable price, or a low above the
// high, are skipped. False with *error set when fewer than 20 bars remain.
bool readRealSeries(const std::string &path, RealSeries *series, std::string *error);

// Every real series to be found:
// - the data sets of the R packages fBasics and timeSeries (Debian's
//   r-cran-fbasics), written by bench/real_series.R into the folder named by
//   MORVALEN_BENCH_REAL, else into the build folder's real-series/, running
//   Rscript first (natively built hosts only; under Wine the script that
//   runs the host does it and names the folder);
// - the chart demo's daily bars (bench/daily_bars.h, dailyBarPaths), each
//   file a series.
// *report says what was read, what was skipped and why.
std::vector<RealSeries> loadRealSeries(std::string *report);

#endif
