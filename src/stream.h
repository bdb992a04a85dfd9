// The tracker fed bar by bar: its state between pushes, and a push.
//
// A push runs the same compiled copies of the tracker as a whole series,
// over a window of bars on the stack that holds just what the paths read of
// earlier bars: the running far end's bar and the bar before the push. So
// the state needs nothing of the series but those, and it keeps the state
// before the last bar too, so that a push may replace that bar (the bar
// still forming). The line is drawn through the pivots a push fixed, from
// the start of the running leg it began with; the legs before that are
// final, and the caller's buffer holds them already.
#ifndef MORVALEN_STREAM_H
#define MORVALEN_STREAM_H

#include <cstddef>
#include <cstdint>

#include "morvalen_api.h"
#include "tracker.h"

namespace morvalen {

// A swing state between pushes: the prices as the floats the bars gave
// (their bits, a NaN's payload too), the bars counted from the first.
struct StoredSwing {
    std::int32_t direction;
    float swingHigh;
    std::int32_t swingHighBar;
    float swingLow;
    std::int32_t swingLowBar;
    float extremeAmount;  // with an amount a bar: the far end's bar's
};

struct TrackerState {
    std::uint32_t magic;  // kTrackerMagic once started
    std::int32_t bars;    // bars seen
    std::int32_t mode;    // how the reversal was given (MORVALEN_TICKS, ...)
    float ticks, tickValue;
    double percent;
    StoredSwing now;         // after every bar seen (bars >= 1)
    StoredSwing beforeLast;  // after every bar but the last (bars >= 2)
    float lastHigh, lastLow, lastAmount;  // the last bar (bars >= 1)
    float prevHigh, prevLow, prevAmount;  // the bar before it (bars >= 2)
    // The reversal of mode and factors, built once (not saved: loading
    // builds it again).
    Reversal reversal;
    // Whether the next push's bars go to the dense path first: the choice
    // of path only, so not saved either.
    bool dense;
};

constexpr std::uint32_t kTrackerMagic = 0x4b54564du;  // "MVTK"

static_assert(sizeof(TrackerState) <= sizeof(MorvalenTracker),
              "the tracker's state must fit the caller's MorvalenTracker");
static_assert(alignof(TrackerState) <= alignof(MorvalenTracker),
              "the caller's MorvalenTracker must be aligned for the state");

// What a push runs: a row of the tracker's entries and the reversal (and in
// test builds the path).
struct Pusher {
    const Entries &row;
    Reversal reversal;
#if defined(MORVALEN_TEST_HOOKS)
    Policy policy;
#endif
};

// Pushes count >= 1 bars onto t (replacing its last one first when replace)
// and fills the update; the caller has checked the arguments: t started,
// replace only with a bar seen, the update's arrays large enough, the bars
// in all no more than a count can hold.
void pushBars(const Pusher &p, TrackerState &t, const float *highs, const float *lows,
              const float *amounts, std::int32_t count, bool replace, float *zigzag,
              MorvalenUpdate &update);

// The running far end of a state into the update.
void describeRunning(const TrackerState &t, MorvalenUpdate &update);

// The saved form: MORVALEN_TRACKER_SAVED_BYTES bytes, little-endian, the
// same on every platform, with a format version and a CRC-32 at the end.
constexpr std::uint16_t kSavedVersion = 1;
void saveTracker(const TrackerState &t, std::uint8_t *bytes);
// MORVALEN_OK, or why the bytes are not a saved tracker; t is written only
// on MORVALEN_OK.
std::int32_t loadTracker(const std::uint8_t *bytes, std::int32_t length, TrackerState &t);

// Whether the reversal as given can be used: a known mode, and its factors
// or percent finite and not negative.
bool reversalValid(std::int32_t mode, float ticks, float tickValue, double percent);

// Whether every one of n amounts is finite and not negative.
bool amountsValid(const float *amounts, std::int32_t n);

}  // namespace morvalen

#endif
