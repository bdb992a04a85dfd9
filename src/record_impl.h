// The sink that records the line's pivots instead of drawing it, for the
// language packages: the same tracker hands it the same legs. Compiled into
// each build of the tracker, with internal linkage.
#ifndef MORVALEN_RECORD_IMPL_H
#define MORVALEN_RECORD_IMPL_H

#ifndef MORVALEN_ISA_DEPS_H
#error "read isa_deps.h first: every header this one needs comes from there"
#endif

#include "batch_impl.h"
#include "lanes.h"

namespace morvalen {
namespace MORVALEN_ISA {
namespace {

// Each leg starts at the pivot the one before it ended at, so only its end
// is new. The start pivot on bar 0 comes with the first event: bar 0's low
// when that event is a new high, its high when it turns the line down. A
// price is read from the input itself, so that it keeps its bits whatever
// it is.
class PivotSink {
public:
    static constexpr bool kConfirms = true;

    PivotSink(const float *highs, const float *lows, PivotArrays out)
        : highs_(highs), lows_(lows), out_(out) {}

    void firstEvent(std::int32_t bar, bool rising) {
        add(0, !rising, bar);
    }

    MORVALEN_HOT void leg(std::int32_t, double, std::int32_t endBar, double,
                          std::int32_t confirmedBy, bool endIsHigh) {
        add(endBar, endIsHigh, confirmedBy);
    }

    void drawPart() {}
    void flush() {}

#if MORVALEN_VECTORS
    // The running leg's end is the first pivot of the run (flip_impl.h).
    void flipsFrom(std::int32_t, double, std::int32_t, double) {}

    // Four pivots from `bar` on, each confirmed by the bar after it, the
    // first a high when `firstIsHigh`.
    MORVALEN_HOT void flips(std::int32_t bar, Float4 prices, unsigned firstIsHigh) {
        const Int4 lanes = fourInts(0, 1, 2, 3);
        store(out_.bar + count_, plus(ints(bar), lanes));
        storeFour(out_.price + count_, prices);
        store(out_.confirmed + count_, plus(ints(bar + 1), lanes));
        const std::int8_t kinds[2][4] = {{-1, 1, -1, 1}, {1, -1, 1, -1}};
        std::memcpy(out_.kind + count_, kinds[firstIsHigh != 0], sizeof kinds[0]);
        count_ += 4;
    }
#endif

    void batch(PivotBuffer &b, const float *, const float *,
               std::int32_t &startBar, double &startValue) {
        if (b.count == 0) return;
        for (std::int32_t p = 0; p < b.count; ++p)
            add(b.bar[p], ((p & 1) != 0) != (b.firstIsHigh != 0), b.confirmedBy[p]);
        const std::int32_t last = b.count - 1;
        startBar = b.bar[last];
        startValue = ((last & 1) != 0) != (b.firstIsHigh != 0) ? highs_[startBar]
                                                                : lows_[startBar];
        b.count = 0;
    }

    std::int32_t count() const { return count_; }

private:
    void add(std::int32_t bar, bool isHigh, std::int32_t confirmedBy) {
        out_.bar[count_] = bar;
        out_.price[count_] = isHigh ? highs_[bar] : lows_[bar];
        out_.kind[count_] = static_cast<std::int8_t>(isHigh ? 1 : -1);
        out_.confirmed[count_] = confirmedBy;
        ++count_;
    }

    const float *highs_, *lows_;
    PivotArrays out_;
    std::int32_t count_ = 0;
};

}  // namespace
}  // namespace MORVALEN_ISA
}  // namespace morvalen

#endif
