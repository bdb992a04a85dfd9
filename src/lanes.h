// The tracker's one set of vector wrappers, in the words its paths use, once
// for SSE2 and once for AVX (MORVALEN_AVX): the paths name no vector
// intrinsic of their own. Compiled into each build of the tracker, with
// internal linkage. WebAssembly's SIMD128 has the same set in
// lanes_simd128.h.
//
//   Lanes    the float lanes of a scan step: kStep of them, four with SSE2,
//            eight with AVX
//   Float4   four float lanes in both builds: the width of the dense path
//            and of the drawing (under SSE2 the same as Lanes)
//   Int4     four 32-bit integer lanes: keys and arcs
//   Double4  four double lanes, for the exact arithmetic: one AVX register,
//            or two SSE2 ones
//
// A comparison gives lanes of all ones where it holds and zeros elsewhere;
// maskOf turns them into one bit per lane. Each wrapper does in every lane
// what its scalar comment says, and rounds as the scalar operation does.
#ifndef MORVALEN_LANES_H
#define MORVALEN_LANES_H

#ifndef MORVALEN_ISA_DEPS_H
#error "read isa_deps.h first: every header this one needs comes from there"
#endif

#if MORVALEN_SSE2
namespace morvalen {
namespace MORVALEN_ISA {
namespace {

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

// Asks for the cache line at the address; never faults, whatever it is.
MORVALEN_HOT void prefetchAt(std::uintptr_t address) {
    _mm_prefetch(reinterpret_cast<const char *>(address), _MM_HINT_T0);
}

// ---- Four float lanes ----------------------------------------------------

using Float4 = __m128;

MORVALEN_HOT Float4 loadFour(const float *p) { return _mm_loadu_ps(p); }
MORVALEN_HOT void storeFour(float *p, Float4 v) { _mm_storeu_ps(p, v); }
MORVALEN_HOT Float4 broadcastFour(float v) { return _mm_set1_ps(v); }
// a, b, c, d in lanes 0..3.
MORVALEN_HOT Float4 fourOf(float a, float b, float c, float d) { return _mm_setr_ps(a, b, c, d); }

// max(a, b) and min(a, b) return b unless a is strictly beyond it: with the
// earlier value first, ties take the later one, as the rules do. A NaN in
// either gives b.
MORVALEN_HOT Float4 maxLater(Float4 a, Float4 b) { return _mm_max_ps(a, b); }
MORVALEN_HOT Float4 minLater(Float4 a, Float4 b) { return _mm_min_ps(a, b); }
MORVALEN_HOT unsigned maskOf(Float4 v) {
    return static_cast<unsigned>(_mm_movemask_ps(v));
}
// a >= b, a <= b, a == b, a < b: false where either is NaN.
MORVALEN_HOT Float4 atLeast(Float4 a, Float4 b) { return _mm_cmpge_ps(a, b); }
MORVALEN_HOT Float4 atMost(Float4 a, Float4 b) { return _mm_cmple_ps(a, b); }
MORVALEN_HOT Float4 equal(Float4 a, Float4 b) { return _mm_cmpeq_ps(a, b); }
MORVALEN_HOT Float4 below(Float4 a, Float4 b) { return _mm_cmplt_ps(a, b); }
// !(a > b), !(a < b), !(a >= b): true where either is NaN.
MORVALEN_HOT Float4 notAbove(Float4 a, Float4 b) { return _mm_cmpngt_ps(a, b); }
MORVALEN_HOT Float4 notBelow(Float4 a, Float4 b) { return _mm_cmpnlt_ps(a, b); }
MORVALEN_HOT Float4 notAtLeast(Float4 a, Float4 b) { return _mm_cmpnge_ps(a, b); }
// a != a || b != b
MORVALEN_HOT Float4 unordered(Float4 a, Float4 b) { return _mm_cmpunord_ps(a, b); }
MORVALEN_HOT Float4 minus(Float4 a, Float4 b) { return _mm_sub_ps(a, b); }
MORVALEN_HOT Float4 times(Float4 a, Float4 b) { return _mm_mul_ps(a, b); }
MORVALEN_HOT Float4 either(Float4 a, Float4 b) { return _mm_or_ps(a, b); }
MORVALEN_HOT float firstLane(Float4 v) { return _mm_cvtss_f32(v); }

// The maximum (minimum) of all lanes, in every lane; for lanes without NaN.
template <class Op>
MORVALEN_HOT Float4 across(Float4 v, Op op) {
    v = op(_mm_shuffle_ps(v, v, 0x4e), v);
    return op(_mm_shuffle_ps(v, v, 0xb1), v);
}

// Lane 3 in every lane.
MORVALEN_HOT Float4 lastLane(Float4 v) { return _mm_shuffle_ps(v, v, 0xff); }

// Four rows of four lanes as four columns: lane q of row k becomes lane k of
// row q.
MORVALEN_HOT void transpose(Float4 &a, Float4 &b, Float4 &c, Float4 &d) {
    _MM_TRANSPOSE4_PS(a, b, c, d);
}

// Every lane combined with all lanes below it. Combining a lane with itself
// changes nothing, so the moves need no neutral fill.
template <class Op>
MORVALEN_HOT Float4 prefix(Float4 v, Float4, Op op) {
    v = op(_mm_shuffle_ps(v, v, 0x90), v);     // lanes 0 0 1 2
    return op(_mm_shuffle_ps(v, v, 0x40), v);  // lanes 0 0 0 1
}

// ---- Four 32-bit integer lanes -------------------------------------------

using Int4 = __m128i;

MORVALEN_HOT Int4 ints(std::int32_t v) { return _mm_set1_epi32(v); }
MORVALEN_HOT Int4 fourInts(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    return _mm_setr_epi32(a, b, c, d);
}
MORVALEN_HOT void store(std::int32_t *p, Int4 v) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}
MORVALEN_HOT void store(std::uint32_t *p, Int4 v) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}
MORVALEN_HOT Int4 loadInts(const std::int32_t *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
// The bits of a float as an integer, and back.
MORVALEN_HOT Int4 bitsOf(Float4 v) { return _mm_castps_si128(v); }
MORVALEN_HOT Float4 floatsOf(Int4 v) { return _mm_castsi128_ps(v); }
// a + b, a - b, wrapping as unsigned arithmetic does.
MORVALEN_HOT Int4 plus(Int4 a, Int4 b) { return _mm_add_epi32(a, b); }
MORVALEN_HOT Int4 minus(Int4 a, Int4 b) { return _mm_sub_epi32(a, b); }
MORVALEN_HOT Int4 bitAnd(Int4 a, Int4 b) { return _mm_and_si128(a, b); }
MORVALEN_HOT Int4 bitXor(Int4 a, Int4 b) { return _mm_xor_si128(a, b); }
MORVALEN_HOT Int4 either(Int4 a, Int4 b) { return _mm_or_si128(a, b); }
// a >> 31, arithmetic: -1 where a is negative, else 0.
MORVALEN_HOT Int4 signs(Int4 a) { return _mm_srai_epi32(a, 31); }
// a > b, a < b, signed.
MORVALEN_HOT Int4 above(Int4 a, Int4 b) { return _mm_cmpgt_epi32(a, b); }
MORVALEN_HOT Int4 below(Int4 a, Int4 b) { return _mm_cmplt_epi32(a, b); }
// mask ? a : b, for a mask of all ones or zeros in each lane.
MORVALEN_HOT Int4 select(Int4 mask, Int4 a, Int4 b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
// Whether any bit is set.
MORVALEN_HOT bool anySet(Int4 v) { return _mm_movemask_epi8(v) != 0; }

// The low 32 bits of each of two pairs of 64-bit masks, as four lanes.
MORVALEN_HOT Int4 narrowMasks(__m128d lo, __m128d hi) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castpd_ps(lo), _mm_castpd_ps(hi), _MM_SHUFFLE(2, 0, 2, 0)));
}

