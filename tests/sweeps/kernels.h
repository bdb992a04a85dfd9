// The pure kernels the four lemmas of docs/design.md rest on, as each
// compiled copy of the tracker has them: the baseline vector copy (SSE2 on
// x86, SIMD128 on WebAssembly), the AVX copy and the portable one
// (MORVALEN_NO_SIMD). Each copy is compiled into a file of its own
// (kernels_baseline.cpp, kernels_avx.cpp, kernels_portable.cpp) from the
// tracker's own headers, and reached here through a table, block by block,
// so that a sweep pays one call per block and not per value.
#ifndef MORVALEN_SWEEPS_KERNELS_H
#define MORVALEN_SWEEPS_KERNELS_H

#include <cstdint>

namespace sweeps {

// One bar's arcs on the circle, as the dense path's ChunkArcs holds them:
// z moves to upTo when z - upFrom is below upSpan (unsigned), else to
// downTo when z - downFrom is below downSpan.
struct Arcs {
    std::uint32_t upFrom, upSpan, upTo, downFrom, downSpan, downTo;
};

// Every count n below is a multiple of kBlockMultiple.
constexpr int kBlockMultiple = 8;

// What the Arcs of a group that arcsInBinade refuses hold: it writes none.
constexpr std::uint32_t kUnwritten = 0xa5a5a5a5u;

struct Kernels {
    const char *name;
    // Lemma 1, the block scan's float filter: the Reversal's filterAmount of
    // each amount. These three are null in the portable copy, which has no
    // block scan.
    void (*floatAtMost)(const double *amounts, int n, float *out);
    // pass[i] = 1 when the rising (falling) scan's float test lets
    // prices[i] through as a low (high), against the extreme b[i] and the
    // float amount a. The scan holds one extreme in every lane; the lanes
    // compute alone, so a sweep may give each its own.
    void (*lowFilter)(const float *prices, const float *b, int n, float a, unsigned char *pass);
    void (*highFilter)(const float *prices, const float *b, int n, float a, unsigned char *pass);
    // Lemma 2: orderKey, and the vector orderKeys where there is one.
    void (*orderKey)(const float *v, int n, std::int32_t *out);
    void (*orderKeysVector)(const float *v, int n, std::int32_t *out);
    // keyBelowCeiling and keyAboveFloor of the thresholds t.
    void (*keyBelowCeiling)(const double *t, int n, std::int32_t *out);
    void (*keyAboveFloor)(const double *t, int n, std::int32_t *out);
    // The vector thresholdKeys of the prices v: below[i] for v[i] - amount,
    // above[i] for v[i] + amount; null in the portable copy.
    void (*thresholdKeys)(const float *v, int n, double amount, std::int32_t *below,
                          std::int32_t *above);
    // Lemma 3: arcsOfFour over n bars, four at a time; ok[g] is its answer
    // for bars 4g..4g+3.
    void (*arcsOfFour)(const float *highs, const float *lows, int n, double amount,
                       Arcs *out, unsigned char *ok);
    // Lemma 4: binadeOf(price, amount), its least key and its steps N.
    void (*binadeOf)(float price, double amount, std::int32_t *floor, std::int32_t *steps);
    // arcsInBinade over n bars, four at a time, each group in the binade of
    // its first low (binadeOf(lows[4g], amount)); ok[g] says whether the
    // form took bars 4g..4g+3. The bars of a group refused hold kUnwritten.
    void (*arcsInBinade)(const float *highs, const float *lows, int n, double amount,
                         Arcs *out, unsigned char *ok);
};

// Null where this build or this CPU has no such copy.
const Kernels *baselineKernels();
const Kernels *avxKernels();
const Kernels *portableKernels();

}  // namespace sweeps

#endif
