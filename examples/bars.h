// The price table: the high and low of every bar, checked, in time order,
// with the dates when the file has them.
#ifndef ZIGZAG_HOST_BARS_H
#define ZIGZAG_HOST_BARS_H

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct TableOptions {
    std::string highColumn = "high";
    std::string lowColumn = "low";
    std::string dateColumn;  // empty: found by name, if there is one
    char separator = 0;      // 0: detected from the header
    bool reverse = false;    // the file runs newest first
    bool keepDates = false;  // the chart or the pivot list shows them
};

struct Bars {
    std::string path;
    std::string text;                // the file; rows are cut from it again
    char separator = ',';
    std::size_t headerBegin = 0, headerEnd = 0;
    long highAt = -1, lowAt = -1;    // the high and low columns
    std::vector<float> highs, lows;  // in time order
    std::vector<int64_t> dates;      // in time order, when kept
    std::string dateName;            // the date column used, if any
    int maxDecimals = 0;             // most decimals in a high or low
    std::vector<std::string> warnings;  // said once the file proved good
};

Bars readBars(const std::string &path, const TableOptions &options);

// The first high or low a float holds more than `halfTick` away from its
// text, as "line: column text is held as value"; empty when there is none.
std::string firstCoarsePrice(const Bars &bars, const TableOptions &options,
                             double halfTick);

}  // namespace host

#endif
