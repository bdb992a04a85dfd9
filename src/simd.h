// Which vector paths are compiled in. SSE2 is part of every x86-64 and of the
// 32-bit x86 builds; elsewhere, or with MORVALEN_NO_SIMD (which the tests use
// to check the portable code on any machine), plain loops give the same bits.
// On x86 a second copy of the tracker is built for AVX and chosen at run time.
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

// WebAssembly's 128-bit SIMD (clang's -msimd128) takes the place of SSE2
// behind the same wrappers: every browser and Node of recent years has it,
// and without it the portable code runs.
#if !defined(MORVALEN_NO_SIMD) && !MORVALEN_SSE2 && defined(__wasm_simd128__)
#define MORVALEN_SIMD128 1
#include <wasm_simd128.h>
#else
#define MORVALEN_SIMD128 0
#endif

// Whether the vector wrappers of lanes.h exist, and with them the block
// scan and the vector forms of the dense path and the drawing.
#define MORVALEN_VECTORS (MORVALEN_SSE2 || MORVALEN_SIMD128)

// GCC for 64-bit Windows cannot realign the stack, and a GCC that spills AVX
// registers with aligned moves would fault there; the build encodes every
// aligned vector move as an unaligned one and says so with
// MORVALEN_UNALIGNED_VECTOR_MOVES. 32-bit code realigns its stack itself.
#if MORVALEN_SSE2 &&                                                    \
    (defined(_MSC_VER) ||                                               \
     (defined(__GNUC__) &&                                              \
      (!defined(_WIN64) || defined(MORVALEN_UNALIGNED_VECTOR_MOVES))))
#define MORVALEN_HAVE_AVX_PATH 1
#else
#define MORVALEN_HAVE_AVX_PATH 0
#endif

// The few places where a choice must not become a branch (a coin toss to
// the predictor) are written in x86 assembly for GCC and clang; elsewhere,
// or with MORVALEN_NO_ASM, in C with the same results. The portable tests
// set it, so that the C forms are checked on x86 too.
#if !defined(MORVALEN_NO_ASM) && (defined(__GNUC__) || defined(__clang__)) && \
    (defined(__x86_64__) || defined(__i386__))
#define MORVALEN_X86_ASM 1
#else
#define MORVALEN_X86_ASM 0
#endif

// The helpers of the vector paths run on every step; a call would cost more
// than they do.
#if defined(_MSC_VER) && !defined(__clang__)
#define MORVALEN_HOT __forceinline
#else
#define MORVALEN_HOT inline __attribute__((always_inline))
#endif

// Set by avx_begin.h for the code up to avx_end.h: the AVX copy.
#ifndef MORVALEN_AVX
#define MORVALEN_AVX 0
#endif

// The namespace of each compiled copy of the tracker, so that a profile or a
// debugger tells morvalen::avx::scan from morvalen::sse2::scan;
// avx_begin.h names the AVX copy's.
#ifndef MORVALEN_ISA
#if MORVALEN_SSE2
#define MORVALEN_ISA sse2
#elif MORVALEN_SIMD128
#define MORVALEN_ISA simd128
#else
#define MORVALEN_ISA portable
#endif
#endif

#endif
