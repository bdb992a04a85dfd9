// The rules bar by bar, exactly as they read, and the hand-over of the legs
// they make final to the sink. Every path of the tracker ends up here for
// the bars it cannot take: the last few, and those next to a NaN or an
// infinite extreme. Compiled into each build of the tracker, with internal
// linkage.
#ifndef MORVALEN_RULES_IMPL_H
#define MORVALEN_RULES_IMPL_H

#ifndef MORVALEN_ISA_DEPS_H
#error "read isa_deps.h first: every header this one needs comes from there"
#endif

#include "amounts_impl.h"

namespace morvalen {
namespace MORVALEN_ISA {
namespace {

// The running leg, from the pivot it started at to its current far end,
// made final by the reversal on bar confirmedBy (-1: by the end of the
// series). The state comes by value so that the caller's copy can live in
// registers.
template <class Sink>
MORVALEN_HOT void handOverLeg(SwingState s, Sink &sink, std::int32_t confirmedBy) {
    if (s.direction > 0)
        sink.leg(s.swingLowBar, s.swingLow, s.swingHighBar, s.swingHigh, confirmedBy, true);
    else
        sink.leg(s.swingHighBar, s.swingHigh, s.swingLowBar, s.swingLow, confirmedBy, false);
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

template <class Sink>
MORVALEN_HOT void reverseRising(SwingState &s, const float *lows, std::int32_t bar,
                                Sink &sink) {
    if (hasLeg(s)) handOverLeg(s, sink, bar);
    s.swingLow = lows[bar];
    s.swingLowBar = bar;
    s.direction = -1;
}

template <class Sink>
MORVALEN_HOT void reverseFalling(SwingState &s, const float *highs, std::int32_t bar,
                                 Sink &sink) {
    handOverLeg(s, sink, bar);
    s.swingHigh = highs[bar];
    s.swingHighBar = bar;
    s.direction = 1;
}

// The rules bar by bar over [begin, end), exactly as they read; stops after
// the first reversal and returns the next bar to look at.
template <class Sink, class Mode = FixedAmount>
std::int32_t walkBars(SwingState &s, const float *highs, const float *lows,
                      Reversal reversal, std::int32_t begin,
                      std::int32_t end, Sink &sink) {
    for (std::int32_t i = begin; i < end; ++i) {
        if (s.direction > 0) {
            const double high = highs[i];
            if (high >= s.swingHigh) {
                extendRising(s, highs, i);
                continue;
            }
            const double low = lows[i];
            if (low < s.swingHigh - Mode::of(reversal, s.swingHigh, s.swingHighBar)) {
                reverseRising(s, lows, i, sink);
                return i + 1;
            }
        } else {
            const double low = lows[i];
            if (!(low > s.swingLow)) {
                extendFalling(s, lows, i);
                continue;
            }
            const double high = highs[i];
            if (!(high <= s.swingLow + Mode::of(reversal, s.swingLow, s.swingLowBar))) {
                reverseFalling(s, highs, i, sink);
                return i + 1;
            }
        }
    }
    return end;
}

// The state of a leg from the pivot (startBar, startValue) to its far end on
// bar `far`, rising or falling, the far end's price read from its bar.
MORVALEN_HOT void setLeg(SwingState &s, unsigned rising, std::int32_t startBar,
                         double startValue, std::int32_t far, const float *highs,
                         const float *lows) {
    s.direction = rising ? 1 : -1;
    if (rising) {
        s.swingLowBar = startBar;
        s.swingLow = startValue;
        s.swingHighBar = far;
        s.swingHigh = highs[far];
    } else {
        s.swingHighBar = startBar;
        s.swingHigh = startValue;
        s.swingLowBar = far;
        s.swingLow = lows[far];
    }
}

// walkBars on a copy of the state, so that the caller's state never has its
// address taken and can stay in registers.
template <class Mode = FixedAmount, class Sink>
MORVALEN_HOT std::int32_t walkBarsOn(SwingState &s, const float *highs,
                                     const float *lows, Reversal reversal,
                                     std::int32_t begin, std::int32_t end,
                                     Sink &sink) {
    SwingState copy = s;
    const std::int32_t next =
        walkBars<Sink, Mode>(copy, highs, lows, reversal, begin, end, sink);
    s = copy;
    return next;
}

}  // namespace
}  // namespace MORVALEN_ISA
}  // namespace morvalen

#endif
