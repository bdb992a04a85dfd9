/*
 * Morvalen's C API: the zigzag's pivots, and a tracker fed bar by bar.
 *
 * A second library beside Morvalen (libMorvalenApi.so, MorvalenApi.dll),
 * with the same tracker inside: every function gives the bits and pivots of
 * Morvalen's one call over the same bars. Like Morvalen it allocates
 * nothing, keeps no state of its own and prints nothing; a tracker's state
 * is a value of fixed size that the caller owns. Errors come back as codes
 * (MORVALEN_OK is 0), which MorvalenErrorName names; on an error nothing
 * was written and a tracker is as it was.
 *
 * A tracker is used by one thread at a time; any number of trackers may be
 * used at once, each by its own thread.
 */
#ifndef MORVALEN_API_H
#define MORVALEN_API_H

#include <stdint.h>

#include "morvalen.h"

#if defined(_WIN32)
#  if defined(MORVALEN_API_BUILDING)
#    define MORVALEN_API_EXPORT __declspec(dllexport)
#  else
#    define MORVALEN_API_EXPORT __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define MORVALEN_API_EXPORT __attribute__((visibility("default")))
#else
#  define MORVALEN_API_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes. */
#define MORVALEN_OK 0
#define MORVALEN_ERROR_NULL 1          /* a pointer that must be given is null */
#define MORVALEN_ERROR_BAR_COUNT 2     /* a bar count below zero */
#define MORVALEN_ERROR_REVERSAL 3      /* ticks or tick value NaN, infinite or negative, or an unknown mode */
#define MORVALEN_ERROR_CAPACITY 4      /* a pivot array holds fewer entries than the call may write */
#define MORVALEN_ERROR_NOTHING_TO_REPLACE 5  /* replaceLast on a tracker that has seen no bar */
#define MORVALEN_ERROR_TOO_MANY_BARS 6 /* more than 2^31 - 1 bars in all */
#define MORVALEN_ERROR_TRACKER 7       /* not a tracker started by MorvalenTrackerStart or loaded */
#define MORVALEN_ERROR_TRUNCATED 8     /* saved bytes shorter than a saved tracker */
#define MORVALEN_ERROR_VERSION 9       /* saved bytes of another format version */
#define MORVALEN_ERROR_CORRUPT 10      /* saved bytes whose check or contents are wrong */
#define MORVALEN_ERROR_AMOUNT 11       /* with MORVALEN_AMOUNTS: no amounts, or one NaN, infinite or negative */

/* Returns the code's name, such as "MORVALEN_ERROR_NULL", or
 * "MORVALEN_ERROR_UNKNOWN" for a code that is none of the above. */
MORVALEN_API_EXPORT const char *MORVALEN_CALL MorvalenErrorName(int32_t code);

/* How a reversal is given. The tests, each operation rounded to double on
 * its own, e the swing extreme: rising, a low below e - amount turns the
 * line; falling, a high not at or below e + amount (so a NaN high turns it).
 *   MORVALEN_TICKS    amount = ticks * tickValue, both taken as floats: the
 *                     product is exact in double. Morvalen's two factors.
 *   MORVALEN_PERCENT  amount = |e| * q, rounded to double, with q = percent
 *                     / 100 rounded to double once per call.
 *   MORVALEN_AMOUNTS  amount = the amount of e's own bar, from the amounts
 *                     given with the bars (floats, one a bar): the threshold
 *                     moves only when the extreme does. */
#define MORVALEN_TICKS 0
#define MORVALEN_PERCENT 1
#define MORVALEN_AMOUNTS 2

typedef struct MorvalenReversal {
    int32_t mode;    /* MORVALEN_TICKS, MORVALEN_PERCENT or MORVALEN_AMOUNTS */
    float ticks;     /* MORVALEN_TICKS: both finite and not negative (zero */
    float tickValue; /* is allowed) */
    double percent;  /* MORVALEN_PERCENT: finite and not negative */
} MorvalenReversal;

/* In the calls below, `amounts` holds one amount a bar, as `highs` and `lows`
 * hold one price, with MORVALEN_AMOUNTS: each finite and not negative. It is
 * not read with the other modes, and may then be null. */

/* Caller's arrays for pivots, each of `capacity` entries; `count` is set to
 * how many a call wrote. In bar order:
 *   bar        the pivot's bar
 *   price      the bar's own high (kind +1) or low (kind -1), its bits as given
 *   kind       +1 a swing high, -1 a swing low
 *   confirmed  the bar from which the pivot can no longer move: the bar whose
 *              reversal fixed it (for the pivot on bar 0, the bar of the first
 *              event); -1 for the running far end, which may still move */
typedef struct MorvalenPivots {
    int32_t *bar;
    float *price;
    int8_t *kind;
    int32_t *confirmed;
    int32_t capacity;
    int32_t count;
} MorvalenPivots;

/* The line Morvalen draws over bars 0 .. barCount-1, into zigzag (which may
 * be highs or lows, as with Morvalen): bars after the last swing event keep
 * what they held. */
