// Following a feed: rows read from standard input as they arrive, through
// the C API library's tracker, each pivot printed once the bar that fixed
// it has closed, so that nothing printed is ever taken back.
#ifndef ZIGZAG_HOST_FOLLOW_H
#define ZIGZAG_HOST_FOLLOW_H

#include <string>

#include "bars.h"
#include "morvalen_api.h"

namespace host {

struct FollowOptions {
    TableOptions table;
    MorvalenReversal reversal{MORVALEN_TICKS, 0, 0, 0};
    // Prices are printed with the decimals the tick value was written with,
    // or, without a tick, with the most the feed's prices have had so far.
    int tickDecimals = -1;
    bool decimalsFromFeed = false;
    std::string library;  // empty: the C API library next to the program
};

// Reads the feed to its end; returns the exit status.
int follow(const FollowOptions &options, const std::string &programDirectory);

}  // namespace host

#endif
