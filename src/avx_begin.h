// Everything from here to avx_end.h is compiled for AVX, as the AVX copy of
// the tracker, in namespace morvalen::avx. Include it after every header
// that is shared with the baseline copy, so that none of that is compiled
// for AVX. No include guard: each copy begins and ends once.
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
