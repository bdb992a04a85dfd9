// What every exported function does before it computes: the one prologue of
// the library's ways in, so that a new export cannot forget a step of it.
//
//   MORVALEN_ENTRY_POINT  on the definition of every export: the Win32 ABI
//                         promises hosts only a 4-byte aligned stack, while
//                         GCC assumes 16 bytes and would fault on an aligned
//                         SSE spill, so each export realigns, and everything
//                         it calls can keep assuming 16.
//   EntryScope            for the length of the call: the IEEE defaults in
//                         place of the caller's floating-point state (and the
//                         caller's handed back at the end), and the reversal
//                         amount from the two factors, worked out after that.
#ifndef MORVALEN_ENTRY_H
#define MORVALEN_ENTRY_H

#include "fpenv.h"
#include "reversal.h"

#if defined(__i386__) && defined(__GNUC__)
#define MORVALEN_ENTRY_POINT __attribute__((force_align_arg_pointer))
#else
#define MORVALEN_ENTRY_POINT
#endif

namespace morvalen {

// The fixed amount of two factors. Even widening a float is affected by
// denormals-are-zero: no arithmetic may start before the guard has run, so
// this runs inside an EntryScope. Both factors are floats, so their product
// is exact in double.
inline Reversal reversalOfFactors(float factor1, float factor2) {
    fpFence(factor1);
    fpFence(factor2);
    return reversalOf(static_cast<double>(factor2) * static_cast<double>(factor1));
}

class EntryScope {
    // First, so that it is in place before any member after it is worked
    // out.
    FpEnvGuard environment_;

public:
    // For a call that computes with a reversal built before.
    EntryScope() {}
    // A call of two factors, their amount worked out once the guard has run.
    EntryScope(float factor1, float factor2) : reversal(reversalOfFactors(factor1, factor2)) {}

    Reversal reversal{};
};

}  // namespace morvalen

#endif
