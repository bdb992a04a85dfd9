// The vector wrappers of lanes.h for WebAssembly's 128-bit SIMD, in the
// same words and with the same results lane by lane, down to which operand
// a tie or a NaN gives: the paths above them are the SSE2 ones unchanged.
// Included by lanes.h only.
//
// SIMD128 has one vector type, so each kind of lane is a type of its own
// here, for the overloads. Its f32x4.min and max would let a NaN through;
// pmin and pmax, with the operands swapped, choose as SSE2's minps and maxps
// do. The integer comparisons the paths use are the signed ones SIMD128 has.
#ifndef MORVALEN_LANES_SIMD128_H
#define MORVALEN_LANES_SIMD128_H

#ifndef MORVALEN_ISA_DEPS_H
#error "read isa_deps.h first: every header this one needs comes from there"
#endif

namespace morvalen {
namespace MORVALEN_ISA {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

MORVALEN_HOT int highestBit(unsigned mask) { return 31 - __builtin_clz(mask); }
MORVALEN_HOT int lowestBit(unsigned mask) { return __builtin_ctz(mask); }

// WebAssembly has no prefetch; the engine's loads are all there is.
MORVALEN_HOT void prefetchAt(std::uintptr_t) {}

// ---- Four float lanes ----------------------------------------------------

struct Float4 {
    v128_t v;
};

MORVALEN_HOT Float4 loadFour(const float *p) { return {wasm_v128_load(p)}; }
MORVALEN_HOT void storeFour(float *p, Float4 v) { wasm_v128_store(p, v.v); }
MORVALEN_HOT Float4 broadcastFour(float v) { return {wasm_f32x4_splat(v)}; }

// b unless a is strictly beyond it; a NaN in either gives b.
// pmax(b, a) = b < a ? a : b, pmin(b, a) = a < b ? a : b.
MORVALEN_HOT Float4 maxLater(Float4 a, Float4 b) { return {wasm_f32x4_pmax(b.v, a.v)}; }
MORVALEN_HOT Float4 minLater(Float4 a, Float4 b) { return {wasm_f32x4_pmin(b.v, a.v)}; }
MORVALEN_HOT unsigned maskOf(Float4 v) { return wasm_i32x4_bitmask(v.v); }
MORVALEN_HOT Float4 atLeast(Float4 a, Float4 b) { return {wasm_f32x4_ge(a.v, b.v)}; }
MORVALEN_HOT Float4 atMost(Float4 a, Float4 b) { return {wasm_f32x4_le(a.v, b.v)}; }
MORVALEN_HOT Float4 equal(Float4 a, Float4 b) { return {wasm_f32x4_eq(a.v, b.v)}; }
MORVALEN_HOT Float4 below(Float4 a, Float4 b) { return {wasm_f32x4_lt(a.v, b.v)}; }
MORVALEN_HOT Float4 notAbove(Float4 a, Float4 b) {
    return {wasm_v128_not(wasm_f32x4_gt(a.v, b.v))};
}
MORVALEN_HOT Float4 notBelow(Float4 a, Float4 b) {
    return {wasm_v128_not(wasm_f32x4_lt(a.v, b.v))};
}
MORVALEN_HOT Float4 notAtLeast(Float4 a, Float4 b) {
    return {wasm_v128_not(wasm_f32x4_ge(a.v, b.v))};
}
MORVALEN_HOT Float4 unordered(Float4 a, Float4 b) {
    return {wasm_v128_or(wasm_f32x4_ne(a.v, a.v), wasm_f32x4_ne(b.v, b.v))};
}
MORVALEN_HOT Float4 minus(Float4 a, Float4 b) { return {wasm_f32x4_sub(a.v, b.v)}; }
MORVALEN_HOT Float4 times(Float4 a, Float4 b) { return {wasm_f32x4_mul(a.v, b.v)}; }
MORVALEN_HOT Float4 either(Float4 a, Float4 b) { return {wasm_v128_or(a.v, b.v)}; }
MORVALEN_HOT float firstLane(Float4 v) { return wasm_f32x4_extract_lane(v.v, 0); }
MORVALEN_HOT Float4 fourOf(float a, float b, float c, float d) {
    return {wasm_f32x4_make(a, b, c, d)};
}

// Four rows of four lanes as four columns: lane q of row k becomes lane k of
// row q.
MORVALEN_HOT void transpose(Float4 &a, Float4 &b, Float4 &c, Float4 &d) {
    const v128_t ab01 = wasm_i32x4_shuffle(a.v, b.v, 0, 4, 1, 5);
    const v128_t ab23 = wasm_i32x4_shuffle(a.v, b.v, 2, 6, 3, 7);
    const v128_t cd01 = wasm_i32x4_shuffle(c.v, d.v, 0, 4, 1, 5);
    const v128_t cd23 = wasm_i32x4_shuffle(c.v, d.v, 2, 6, 3, 7);
    a.v = wasm_i32x4_shuffle(ab01, cd01, 0, 1, 4, 5);
    b.v = wasm_i32x4_shuffle(ab01, cd01, 2, 3, 6, 7);
    c.v = wasm_i32x4_shuffle(ab23, cd23, 0, 1, 4, 5);
    d.v = wasm_i32x4_shuffle(ab23, cd23, 2, 3, 6, 7);
}

// The maximum (minimum) of all lanes, in every lane; for lanes without NaN.
template <class Op>
MORVALEN_HOT Float4 across(Float4 v, Op op) {
    v = op(Float4{wasm_i32x4_shuffle(v.v, v.v, 2, 3, 0, 1)}, v);
    return op(Float4{wasm_i32x4_shuffle(v.v, v.v, 1, 0, 3, 2)}, v);
}

// Lane 3 in every lane.
MORVALEN_HOT Float4 lastLane(Float4 v) { return {wasm_i32x4_shuffle(v.v, v.v, 3, 3, 3, 3)}; }

// Every lane combined with all lanes below it, as the SSE2 form.
template <class Op>
MORVALEN_HOT Float4 prefix(Float4 v, Float4, Op op) {
    v = op(Float4{wasm_i32x4_shuffle(v.v, v.v, 0, 0, 1, 2)}, v);
    return op(Float4{wasm_i32x4_shuffle(v.v, v.v, 0, 0, 0, 1)}, v);
}

// ---- Four 32-bit integer lanes -------------------------------------------

struct Int4 {
    v128_t v;
};

MORVALEN_HOT Int4 ints(std::int32_t v) { return {wasm_i32x4_splat(v)}; }
MORVALEN_HOT Int4 fourInts(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    return {wasm_i32x4_make(a, b, c, d)};
}
MORVALEN_HOT void store(std::int32_t *p, Int4 v) { wasm_v128_store(p, v.v); }
MORVALEN_HOT void store(std::uint32_t *p, Int4 v) { wasm_v128_store(p, v.v); }
MORVALEN_HOT Int4 loadInts(const std::int32_t *p) { return {wasm_v128_load(p)}; }
MORVALEN_HOT Int4 bitsOf(Float4 v) { return {v.v}; }
MORVALEN_HOT Float4 floatsOf(Int4 v) { return {v.v}; }
MORVALEN_HOT Int4 plus(Int4 a, Int4 b) { return {wasm_i32x4_add(a.v, b.v)}; }
MORVALEN_HOT Int4 minus(Int4 a, Int4 b) { return {wasm_i32x4_sub(a.v, b.v)}; }
MORVALEN_HOT Int4 bitAnd(Int4 a, Int4 b) { return {wasm_v128_and(a.v, b.v)}; }
MORVALEN_HOT Int4 bitXor(Int4 a, Int4 b) { return {wasm_v128_xor(a.v, b.v)}; }
MORVALEN_HOT Int4 either(Int4 a, Int4 b) { return {wasm_v128_or(a.v, b.v)}; }
MORVALEN_HOT Int4 signs(Int4 a) { return {wasm_i32x4_shr(a.v, 31)}; }
MORVALEN_HOT Int4 above(Int4 a, Int4 b) { return {wasm_i32x4_gt(a.v, b.v)}; }
MORVALEN_HOT Int4 below(Int4 a, Int4 b) { return {wasm_i32x4_lt(a.v, b.v)}; }
MORVALEN_HOT Int4 select(Int4 mask, Int4 a, Int4 b) {
    return {wasm_v128_bitselect(a.v, b.v, mask.v)};
}
MORVALEN_HOT bool anySet(Int4 v) { return wasm_v128_any_true(v.v); }

// ---- Four double lanes, as two pairs -------------------------------------

struct Double4 {
    v128_t lo, hi;
};

MORVALEN_HOT Double4 doubles(double v) { return {wasm_f64x2_splat(v), wasm_f64x2_splat(v)}; }
MORVALEN_HOT Double4 counting(double v) {
    const v128_t first = wasm_f64x2_splat(v);
    return {wasm_f64x2_add(first, wasm_f64x2_make(0.0, 1.0)),
            wasm_f64x2_add(first, wasm_f64x2_make(2.0, 3.0))};
}
MORVALEN_HOT Double4 widen(Float4 x) {
    return {wasm_f64x2_promote_low_f32x4(x.v),
            wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(x.v, x.v, 2, 3, 2, 3))};
}
MORVALEN_HOT Float4 narrow(Double4 x) {
    return {wasm_i32x4_shuffle(wasm_f32x4_demote_f64x2_zero(x.lo),
                               wasm_f32x4_demote_f64x2_zero(x.hi), 0, 1, 4, 5)};
}
MORVALEN_HOT Double4 plus(Double4 a, Double4 b) {
    return {wasm_f64x2_add(a.lo, b.lo), wasm_f64x2_add(a.hi, b.hi)};
}
MORVALEN_HOT Double4 minus(Double4 a, Double4 b) {
    return {wasm_f64x2_sub(a.lo, b.lo), wasm_f64x2_sub(a.hi, b.hi)};
}
MORVALEN_HOT Double4 times(Double4 a, Double4 b) {
    return {wasm_f64x2_mul(a.lo, b.lo), wasm_f64x2_mul(a.hi, b.hi)};
}
// |a|: the sign bit cleared, exact.
MORVALEN_HOT Double4 magnitude(Double4 a) { return {wasm_f64x2_abs(a.lo), wasm_f64x2_abs(a.hi)}; }
MORVALEN_HOT Double4 over(Double4 a, Double4 b) {
    return {wasm_f64x2_div(a.lo, b.lo), wasm_f64x2_div(a.hi, b.hi)};
}
MORVALEN_HOT Double4 loadDoubles(const double *p) {
    return {wasm_v128_load(p), wasm_v128_load(p + 2)};
}
MORVALEN_HOT void storeDoubles(double *p, Double4 v) {
    wasm_v128_store(p, v.lo);
    wasm_v128_store(p + 2, v.hi);
}
MORVALEN_HOT Double4 widen(Int4 x) {
    return {wasm_f64x2_convert_low_i32x4(x.v),
            wasm_f64x2_convert_low_i32x4(wasm_i32x4_shuffle(x.v, x.v, 2, 3, 2, 3))};
}
MORVALEN_HOT Double4 below(Double4 a, Double4 b) {
    return {wasm_f64x2_lt(a.lo, b.lo), wasm_f64x2_lt(a.hi, b.hi)};
}
MORVALEN_HOT Double4 above(Double4 a, Double4 b) {
    return {wasm_f64x2_gt(a.lo, b.lo), wasm_f64x2_gt(a.hi, b.hi)};
}
MORVALEN_HOT Double4 notAtMost(Double4 a, Double4 b) {
    return {wasm_v128_not(wasm_f64x2_le(a.lo, b.lo)), wasm_v128_not(wasm_f64x2_le(a.hi, b.hi))};
}
MORVALEN_HOT unsigned maskOf(Double4 v) {
    return wasm_i64x2_bitmask(v.lo) | wasm_i64x2_bitmask(v.hi) << 2;
}
// A comparison's lanes as 32-bit masks: the low half of each.
MORVALEN_HOT Int4 narrowMask(Double4 m) { return {wasm_i32x4_shuffle(m.lo, m.hi, 0, 2, 4, 6)}; }

// The scan's exact tests, and the words of a scan step: four lanes, as
// with SSE2.
#include "lanes_four.h"

}  // namespace
}  // namespace MORVALEN_ISA
}  // namespace morvalen

#endif
