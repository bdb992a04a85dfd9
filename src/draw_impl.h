// The drawing layer: the sink that draws the line. The tracker hands it
// each final leg once, one at a time from the rules and the block scan, in
// batches from the dense path; everything about writing the output (the
// division per leg, the vector parts, drawing a long leg part by part, the
// overrun of short legs) lives here. Compiled into each build of the
// tracker, with internal linkage.
#ifndef MORVALEN_DRAW_IMPL_H
#define MORVALEN_DRAW_IMPL_H

#include <cstdint>

#include "batch_impl.h"
#include "simd.h"

#if MORVALEN_AVX
#include <immintrin.h>
#endif

namespace morvalen {
namespace MORVALEN_ISA {
namespace {

double legSlope(std::int32_t startBar, double startValue, std::int32_t endBar,
                double endValue) {
    return (endValue - startValue) / static_cast<double>(endBar - startBar);
}

// Bars from..to of the leg that starts at startBar, its slope worked out
// already: a caller can divide early, and draw a long leg in parts.
//
// Multiply and add are rounded separately (the build forbids contraction);
// no running sum, so no error accumulates along a long leg. Every bar is
// independent, so vector lanes compute exactly what the scalar loop does: the
// offsets are whole numbers, exact in double, and each lane rounds its
// product, its sum and its narrowing on its own; for the same reason the
// parts leave the bits of the whole leg. Several offset vectors are kept so
// that their increments do not form one long chain.
void drawLegPart(std::int32_t startBar, double startValue, double slope,
                 std::int32_t from, std::int32_t to, float *zigzag) {
    std::int32_t k = from;
#if MORVALEN_SSE2
    const double first = static_cast<double>(from - startBar);
#endif
#if MORVALEN_AVX
    if (to - from >= 15) {
        // Sixteen bars a turn, four offset vectors: the conversions to float
        // are what limits the loop, and the increments must not.
        const __m256d start = _mm256_set1_pd(startValue);
        const __m256d step = _mm256_set1_pd(slope);
        const __m256d sixteen = _mm256_set1_pd(16.0);
        const __m256d firstOffsets = _mm256_set1_pd(first);
        __m256d offset0 = _mm256_add_pd(firstOffsets, _mm256_set_pd(3.0, 2.0, 1.0, 0.0));
        __m256d offset1 = _mm256_add_pd(firstOffsets, _mm256_set_pd(7.0, 6.0, 5.0, 4.0));
        __m256d offset2 = _mm256_add_pd(firstOffsets, _mm256_set_pd(11.0, 10.0, 9.0, 8.0));
        __m256d offset3 = _mm256_add_pd(firstOffsets, _mm256_set_pd(15.0, 14.0, 13.0, 12.0));
        const auto at = [&](__m256d offset) {
            return _mm256_cvtpd_ps(_mm256_add_pd(start, _mm256_mul_pd(offset, step)));
        };
        // Only whole groups inside the part: nothing is written past it.
        for (; k <= to - 15; k += 16) {
            _mm_storeu_ps(zigzag + k, at(offset0));
            _mm_storeu_ps(zigzag + k + 4, at(offset1));
            _mm_storeu_ps(zigzag + k + 8, at(offset2));
            _mm_storeu_ps(zigzag + k + 12, at(offset3));
            offset0 = _mm256_add_pd(offset0, sixteen);
            offset1 = _mm256_add_pd(offset1, sixteen);
            offset2 = _mm256_add_pd(offset2, sixteen);
            offset3 = _mm256_add_pd(offset3, sixteen);
        }
        // The last bars as one more group ending on the part's last bar:
        // bars it shares with the one before get the same bits again.
        if (k <= to) {
            offset0 = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(to - 15 - startBar)),
                                    _mm256_set_pd(3.0, 2.0, 1.0, 0.0));
            offset1 = _mm256_add_pd(offset0, _mm256_set1_pd(4.0));
            offset2 = _mm256_add_pd(offset0, _mm256_set1_pd(8.0));
            offset3 = _mm256_add_pd(offset0, _mm256_set1_pd(12.0));
            _mm_storeu_ps(zigzag + to - 15, at(offset0));
            _mm_storeu_ps(zigzag + to - 11, at(offset1));
            _mm_storeu_ps(zigzag + to - 7, at(offset2));
            _mm_storeu_ps(zigzag + to - 3, at(offset3));
            k = to + 1;
        }
    } else if (to - from >= 7) {
        // Eight to fifteen bars: a group of eight from each end.
        const __m256d start = _mm256_set1_pd(startValue);
        const __m256d step = _mm256_set1_pd(slope);
        const auto at = [&](double offset, double plus) {
            const __m256d offsets = _mm256_add_pd(_mm256_set1_pd(offset),
                                                  _mm256_set_pd(plus + 3, plus + 2, plus + 1, plus));
            return _mm256_cvtpd_ps(_mm256_add_pd(start, _mm256_mul_pd(offsets, step)));
        };
        const double last = static_cast<double>(to - 7 - startBar);
        _mm_storeu_ps(zigzag + from, at(first, 0));
        _mm_storeu_ps(zigzag + from + 4, at(first, 4));
        _mm_storeu_ps(zigzag + to - 7, at(last, 0));
        _mm_storeu_ps(zigzag + to - 3, at(last, 4));
        k = to + 1;
    }
#elif MORVALEN_SSE2
    if (to - from >= 7) {
        const __m128d start = _mm_set1_pd(startValue);
        const __m128d step = _mm_set1_pd(slope);
        const __m128d eight = _mm_set1_pd(8.0);
        __m128d offset0 = _mm_set_pd(first + 1, first);
        __m128d offset1 = _mm_set_pd(first + 3, first + 2);
        __m128d offset2 = _mm_set_pd(first + 5, first + 4);
        __m128d offset3 = _mm_set_pd(first + 7, first + 6);
        for (; k <= to - 7; k += 8) {
            const __m128 v0 = _mm_cvtpd_ps(
                _mm_add_pd(start, _mm_mul_pd(offset0, step)));
            const __m128 v1 = _mm_cvtpd_ps(
                _mm_add_pd(start, _mm_mul_pd(offset1, step)));
            const __m128 v2 = _mm_cvtpd_ps(
                _mm_add_pd(start, _mm_mul_pd(offset2, step)));
            const __m128 v3 = _mm_cvtpd_ps(
                _mm_add_pd(start, _mm_mul_pd(offset3, step)));
            _mm_storeu_ps(zigzag + k, _mm_movelh_ps(v0, v1));
            _mm_storeu_ps(zigzag + k + 4, _mm_movelh_ps(v2, v3));
            offset0 = _mm_add_pd(offset0, eight);
            offset1 = _mm_add_pd(offset1, eight);
            offset2 = _mm_add_pd(offset2, eight);
            offset3 = _mm_add_pd(offset3, eight);
        }
        // The last bars as one more group ending on the part's last bar:
        // bars it shares with the one before get the same bits again.
        if (k <= to) {
            const double last = static_cast<double>(to - 7 - startBar);
            const __m128d o0 = _mm_set_pd(last + 1, last);
            const __m128d o1 = _mm_set_pd(last + 3, last + 2);
            const __m128d o2 = _mm_set_pd(last + 5, last + 4);
            const __m128d o3 = _mm_set_pd(last + 7, last + 6);
            const __m128 v0 = _mm_cvtpd_ps(_mm_add_pd(start, _mm_mul_pd(o0, step)));
            const __m128 v1 = _mm_cvtpd_ps(_mm_add_pd(start, _mm_mul_pd(o1, step)));
            const __m128 v2 = _mm_cvtpd_ps(_mm_add_pd(start, _mm_mul_pd(o2, step)));
            const __m128 v3 = _mm_cvtpd_ps(_mm_add_pd(start, _mm_mul_pd(o3, step)));
            _mm_storeu_ps(zigzag + to - 7, _mm_movelh_ps(v0, v1));
            _mm_storeu_ps(zigzag + to - 3, _mm_movelh_ps(v2, v3));
            k = to + 1;
        }
    }
#endif
    for (; k <= to; ++k) {
        const double offset = static_cast<double>(k - startBar) * slope;
        zigzag[k] = static_cast<float>(startValue + offset);
    }
}

// A leg of a batch. Bars after its end up to `limit` are drawn again by the
// legs after it, so a short leg may be drawn as one whole group that runs
// past its end: the leg that follows writes its own bits over the overrun.
// Nothing beyond `limit`, the last pivot of the batch, is touched.
MORVALEN_HOT void drawBatchLeg(std::int32_t startBar, double startValue,
                               std::int32_t endBar, double endValue,
                               std::int32_t limit, float *zigzag) {
    const double slope = legSlope(startBar, startValue, endBar, endValue);
#if MORVALEN_SSE2
    if (endBar - startBar < 8 && startBar + 7 <= limit) {
#if MORVALEN_AVX
        const __m256d start = _mm256_set1_pd(startValue);
        const __m256d step = _mm256_set1_pd(slope);
        const __m256d lo = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
        const __m256d hi = _mm256_set_pd(7.0, 6.0, 5.0, 4.0);
        _mm_storeu_ps(zigzag + startBar,
                      _mm256_cvtpd_ps(_mm256_add_pd(start, _mm256_mul_pd(lo, step))));
        _mm_storeu_ps(zigzag + startBar + 4,
                      _mm256_cvtpd_ps(_mm256_add_pd(start, _mm256_mul_pd(hi, step))));
#else
        const __m128d start = _mm_set1_pd(startValue);
        const __m128d step = _mm_set1_pd(slope);
        const auto at = [&](double a, double b) {
            return _mm_cvtpd_ps(_mm_add_pd(start, _mm_mul_pd(_mm_set_pd(b, a), step)));
        };
        _mm_storeu_ps(zigzag + startBar, _mm_movelh_ps(at(0, 1), at(2, 3)));
        _mm_storeu_ps(zigzag + startBar + 4, _mm_movelh_ps(at(4, 5), at(6, 7)));
#endif
        return;
    }
#else
    (void)limit;
#endif
    drawLegPart(startBar, startValue, slope, startBar, endBar, zigzag);
}

// Bars a scan draws of the waiting leg each time it has gone as far.
constexpr std::int32_t kDrawPart = 256;

// The sink that draws. A leg handed over waits to be drawn until the next
// one comes. By then its slope has long been divided out, and the drawing,
// which no later bar depends on, fills the time the scan spends waiting on
// its own longest chain at a reversal instead of holding it up. A long scan
// meanwhile draws the waiting leg part by part (drawPart), so that the
// output goes to memory together with the inputs coming in, not in a burst
// of its own. The tracker never reads a bar of a final leg again, so the
// leg may wait even when zigzag is one of the inputs; the legs are drawn in
// the order they came, which leaves the same bits.
class LineSink {
public:
    // Whether the tracker must say which bar confirmed each pivot.
    static constexpr bool kConfirms = false;

