// Whether the vector paths are compiled in. SSE2 is part of every x86-64 and
// of the 32-bit x86 builds; elsewhere, or with MORVALEN_NO_SIMD (which the
// tests use to check the portable code on any machine), the plain loops give
// the same bits.
#ifndef MORVALEN_SIMD_H
#define MORVALEN_SIMD_H

#if !defined(MORVALEN_NO_SIMD) &&                                  \
    (defined(__SSE2__) || defined(_M_X64) ||                       \
     (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define MORVALEN_SSE2 1
#include <emmintrin.h>
#else
#define MORVALEN_SSE2 0
#endif

#endif
