#include "stream.h"

// Reads both inputs and writes one float per bar, as a call does; kept in its
// own file and reached through a pointer so it is neither inlined into the
// harness nor folded away, and compiled with the library's flags.
extern "C" void morvalenBenchStream(const float *highs, const float *lows,
                                    std::int32_t barCount, float *out) {
    for (std::int32_t i = 0; i < barCount; ++i) out[i] = highs[i] + lows[i];
}
