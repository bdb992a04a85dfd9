// The reversal amount as the paths consume it: built once per call from the
// amount the entry point computed, with everything a path derives from it
// worked out there, so that no path works it out again on its own.
#ifndef MORVALEN_REVERSAL_H
#define MORVALEN_REVERSAL_H

namespace morvalen {

struct Reversal {
    // What a bar must move beyond: the rules' thresholds are the swing
    // extreme minus or plus it, rounded to double.
    double amount;
    // The greatest float at or below amount: the block scan's float filter
    // (Lemma 1 in docs/design.md). NaN for a NaN amount.
    float filterAmount;
    // Neither NaN nor infinite: the dense path's integer thresholds need it.
    bool finite;
    // At least zero (false for NaN): the dense path's circle form and the
    // binade form of its arcs apply only then.
    bool notNegative;
};

Reversal reversalOf(double amount);

}  // namespace morvalen

#endif
