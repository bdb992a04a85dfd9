// Where the zigzag turns, tracked in the host from the same rules the
// library follows. The line the library draws is narrowed to float bar by
// bar, and a leg whose end bars round to the same float cannot say on which
// of them it turned; the rules can. So the zigzag column comes from the
// library and the pivot list from this tracker, which follows the rules on
// the same float prices and the same double arithmetic. (Morvalen takes the
// reversal as ticks and tick value; for a percent the C API library, which
// lists pivots itself, gives both.)
#ifndef ZIGZAG_HOST_PIVOTS_H
#define ZIGZAG_HOST_PIVOTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "dates.h"

namespace host {

enum class PivotState { Start, Confirmed, Running };

struct Pivot {
    int32_t bar;
    float price;  // the bar's own high or low, as the library read it
    bool high;    // a high pivot, else a low one
    PivotState state;
    int32_t confirmed;  // the bar whose event fixed it; -1 while running
};

// The start of the line on bar 0, every confirmed pivot in order and the
// running far end of the last leg; empty when the line never starts. Each
// but the running one has the bar that fixed it: the start, the first
// event; a far end, the reversal that left it behind.
// `reversal` is the product of the two factors, as the library forms it.
std::vector<Pivot> trackPivots(const float *highs, const float *lows,
                               double reversal, int32_t barCount);

const char *stateName(PivotState state);

// The pivot list's CSV, the same for --pivots and --follow: a header, and a
// row a pivot with its bar, date, price, kind, and the bar and date that
// fixed it (-1 and no date for the running far end). Dates go in where
// `dates` holds the bars' dates; prices have `decimals` where that gives
// their float back (see formatPrice).
std::string pivotHeader(bool dated);
std::string pivotRow(const Pivot &pivot, const std::vector<int64_t> *dates,
                     DatePrecision precision, int decimals);

}  // namespace host

#endif
