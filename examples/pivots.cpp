/*
 * Finds the turns of a zigzag in one forward pass, then writes pivots as CSV text. The pass
 * carries the running leg's extreme: a bar either extends it or, by moving more than the reversal
 * away, fixes it as a pivot and starts the opposite leg. Header and rows line up only when both
 * are given the same choice about dates.
 */
#include "pivots.h"

#include "number_format.h"

namespace host {

std::vector<Pivot> trackPivots(const float *highs, const float *lows,
                               double reversal, int32_t barCount) {
    std::vector<Pivot> pivots;
    if (barCount < 2) return pivots;
    bool rising = true;
    Pivot high{0, highs[0], true, PivotState::Confirmed, -1};
    Pivot low{0, lows[0], false, PivotState::Confirmed, -1};
    for (int32_t i = 1; i < barCount; ++i) {
        if (rising) {
            // Extension is tested before reversal, so a bar wide enough for both only extends the
            // leg. An equal high also counts, moving the pivot to the later bar.
            if (static_cast<double>(highs[i]) >= static_cast<double>(high.price)) {
                if (pivots.empty()) {
                    // The first event fixes the start.
                    pivots.push_back(low);
                    pivots.back().confirmed = i;
                }
                high.bar = i;
                high.price = highs[i];
            } else if (static_cast<double>(lows[i]) <
                       static_cast<double>(high.price) - reversal) {
                // The far end so far is now a confirmed pivot; bar 0's high
                // is only where a first falling leg starts.
                pivots.push_back(high);
                pivots.back().confirmed = i;
                // With a high of 10 and a reversal of 2, a low of 8 changes nothing; 7.5 turns the
                // leg here.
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
                pivots.back().confirmed = i;
                high.bar = i;
                high.price = highs[i];
                rising = true;
            }
        }
    }
    if (pivots.empty()) return pivots;
    // Whichever branch fired first pushed a bar 0 price, so the front is the start.
    pivots.front().state = PivotState::Start;
    Pivot end = rising ? high : low;
    end.state = PivotState::Running;
    end.confirmed = -1;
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

std::string pivotHeader(bool dated) {
    return dated ? "bar,date,price,kind,confirmed,confirmed_date\n" : "bar,price,kind,confirmed\n";
}

std::string pivotRow(const Pivot &p, const std::vector<int64_t> *dates, DatePrecision precision,
                     int decimals) {
    const bool dated = dates && !dates->empty();
    std::string row = std::to_string(p.bar) + ",";
    if (dated) row += formatDate((*dates)[p.bar], precision) + ",";
    row += formatPrice(p.price, decimals) + (p.high ? ",high," : ",low,") +
           std::to_string(p.confirmed);
    // A running end has confirmed at -1, which must not index dates; the bare comma keeps the
    // column count.
    if (dated) row += "," + (p.confirmed >= 0 ? formatDate((*dates)[p.confirmed], precision) : "");
    return row + "\n";
}

}  // namespace host
