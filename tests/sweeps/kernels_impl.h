// The body of kernels_baseline.cpp, kernels_avx.cpp and
// kernels_portable.cpp: the tracker's kernels of one instruction set, each
// over a block of values. Included with MORVALEN_ISA (and MORVALEN_AVX) set
// as the tracker's own copy sets them; every standard header is read
// before. The kernels call what the paths call, the scan's direction
// traits and the vector wrappers of src/lanes.h, and name no intrinsic of
// their own, so that each copy (SSE2, AVX, SIMD128, portable) is swept as
// the tracker runs it.
#include "../../src/dense_keys_impl.h"
#include "../../src/scan_impl.h"
#include "kernels.h"

#define SWEEPS_NAME(isa) SWEEPS_NAME_(isa)
#define SWEEPS_NAME_(isa) #isa

namespace sweeps {
namespace MORVALEN_ISA {
namespace {

namespace t = morvalen::MORVALEN_ISA;

#if MORVALEN_VECTORS
// The float amount the scan filters with, as the entry point's Reversal
// holds it.
void floatAtMost(const double *amounts, int n, float *out) {
    for (int i = 0; i < n; ++i) out[i] = morvalen::reversalOf(amounts[i]).filterAmount;
}

// The float tests of scanLeg<Rising> and scanLeg<Falling> that pick the
// bars for the double test, lane for lane: D::edge of the float amount,
// then D::mayReverse of each price against its extreme.
template <class D>
void filter(const float *prices, const float *b, int n, float a, unsigned char *pass) {
    const t::Lanes edge = D::edge(a);
    for (int i = 0; i < n; i += t::kStep) {
        const unsigned m = t::maskOf(D::mayReverse(t::load(prices + i), t::load(b + i), edge));
        for (int j = 0; j < t::kStep; ++j) pass[i + j] = (m >> j) & 1;
    }
}

void lowFilter(const float *lows, const float *b, int n, float a, unsigned char *pass) {
    filter<t::Rising>(lows, b, n, a, pass);
}

void highFilter(const float *highs, const float *b, int n, float a, unsigned char *pass) {
    filter<t::Falling>(highs, b, n, a, pass);
}

void orderKeysVector(const float *v, int n, std::int32_t *out) {
    for (int i = 0; i < n; i += 4) t::store(out + i, t::orderKeys(t::loadFour(v + i)));
}

void thresholdKeys(const float *v, int n, double amount, std::int32_t *below,
                   std::int32_t *above) {
    for (int i = 0; i < n; i += 4) {
        const t::Float4 x = t::loadFour(v + i);
        t::store(below + i, t::thresholdKeys<-1>(x, amount));
        t::store(above + i, t::thresholdKeys<+1>(x, amount));
    }
}
#endif

void orderKey(const float *v, int n, std::int32_t *out) {
    // The t:: is needed: an unqualified call would find this wrapper, which hides the tracker's
    // function of the same name.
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
        // i picks the bars and 0 the place in c, so bars 4 to 7 come back in c's lanes 0 to 3 and
        // their answer goes to ok[1]. The arcs are copied out whatever the answer, so read ok
        // first.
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

#if MORVALEN_VECTORS
const Kernels table = {
    SWEEPS_NAME(MORVALEN_ISA), floatAtMost, lowFilter, highFilter, orderKey, orderKeysVector,
    keyBelowCeiling, keyAboveFloor, thresholdKeys, arcsOfFour, binadeOf, arcsInBinade};
#else
const Kernels table = {SWEEPS_NAME(MORVALEN_ISA), nullptr, nullptr, nullptr, orderKey, nullptr,
                       keyBelowCeiling, keyAboveFloor, nullptr, arcsOfFour, binadeOf,
                       arcsInBinade};
#endif

}  // namespace
}  // namespace MORVALEN_ISA
}  // namespace sweeps

#undef SWEEPS_NAME
#undef SWEEPS_NAME_
