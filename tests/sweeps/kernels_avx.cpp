// The kernels of the AVX copy of the tracker, compiled as tracker_avx.cpp
// compiles it: every header read before the target switch.
#include <cstdint>
#include <cstring>
#include <limits>

#include "../../src/simd.h"
#include "kernels.h"

#if MORVALEN_HAVE_AVX_PATH
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx"))), apply_to = function)
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target("avx")
#endif

#undef MORVALEN_AVX
#define MORVALEN_AVX 1
#undef MORVALEN_ISA
#define MORVALEN_ISA avx
#include "kernels_impl.h"

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif
#endif

namespace sweeps {

const Kernels *avxKernels() {
#if MORVALEN_HAVE_AVX_PATH && (defined(__GNUC__) || defined(__clang__))
    if (__builtin_cpu_supports("avx")) return &avx::table;
#endif
    return nullptr;
}

}  // namespace sweeps