    explicit LineSink(float *zigzag) : zigzag_(zigzag) {}

    void firstEvent(std::int32_t, bool) {}

    MORVALEN_HOT void leg(std::int32_t startBar, double startValue,
                          std::int32_t endBar, double endValue,
                          std::int32_t /*confirmedBy*/, bool /*endIsHigh*/) {
        flush();
        startBar_ = startBar;
        next_ = startBar;
        endBar_ = endBar;
        startValue_ = startValue;
        slope_ = legSlope(startBar, startValue, endBar, endValue);
    }

    MORVALEN_HOT void drawPart() {
        if (next_ > endBar_) return;
        const std::int32_t to = endBar_ - next_ >= kDrawPart ? next_ + kDrawPart - 1 : endBar_;
        drawLegPart(startBar_, startValue_, slope_, next_, to, zigzag_);
        next_ = to + 1;
    }

    MORVALEN_HOT void flush() {
        if (next_ <= endBar_)
            drawLegPart(startBar_, startValue_, slope_, next_, endBar_, zigzag_);
        next_ = endBar_ + 1;
    }

    // Every leg of the batch, from the running leg's start pivot on; the
    // last pivot becomes the new start. Nothing may wait (flush first).
    void batch(PivotBuffer &b, const float *highs, const float *lows,
               std::int32_t &startBar, double &startValue) {
        if (b.count == 0) return;
        // The pivots alternate. Every value is read before the first leg is
        // drawn: a leg overwrites its end bar, and a short one the bars
        // after it, which zigzag may share with an input.
        const float *first = b.firstIsHigh ? highs : lows;
        const float *second = b.firstIsHigh ? lows : highs;
        for (std::int32_t p = 0; p < b.count; ++p)
            b.value[p] = (p & 1 ? second : first)[b.bar[p]];
        const std::int32_t limit = b.bar[b.count - 1];
        for (std::int32_t p = 0; p < b.count; ++p) {
            drawBatchLeg(startBar, startValue, b.bar[p], b.value[p], limit, zigzag_);
            startBar = b.bar[p];
            startValue = b.value[p];
        }
        b.count = 0;
    }

private:
    std::int32_t startBar_ = 0, next_ = 0, endBar_ = -1;
    double startValue_ = 0, slope_ = 0;
    float *zigzag_;
};

}  // namespace
}  // namespace MORVALEN_ISA
}  // namespace morvalen

#endif
