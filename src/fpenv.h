// The floating-point environment a call computes in.
//
// Hosts call with whatever state they like: another rounding mode,
// flush-to-zero, denormals-are-zero, unmasked exceptions. The zigzag is only
// the same bits everywhere under IEEE defaults (round to nearest, gradual
// underflow, no traps), and a comparison with a NaN price must not trap. So
// each call switches to those defaults and hands the caller's state back
// untouched, status flags included, when it returns.
//
// Intrinsics and inline assembly only: a library call here would add an
// import a user has to ship.
//
// The x87 unit is left alone: the library does no x87 arithmetic (32-bit
// x86 builds use SSE2 math, and the Windows tests check the DLL for x87
// instructions), so the x87 control word cannot change a result.
#ifndef MORVALEN_FPENV_H
#define MORVALEN_FPENV_H

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <xmmintrin.h>
#define MORVALEN_FPENV_SSE 1
#elif defined(__aarch64__) && defined(__GNUC__)
#define MORVALEN_FPENV_AARCH64 1
#endif

namespace morvalen {

// Keeps the compiler from evaluating an expression on `value` before this
// point, i.e. before the guard has set the environment up. Compilers treat
// arithmetic as free of side effects and may move it across the mode switch.
template <class T>
inline void fpFence(T &value) {
#if defined(__GNUC__)
    __asm__ __volatile__("" : "+m"(value));
#else
    volatile T v = value;
    value = v;
#endif
}

class FpEnvGuard {
public:
#if defined(MORVALEN_FPENV_SSE)
    // Round to nearest, all six exceptions masked, no flush-to-zero, no
    // denormals-are-zero, no flags raised.
    static constexpr unsigned kComputeMxcsr = 0x1f80;
    // The six status flags; the rest of the register controls.
    static constexpr unsigned kFlags = 0x3f;

    // Writing MXCSR stalls the vector unit for longer than a one-bar push
    // of a tracker takes, while reading it is cheap. Most callers compute
    // under the defaults already, and most have raised "inexact" long ago,
    // as the library's own arithmetic does: then the register is left as it
    // is, on the way in and on the way out.
    FpEnvGuard() : saved_(_mm_getcsr()) {
        if ((saved_ & ~kFlags) != kComputeMxcsr) _mm_setcsr(kComputeMxcsr);
    }
    // The flags our own arithmetic raised are not the caller's business.
    ~FpEnvGuard() {
        if (_mm_getcsr() != saved_) _mm_setcsr(saved_);
    }

private:
    unsigned saved_;

#elif defined(MORVALEN_FPENV_AARCH64)
    // FPCR bits that must be clear: FIZ and AH (alternate handling), the
    // trap enables IOE DZE OFE UFE IXE and IDE, the rounding mode (0 is to
    // nearest), FZ and DN.
    static constexpr std::uint64_t kClearFpcr =
        (UINT64_C(3) << 0) | (UINT64_C(0x1f) << 8) | (UINT64_C(1) << 15) |
        (UINT64_C(3) << 22) | (UINT64_C(1) << 24) | (UINT64_C(1) << 25);

    FpEnvGuard() {
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(savedFpcr_));
        __asm__ __volatile__("mrs %0, fpsr" : "=r"(savedFpsr_));
        // Writing FPCR is slow on some cores; the usual caller already has
        // the defaults.
        if (savedFpcr_ & kClearFpcr) {
            const std::uint64_t compute = savedFpcr_ & ~kClearFpcr;
            __asm__ __volatile__("msr fpcr, %0" : : "r"(compute));
        }
    }
    ~FpEnvGuard() {
        if (savedFpcr_ & kClearFpcr)
            __asm__ __volatile__("msr fpcr, %0" : : "r"(savedFpcr_));
        __asm__ __volatile__("msr fpsr, %0" : : "r"(savedFpsr_));
    }

private:
    std::uint64_t savedFpcr_;
    std::uint64_t savedFpsr_;

#else
    // Elsewhere the host is trusted to call with the IEEE defaults.
    FpEnvGuard() {}
    ~FpEnvGuard() {}
#endif

public:
    FpEnvGuard(const FpEnvGuard &) = delete;
    FpEnvGuard &operator=(const FpEnvGuard &) = delete;
};

}  // namespace morvalen

#endif
