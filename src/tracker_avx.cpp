// The tracker once more, compiled for AVX; trackSwings picks it at run time.
// Every header is read before the target switch, so that nothing shared with
// the baseline copy is ever compiled for AVX.
#include <cstdint>
#include <limits>

#include "simd.h"

#if MORVALEN_HAVE_AVX_PATH
#include "avx_begin.h"
#include "tracker_impl.h"

namespace morvalen {

void trackSwingsAvx(const float *highs, const float *lows,
                    double reversalAmount, std::int32_t barCount,
                    float *zigzag, Policy policy) {
    avx::drawLine(highs, lows, reversalAmount, barCount, zigzag, policy);
}

std::int32_t trackPivotsAvx(const float *highs, const float *lows,
                            double reversalAmount, std::int32_t barCount,
                            PivotArrays pivots, Policy policy) {
    return avx::recordPivots(highs, lows, reversalAmount, barCount, pivots, policy);
}

}  // namespace morvalen

#include "avx_end.h"
#endif
