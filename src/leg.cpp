#include "leg.h"

#include "simd.h"

namespace morvalen {

// Multiply and add are rounded separately (the build forbids contraction);
// no running sum, so no error accumulates along a long leg. Every bar is
// independent, so the vector lanes compute exactly what the scalar loop does:
// the offsets are whole numbers, exact in double, and each lane rounds its
// product, its sum and its narrowing on its own.
void drawLeg(std::int32_t startBar, double startValue, std::int32_t endBar,
             double endValue, float *zigzag) {
    const double slope =
        (endValue - startValue) / static_cast<double>(endBar - startBar);
    std::int32_t k = startBar;
#if MORVALEN_SSE2
    if (endBar - startBar >= 3) {
        const __m128d start = _mm_set1_pd(startValue);
        const __m128d step = _mm_set1_pd(slope);
        const __m128d four = _mm_set1_pd(4.0);
        __m128d offsetLo = _mm_set_pd(1.0, 0.0);
        __m128d offsetHi = _mm_set_pd(3.0, 2.0);
        // Only whole groups of four inside the leg: nothing past endBar.
        for (; k <= endBar - 3; k += 4) {
            const __m128 lo = _mm_cvtpd_ps(
                _mm_add_pd(start, _mm_mul_pd(offsetLo, step)));
            const __m128 hi = _mm_cvtpd_ps(
                _mm_add_pd(start, _mm_mul_pd(offsetHi, step)));
            _mm_storeu_ps(zigzag + k, _mm_movelh_ps(lo, hi));
            offsetLo = _mm_add_pd(offsetLo, four);
            offsetHi = _mm_add_pd(offsetHi, four);
        }
    }
#endif
    for (; k <= endBar; ++k) {
        const double offset = static_cast<double>(k - startBar) * slope;
        zigzag[k] = static_cast<float>(startValue + offset);
    }
}

}  // namespace morvalen
