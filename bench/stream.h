// The yardstick: one pass with the library's memory traffic and no logic.
#ifndef MORVALEN_BENCH_STREAM_H
#define MORVALEN_BENCH_STREAM_H

#include <cstdint>

extern "C" void morvalenBenchStream(const float *highs, const float *lows,
                                    std::int32_t barCount, float *out);

// The pass as the timing hosts call it: through a pointer the compiler cannot
// see through, as the library is called through the one the loader returns.
inline void runStreamPass(const float *highs, const float *lows,
                          std::int32_t barCount, float *out) {
    static void (*volatile pass)(const float *, const float *, std::int32_t,
                                 float *) = morvalenBenchStream;
    pass(highs, lows, barCount, out);
}

#endif
