/*
 * Walks the bars once, holding one leg at a time: its far end moves on with each equal or better
 * price, until a move back by more than the reversal confirms it and starts the opposite leg.
 * Confirmed ends join the list during the walk, the last leg's end after it.
 */
#include "pivots.h"

namespace host {

std::vector<Pivot> trackPivots(const float *highs, const float *lows,
                               double reversal, int32_t barCount) {
    std::vector<Pivot> pivots;
    if (barCount < 2) return pivots;
    bool rising = true;
    Pivot high{0, highs[0], true, PivotState::Confirmed};
    Pivot low{0, lows[0], false, PivotState::Confirmed};
    for (int32_t i = 1; i < barCount; ++i) {
        if (rising) {
            // An equal high moves the end to the later bar. A bar that extends the leg is not
            // tested for a reversal, however low its low.
            if (static_cast<double>(highs[i]) >= static_cast<double>(high.price)) {
                if (pivots.empty()) pivots.push_back(low);
                high.bar = i;
                high.price = highs[i];
            } else if (static_cast<double>(lows[i]) <
                       static_cast<double>(high.price) - reversal) {
                // The far end so far is now a confirmed pivot; bar 0's high
                // is only where a first falling leg starts.
                pivots.push_back(high);
                low.bar = i;
                low.price = lows[i];
                rising = false;
            }
        } else {
            if (static_cast<double>(lows[i]) <= static_cast<double>(low.price)) {
                low.bar = i;
                low.price = lows[i];
            } else if (static_cast<double>(highs[i]) >
                       static_cast<double>(low.price) + reversal) {
                pivots.push_back(low);
                high.bar = i;
                high.price = highs[i];
                rising = true;
            }
        }
    }
    if (pivots.empty()) return pivots;
    pivots.front().state = PivotState::Start;
    // With highs 10, 12, 9, lows 9, 11, 8 and reversal 2, the list is start 9, confirmed 12,
    // running 8.
    Pivot end = rising ? high : low;
    end.state = PivotState::Running;
    pivots.push_back(end);
    return pivots;
}

const char *stateName(PivotState state) {
    switch (state) {
    case PivotState::Start: return "start";
    case PivotState::Confirmed: return "confirmed";
    case PivotState::Running: return "running";
    }
    return "";
}

}  // namespace host