// ---- Four double lanes ---------------------------------------------------

#if MORVALEN_AVX
using Double4 = __m256d;

MORVALEN_HOT Double4 doubles(double v) { return _mm256_set1_pd(v); }
// v, v + 1, v + 2, v + 3
MORVALEN_HOT Double4 counting(double v) {
    return _mm256_add_pd(_mm256_set1_pd(v), _mm256_set_pd(3.0, 2.0, 1.0, 0.0));
}
// double(x), exact.
MORVALEN_HOT Double4 widen(Float4 x) { return _mm256_cvtps_pd(x); }
// float(x), rounded to nearest.
MORVALEN_HOT Float4 narrow(Double4 x) { return _mm256_cvtpd_ps(x); }
MORVALEN_HOT Double4 plus(Double4 a, Double4 b) { return _mm256_add_pd(a, b); }
MORVALEN_HOT Double4 minus(Double4 a, Double4 b) { return _mm256_sub_pd(a, b); }
MORVALEN_HOT Double4 times(Double4 a, Double4 b) { return _mm256_mul_pd(a, b); }
// |a|: the sign bit cleared, exact.
MORVALEN_HOT Double4 magnitude(Double4 a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
MORVALEN_HOT Double4 over(Double4 a, Double4 b) { return _mm256_div_pd(a, b); }
MORVALEN_HOT Double4 loadDoubles(const double *p) { return _mm256_loadu_pd(p); }
MORVALEN_HOT void storeDoubles(double *p, Double4 v) { _mm256_storeu_pd(p, v); }
// double(x), exact.
MORVALEN_HOT Double4 widen(Int4 x) { return _mm256_cvtepi32_pd(x); }
// a < b, a > b: false where either is NaN.
MORVALEN_HOT Double4 below(Double4 a, Double4 b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
MORVALEN_HOT Double4 above(Double4 a, Double4 b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
// !(a <= b): true where either is NaN.
MORVALEN_HOT Double4 notAtMost(Double4 a, Double4 b) {
    return _mm256_cmp_pd(a, b, _CMP_NLE_UQ);
}
MORVALEN_HOT unsigned maskOf(Double4 v) {
    return static_cast<unsigned>(_mm256_movemask_pd(v));
}
// A comparison's lanes as 32-bit masks.
MORVALEN_HOT Int4 narrowMask(Double4 m) {
    return narrowMasks(_mm256_castpd256_pd128(m), _mm256_extractf128_pd(m, 1));
}
#else
struct Double4 {
    __m128d lo, hi;
};

MORVALEN_HOT Double4 doubles(double v) { return {_mm_set1_pd(v), _mm_set1_pd(v)}; }
MORVALEN_HOT Double4 counting(double v) {
    const __m128d first = _mm_set1_pd(v);
    return {_mm_add_pd(first, _mm_set_pd(1.0, 0.0)), _mm_add_pd(first, _mm_set_pd(3.0, 2.0))};
}
MORVALEN_HOT Double4 widen(Float4 x) {
    return {_mm_cvtps_pd(x), _mm_cvtps_pd(_mm_movehl_ps(x, x))};
}
MORVALEN_HOT Float4 narrow(Double4 x) {
    return _mm_movelh_ps(_mm_cvtpd_ps(x.lo), _mm_cvtpd_ps(x.hi));
}
MORVALEN_HOT Double4 plus(Double4 a, Double4 b) {
    return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)};
}
MORVALEN_HOT Double4 minus(Double4 a, Double4 b) {
    return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)};
}
MORVALEN_HOT Double4 times(Double4 a, Double4 b) {
    return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)};
}
MORVALEN_HOT Double4 magnitude(Double4 a) {
    const __m128d sign = _mm_set1_pd(-0.0);
    return {_mm_andnot_pd(sign, a.lo), _mm_andnot_pd(sign, a.hi)};
}
MORVALEN_HOT Double4 over(Double4 a, Double4 b) {
    return {_mm_div_pd(a.lo, b.lo), _mm_div_pd(a.hi, b.hi)};
}
MORVALEN_HOT Double4 loadDoubles(const double *p) { return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2)}; }
MORVALEN_HOT void storeDoubles(double *p, Double4 v) {
    _mm_storeu_pd(p, v.lo);
    _mm_storeu_pd(p + 2, v.hi);
}
MORVALEN_HOT Double4 widen(Int4 x) {
    return {_mm_cvtepi32_pd(x), _mm_cvtepi32_pd(_mm_shuffle_epi32(x, 0xee))};
}
MORVALEN_HOT Double4 below(Double4 a, Double4 b) {
    return {_mm_cmplt_pd(a.lo, b.lo), _mm_cmplt_pd(a.hi, b.hi)};
}
MORVALEN_HOT Double4 above(Double4 a, Double4 b) {
    return {_mm_cmpgt_pd(a.lo, b.lo), _mm_cmpgt_pd(a.hi, b.hi)};
}
MORVALEN_HOT Double4 notAtMost(Double4 a, Double4 b) {
    return {_mm_cmpnle_pd(a.lo, b.lo), _mm_cmpnle_pd(a.hi, b.hi)};
}
MORVALEN_HOT unsigned maskOf(Double4 v) {
    return static_cast<unsigned>(_mm_movemask_pd(v.lo)) |
           static_cast<unsigned>(_mm_movemask_pd(v.hi)) << 2;
}
MORVALEN_HOT Int4 narrowMask(Double4 m) { return narrowMasks(m.lo, m.hi); }
#endif

