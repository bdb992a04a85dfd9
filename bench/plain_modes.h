// The plain one-pass loop for the reversal given as a percent of the swing
// extreme and as an amount a bar: the yardsticks of those ways.
#ifndef MORVALEN_BENCH_PLAIN_MODES_H
#define MORVALEN_BENCH_PLAIN_MODES_H

#include <cstdint>

extern "C" void morvalenBenchPlainPercent(const float *highs, const float *lows,
                                          double percent, std::int32_t barCount,
                                          float *zigzag);
extern "C" void morvalenBenchPlainAmounts(const float *highs, const float *lows,
                                          const float *amounts, std::int32_t barCount,
                                          float *zigzag);

#endif
