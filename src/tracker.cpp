// The baseline copy of the tracker, and the choice of a copy for each call.
#include "isa_deps.h"
#include "tracker_impl.h"

#if MORVALEN_HAVE_AVX_PATH
#if defined(_MSC_VER) && !defined(__clang__)
#include <immintrin.h>
#include <intrin.h>
#else
#include <cpuid.h>
#endif

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#ifndef PF_AVX_INSTRUCTIONS_AVAILABLE
#define PF_AVX_INSTRUCTIONS_AVAILABLE 39
#endif
#elif defined(__has_include)
#if __has_include(<sys/platform/x86.h>)
// The header is written for C: GCC takes its _Bool in C++ too, clang needs
// to be told.
#if defined(__clang__) && !defined(_Bool)
#define _Bool bool
#define MORVALEN_UNDEF_BOOL
#endif
#include <sys/platform/x86.h>
#ifdef MORVALEN_UNDEF_BOOL
#undef _Bool
#undef MORVALEN_UNDEF_BOOL
#endif
// Weak, so that the library still loads on a C library that predates the
// query: the reference is then null, and the CPU is asked instead.
#pragma weak __x86_get_cpuid_feature_leaf
#define MORVALEN_GLIBC_CPU_FEATURES 1
#endif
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

constexpr Entries baselineEntries = MORVALEN_ENTRY_ROW(MORVALEN_ISA);

#if MORVALEN_HAVE_AVX_PATH
int avxFromSystem() {
#if defined(_WIN32)
    // A system older than the flag answers no, which tells nothing.
    return IsProcessorFeaturePresent(PF_AVX_INSTRUCTIONS_AVAILABLE) ? 1 : -1;
#elif defined(MORVALEN_GLIBC_CPU_FEATURES)
    const auto query = &__x86_get_cpuid_feature_leaf;
    if (query == nullptr) return -1;
    return CPU_FEATURE_ACTIVE(AVX) ? 1 : 0;
#else
    return -1;
#endif
}

// Asking the CPU itself traps to the hypervisor under virtualisation, which
// costs a microsecond or two, as much as a whole chart of a thousand bars,
// and nothing may be kept between calls. The system has asked once for every
// process and answers in nanoseconds; where it cannot tell, only calls long
// enough to gain from the wider vectors ask the CPU.
bool avxFor(std::int32_t barCount) {
    const int system = avxFromSystem();
    if (system >= 0) return system == 1;
    return barCount >= kAvxFromBars && cpuHasAvx();
}
#endif

const Entries &entriesFor(std::int32_t barCount) {
#if MORVALEN_HAVE_AVX_PATH
    if (avxFor(barCount)) return avxEntries;
#else
    (void)barCount;
#endif
    return baselineEntries;
}

}  // namespace morvalen
