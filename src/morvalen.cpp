// The exported entry point: the only symbol the library shows.
#include "morvalen.h"

#include "fpenv.h"
#include "tracker.h"

// The Win32 ABI promises hosts only a 4-byte aligned stack, while GCC assumes
// 16 bytes and would fault on an aligned SSE spill; the entry point realigns
// so that everything it calls can keep assuming 16.
#if defined(__i386__) && defined(__GNUC__)
#define MORVALEN_REALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define MORVALEN_REALIGN_STACK
#endif

extern "C" MORVALEN_API MORVALEN_REALIGN_STACK void MORVALEN_CALL
Morvalen(const float *highs, const float *lows, const void * /*reserved*/,
         float reversalFactor1, float reversalFactor2, int32_t barCount,
         float *zigzag) {
    if (barCount <= 0) return;
    morvalen::FpEnvGuard environment;
    // Even widening a float is affected by denormals-are-zero: no arithmetic
    // may start before the guard has run.
    morvalen::fpFence(reversalFactor1);
    morvalen::fpFence(reversalFactor2);
    // Both factors are floats, so their product is exact in double.
    const double reversalAmount = static_cast<double>(reversalFactor2) *
                                  static_cast<double>(reversalFactor1);
    morvalen::trackSwings(highs, lows, reversalAmount, barCount, zigzag);
}
