// How a reversal test finds its amount, for each way of giving the
// reversal (reversal.h). Compiled into each build of the tracker, with
// internal linkage.
#ifndef MORVALEN_AMOUNTS_IMPL_H
#define MORVALEN_AMOUNTS_IMPL_H

#ifndef MORVALEN_ISA_DEPS_H
#error "read isa_deps.h first: every header this one needs comes from there"
#endif

namespace morvalen {
namespace MORVALEN_ISA {
namespace {

// How a reversal test finds its amount, one type a way of giving it
// (reversal.h), so that each is compiled for itself: the paths of the fixed
// amount read as before the other ways came. The amount is the one the
// test against the swing extreme e, on bar `bar`, uses.
struct FixedAmount {
    static constexpr ReversalMode kMode = ReversalMode::fixed;
    static constexpr bool kFixed = true;
    MORVALEN_HOT static double of(const Reversal &r, double, std::int32_t) { return r.amount; }
};

// |e| with its sign bit cleared: on 32-bit x86 the compiler would otherwise
// take the x87 unit's fabs for it, which the builds keep out.
MORVALEN_HOT double magnitudeOf(double e) {
    std::uint64_t bits;
    std::memcpy(&bits, &e, sizeof bits);
    bits &= ~(std::uint64_t{1} << 63);
    std::memcpy(&e, &bits, sizeof e);
    return e;
}

// |e| * q, rounded to double.
struct PercentAmount {
    static constexpr ReversalMode kMode = ReversalMode::percent;
    static constexpr bool kFixed = false;
    MORVALEN_HOT static double of(const Reversal &r, double e, std::int32_t) {
        return magnitudeOf(e) * r.fraction;
    }
};

// The amount of the extreme's own bar, widened.
struct BarAmount {
    static constexpr ReversalMode kMode = ReversalMode::perBar;
    static constexpr bool kFixed = false;
    MORVALEN_HOT static double of(const Reversal &r, double, std::int32_t bar) {
        return static_cast<double>(r.amounts[bar]);
    }
};

}  // namespace
}  // namespace MORVALEN_ISA
}  // namespace morvalen

#endif
