// The second yardstick: the tracker as a careful first version would have
// it, each bar tested once and each leg drawn once when the next reversal
// confirms it.
#ifndef MORVALEN_BENCH_PLAIN_H
#define MORVALEN_BENCH_PLAIN_H

#include <cstdint>

extern "C" void morvalenBenchPlain(const float *highs, const float *lows,
                                   double reversalAmount, std::int32_t barCount,
                                   float *zigzag);

// Through a pointer the compiler cannot see through, as the library is
// called through the one the loader returns.
inline void runPlainLoop(const float *highs, const float *lows,
                         double reversalAmount, std::int32_t barCount,
                         float *zigzag) {
    static void (*volatile loop)(const float *, const float *, double,
                                 std::int32_t, float *) = morvalenBenchPlain;
    loop(highs, lows, reversalAmount, barCount, zigzag);
}

#endif