// The scan's exact tests, and the words of a scan step of four lanes.
#include "lanes_four.h"

#if MORVALEN_AVX
// ---- The lanes of a scan step: eight -------------------------------------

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
MORVALEN_HOT Lanes atLeast(Lanes a, Lanes b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
MORVALEN_HOT Lanes atMost(Lanes a, Lanes b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
MORVALEN_HOT Lanes equal(Lanes a, Lanes b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
MORVALEN_HOT Lanes notAbove(Lanes a, Lanes b) { return _mm256_cmp_ps(a, b, _CMP_NGT_UQ); }
MORVALEN_HOT Lanes notBelow(Lanes a, Lanes b) { return _mm256_cmp_ps(a, b, _CMP_NLT_UQ); }
MORVALEN_HOT Lanes unordered(Lanes a, Lanes b) { return _mm256_cmp_ps(a, b, _CMP_UNORD_Q); }
MORVALEN_HOT Lanes minus(Lanes a, Lanes b) { return _mm256_sub_ps(a, b); }
MORVALEN_HOT Lanes times(Lanes a, Lanes b) { return _mm256_mul_ps(a, b); }
MORVALEN_HOT Lanes either(Lanes a, Lanes b) { return _mm256_or_ps(a, b); }
MORVALEN_HOT float firstLane(Lanes v) { return _mm256_cvtss_f32(v); }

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

// Lanes 0..3 and 4..7.
MORVALEN_HOT Float4 lowerFour(Lanes v) { return _mm256_castps256_ps128(v); }
MORVALEN_HOT Float4 upperFour(Lanes v) { return _mm256_extractf128_ps(v, 1); }

MORVALEN_HOT unsigned lessBelow(Lanes a, Lanes b, double amount) {
    return lessBelowFour(lowerFour(a), lowerFour(b), amount) |
           lessBelowFour(upperFour(a), upperFour(b), amount) << 4;
}

MORVALEN_HOT unsigned aboveBeyond(Lanes a, Lanes b, double amount) {
    return aboveBeyondFour(lowerFour(a), lowerFour(b), amount) |
           aboveBeyondFour(upperFour(a), upperFour(b), amount) << 4;
}
#endif

}  // namespace
}  // namespace MORVALEN_ISA
}  // namespace morvalen

#elif MORVALEN_SIMD128
#include "lanes_simd128.h"
#endif
#endif
