// The yardstick: one pass with the library's memory traffic and no logic.
#ifndef MORVALEN_BENCH_STREAM_H
#define MORVALEN_BENCH_STREAM_H

#include <cstdint>

extern "C" void morvalenBenchStream(const float *highs, const float *lows,
                                    std::int32_t barCount, float *out);

#endif
