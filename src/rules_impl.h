// The rules bar by bar, exactly as they read, and the drawing of the legs
// they confirm. Every path of the tracker ends up here for the bars it
// cannot take: the last few, and those next to a NaN or an infinite extreme.
// Compiled into each build of the tracker, with internal linkage.
#ifndef MORVALEN_RULES_IMPL_H
#define MORVALEN_RULES_IMPL_H

#include <cstdint>

#include "leg_impl.h"
#include "simd.h"
#include "tracker.h"

namespace morvalen {
namespace {


// A confirmed leg waits to be drawn until the next one is confirmed. By then
// its slope has long been divided out, and the drawing, which no later bar
// depends on, fills the time the scan spends waiting on its own longest
// chain at a reversal instead of holding it up. A long scan meanwhile draws
// the waiting leg part by part, so that the output goes to memory together
// with the inputs coming in, not in a burst of its own. The scan never reads
// a bar of a confirmed leg again, so the leg may wait even when zigzag is one
// of the inputs; the legs are drawn in the order they were confirmed, which
// leaves the same bits.
class Legs {
public:
    explicit Legs(float *zigzag) : zigzag_(zigzag) {}

    MORVALEN_HOT void add(std::int32_t startBar, double startValue,
                          std::int32_t endBar, double endValue) {
        flush();
        startBar_ = startBar;
        next_ = startBar;
        endBar_ = endBar;
        startValue_ = startValue;
        slope_ = legSlope(startBar, startValue, endBar, endValue);
    }

    // Bars a scan draws of the waiting leg each time it has gone as far.
    static constexpr std::int32_t kPart = 256;

    MORVALEN_HOT void drawPart() {
        if (next_ > endBar_) return;
        const std::int32_t to = endBar_ - next_ >= kPart ? next_ + kPart - 1 : endBar_;
        drawLegPart(startBar_, startValue_, slope_, next_, to, zigzag_);
        next_ = to + 1;
    }

    MORVALEN_HOT void flush() {
        if (next_ <= endBar_)
            drawLegPart(startBar_, startValue_, slope_, next_, endBar_, zigzag_);
        next_ = endBar_ + 1;
    }

    float *out() const { return zigzag_; }

private:
    std::int32_t startBar_ = 0, next_ = 0, endBar_ = -1;
    double startValue_ = 0, slope_ = 0;
    float *zigzag_;
};

// The running leg, from the pivot it started at to its current far end. The
// state comes by value so that the caller's copy can live in registers.
MORVALEN_HOT void drawRunningLeg(SwingState s, Legs &zigzag) {
    if (s.direction > 0)
        zigzag.add(s.swingLowBar, s.swingLow, s.swingHighBar, s.swingHigh);
    else
        zigzag.add(s.swingHighBar, s.swingHigh, s.swingLowBar, s.swingLow);
}

// Before the first event both pivots sit on bar 0 and there is no leg yet.
bool hasLeg(const SwingState &s) { return s.swingHighBar != s.swingLowBar; }

// The new far end is always taken from the bar itself, so that a signed zero
// that ties keeps its sign.
MORVALEN_HOT void extendRising(SwingState &s, const float *highs, std::int32_t bar) {
    s.swingHigh = highs[bar];
    s.swingHighBar = bar;
}

MORVALEN_HOT void extendFalling(SwingState &s, const float *lows, std::int32_t bar) {
    s.swingLow = lows[bar];
    s.swingLowBar = bar;
}

MORVALEN_HOT void reverseRising(SwingState &s, const float *lows, std::int32_t bar,
                   Legs &zigzag) {
    if (hasLeg(s)) drawRunningLeg(s, zigzag);
    s.swingLow = lows[bar];
    s.swingLowBar = bar;
    s.direction = -1;
}

MORVALEN_HOT void reverseFalling(SwingState &s, const float *highs, std::int32_t bar,
                    Legs &zigzag) {
    drawRunningLeg(s, zigzag);
    s.swingHigh = highs[bar];
    s.swingHighBar = bar;
    s.direction = 1;
}

// The rules bar by bar over [begin, end), exactly as they read; stops after
// the first reversal and returns the next bar to look at.
std::int32_t walkBars(SwingState &s, const float *highs, const float *lows,
                      double reversalAmount, std::int32_t begin,
                      std::int32_t end, Legs &zigzag) {
    for (std::int32_t i = begin; i < end; ++i) {
        if (s.direction > 0) {
            const double high = highs[i];
            if (high >= s.swingHigh) {
                extendRising(s, highs, i);
                continue;
            }
            const double low = lows[i];
            if (low < s.swingHigh - reversalAmount) {
                reverseRising(s, lows, i, zigzag);
                return i + 1;
            }
        } else {
            const double low = lows[i];
            if (!(low > s.swingLow)) {
                extendFalling(s, lows, i);
                continue;
            }
            const double high = highs[i];
            if (!(high <= s.swingLow + reversalAmount)) {
                reverseFalling(s, highs, i, zigzag);
                return i + 1;
            }
        }
    }
    return end;
}

// walkBars on a copy of the state, so that the caller's state never has its
// address taken and can stay in registers.
MORVALEN_HOT std::int32_t walkBarsOn(SwingState &s, const float *highs,
                                     const float *lows, double reversalAmount,
                                     std::int32_t begin, std::int32_t end,
                                     Legs &zigzag) {
    SwingState copy = s;
    const std::int32_t next =
        walkBars(copy, highs, lows, reversalAmount, begin, end, zigzag);
    s = copy;
    return next;
}


}  // namespace
}  // namespace morvalen

#endif
