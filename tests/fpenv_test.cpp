#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cases.h"
#include "golden_cases.h"
#include "host_corpus.h"
#include "library.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace {

// The floating-point control and status registers a call could disturb.
struct FpState {
#if defined(__SSE2__) || defined(_M_X64)
    unsigned mxcsr = 0;
#endif
#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
    std::uint16_t x87Control = 0;
    std::uint16_t x87Status = 0;
#endif
#if defined(__aarch64__) && defined(__GNUC__)
    std::uint64_t fpcr = 0;
    std::uint64_t fpsr = 0;
#endif
};

FpState readState() {
    FpState s;
#if defined(__SSE2__) || defined(_M_X64)
    s.mxcsr = _mm_getcsr();
#endif
#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
    __asm__ __volatile__("fnstcw %0" : "=m"(s.x87Control));
    __asm__ __volatile__("fnstsw %0" : "=m"(s.x87Status));
#endif
#if defined(__aarch64__) && defined(__GNUC__)
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(s.fpcr));
    __asm__ __volatile__("mrs %0, fpsr" : "=r"(s.fpsr));
#endif
    return s;
}

void writeState(const FpState &s) {
#if defined(__SSE2__) || defined(_M_X64)
    _mm_setcsr(s.mxcsr);
#endif
#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
    // Clear pending x87 flags first, or unmasking them would trap on the
    // next x87 instruction.
    __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(s.x87Control));
#endif
#if defined(__aarch64__) && defined(__GNUC__)
    __asm__ __volatile__("msr fpcr, %0" : : "r"(s.fpcr));
    __asm__ __volatile__("msr fpsr, %0" : : "r"(s.fpsr));
#endif
}

// What a host built by another compiler may leave: rounding toward zero,
// flush-to-zero and denormals-are-zero, the invalid, zero-divide and
// overflow exceptions unmasked, and a few flags already raised.
FpState hostileState() {
    FpState s;
#if defined(__SSE2__) || defined(_M_X64)
    // Rounding toward zero, FTZ, DAZ; only denormal, underflow and precision
    // stay masked; precision and denormal flags raised.
    s.mxcsr = 0x6000 | 0x8000 | 0x0040 | 0x0100 | 0x0800 | 0x1000 | 0x0020 |
              0x0002;
#endif
#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
    // Rounding toward zero, 24-bit precision, invalid, zero-divide and
    // overflow unmasked.
    s.x87Control = 0x0c00 | 0x0040 | 0x0032;
#endif
#if defined(__aarch64__) && defined(__GNUC__)
    // Rounding toward zero, FZ, DN, invalid/zero-divide/overflow traps
    // (cores without trapping ignore those bits); inexact flag raised.
    s.fpcr = (UINT64_C(3) << 22) | (UINT64_C(1) << 24) | (UINT64_C(1) << 25) |
             (UINT64_C(7) << 8);
    s.fpsr = 0x10;
#endif
    return s;
}

std::string diffState(const FpState &expected, const FpState &actual) {
    std::string out;
    char buf[96];
#if defined(__SSE2__) || defined(_M_X64)
    if (expected.mxcsr != actual.mxcsr) {
        std::snprintf(buf, sizeof buf, "MXCSR %#x became %#x; ", expected.mxcsr,
                      actual.mxcsr);
        out += buf;
    }
#endif
#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
    if (expected.x87Control != actual.x87Control) {
        std::snprintf(buf, sizeof buf, "x87 control %#x became %#x; ",
                      expected.x87Control, actual.x87Control);
        out += buf;
    }
    if (expected.x87Status != actual.x87Status) {
        std::snprintf(buf, sizeof buf, "x87 status %#x became %#x; ",
                      expected.x87Status, actual.x87Status);
        out += buf;
    }
#endif
#if defined(__aarch64__) && defined(__GNUC__)
    if (expected.fpcr != actual.fpcr || expected.fpsr != actual.fpsr) {
        std::snprintf(buf, sizeof buf, "FPCR/FPSR %#llx/%#llx became %#llx/%#llx; ",
                      (unsigned long long)expected.fpcr,
                      (unsigned long long)expected.fpsr,
                      (unsigned long long)actual.fpcr,
                      (unsigned long long)actual.fpsr);
        out += buf;
    }
#endif
    return out;
}

// Calls the library with the hostile state in force and records what the
// state was on the way in (as far as the hardware kept it) and on the way
// out. Nothing but the call itself runs under that state.
struct HostileCaller {
    MorvalenFn fn = library();
    std::string stateDiff;

    void operator()(const float *h, const float *l, const void *r, float f1,
                    float f2, std::int32_t n, float *out) {
        const FpState ours = readState();
        writeState(hostileState());
        const FpState in = readState();
        fn(h, l, r, f1, f2, n, out);
        const FpState after = readState();
        writeState(ours);
        stateDiff = diffState(in, after);
    }
};

// NaN and infinite prices in the corpus make the ordered comparisons and
// the leg arithmetic raise invalid: with the exceptions unmasked, a call
// that did not mask them would trap here.
TEST(FpEnv, TheCorpusUnderAHostileState) {
    int stateFailures = 0;
    hostcorpus::expectCorpus("hostile state", [&](const hostcorpus::Entry &e) {
        HostileCaller caller;
        std::vector<float> out = cases::run(e.call, std::ref(caller));
        if (!caller.stateDiff.empty() && stateFailures++ < 5)
            ADD_FAILURE() << e.label << ": " << caller.stateDiff;
        return out;
    });
}

// Denormal prices are where flush-to-zero and denormals-are-zero bite.
TEST(FpEnv, DenormalPricesUnderAHostileState) {
    const float tiny = 0x1p-140f;
    cases::Call c = golden::call({3 * tiny, 5 * tiny, 4 * tiny, 9 * tiny},
                                 {2 * tiny, 4 * tiny, tiny, 8 * tiny}, 2,
                                 0x1p-70f);
    // The reversal amount 2^-69 is far above these prices, so the line only
    // follows new highs: 2 -> 9 (times tiny) over three bars, inner bars on
    // the line through the denormal values.
    HostileCaller caller;
    std::vector<float> actual = cases::run(c, std::ref(caller));
    EXPECT_EQ(cases::firstMismatch(cases::runModel(c), actual), "");
    EXPECT_NE(actual[3], 0.0f);
    EXPECT_EQ(caller.stateDiff, "");
}

}  // namespace
