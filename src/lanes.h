// Vector wrappers for the block scan, in the words the scan uses, once for
// SSE2 and once for AVX (MORVALEN_AVX). Compiled into each build of the
// tracker, with internal linkage.
#ifndef MORVALEN_LANES_H
#define MORVALEN_LANES_H

#include <cstdint>
#include <limits>

#include "simd.h"

#if MORVALEN_SSE2
#if MORVALEN_AVX
#include <immintrin.h>
#endif
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace morvalen {
namespace MORVALEN_ISA {
namespace {

// A step is one vector of kStep bars: four with SSE2, eight with AVX.

constexpr float kInf = std::numeric_limits<float>::infinity();

MORVALEN_HOT int highestBit(unsigned mask) {
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long index;
    _BitScanReverse(&index, mask);
    return static_cast<int>(index);
#else
    return 31 - __builtin_clz(mask);
#endif
}

MORVALEN_HOT int lowestBit(unsigned mask) {
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long index;
    _BitScanForward(&index, mask);
    return static_cast<int>(index);
#else
    return __builtin_ctz(mask);
#endif
}

// max(a, b) and min(a, b) return b unless a is strictly beyond it: with the
// earlier value first, ties take the later one, as the rules do.
#if MORVALEN_AVX
constexpr std::int32_t kStep = 8;
constexpr unsigned kAll = 0xff;
using Lanes = __m256;
MORVALEN_HOT Lanes load(const float *p) { return _mm256_loadu_ps(p); }
MORVALEN_HOT Lanes broadcast(float v) { return _mm256_set1_ps(v); }
MORVALEN_HOT Lanes maxLater(Lanes a, Lanes b) { return _mm256_max_ps(a, b); }
MORVALEN_HOT Lanes minLater(Lanes a, Lanes b) { return _mm256_min_ps(a, b); }
MORVALEN_HOT unsigned maskOf(Lanes v) {
    return static_cast<unsigned>(_mm256_movemask_ps(v));
}
MORVALEN_HOT Lanes atLeast(Lanes a, Lanes b) {
    return _mm256_cmp_ps(a, b, _CMP_GE_OQ);
}
MORVALEN_HOT Lanes notAbove(Lanes a, Lanes b) {
    return _mm256_cmp_ps(a, b, _CMP_NGT_UQ);
}
MORVALEN_HOT Lanes atMost(Lanes a, Lanes b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
MORVALEN_HOT Lanes notBelow(Lanes a, Lanes b) { return _mm256_cmp_ps(a, b, _CMP_NLT_UQ); }
MORVALEN_HOT Lanes minus(Lanes a, Lanes b) { return _mm256_sub_ps(a, b); }
MORVALEN_HOT Lanes equal(Lanes a, Lanes b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
MORVALEN_HOT Lanes either(Lanes a, Lanes b) { return _mm256_or_ps(a, b); }
MORVALEN_HOT float firstLane(Lanes v) { return _mm256_cvtss_f32(v); }
// Lanes where a or b is NaN.
MORVALEN_HOT Lanes unordered(Lanes a, Lanes b) { return _mm256_cmp_ps(a, b, _CMP_UNORD_Q); }

// The maximum (minimum) of all lanes, in every lane; for lanes without NaN.
template <class Op>
MORVALEN_HOT Lanes across(Lanes v, Op op) {
    v = op(_mm256_permute2f128_ps(v, v, 0x01), v);
    v = op(_mm256_permute_ps(v, 0x4e), v);
    return op(_mm256_permute_ps(v, 0xb1), v);
}

// Lane 7 in every lane.
MORVALEN_HOT Lanes lastLane(Lanes v) {
    const Lanes top = _mm256_permute_ps(v, 0xff);
    return _mm256_permute2f128_ps(top, top, 0x11);
}

// Every lane combined with all lanes below it. Combining a lane with itself
// changes nothing, so the in-half moves need no neutral fill; across the
// halves the low half takes the neutral value.
template <class Op>
MORVALEN_HOT Lanes prefix(Lanes v, Lanes neutral, Op op) {
    v = op(_mm256_permute_ps(v, 0x90), v);  // lanes 0 0 1 2 per half
    v = op(_mm256_permute_ps(v, 0x40), v);  // lanes 0 0 0 1 per half
    const Lanes lowTop = _mm256_permute_ps(v, 0xff);
    return op(_mm256_permute2f128_ps(lowTop, neutral, 0x02), v);
}

// Bit j set when a_j < b_j - amount (lessBelow) or !(a_j <= b_j + amount)
// (aboveBeyond), in double: widening is exact and the threshold is rounded
// once, as the scalar rule does.
MORVALEN_HOT unsigned lessBelow(Lanes a, Lanes b, double amount) {
    const __m256d r = _mm256_set1_pd(amount);
    const __m256d tLo = _mm256_sub_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(b)), r);
    const __m256d tHi = _mm256_sub_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(b, 1)), r);
    const __m256d aLo = _mm256_cvtps_pd(_mm256_castps256_ps128(a));
    const __m256d aHi = _mm256_cvtps_pd(_mm256_extractf128_ps(a, 1));
    return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(aLo, tLo, _CMP_LT_OQ))) |
           static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(aHi, tHi, _CMP_LT_OQ))) << 4;
}

