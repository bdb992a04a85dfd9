// Everything the compiled copies of the tracker read from outside
// themselves: every standard header and every shared header that the
// tracker's _impl.h files and vector wrappers use. A copy's source reads it
// first, then the copy; for the AVX copy, before avx_begin.h switches the
// target, so that nothing shared with the baseline copy is compiled for AVX
// (an inline function or template of a shared header instantiated there
// could be emitted for AVX and then picked by the baseline copy too: an
// illegal instruction on exactly the CPUs without AVX). Each _impl.h and
// lanes*.h stops the build when this was not read first, and
// tests/check_isa_region.py fails when a header is first read inside the
// AVX region.
#ifndef MORVALEN_ISA_DEPS_H
#define MORVALEN_ISA_DEPS_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "reversal.h"
#include "simd.h"
#include "tracker.h"

#if MORVALEN_HAVE_AVX_PATH
#include <immintrin.h>
#endif
#if MORVALEN_SSE2 && defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

#endif
