// The body of kernels_sse2.cpp, kernels_avx.cpp and kernels_portable.cpp:
// the tracker's kernels of one instruction set, each over a block of
// values. Included with MORVALEN_ISA (and MORVALEN_AVX) set as the
// tracker's own copy sets them; every standard header is read before.
#include "../../src/dense_keys_impl.h"
#include "../../src/scan_impl.h"
#include "kernels.h"

namespace sweeps {
namespace MORVALEN_ISA {
namespace {

namespace t = morvalen::MORVALEN_ISA;

#if MORVALEN_SSE2
void floatAtMost(const double *amounts, int n, float *out) {
    for (int i = 0; i < n; ++i) out[i] = morvalen::reversalOf(amounts[i]).filterAmount;
}

// The tests of scanRising and scanFalling that pick the bars for the
// double test, lane for lane.
void lowFilter(const float *lows, const float *b, int n, float a, unsigned char *pass) {
    const t::Lanes drop = t::broadcast(-a);
    for (int i = 0; i < n; i += t::kStep) {
        const unsigned m =
            t::maskOf(t::atMost(t::minus(t::load(lows + i), t::load(b + i)), drop));
        for (int j = 0; j < t::kStep; ++j) pass[i + j] = (m >> j) & 1;
    }
}

void highFilter(const float *highs, const float *b, int n, float a, unsigned char *pass) {
    const t::Lanes amount = t::broadcast(a);
    for (int i = 0; i < n; i += t::kStep) {
        const unsigned m =
            t::maskOf(t::notBelow(t::minus(t::load(highs + i), t::load(b + i)), amount));
        for (int j = 0; j < t::kStep; ++j) pass[i + j] = (m >> j) & 1;
    }
}

void orderKeysVector(const float *v, int n, std::int32_t *out) {
    for (int i = 0; i < n; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), t::orderKeys(_mm_loadu_ps(v + i)));
}

void thresholdKeys(const float *v, int n, double amount, std::int32_t *below,
                   std::int32_t *above) {
    for (int i = 0; i < n; i += 4) {
        const __m128 x = _mm_loadu_ps(v + i);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(below + i), t::thresholdKeys<-1>(x, amount));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(above + i), t::thresholdKeys<+1>(x, amount));
    }
}
#endif

void orderKey(const float *v, int n, std::int32_t *out) {
    for (int i = 0; i < n; ++i) out[i] = t::orderKey(v[i]);
}

void keyBelowCeiling(const double *th, int n, std::int32_t *out) {
    for (int i = 0; i < n; ++i) out[i] = t::keyBelowCeiling(th[i]);
}

void keyAboveFloor(const double *th, int n, std::int32_t *out) {
    for (int i = 0; i < n; ++i) out[i] = t::keyAboveFloor(th[i]);
}

void arcsOfFour(const float *highs, const float *lows, int n, double amount, Arcs *out,
                unsigned char *ok) {
    t::ChunkArcs c;
    for (int i = 0; i < n; i += 4) {
        ok[i / 4] = t::arcsOfFour(highs, lows, amount, i, c, 0);
        for (int j = 0; j < 4; ++j)
            out[i + j] = {c.upFrom[j], c.upSpan[j], c.upTo[j],
                          c.downFrom[j], c.downSpan[j], c.downTo[j]};
    }
}

void binadeOf(float price, double amount, std::int32_t *floor, std::int32_t *steps) {
    const t::Binade b = t::binadeOf(price, morvalen::reversalOf(amount));
    *floor = b.floor;
    *steps = b.steps;
}

void arcsInBinade(const float *highs, const float *lows, int n, double amount, Arcs *out,
                  unsigned char *ok) {
    t::ChunkArcs c;
    for (int i = 0; i < n; i += 4) {
        // A refused group must leave these as they are.
        for (int j = 0; j < 4; ++j)
            c.upFrom[j] = c.upSpan[j] = c.upTo[j] = c.downFrom[j] = c.downSpan[j] =
                c.downTo[j] = kUnwritten;
        ok[i / 4] = t::arcsInBinade(highs, lows, t::binadeOf(lows[i], morvalen::reversalOf(amount)), i, c, 0);
        for (int j = 0; j < 4; ++j)
            out[i + j] = {c.upFrom[j], c.upSpan[j], c.upTo[j],
                          c.downFrom[j], c.downSpan[j], c.downTo[j]};
    }
}

#if MORVALEN_SSE2
const Kernels table = {
    MORVALEN_AVX ? "avx" : "sse2", floatAtMost, lowFilter, highFilter, orderKey,
    orderKeysVector, keyBelowCeiling, keyAboveFloor, thresholdKeys, arcsOfFour, binadeOf,
    arcsInBinade};
#else
const Kernels table = {"portable", nullptr, nullptr, nullptr, orderKey, nullptr,
                       keyBelowCeiling, keyAboveFloor, nullptr, arcsOfFour, binadeOf,
                       arcsInBinade};
#endif

}  // namespace
}  // namespace MORVALEN_ISA
}  // namespace sweeps
