#include "stream.h"

#include <cstring>

namespace morvalen {
namespace {

// Bars one run of the tracker takes at most: with the two bars before them,
// a window of 8 KB on the stack.
constexpr std::int32_t kWindowBars = 1024;

// A window for up to kBars bars.
template <std::int32_t kBars>
struct Window {
    float highs[kBars + 2];
    float lows[kBars + 2];
    float amounts[kBars + 2];
};

// The pushed bars: their prices, and with an amount a bar their amounts
// (else null).
struct Pushed {
    const float *highs, *lows, *amounts;
};

// One bar as the state keeps it.
struct Bar {
    float high, low, amount;
};

Bar barOf(const Pushed &b, std::int32_t i) {
    return {b.highs[i], b.lows[i], b.amounts ? b.amounts[i] : 0.0f};
}

bool hasLeg(const StoredSwing &s) { return s.swingHighBar != s.swingLowBar; }
std::int32_t farBar(const StoredSwing &s) {
    return s.direction > 0 ? s.swingHighBar : s.swingLowBar;
}
std::int32_t startBar(const StoredSwing &s) {
    return s.direction > 0 ? s.swingLowBar : s.swingHighBar;
}
float farPrice(const StoredSwing &s) { return s.direction > 0 ? s.swingHigh : s.swingLow; }
float startPrice(const StoredSwing &s) { return s.direction > 0 ? s.swingLow : s.swingHigh; }

PivotArrays from(const MorvalenPivots &p, std::int32_t at) {
    return {p.bar + at, p.price + at, p.kind + at, p.confirmed + at};
}

// The walk of a run over arrays whose bar 0 is `first`: its reversal
// takes its amounts from the same arrays.
Walk walkOver(const Pusher &p, const float *highs, const float *lows, const float *amounts,
              std::int32_t barCount) {
    Walk walk{highs, lows, barCount, p.reversal
#if defined(MORVALEN_TEST_HOOKS)
              ,
              p.policy
#endif
    };
    if (p.reversal.mode == ReversalMode::perBar) walk.reversal.amounts = amounts;
    return walk;
}

// The state s in a window whose bar 0 is its far end: the start of the
// running leg, where there is one, on bar -1.
SwingState windowState(const StoredSwing &s, bool leg) {
    SwingState ws;
    ws.direction = s.direction;
    ws.swingHigh = s.swingHigh;
    ws.swingLow = s.swingLow;
    ws.swingHighBar = s.direction > 0 || !leg ? 0 : -1;
    ws.swingLowBar = s.direction > 0 && leg ? -1 : 0;
    return ws;
}

// Bars [begin, end) of the pushed bars, bar `at` of the tracker's the first
// of them, after the state s, whose bar before them is `prev`. The window
// holds, in this order: the far end of s (the state's own prices, as its
// bar), the bar before, and the bars. In the window's numbers the far end
// is bar 0 and the start of the running leg, which the paths never read,
// bar -1. The pivots the bars confirm go to `out` in the tracker's
// numbers; returns how many. s and the bar before are brought up to date.
//
// With kOne, for a single bar, the usual push: the rules take it, in a
// window on the stack of just three bars, with nothing in the way that a
// run of many bars needs.
template <bool kOne>
MORVALEN_HOT std::int32_t runWindow(const Pusher &p, StoredSwing &s, Bar &prev,
                                    const Pushed &pushed, std::int32_t begin, std::int32_t end,
                                    std::int32_t at, PivotArrays out, bool &dense) {
    Window<kOne ? 1 : kWindowBars> w;
    const std::int32_t bars = kOne ? 1 : end - begin;
    w.highs[0] = s.swingHigh;
    w.lows[0] = s.swingLow;
    w.amounts[0] = s.extremeAmount;
    w.highs[1] = prev.high;
    w.lows[1] = prev.low;
    w.amounts[1] = prev.amount;
    // A loop the compiler turns into vector moves: an inlined memcpy of a
    // size it cannot see becomes a string move, slow to start on short runs.
    for (std::int32_t k = 0; k < bars; ++k) {
        w.highs[2 + k] = pushed.highs[begin + k];
        w.lows[2 + k] = pushed.lows[begin + k];
    }
    if (pushed.amounts)
        for (std::int32_t k = 0; k < bars; ++k) w.amounts[2 + k] = pushed.amounts[begin + k];

    const bool leg = hasLeg(s);
    const std::int32_t far = farBar(s), start = startBar(s);
    SwingState ws = windowState(s, leg);

    const Walk walk = walkOver(p, w.highs, w.lows, w.amounts, bars + 2);
    const std::int32_t count =
        kOne ? p.row.recordBar(ws, walk, 2, out) : p.row.recordFrom(ws, walk, 2, out, dense);

    const auto tracker = [&](std::int32_t bar) {
        return bar == -1 ? start : bar == 0 ? far : at + bar - 2;
    };
    // Every pivot lies on a bar of the window from bar 2 on, but for the
    // first, which may be the far end the window began with; every bar
    // that confirmed one is a bar of the window.
    for (std::int32_t k = 0; k < count; ++k) {
        out.bar[k] += at - 2;
        out.confirmed[k] += at - 2;
    }
    if (count > 0 && out.bar[0] == at - 2) out.bar[0] = far;
    // Each price from the window, so that it keeps the bits it was read with.
    if (ws.swingHighBar != -1) s.swingHigh = w.highs[ws.swingHighBar];
    if (ws.swingLowBar != -1) s.swingLow = w.lows[ws.swingLowBar];
    if (pushed.amounts)
        s.extremeAmount = w.amounts[ws.direction > 0 ? ws.swingHighBar : ws.swingLowBar];
    s.swingHighBar = tracker(ws.swingHighBar);
    s.swingLowBar = tracker(ws.swingLowBar);
    s.direction = ws.direction;
    prev = barOf(pushed, end - 1);
    return count;
}

// Bars [begin, end) of the pushed bars in place, once the far end of s is
// one of them and so is the bar before begin: then the paths read nothing
// the series does not hold, and the bars need no window. In the series'
// numbers the start of the running leg, when it lies before them, is bar
// -1, which no path reads. Pivots go to `out` in the tracker's numbers,
// bar `base` being the series' first; returns how many.
std::int32_t runInPlace(const Pusher &p, StoredSwing &s, const Pushed &pushed, std::int32_t begin,
                        std::int32_t end, std::int32_t base, PivotArrays out, bool &dense) {
    const std::int32_t start = startBar(s);
    const auto own = [&](std::int32_t bar) { return bar >= base ? bar - base : -1; };
    SwingState ws;
    ws.direction = s.direction;
    ws.swingHigh = s.swingHigh;
    ws.swingLow = s.swingLow;
    ws.swingHighBar = own(s.swingHighBar);
    ws.swingLowBar = own(s.swingLowBar);
    const Walk walk = walkOver(p, pushed.highs, pushed.lows, pushed.amounts, end);
    const std::int32_t count = p.row.recordFrom(ws, walk, begin, out, dense);
    for (std::int32_t k = 0; k < count; ++k) {
        out.bar[k] += base;
        out.confirmed[k] += base;
    }
    if (ws.swingHighBar != -1) s.swingHigh = pushed.highs[ws.swingHighBar];
    if (ws.swingLowBar != -1) s.swingLow = pushed.lows[ws.swingLowBar];
    if (pushed.amounts)
        s.extremeAmount = pushed.amounts[ws.direction > 0 ? ws.swingHighBar : ws.swingLowBar];
    s.swingHighBar = ws.swingHighBar == -1 ? start : ws.swingHighBar + base;
    s.swingLowBar = ws.swingLowBar == -1 ? start : ws.swingLowBar + base;
    s.direction = ws.direction;
    return count;
}

bool samePivot(const MorvalenPivots &a, std::int32_t i, const MorvalenPivots &b, std::int32_t j) {
    std::uint32_t x, y;
    std::memcpy(&x, a.price + i, sizeof x);
    std::memcpy(&y, b.price + j, sizeof y);
    return a.bar[i] == b.bar[j] && x == y && a.kind[i] == b.kind[j] &&
           a.confirmed[i] == b.confirmed[j];
}

// The legs from (firstBar, firstPrice) through the pivots fixed[k..count)
// and on to the running far end, drawn by the row's own drawing; the points
// go over in groups, each continuing from the last point of the one before.
void drawFrom(const Pusher &p, std::int32_t firstBar, float firstPrice,
              const MorvalenPivots &fixed, std::int32_t k, std::int32_t count,
              const StoredSwing &now, float *zigzag) {
    constexpr std::int32_t kGroup = 256;
    std::int32_t bars[kGroup];
    double values[kGroup];
    std::int32_t startAt = firstBar;
    double startValue = firstPrice;
    while (true) {
        std::int32_t n = 0;
        for (; n < kGroup && k < count; ++n, ++k) {
            bars[n] = fixed.bar[k];
            values[n] = fixed.price[k];
        }
        const bool last = k == count && n < kGroup;
        if (last) {
            bars[n] = farBar(now);
            values[n] = farPrice(now);
            ++n;
        }
        p.row.drawThrough(startAt, startValue, bars, values, n, zigzag);
        if (last) return;
        startAt = bars[n - 1];
        startValue = values[n - 1];
    }
}

}  // namespace

void describeRunning(const TrackerState &t, MorvalenUpdate &u) {
    u.bars = t.bars;
    if (t.bars > 0 && hasLeg(t.now)) {
        u.runningBar = farBar(t.now);
        u.runningPrice = farPrice(t.now);
        u.runningKind = t.now.direction > 0 ? 1 : -1;
    } else {
        u.runningBar = -1;
        u.runningPrice = 0;
        u.runningKind = 0;
    }
}

namespace {

// The usual push: one bar appended to a tracker that has seen one. The
// same steps as pushBars takes for it, with nothing of what more bars, a
// replacement or the first bar need.
void pushOne(const Pusher &p, TrackerState &t, Bar bar, float *zigzag, MorvalenUpdate &u) {
    const StoredSwing s = t.now;
    const bool leg = hasLeg(s);
    const std::int32_t far = farBar(s), start = startBar(s), at = t.bars;
    // The window of runWindow: the far end, the bar before, the bar.
    const float highs[3] = {s.swingHigh, t.lastHigh, bar.high};
    const float lows[3] = {s.swingLow, t.lastLow, bar.low};
    const float amounts[3] = {s.extremeAmount, t.lastAmount, bar.amount};
    SwingState ws = windowState(s, leg);
    const Walk walk = walkOver(p, highs, lows, amounts, 3);
    const std::int32_t fixed = p.row.recordBar(ws, walk, 2, from(u.fixed, 0));
    t.beforeLast = s;
    t.prevHigh = t.lastHigh;
    t.prevLow = t.lastLow;
    t.prevAmount = t.lastAmount;
    t.lastHigh = bar.high;
    t.lastLow = bar.low;
    t.lastAmount = bar.amount;
    t.bars = at + 1;
    u.fixed.count = fixed;
    u.withdrawn.count = 0;
    u.drawnFirst = 0, u.drawnLast = -1;
    u.clearedFirst = 0, u.clearedLast = -1;
    u.bars = at + 1;
    if (ws.swingHighBar == ws.swingLowBar && ws.swingHighBar == 0) {
        // Still no event since bar 0.
        u.runningBar = -1, u.runningPrice = 0, u.runningKind = 0;
        return;
    }
    // Bar 2 of the window is this bar; bar 0 the far end it began with.
    const auto tracker = [&](std::int32_t b) { return b == 2 ? at : b == 0 ? far : start; };
    StoredSwing n;
    n.direction = ws.direction;
    n.swingHighBar = tracker(ws.swingHighBar);
    n.swingLowBar = tracker(ws.swingLowBar);
    n.swingHigh = ws.swingHighBar >= 0 ? highs[ws.swingHighBar] : s.swingHigh;
    n.swingLow = ws.swingLowBar >= 0 ? lows[ws.swingLowBar] : s.swingLow;
    n.extremeAmount = amounts[ws.direction > 0 ? ws.swingHighBar : ws.swingLowBar];
    t.now = n;
    if (fixed > 0) {
        u.fixed.bar[0] = tracker(u.fixed.bar[0]);
        u.fixed.confirmed[0] = at;
    }
    const std::int32_t end = farBar(n);
    u.runningBar = end;
    u.runningPrice = farPrice(n);
    u.runningKind = n.direction > 0 ? 1 : -1;
    if (zigzag == nullptr || end == far) return;
    // As pushBars draws: from the running leg's start, or from the far end
    // it had when that leg is final as it was drawn.
    if (!leg || fixed > 0) {
        drawFrom(p, u.fixed.bar[0], u.fixed.price[0], u.fixed, 1, fixed, n, zigzag);
        u.drawnFirst = u.fixed.bar[0];
    } else {
        drawFrom(p, start, startPrice(s), u.fixed, 0, 0, n, zigzag);
        u.drawnFirst = start;
    }
    u.drawnLast = end;
}

}  // namespace

void pushBars(const Pusher &p, TrackerState &t, const float *highs, const float *lows,
              const float *amounts, std::int32_t count, bool replace, float *zigzag,
              MorvalenUpdate &u) {
    // The arguments were checked: nothing below fails, so t is written as
    // the push goes.
    const Pushed pushed{highs, lows, p.reversal.mode == ReversalMode::perBar ? amounts : nullptr};
    if (count == 1 && !replace && t.bars > 0) {
        pushOne(p, t, barOf(pushed, 0), zigzag, u);
        return;
    }
    const std::int32_t n = t.bars;
    const std::int32_t oldEnd = n > 0 && hasLeg(t.now) ? farBar(t.now) : -1;
    u.fixed.count = 0;
    u.withdrawn.count = 0;
    u.drawnFirst = 0, u.drawnLast = -1;
    u.clearedFirst = 0, u.clearedLast = -1;

    // Where the bars go on from: after the bar before the last when it is
    // replaced, else after the last; a tracker without such a state starts
    // at the first bar pushed.
    const std::int32_t base = replace ? n - 1 : n;
    const bool fresh = base == 0;
    StoredSwing s{};
    Bar prev{0, 0, 0};
    // What the replaced bar had fixed, run once more from the same state.
    std::int32_t hadFixed = 0;
    std::int32_t oldBar[1], oldConfirmed[1];
    float oldPrice[1];
    std::int8_t oldKind[1];
    MorvalenPivots old{oldBar, oldPrice, oldKind, oldConfirmed, 1, 0};
    if (!fresh) {
        s = replace ? t.beforeLast : t.now;
        prev = replace ? Bar{t.prevHigh, t.prevLow, t.prevAmount}
                       : Bar{t.lastHigh, t.lastLow, t.lastAmount};
        if (replace) {
            StoredSwing probe = s;
            Bar before = prev;
            bool dense = false;
            const Pushed replaced{&t.lastHigh, &t.lastLow, pushed.amounts ? &t.lastAmount : nullptr};
            hadFixed = runWindow<true>(p, probe, before, replaced, 0, 1, base, from(old, 0), dense);
        }
    }
    const bool startedWithLeg = !fresh && hasLeg(s);
    const std::int32_t farBefore = fresh ? -1 : farBar(s);
    const std::int32_t legStart = startedWithLeg ? startBar(s) : 0;
    const float legStartPrice = startedWithLeg ? startPrice(s) : 0;

    std::int32_t cursor = 0;
    if (fresh) {
        // Bar 0 starts a rising line with both pivots on it.
        prev = barOf(pushed, 0);
        s = {1, prev.high, 0, prev.low, 0, prev.amount};
        cursor = 1;
    }
    std::int32_t fixed = 0;
    const std::int32_t last = count - 1;
    // A short window first: the first event of the push brings the far end
    // among the pushed bars, and from there on they go in place. Without
    // one, windows as long as a window may be.
    for (std::int32_t begin = cursor, bars = 64; begin < last; bars = kWindowBars) {
        if (begin >= 1 && farBar(s) >= base && hasLeg(s)) {
            fixed += runInPlace(p, s, pushed, begin, last, base, from(u.fixed, fixed), t.dense);
            prev = barOf(pushed, last - 1);
            break;
        }
        const std::int32_t end = last - begin > bars ? begin + bars : last;
        fixed += runWindow<false>(p, s, prev, pushed, begin, end, base + begin,
                                  from(u.fixed, fixed), t.dense);
        begin = end;
    }
    if (cursor <= last) {
        // The state before the last bar, which the next push may replace.
        t.beforeLast = s;
        t.prevHigh = prev.high;
        t.prevLow = prev.low;
        t.prevAmount = prev.amount;
        fixed += runWindow<true>(p, s, prev, pushed, last, count, base + last,
                                 from(u.fixed, fixed), t.dense);
    }
    t.now = s;
    const Bar lastBar = barOf(pushed, last);
    t.lastHigh = lastBar.high;
    t.lastLow = lastBar.low;
    t.lastAmount = lastBar.amount;
    t.bars = base + count;

    const bool line = hasLeg(s);
    const std::int32_t end = line ? farBar(s) : -1;
    if (zigzag != nullptr && line && (replace || fixed > 0 || end != farBefore)) {
        // The line goes on from the start of the running leg the push began
        // with. When that leg was drawn to its far end already and is now
        // final as it was drawn, it stays as it is.
        std::int32_t k = 0, first = legStart;
        float firstPrice = legStartPrice;
        if (!startedWithLeg || (!replace && fixed > 0 && u.fixed.bar[0] == farBefore)) {
            first = u.fixed.bar[0];
            firstPrice = u.fixed.price[0];
            k = 1;
        }
        drawFrom(p, first, firstPrice, u.fixed, k, fixed, s, zigzag);
        u.drawnFirst = first;
        u.drawnLast = end;
    }
    if (end < oldEnd) {
        u.clearedFirst = end + 1;
        u.clearedLast = oldEnd;
    }

    // A pivot the replaced bar fixed, fixed again by its new values, is no
    // news; one it no longer fixes is withdrawn.
    if (hadFixed) {
        if (fixed > 0 && samePivot(u.fixed, 0, old, 0)) {
            for (std::int32_t k = 1; k < fixed; ++k) {
                u.fixed.bar[k - 1] = u.fixed.bar[k];
                u.fixed.price[k - 1] = u.fixed.price[k];
                u.fixed.kind[k - 1] = u.fixed.kind[k];
                u.fixed.confirmed[k - 1] = u.fixed.confirmed[k];
            }
            --fixed;
        } else {
            u.withdrawn.bar[0] = oldBar[0];
            u.withdrawn.price[0] = oldPrice[0];
            u.withdrawn.kind[0] = oldKind[0];
            u.withdrawn.confirmed[0] = oldConfirmed[0];
            u.withdrawn.count = 1;
        }
    }
    u.fixed.count = fixed;
    describeRunning(t, u);
}

// ---- The saved form -------------------------------------------------------

namespace {

// Offsets of the saved form.
constexpr std::size_t kVersionAt = 4, kModeAt = 6, kTicksAt = 8, kTickValueAt = 12,
                      kPercentAt = 16, kBarsAt = 24, kNowAt = 28, kBeforeLastAt = 52,
                      kLastAt = 76, kPrevAt = 88, kCheckAt = 100;
static_assert(kCheckAt + 4 == MORVALEN_TRACKER_SAVED_BYTES, "the saved form's size");

void put32(std::uint8_t *at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get32(const std::uint8_t *at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return v;
}
void putFloat(std::uint8_t *at, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    put32(at, v);
}
float getFloat(const std::uint8_t *at) {
    const std::uint32_t v = get32(at);
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}
void putDouble(std::uint8_t *at, double d) {
    std::uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    put32(at, static_cast<std::uint32_t>(v));
    put32(at + 4, static_cast<std::uint32_t>(v >> 32));
}
double getDouble(const std::uint8_t *at) {
    const std::uint64_t v = get32(at) | static_cast<std::uint64_t>(get32(at + 4)) << 32;
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}
void putInt(std::uint8_t *at, std::int32_t v) { put32(at, static_cast<std::uint32_t>(v)); }
std::int32_t getInt(const std::uint8_t *at) { return static_cast<std::int32_t>(get32(at)); }

// CRC-32 (IEEE 802.3, reflected), bit by bit: a saved tracker is a hundred
// bytes, and a table would be a kilobyte of the library.
std::uint32_t crc32(const std::uint8_t *bytes, std::size_t length) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putSwing(std::uint8_t *at, const StoredSwing &s) {
    putInt(at, s.direction);
    putFloat(at + 4, s.swingHigh);
    putInt(at + 8, s.swingHighBar);
    putFloat(at + 12, s.swingLow);
    putInt(at + 16, s.swingLowBar);
    putFloat(at + 20, s.extremeAmount);
}
StoredSwing getSwing(const std::uint8_t *at) {
    return {getInt(at),        getFloat(at + 4), getInt(at + 8),
            getFloat(at + 12), getInt(at + 16),  getFloat(at + 20)};
}

// Whether s can be the state after bars 0..bars-1: pivots on bars seen, the
// running leg's start before its far end, or both on bar 0 before the first
// event.
bool swingValid(const StoredSwing &s, std::int32_t bars) {
    if (s.direction != 1 && s.direction != -1) return false;
    if (s.swingHighBar < 0 || s.swingLowBar < 0 || s.swingHighBar >= bars ||
        s.swingLowBar >= bars)
        return false;
    if (!hasLeg(s)) return s.swingHighBar == 0 && s.direction == 1;
    return startBar(s) < farBar(s);
}

bool allZero(const std::uint8_t *at, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (at[i] != 0) return false;
    return true;
}

// An amount a bar as the checks take it: finite, not negative.
bool amountValid(float a) { return a >= 0 && a <= 3.40282347e38f; }

}  // namespace

bool reversalValid(std::int32_t mode, float ticks, float tickValue, double percent) {
    // Finite and not negative: NaN fails both comparisons.
    const float most = 3.40282347e38f;
    switch (mode) {
        case MORVALEN_TICKS:
            return ticks >= 0 && ticks <= most && tickValue >= 0 && tickValue <= most;
        case MORVALEN_PERCENT: return percent >= 0 && percent <= 1.7976931348623157e308;
        case MORVALEN_AMOUNTS: return true;
        default: return false;
    }
}

bool amountsValid(const float *amounts, std::int32_t n) {
    bool ok = true;
    for (std::int32_t i = 0; i < n; ++i) ok &= amountValid(amounts[i]);
    return ok;
}

void saveTracker(const TrackerState &t, std::uint8_t *b) {
    std::memset(b, 0, MORVALEN_TRACKER_SAVED_BYTES);
    put32(b, kTrackerMagic);
    b[kVersionAt] = static_cast<std::uint8_t>(kSavedVersion);
    b[kVersionAt + 1] = static_cast<std::uint8_t>(kSavedVersion >> 8);
    b[kModeAt] = static_cast<std::uint8_t>(t.mode);
    // Each mode's own fields; the others, and what a tracker does not yet
    // hold, stay zero, so that the same tracker always saves to the same
    // bytes.
    if (t.mode == MORVALEN_TICKS) {
        putFloat(b + kTicksAt, t.ticks);
        putFloat(b + kTickValueAt, t.tickValue);
    }
    if (t.mode == MORVALEN_PERCENT) putDouble(b + kPercentAt, t.percent);
    putInt(b + kBarsAt, t.bars);
    if (t.bars >= 1) {
        putSwing(b + kNowAt, t.now);
        putFloat(b + kLastAt, t.lastHigh);
        putFloat(b + kLastAt + 4, t.lastLow);
        putFloat(b + kLastAt + 8, t.lastAmount);
    }
    if (t.bars >= 2) {
        putSwing(b + kBeforeLastAt, t.beforeLast);
        putFloat(b + kPrevAt, t.prevHigh);
        putFloat(b + kPrevAt + 4, t.prevLow);
        putFloat(b + kPrevAt + 8, t.prevAmount);
    }
    put32(b + kCheckAt, crc32(b, kCheckAt));
}

std::int32_t loadTracker(const std::uint8_t *b, std::int32_t length, TrackerState &out) {
    if (length < MORVALEN_TRACKER_SAVED_BYTES) return MORVALEN_ERROR_TRUNCATED;
    if (get32(b) != kTrackerMagic) return MORVALEN_ERROR_CORRUPT;
    const unsigned version = b[kVersionAt] | static_cast<unsigned>(b[kVersionAt + 1]) << 8;
    if (version != kSavedVersion) return MORVALEN_ERROR_VERSION;
    if (get32(b + kCheckAt) != crc32(b, kCheckAt)) return MORVALEN_ERROR_CORRUPT;

    TrackerState t{};
    t.magic = kTrackerMagic;
    t.mode = b[kModeAt] | b[kModeAt + 1] << 8;
    t.ticks = getFloat(b + kTicksAt);
    t.tickValue = getFloat(b + kTickValueAt);
    t.percent = getDouble(b + kPercentAt);
    t.bars = getInt(b + kBarsAt);
    if (!reversalValid(t.mode, t.ticks, t.tickValue, t.percent) || t.bars < 0 ||
        (t.mode != MORVALEN_TICKS && !allZero(b + kTicksAt, 8)) ||
        (t.mode != MORVALEN_PERCENT && !allZero(b + kPercentAt, 8)))
        return MORVALEN_ERROR_CORRUPT;
    if (t.bars >= 1) {
        t.now = getSwing(b + kNowAt);
        t.lastHigh = getFloat(b + kLastAt);
        t.lastLow = getFloat(b + kLastAt + 4);
        t.lastAmount = getFloat(b + kLastAt + 8);
        if (!swingValid(t.now, t.bars)) return MORVALEN_ERROR_CORRUPT;
    } else if (!allZero(b + kNowAt, kBeforeLastAt - kNowAt) ||
               !allZero(b + kLastAt, kPrevAt - kLastAt)) {
        return MORVALEN_ERROR_CORRUPT;
    }
    if (t.bars >= 2) {
        t.beforeLast = getSwing(b + kBeforeLastAt);
        t.prevHigh = getFloat(b + kPrevAt);
        t.prevLow = getFloat(b + kPrevAt + 4);
        t.prevAmount = getFloat(b + kPrevAt + 8);
        if (!swingValid(t.beforeLast, t.bars - 1)) return MORVALEN_ERROR_CORRUPT;
    } else if (!allZero(b + kBeforeLastAt, kLastAt - kBeforeLastAt) ||
               !allZero(b + kPrevAt, kCheckAt - kPrevAt)) {
        return MORVALEN_ERROR_CORRUPT;
    }
    // The amounts of bars: with an amount a bar, amounts as the checks take
    // them; without, none.
    const std::size_t amountAt[] = {kNowAt + 20, kBeforeLastAt + 20, kLastAt + 8, kPrevAt + 8};
    for (std::size_t at : amountAt) {
        if (t.mode == MORVALEN_AMOUNTS ? !amountValid(getFloat(b + at)) : !allZero(b + at, 4))
            return MORVALEN_ERROR_CORRUPT;
    }
    out = t;
    return MORVALEN_OK;
}

}  // namespace morvalen
