// Everything from here to avx_end.h is compiled for AVX, as the AVX copy of
// the tracker, in namespace morvalen::avx. isa_deps.h must have been read
// before, so that no header shared with the baseline copy is compiled for
// AVX. No include guard: each copy begins and ends once.
#ifndef MORVALEN_ISA_DEPS_H
#error "read isa_deps.h before avx_begin.h: a header first read inside the AVX region is compiled for AVX"
#endif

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