MORVALEN_HOT unsigned aboveBeyond(Lanes a, Lanes b, double amount) {
    const __m256d r = _mm256_set1_pd(amount);
    const __m256d tLo = _mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(b)), r);
    const __m256d tHi = _mm256_add_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(b, 1)), r);
    const __m256d aLo = _mm256_cvtps_pd(_mm256_castps256_ps128(a));
    const __m256d aHi = _mm256_cvtps_pd(_mm256_extractf128_ps(a, 1));
    return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(aLo, tLo, _CMP_NLE_UQ))) |
           static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(aHi, tHi, _CMP_NLE_UQ))) << 4;
}

#else
constexpr std::int32_t kStep = 4;
constexpr unsigned kAll = 0xf;
using Lanes = __m128;
MORVALEN_HOT Lanes load(const float *p) { return _mm_loadu_ps(p); }
MORVALEN_HOT Lanes broadcast(float v) { return _mm_set1_ps(v); }
MORVALEN_HOT Lanes maxLater(Lanes a, Lanes b) { return _mm_max_ps(a, b); }
MORVALEN_HOT Lanes minLater(Lanes a, Lanes b) { return _mm_min_ps(a, b); }
MORVALEN_HOT unsigned maskOf(Lanes v) {
    return static_cast<unsigned>(_mm_movemask_ps(v));
}
MORVALEN_HOT Lanes atLeast(Lanes a, Lanes b) { return _mm_cmpge_ps(a, b); }
MORVALEN_HOT Lanes notAbove(Lanes a, Lanes b) { return _mm_cmpngt_ps(a, b); }
MORVALEN_HOT Lanes atMost(Lanes a, Lanes b) { return _mm_cmple_ps(a, b); }
MORVALEN_HOT Lanes notBelow(Lanes a, Lanes b) { return _mm_cmpnlt_ps(a, b); }
MORVALEN_HOT Lanes minus(Lanes a, Lanes b) { return _mm_sub_ps(a, b); }
MORVALEN_HOT Lanes equal(Lanes a, Lanes b) { return _mm_cmpeq_ps(a, b); }
MORVALEN_HOT Lanes either(Lanes a, Lanes b) { return _mm_or_ps(a, b); }
MORVALEN_HOT float firstLane(Lanes v) { return _mm_cvtss_f32(v); }
MORVALEN_HOT Lanes unordered(Lanes a, Lanes b) { return _mm_cmpunord_ps(a, b); }

template <class Op>
MORVALEN_HOT Lanes across(Lanes v, Op op) {
    v = op(_mm_shuffle_ps(v, v, 0x4e), v);
    return op(_mm_shuffle_ps(v, v, 0xb1), v);
}

MORVALEN_HOT Lanes lastLane(Lanes v) { return _mm_shuffle_ps(v, v, 0xff); }

template <class Op>
MORVALEN_HOT Lanes prefix(Lanes v, Lanes, Op op) {
    v = op(_mm_shuffle_ps(v, v, 0x90), v);  // lanes 0 0 1 2
    return op(_mm_shuffle_ps(v, v, 0x40), v);  // lanes 0 0 0 1
}

MORVALEN_HOT unsigned lessBelow(Lanes a, Lanes b, double amount) {
    const __m128d r = _mm_set1_pd(amount);
    const __m128d tLo = _mm_sub_pd(_mm_cvtps_pd(b), r);
    const __m128d tHi = _mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(b, b)), r);
    const __m128d aLo = _mm_cvtps_pd(a), aHi = _mm_cvtps_pd(_mm_movehl_ps(a, a));
    return static_cast<unsigned>(_mm_movemask_pd(_mm_cmplt_pd(aLo, tLo))) |
           static_cast<unsigned>(_mm_movemask_pd(_mm_cmplt_pd(aHi, tHi))) << 2;
}

MORVALEN_HOT unsigned aboveBeyond(Lanes a, Lanes b, double amount) {
    const __m128d r = _mm_set1_pd(amount);
    const __m128d tLo = _mm_add_pd(_mm_cvtps_pd(b), r);
    const __m128d tHi = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(b, b)), r);
    const __m128d aLo = _mm_cvtps_pd(a), aHi = _mm_cvtps_pd(_mm_movehl_ps(a, a));
    return static_cast<unsigned>(_mm_movemask_pd(_mm_cmpnle_pd(aLo, tLo))) |
           static_cast<unsigned>(_mm_movemask_pd(_mm_cmpnle_pd(aHi, tHi))) << 2;
}
#endif

}  // namespace
}  // namespace MORVALEN_ISA
}  // namespace morvalen

#endif
#endif
