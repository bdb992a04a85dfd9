// The C API of morvalen_api.h: the arguments checked, then the same
// tracker as Morvalen, through the row of entries for the call.
#include "morvalen_api.h"

#include <cstring>

#include "entry.h"
#include "stream.h"
#include "tracker.h"

namespace {

using morvalen::TrackerState;

// The capacity is tested before the arrays, and with nothing needed the arrays may be null, though
// the struct itself may not. Callers that want to tell a short array from a null one compare the
// capacity themselves first, so that a false from here then means a null pointer.
bool pivotsUsable(const MorvalenPivots *p, std::int32_t needed) {
    return p != nullptr && p->capacity >= needed &&
           (needed == 0 || (p->bar && p->price && p->kind && p->confirmed));
}

// The tracker's state, copied out of the caller's storage and back, so
// that the storage is only ever read and written as bytes.
TrackerState stateOf(const MorvalenTracker *t) {
    TrackerState s;
    std::memcpy(&s, t, sizeof s);
    return s;
}
// Writes only the bytes of TrackerState. Whatever follows them in the caller's storage stays as it
// was, so a function that fills fresh storage zeroes the whole of it before calling this.
void store(MorvalenTracker *t, const TrackerState &s) { std::memcpy(t, &s, sizeof s); }

// The reversal as given, built where the call computes: inside its
// EntryScope, after the inputs are fenced off from the switch of the
// floating-point environment.
morvalen::Reversal built(std::int32_t mode, float ticks, float tickValue, double percent,
                         const float *amounts) {
    // The default case takes MORVALEN_TICKS and would take an unknown mode just as quietly, so the
    // mode has to be checked before this is called.
    switch (mode) {
        case MORVALEN_PERCENT:
            morvalen::fpFence(percent);
            return morvalen::percentReversal(percent);
        case MORVALEN_AMOUNTS: return morvalen::perBarReversal(amounts);
        default: return morvalen::reversalOfFactors(ticks, tickValue);
    }
}

bool validReversal(const MorvalenReversal &r) {
    return morvalen::reversalValid(r.mode, r.ticks, r.tickValue, r.percent);
}

// With an amount a bar: the amounts there and each finite and not negative.
bool amountsTaken(const MorvalenReversal &r, const float *amounts, std::int32_t n) {
    // The order of the tests matters: the amounts are looked at only in the mode that uses them
    // and only when there are bars, and the null test comes before amountsValid reads them.
    return r.mode != MORVALEN_AMOUNTS || n == 0 ||
           (amounts != nullptr && morvalen::amountsValid(amounts, n));
}

}  // namespace

