#include "reversal.h"

#include <cstdint>
#include <cstring>

namespace morvalen {
namespace {

// The greatest float at or below amount; NaN for NaN. (Returned by value
// only within this file: on 32-bit x86 a float returned across files comes
// back in an x87 register.)
float floatAtMost(double amount) {
    float a = static_cast<float>(amount);
    if (static_cast<double>(a) > amount) {
        // The next float down; a is neither -inf nor NaN here.
        std::uint32_t bits;
        std::memcpy(&bits, &a, sizeof bits);
        if (a > 0)
            --bits;
        else if (a == 0)
            bits = 0x80000001u;
        else
            ++bits;
        std::memcpy(&a, &bits, sizeof a);
    }
    return a;
}

}  // namespace

Reversal reversalOf(double amount) {
    Reversal r{};
    r.mode = ReversalMode::fixed;
    r.amount = amount;
    r.filterAmount = floatAtMost(amount);
    r.finite = amount - amount == 0;
    r.notNegative = amount >= 0;
    return r;
}

Reversal percentReversal(double percent) {
    Reversal r{};
    r.mode = ReversalMode::percent;
    r.fraction = percent / 100;
    r.finite = r.fraction - r.fraction == 0;
    return r;
}

Reversal perBarReversal(const float *amounts) {
    Reversal r{};
    r.mode = ReversalMode::perBar;
    r.amounts = amounts;
    r.finite = true;
    return r;
}

}  // namespace morvalen
