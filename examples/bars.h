// The price table: the high and low of every bar, checked, in time order,
// with the dates when the file has them.
#ifndef ZIGZAG_HOST_BARS_H
#define ZIGZAG_HOST_BARS_H

#include <cstdint>
#include <string>
#include <vector>

#include "csv.h"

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

// The columns of a table, as its header line names them.
struct Columns {
    char separator = ',';
    std::size_t fieldCount = 0;
    long highAt = -1, lowAt = -1;
    long dateAt = -1, timeAt = -1;  // -1: none
    bool timeOnly = false;          // the date column is named time
    bool dateChosen = false;        // named with --date: it must be read
    bool dateSeen = false;          // a row has given a date already
    std::string dateName;
};

// The header record's columns; fails, naming `headerAt`, when one is missing.
Columns readColumns(const std::string &text, const Record &header,
                    const TableOptions &options, const std::string &headerAt);

// One row's high, low and date (when the table has dates).
struct Row {
    float high = 0, low = 0;
    int decimals = 0;  // the most decimals of the two prices
    bool dated = false;
    int64_t date = 0;
    std::string shown;  // the date as the row has it
};

// Reads one record; fails, naming `where`, for a bad one. A first row whose
// date cannot be read drops the date column of a table that did not name it
// with --date, with a warning: the bars are numbered instead.
Row readRow(const std::string &text, const Record &record, Columns &columns,
            const TableOptions &options, const std::string &where,
            std::vector<Field> &fields, std::string &scratch,
            std::vector<std::string> &warnings);

// The first high or low a float holds more than `halfTick` away from its
// text, as "line: column text is held as value"; empty when there is none.
std::string firstCoarsePrice(const Bars &bars, const TableOptions &options,
                             double halfTick);

}  // namespace host

#endif
