#include "tracker.h"

#include "tracker_impl.h"

#if MORVALEN_HAVE_AVX_PATH
#if defined(_MSC_VER) && !defined(__clang__)
#include <immintrin.h>
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

namespace morvalen {

#if MORVALEN_HAVE_AVX_PATH
bool cpuHasAvx() {
    const unsigned osxsave = 1u << 27, avx = 1u << 28;
#if defined(_MSC_VER) && !defined(__clang__)
    int info[4];
    __cpuid(info, 1);
    const unsigned ecx = static_cast<unsigned>(info[2]);
#else
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
#endif
    if ((ecx & (osxsave | avx)) != (osxsave | avx)) return false;
    // The system must also save the upper halves of the vector registers.
#if defined(_MSC_VER) && !defined(__clang__)
    return (_xgetbv(0) & 6) == 6;
#else
    unsigned lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (lo & 6) == 6;
#endif
}
#endif

void trackSwingsBaseline(const float *highs, const float *lows,
                         double reversalAmount, std::int32_t barCount,
                         float *zigzag) {
    trackSwingsImpl(highs, lows, reversalAmount, barCount, zigzag);
}

// Asking the CPU costs about a microsecond under a hypervisor, as much as a
// whole chart of a thousand bars, and nothing may be kept between calls; so
// only calls long enough to gain from the wider vectors ask.
void trackSwings(const float *highs, const float *lows, double reversalAmount,
                 std::int32_t barCount, float *zigzag) {
#if MORVALEN_HAVE_AVX_PATH
    if (barCount >= kAvxFromBars && cpuHasAvx()) {
        trackSwingsAvx(highs, lows, reversalAmount, barCount, zigzag);
        return;
    }
#endif
    trackSwingsImpl(highs, lows, reversalAmount, barCount, zigzag);
}

}  // namespace morvalen
