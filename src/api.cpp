// The C API of morvalen_api.h: the arguments checked, then the same
// tracker as Morvalen, through the row of entries for the call.
#include "morvalen_api.h"

#include <cstring>

#include "entry.h"
#include "stream.h"
#include "tracker.h"

namespace {

using morvalen::TrackerState;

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
void store(MorvalenTracker *t, const TrackerState &s) { std::memcpy(t, &s, sizeof s); }

}  // namespace

extern "C" {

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
        default: return "MORVALEN_ERROR_UNKNOWN";
    }
}

MORVALEN_API_EXPORT MORVALEN_ENTRY_POINT int32_t MORVALEN_CALL
MorvalenLineOf(const float *highs, const float *lows, int32_t barCount,
               const MorvalenReversal *reversal, float *zigzag) {
    if (reversal == nullptr) return MORVALEN_ERROR_NULL;
    if (barCount < 0) return MORVALEN_ERROR_BAR_COUNT;
    if (!morvalen::reversalValid(reversal->mode, reversal->ticks, reversal->tickValue))
        return MORVALEN_ERROR_REVERSAL;
    if (barCount == 0) return MORVALEN_OK;
    if (highs == nullptr || lows == nullptr || zigzag == nullptr) return MORVALEN_ERROR_NULL;
    const morvalen::EntryScope scope(reversal->ticks, reversal->tickValue);
    morvalen::entriesFor(barCount).drawLine({highs, lows, barCount, scope.reversal}, zigzag);
    return MORVALEN_OK;
}

MORVALEN_API_EXPORT MORVALEN_ENTRY_POINT int32_t MORVALEN_CALL
MorvalenPivotsOf(const float *highs, const float *lows, int32_t barCount,
                 const MorvalenReversal *reversal, MorvalenPivots *pivots) {
    if (reversal == nullptr || pivots == nullptr) return MORVALEN_ERROR_NULL;
    if (barCount < 0) return MORVALEN_ERROR_BAR_COUNT;
    if (!morvalen::reversalValid(reversal->mode, reversal->ticks, reversal->tickValue))
        return MORVALEN_ERROR_REVERSAL;
    if (barCount > 0 && (highs == nullptr || lows == nullptr)) return MORVALEN_ERROR_NULL;
    if (pivots->capacity < barCount) return MORVALEN_ERROR_CAPACITY;
    if (!pivotsUsable(pivots, barCount)) return MORVALEN_ERROR_NULL;
    pivots->count = 0;
    if (barCount == 0) return MORVALEN_OK;
    const morvalen::EntryScope scope(reversal->ticks, reversal->tickValue);
    pivots->count = morvalen::entriesFor(barCount).recordPivots(
        {highs, lows, barCount, scope.reversal},
        {pivots->bar, pivots->price, pivots->kind, pivots->confirmed});
    return MORVALEN_OK;
}

MORVALEN_API_EXPORT MORVALEN_ENTRY_POINT int32_t MORVALEN_CALL
MorvalenTrackerStart(MorvalenTracker *tracker, const MorvalenReversal *reversal) {
    if (tracker == nullptr || reversal == nullptr) return MORVALEN_ERROR_NULL;
    if (!morvalen::reversalValid(reversal->mode, reversal->ticks, reversal->tickValue))
        return MORVALEN_ERROR_REVERSAL;
    TrackerState t{};
    t.magic = morvalen::kTrackerMagic;
    t.mode = reversal->mode;
    t.ticks = reversal->ticks;
    t.tickValue = reversal->tickValue;
    t.reversal = morvalen::EntryScope(t.ticks, t.tickValue).reversal;
    // The rest of the caller's storage is room for later versions.
    std::memset(tracker, 0, sizeof *tracker);
    store(tracker, t);
    return MORVALEN_OK;
}

MORVALEN_API_EXPORT MORVALEN_ENTRY_POINT int32_t MORVALEN_CALL
MorvalenTrackerPush(MorvalenTracker *tracker, const float *highs, const float *lows,
                    int32_t count, int32_t replaceLast, float *zigzag,
                    MorvalenUpdate *update) {
    if (tracker == nullptr || update == nullptr) return MORVALEN_ERROR_NULL;
    TrackerState t = stateOf(tracker);
    if (t.magic != morvalen::kTrackerMagic || t.bars < 0) return MORVALEN_ERROR_TRACKER;
    if (count < 0) return MORVALEN_ERROR_BAR_COUNT;
    const bool replace = replaceLast != 0 && count > 0;
    if (replace && t.bars == 0) return MORVALEN_ERROR_NOTHING_TO_REPLACE;
    if (count > 0 && (highs == nullptr || lows == nullptr)) return MORVALEN_ERROR_NULL;
    if (update->fixed.capacity < count || (replace && update->withdrawn.capacity < 1))
        return MORVALEN_ERROR_CAPACITY;
    if (!pivotsUsable(&update->fixed, count) || (replace && !pivotsUsable(&update->withdrawn, 1)))
        return MORVALEN_ERROR_NULL;
    if (count > INT32_MAX - (t.bars - (replace ? 1 : 0))) return MORVALEN_ERROR_TOO_MANY_BARS;
    if (count == 0) {
        update->fixed.count = 0;
        update->withdrawn.count = 0;
        update->drawnFirst = 0, update->drawnLast = -1;
        update->clearedFirst = 0, update->clearedLast = -1;
        morvalen::describeRunning(t, *update);
        return MORVALEN_OK;
    }
    const morvalen::EntryScope scope;
    morvalen::pushBars({morvalen::entriesFor(count), t.reversal}, t, highs, lows, count,
                       replace, zigzag, *update);
    store(tracker, t);
    return MORVALEN_OK;
}

MORVALEN_API_EXPORT MORVALEN_ENTRY_POINT int32_t MORVALEN_CALL
MorvalenTrackerSave(const MorvalenTracker *tracker, uint8_t *bytes, int32_t capacity) {
    if (tracker == nullptr || bytes == nullptr) return MORVALEN_ERROR_NULL;
    const TrackerState t = stateOf(tracker);
    if (t.magic != morvalen::kTrackerMagic || t.bars < 0) return MORVALEN_ERROR_TRACKER;
    if (capacity < MORVALEN_TRACKER_SAVED_BYTES) return MORVALEN_ERROR_CAPACITY;
    morvalen::saveTracker(t, bytes);
    return MORVALEN_OK;
}

MORVALEN_API_EXPORT MORVALEN_ENTRY_POINT int32_t MORVALEN_CALL
MorvalenTrackerLoad(MorvalenTracker *tracker, const uint8_t *bytes, int32_t length) {
    if (tracker == nullptr || bytes == nullptr) return MORVALEN_ERROR_NULL;
    TrackerState loaded;
    const int32_t status = morvalen::loadTracker(bytes, length, loaded);
    if (status != MORVALEN_OK) return status;
    loaded.reversal = morvalen::EntryScope(loaded.ticks, loaded.tickValue).reversal;
    std::memset(tracker, 0, sizeof *tracker);
    store(tracker, loaded);
    return MORVALEN_OK;
}

}  // extern "C"