MORVALEN_API_EXPORT int32_t MORVALEN_CALL
MorvalenLineOf(const float *highs, const float *lows, const float *amounts, int32_t barCount,
               const MorvalenReversal *reversal, float *zigzag);

/* The pivots of the line Morvalen draws over bars 0 .. barCount-1, the
 * running far end last. A line has at most one pivot per bar: a capacity
 * of barCount always suffices. */
MORVALEN_API_EXPORT int32_t MORVALEN_CALL
MorvalenPivotsOf(const float *highs, const float *lows, const float *amounts, int32_t barCount,
                 const MorvalenReversal *reversal, MorvalenPivots *pivots);

/* ---- The tracker ---------------------------------------------------------
 *
 * Fed the bars as they come, it gives after every push exactly what one
 * call over all bars so far gives: the same pivots, the same line, bit for
 * bit, however the bars are cut into pushes. A push either appends closed
 * bars, or replaces the last bar (the bar still forming, updated on every
 * tick) and may append more after it. Each push says which pivots it fixed,
 * which pivots a replaced bar had fixed and no longer does, and the running
 * far end; and it draws the line into the caller's buffer, which holds a
 * value for every bar so far (never the highs or lows), saying which bars
 * it wrote. Bars after the running far end keep what the caller put there.
 */

/* The tracker's state: a value of fixed size, whatever the bars seen. Copy
 * it freely; move it between machines with MorvalenTrackerSave and Load. */
typedef struct MorvalenTracker {
    uint64_t opaque[32];
} MorvalenTracker;

/* Starts a tracker that has seen no bar; with MORVALEN_AMOUNTS each push
 * gives the amounts of its bars. */
MORVALEN_API_EXPORT int32_t MORVALEN_CALL
MorvalenTrackerStart(MorvalenTracker *tracker, const MorvalenReversal *reversal);

/* What one push did. The caller sets the arrays of `fixed` (capacity at
 * least the bars pushed) and of `withdrawn` (capacity at least 1 when
 * replacing); the push sets the rest. */
typedef struct MorvalenUpdate {
    /* The pivots these bars fixed, in order: each became final on one of
     * them, its `confirmed` bar. A pivot a replaced bar had fixed and its new
     * values fix again is not listed again. */
    MorvalenPivots fixed;
    /* The pivots the replaced bar had fixed and its new values do not: they
     * are no longer pivots. Empty when no bar is replaced. */
    MorvalenPivots withdrawn;
    /* Bars of the line written by this push: drawnFirst .. drawnLast, none
     * when drawnFirst > drawnLast. */
    int32_t drawnFirst, drawnLast;
    /* Bars that were on the line before the push and no longer are (only a
     * replaced bar can take the running far end back): clearedFirst ..
     * clearedLast, none when clearedFirst > clearedLast. The call does not
     * write them; the caller puts back what it shows where there is no line. */
    int32_t clearedFirst, clearedLast;
    /* The running far end, the line's last point: its bar (-1 while no bar
     * has made an event), its price and its kind (+1 high, -1 low, 0 none). */
    int32_t runningBar;
    float runningPrice;
    int32_t runningKind;
    /* Bars the tracker has seen after the push. */
    int32_t bars;
} MorvalenUpdate;

/* Pushes `count` bars (0 is allowed and changes nothing). With replaceLast
 * non-zero the first of them replaces the last bar seen. `zigzag` holds a
 * value for every bar seen after the push and receives the line; it may be
 * null when only the pivots matter. The tracker is unchanged when an error
 * is returned. */
MORVALEN_API_EXPORT int32_t MORVALEN_CALL
MorvalenTrackerPush(MorvalenTracker *tracker, const float *highs, const float *lows,
                    const float *amounts, int32_t count, int32_t replaceLast, float *zigzag,
                    MorvalenUpdate *update);

/* Bytes a saved tracker takes: the same on every platform. */
#define MORVALEN_TRACKER_SAVED_BYTES 104

/* Writes the tracker as MORVALEN_TRACKER_SAVED_BYTES bytes, which carry a
 * format version and a check and load on every platform. */
MORVALEN_API_EXPORT int32_t MORVALEN_CALL
MorvalenTrackerSave(const MorvalenTracker *tracker, uint8_t *bytes, int32_t capacity);

/* Loads saved bytes into a tracker: MORVALEN_ERROR_TRUNCATED, _VERSION or
 * _CORRUPT for bytes that are not a whole saved tracker of this format,
 * and then the tracker is as it was. A tracker loaded goes on exactly as
 * the one saved; the line so far is not in the bytes, it stays the
 * caller's. */
MORVALEN_API_EXPORT int32_t MORVALEN_CALL
MorvalenTrackerLoad(MorvalenTracker *tracker, const uint8_t *bytes, int32_t length);

#ifdef __cplusplus
}
#endif

#endif /* MORVALEN_API_H */
