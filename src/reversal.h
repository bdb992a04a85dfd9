// The reversal as the paths consume it: built once per call from how the
// caller gave it, with everything a path derives from it worked out there,
// so that no path works it out again on its own.
//
// Three ways to give it. A fixed amount (ticks times tick value): a rising
// leg turns on a low below e - amount, a falling one on a high not at or
// below e + amount, e the swing extreme. A percent p of the extreme: the
// amount is |e| * q, q = p / 100, each rounded to double, and from there the
// same tests. An amount per bar: the amount of the extreme's own bar, so
// that the threshold moves only when the extreme does.
#ifndef MORVALEN_REVERSAL_H
#define MORVALEN_REVERSAL_H

namespace morvalen {

enum class ReversalMode : int { fixed = 0, percent = 1, perBar = 2 };

struct Reversal {
    ReversalMode mode;
    // fixed: what a bar must move beyond; the rules' thresholds are the
    // swing extreme minus or plus it, rounded to double.
    double amount;
    // percent: q, the percent over 100, rounded to double.
    double fraction;
    // perBar: one amount a bar, as floats, indexed as the prices are.
    const float *amounts;
    // fixed: the greatest float at or below amount, the block scan's float
    // filter (Lemma 1 in docs/design.md); NaN for a NaN amount.
    float filterAmount;
    // fixed: neither NaN nor infinite; the other modes' amounts are finite
    // by their checks. The dense path's integer thresholds need it.
    bool finite;
    // fixed: at least zero (false for NaN): the dense path's circle form and
    // the binade form of its arcs apply only then, and only to this mode.
    bool notNegative;
};

// A fixed amount.
Reversal reversalOf(double amount);
// A percent of the swing extreme.
Reversal percentReversal(double percent);
// An amount a bar, from `amounts`.
Reversal perBarReversal(const float *amounts);

}  // namespace morvalen

#endif