extern "C" {

// The names are string literals: they last as long as the library is loaded, and the caller must
// not free them.
MORVALEN_API_EXPORT const char *MORVALEN_CALL MorvalenErrorName(int32_t code) {
    switch (code) {
        case MORVALEN_OK: return "MORVALEN_OK";
        case MORVALEN_ERROR_NULL: return "MORVALEN_ERROR_NULL";
        case MORVALEN_ERROR_BAR_COUNT: return "MORVALEN_ERROR_BAR_COUNT";
        case MORVALEN_ERROR_REVERSAL: return "MORVALEN_ERROR_REVERSAL";
        case MORVALEN_ERROR_CAPACITY: return "MORVALEN_ERROR_CAPACITY";
        case MORVALEN_ERROR_NOTHING_TO_REPLACE: return "MORVALEN_ERROR_NOTHING_TO_REPLACE";
        case MORVALEN_ERROR_TOO_MANY_BARS: return "MORVALEN_ERROR_TOO_MANY_BARS";
        case MORVALEN_ERROR_TRACKER: return "MORVALEN_ERROR_TRACKER";
        case MORVALEN_ERROR_TRUNCATED: return "MORVALEN_ERROR_TRUNCATED";
        case MORVALEN_ERROR_VERSION: return "MORVALEN_ERROR_VERSION";
        case MORVALEN_ERROR_CORRUPT: return "MORVALEN_ERROR_CORRUPT";
        case MORVALEN_ERROR_AMOUNT: return "MORVALEN_ERROR_AMOUNT";
        default: return "MORVALEN_ERROR_UNKNOWN";
    }
}

MORVALEN_API_EXPORT MORVALEN_ENTRY_POINT int32_t MORVALEN_CALL
MorvalenLineOf(const float *highs, const float *lows, const float *amounts, int32_t barCount,
               const MorvalenReversal *reversal, float *zigzag) {
    if (reversal == nullptr) return MORVALEN_ERROR_NULL;
    if (barCount < 0) return MORVALEN_ERROR_BAR_COUNT;
    // The reversal is checked before the return for zero bars, so a bad one is reported even for
    // an empty series. The price pointers are checked after that return and may be null when there
    // are no bars.
    if (!validReversal(*reversal)) return MORVALEN_ERROR_REVERSAL;
    if (barCount == 0) return MORVALEN_OK;
    if (highs == nullptr || lows == nullptr || zigzag == nullptr) return MORVALEN_ERROR_NULL;
    if (!amountsTaken(*reversal, amounts, barCount)) return MORVALEN_ERROR_AMOUNT;
    // Declared before the reversal is built and alive until the function returns, so the amount
    // and every test made with it are computed in the same floating-point environment.
    const morvalen::EntryScope scope;
    const morvalen::Reversal r =
        built(reversal->mode, reversal->ticks, reversal->tickValue, reversal->percent, amounts);
    morvalen::entriesFor(barCount).drawLine({highs, lows, barCount, r}, zigzag);
    return MORVALEN_OK;
}

MORVALEN_API_EXPORT MORVALEN_ENTRY_POINT int32_t MORVALEN_CALL
MorvalenPivotsOf(const float *highs, const float *lows, const float *amounts, int32_t barCount,
                 const MorvalenReversal *reversal, MorvalenPivots *pivots) {
    if (reversal == nullptr || pivots == nullptr) return MORVALEN_ERROR_NULL;
    if (barCount < 0) return MORVALEN_ERROR_BAR_COUNT;
    if (!validReversal(*reversal)) return MORVALEN_ERROR_REVERSAL;
    if (barCount > 0 && (highs == nullptr || lows == nullptr)) return MORVALEN_ERROR_NULL;
    // The room is asked for up front, one entry per bar, however few pivots the line turns out to
    // have: 100 bars with a capacity of 99 are refused. Testing it here leaves only null arrays
    // for pivotsUsable to reject.
    if (pivots->capacity < barCount) return MORVALEN_ERROR_CAPACITY;
    if (!pivotsUsable(pivots, barCount)) return MORVALEN_ERROR_NULL;
    if (!amountsTaken(*reversal, amounts, barCount)) return MORVALEN_ERROR_AMOUNT;
    // Set only once every check has passed, so a call that returns an error leaves the caller's
    // old count standing.
    pivots->count = 0;
    if (barCount == 0) return MORVALEN_OK;
    const morvalen::EntryScope scope;
    const morvalen::Reversal r =
        built(reversal->mode, reversal->ticks, reversal->tickValue, reversal->percent, amounts);
    pivots->count = morvalen::entriesFor(barCount).recordPivots(
        {highs, lows, barCount, r}, {pivots->bar, pivots->price, pivots->kind, pivots->confirmed});
    return MORVALEN_OK;
}

MORVALEN_API_EXPORT MORVALEN_ENTRY_POINT int32_t MORVALEN_CALL
MorvalenTrackerStart(MorvalenTracker *tracker, const MorvalenReversal *reversal) {
    if (tracker == nullptr || reversal == nullptr) return MORVALEN_ERROR_NULL;
    if (!validReversal(*reversal)) return MORVALEN_ERROR_REVERSAL;
    // Starts from all zeros, so the fields that belong to the other modes hold zero when they are
    // passed to built and stored.
    TrackerState t{};
    t.magic = morvalen::kTrackerMagic;
    t.mode = reversal->mode;
    // Only the mode's own fields, so that a tracker saves to the same bytes
    // whatever else the caller's struct held.
    if (t.mode == MORVALEN_TICKS) t.ticks = reversal->ticks, t.tickValue = reversal->tickValue;
    if (t.mode == MORVALEN_PERCENT) t.percent = reversal->percent;
    {
        const morvalen::EntryScope scope;
        // No amounts are bound here, even with MORVALEN_AMOUNTS: they arrive with each push, which
        // hands them to pushBars beside this reversal.
        t.reversal = built(t.mode, t.ticks, t.tickValue, t.percent, nullptr);
    }
    // The rest of the caller's storage is room for later versions.
    std::memset(tracker, 0, sizeof *tracker);
    store(tracker, t);
    return MORVALEN_OK;
}

MORVALEN_API_EXPORT MORVALEN_ENTRY_POINT int32_t MORVALEN_CALL
MorvalenTrackerPush(MorvalenTracker *tracker, const float *highs, const float *lows,
                    const float *amounts, int32_t count, int32_t replaceLast, float *zigzag,
                    MorvalenUpdate *update) {
    if (tracker == nullptr || update == nullptr) return MORVALEN_ERROR_NULL;
    // The push works on this local copy. The caller's tracker changes only at the store near the
    // end, so each early return leaves it untouched.
    TrackerState t = stateOf(tracker);
    if (t.magic != morvalen::kTrackerMagic || t.bars < 0) return MORVALEN_ERROR_TRACKER;
    if (count < 0) return MORVALEN_ERROR_BAR_COUNT;
    // Replacing needs a bar to put in place of the last one. With a count of 0 the flag is
    // dropped, so an empty push on a tracker without bars succeeds and the withdrawn arrays are
    // not looked at.
    const bool replace = replaceLast != 0 && count > 0;
    if (replace && t.bars == 0) return MORVALEN_ERROR_NOTHING_TO_REPLACE;
    if (count > 0 && (highs == nullptr || lows == nullptr)) return MORVALEN_ERROR_NULL;
    if (update->fixed.capacity < count || (replace && update->withdrawn.capacity < 1))
        return MORVALEN_ERROR_CAPACITY;
    if (!pivotsUsable(&update->fixed, count) || (replace && !pivotsUsable(&update->withdrawn, 1)))
        return MORVALEN_ERROR_NULL;
    // Written as a subtraction because t.bars + count could overflow. A replaced bar is not
    // counted twice: with 2147483647 bars seen, replacing leaves room for 2147483647 - 2147483646
    // = 1 bar, so a count of 1 passes and 2 is refused, while appending even one bar is refused.
    if (count > INT32_MAX - (t.bars - (replace ? 1 : 0))) return MORVALEN_ERROR_TOO_MANY_BARS;
    if (t.mode == MORVALEN_AMOUNTS && count > 0 &&
        (amounts == nullptr || !morvalen::amountsValid(amounts, count)))
        return MORVALEN_ERROR_AMOUNT;
    if (count == 0) {
        update->fixed.count = 0;
        update->withdrawn.count = 0;
        // A first bar of 0 and a last of -1 is the empty range, here and for the cleared bars. The
        // struct is filled in even though nothing was pushed, so the caller never reads values
        // left from an earlier push.
        update->drawnFirst = 0, update->drawnLast = -1;
        update->clearedFirst = 0, update->clearedLast = -1;
        morvalen::describeRunning(t, *update);
        return MORVALEN_OK;
    }
    const morvalen::EntryScope scope;
    // The entries are chosen by the size of this push, not by all the bars seen so far. pushBars
    // advances the local state, and the store after it is what makes the push count.
    morvalen::pushBars({morvalen::entriesFor(count), t.reversal}, t, highs, lows, amounts, count,
                       replace, zigzag, *update);
    store(tracker, t);
    return MORVALEN_OK;
}

MORVALEN_API_EXPORT MORVALEN_ENTRY_POINT int32_t MORVALEN_CALL
MorvalenTrackerSave(const MorvalenTracker *tracker, uint8_t *bytes, int32_t capacity) {
    if (tracker == nullptr || bytes == nullptr) return MORVALEN_ERROR_NULL;
    const TrackerState t = stateOf(tracker);
    if (t.magic != morvalen::kTrackerMagic || t.bars < 0) return MORVALEN_ERROR_TRACKER;
    // saveTracker is given no capacity, so this test is what keeps it within the caller's buffer.
    if (capacity < MORVALEN_TRACKER_SAVED_BYTES) return MORVALEN_ERROR_CAPACITY;
    morvalen::saveTracker(t, bytes);
    return MORVALEN_OK;
}

MORVALEN_API_EXPORT MORVALEN_ENTRY_POINT int32_t MORVALEN_CALL
MorvalenTrackerLoad(MorvalenTracker *tracker, const uint8_t *bytes, int32_t length) {
    if (tracker == nullptr || bytes == nullptr) return MORVALEN_ERROR_NULL;
    // Loaded into a local first, so bytes that are refused leave the caller's tracker as it was.
    TrackerState loaded;
    const int32_t status = morvalen::loadTracker(bytes, length, loaded);
    if (status != MORVALEN_OK) return status;
    {
        const morvalen::EntryScope scope;
        // The reversal is worked out again from the loaded mode and numbers by the same call
        // MorvalenTrackerStart makes, so both ways of getting a tracker derive its amount alike.
        loaded.reversal =
            built(loaded.mode, loaded.ticks, loaded.tickValue, loaded.percent, nullptr);
    }
    // Clears the tail that store does not reach, so nothing of a tracker held here before stays
    // behind.
    std::memset(tracker, 0, sizeof *tracker);
    store(tracker, loaded);
    return MORVALEN_OK;
}

}  // extern "C"
