// What the vector wrappers build on themselves alike for every instruction
// set: the scan's exact tests four lanes at a time and, where a scan step
// is four lanes (SSE2 without AVX, and SIMD128), the words of a step. Read
// by lanes.h and lanes_simd128.h after their wrappers, inside their
// namespace; no include guard, as each reads it once.

// Bit j set when a_j < b_j - amount (lessBelow) or !(a_j <= b_j + amount)
// (aboveBeyond), in double: widening is exact and the threshold is rounded
// once, as the scalar rule does.
MORVALEN_HOT unsigned lessBelowFour(Float4 a, Float4 b, double amount) {
    return maskOf(below(widen(a), minus(widen(b), doubles(amount))));
}

MORVALEN_HOT unsigned aboveBeyondFour(Float4 a, Float4 b, double amount) {
    return maskOf(notAtMost(widen(a), plus(widen(b), doubles(amount))));
}

#if !MORVALEN_AVX
// ---- The lanes of a scan step: four --------------------------------------

constexpr std::int32_t kStep = 4;
constexpr unsigned kAll = 0xf;
using Lanes = Float4;

MORVALEN_HOT Lanes load(const float *p) { return loadFour(p); }
MORVALEN_HOT Lanes broadcast(float v) { return broadcastFour(v); }

MORVALEN_HOT unsigned lessBelow(Lanes a, Lanes b, double amount) {
    return lessBelowFour(a, b, amount);
}

MORVALEN_HOT unsigned aboveBeyond(Lanes a, Lanes b, double amount) {
    return aboveBeyondFour(a, b, amount);
}
#endif
