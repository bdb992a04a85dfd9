// Where the zigzag turns, tracked in the host from the same rules the
// library follows. The line the library draws is narrowed to float bar by
// bar, and a leg whose end bars round to the same float cannot say on which
// of them it turned; the rules can. So the zigzag column comes from the
// library and the pivot list from this tracker, which follows the rules on
// the same float prices and the same double arithmetic.
#ifndef ZIGZAG_HOST_PIVOTS_H
#define ZIGZAG_HOST_PIVOTS_H

#include <cstdint>
#include <vector>

namespace host {

enum class PivotState { Start, Confirmed, Running };

struct Pivot {
    int32_t bar;
    float price;  // the bar's own high or low, as the library read it
    bool high;    // a high pivot, else a low one
    PivotState state;
};

// The start of the line on bar 0, every confirmed pivot in order and the
// running far end of the last leg; empty when the line never starts.
// `reversal` is the product of the two factors, as the library forms it.
std::vector<Pivot> trackPivots(const float *highs, const float *lows,
                               double reversal, int32_t barCount);

const char *stateName(PivotState state);

}  // namespace host

#endif
