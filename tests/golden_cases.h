// Golden cases: inputs and the exact output each must give, worked out by
// hand (or, for the interpolated last bits, with exact rational arithmetic)
// from the rules of the zigzag. Every runner reads this one table.
#ifndef MORVALEN_TEST_GOLDEN_CASES_H
#define MORVALEN_TEST_GOLDEN_CASES_H

#include <cmath>
#include <vector>

#include "cases.h"

namespace golden {

// One expected output bar: a value, or "keeps what the caller had there".
struct Expect {
    bool written;
    float value;
    Expect(float v) : written(true), value(v) {}  // NOLINT: table literals
    Expect(bool w, float v) : written(w), value(v) {}
};
inline const Expect U(false, 0.0f);

struct Case {
    const char *name;
    cases::Call call;
    std::vector<Expect> expected;
};

inline cases::Call call(std::vector<float> highs, std::vector<float> lows,
                        float f1, float f2, int count = -1,
                        cases::Alias alias = cases::Alias::None) {
    cases::Call c;
    c.barCount = count < 0 ? static_cast<int>(highs.size()) : count;
    c.highs = std::move(highs);
    c.lows = std::move(lows);
    c.factor1 = f1;
    c.factor2 = f2;
    c.alias = alias;
    return c;
}

inline const std::vector<Case> &table() {
    using cases::Alias;
    const float nan = NAN, inf = INFINITY;
    static const std::vector<Case> t = {
        {"worked example: up, down at 8, up to 13; exact thresholds hold",
         call({10, 11, 12, 11, 9, 10, 13}, {9, 10, 11, 10, 8, 9, 12}, 2, 1),
         {9, 10.5f, 12, 10, 8, 10.5f, 13}},
        {"worked example written over highs",
         call({10, 11, 12, 11, 9, 10, 13}, {9, 10, 11, 10, 8, 9, 12}, 2, 1, -1,
              Alias::Highs),
         {9, 10.5f, 12, 10, 8, 10.5f, 13}},
        {"worked example written over lows",
         call({10, 11, 12, 11, 9, 10, 13}, {9, 10, 11, 10, 8, 9, 12}, 1, 2, -1,
              Alias::Lows),
         {9, 10.5f, 12, 10, 8, 10.5f, 13}},
        {"first event is a reversal: the leg starts at bar 0's high",
         call({10, 9.5f}, {9, 6}, 2, 1), {10, 6}},
        {"no event at all: nothing written, not even bar 0",
         call({10, 9, 9}, {9, 8.5f, 8.5f}, 2, 1), {U, U, U}},
        {"low exactly at the threshold on the first bar does not reverse",
         call({10, 9}, {9, 8}, 2, 1), {U, U}},
        {"high exactly at the threshold while falling does not reverse",
         call({10, 9.5f, 9}, {9, 7, 9}, 2, 1), {10, 7, U}},
        {"barCount shorter than the arrays: bar 2 is never looked at",
         call({10, 12, 12}, {9, 11, 11}, 2, 1, 2), {9, 12, U}},
        {"an equal high moves the pivot to the later bar",
         call({10, 12, 12}, {9, 11, 11}, 2, 1), {9, 10.5f, 12}},
        {"an equal low while falling extends, then the turn starts there",
         call({10, 9, 9, 8.5f}, {9, 7, 7, 7.5f}, 1, 1), {10, 8.5f, 7, 8.5f}},
        {"outside bar while rising extends and does not reverse",
         call({10, 11, 13}, {9, 10, 5}, 2, 1), {9, 11, 13}},
        {"a lower low short of the threshold changes nothing while rising",
         call({10, 11, 10.5f}, {9, 10, 8.5f}, 3, 1), {9, 11, U}},
        {"bars after the last event keep the caller's contents",
         call({10, 12, 11.5f, 11}, {9, 11, 11, 10.5f}, 2, 1), {9, 12, U, U}},
        {"bars after the last event keep the aliased input",
         call({10, 12, 11.5f, 11}, {9, 11, 11, 10.5f}, 2, 1, -1, Alias::Lows),
         {9, 12, U, U}},
        {"barCount 1 writes nothing", call({10, 12}, {9, 11}, 2, 1, 1), {U, U}},
        {"interpolated leg from 10.25 down to 9.75 over three bars",
         call({10.25f, 10, 10, 10}, {10, 10, 10, 9.75f}, 1, 0.25f),
         {10.25f, 0x1.42aaaap+3f, 0x1.3d5556p+3f, 9.75f}},
        {"a leg ending at 0 leaves the double rounding residue on its end bar",
         call({0.11f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.05f},
              {0.1f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0}, 10, 0.01f),
         {0x1.c28f5cp-4f, 0x1.8231bcp-4f, 0x1.41d41ep-4f, 0x1.01767ep-4f,
          0x1.8231bcp-5f, 0x1.01767ep-5f, 0x1.01767ep-6f, 0x1p-56f}},
        {"reversal amount 0: every bar that does not extend reverses",
         call({10, 9, 9.5f, 9.2f}, {9.5f, 8, 9, 8.8f}, 0, 5),
         {10, 8, 9.5f, 8.8f}},
        {"negative reversal amount reverses just as readily",
         call({10, 9, 9.5f}, {9, 8.5f, 9.2f}, -1, 2), {10, 8.5f, 9.5f}},
        {"factors 4 and 0.25 make a reversal amount of exactly 1",
         call({10, 9.5f, 9.5f}, {9.5f, 9, 8.9f}, 4, 0.25f), {10, 9.45f, 8.9f}},
        {"NaN high while rising fails both tests",
         call({10, nan, 11}, {9, 9.5f, 10}, 2, 1), {9, 10, 11}},
        {"NaN low while rising changes nothing",
         call({10, 9.8f}, {9, nan}, 2, 1), {U, U}},
        {"NaN low while falling becomes the swing low, the next low replaces it",
         call({10, 9, 9.5f, 9.9f}, {9, 7, nan, 8.5f}, 1, 1),
         {10, 9.5f, 9, 8.5f}},
        {"NaN high while falling reverses and then nothing moves",
         call({10, 9, nan, 12}, {9, 7, 8, 11}, 1, 1), {10, nan, nan, U}},
        {"an infinite far end makes the leg's start bar NaN",
         call({10, inf}, {9, 9}, 2, 1), {nan, inf}},
        // Bar 6 lies exactly halfway between two floats (11 + 2/3 of the
        // drop), so the last bit of the double sum decides its rounding. A
        // fused multiply-add keeps the product's exact value and lands on
        // the other float (0x1.f6782ap+1): the leg a contracting compiler
        // gets wrong.
        {"a leg whose inner bar changes under fused multiply-add",
         call({11, 9, 8.5f, 7.5f, 6.5f, 5.5f, 4.5f, 3.5f, 2.5f, 1},
              {10.5f, 8.5f, 8, 7, 6, 5, 4, 3, 2, 0.388313f}, 2, 1),
         {11, 0x1.3a4502p+3f, 0x1.148a04p+3f, 0x1.dd9e0ap+2f, 0x1.92280ep+2f,
          0x1.46b212p+2f, 0x1.f67828p+1f, 0x1.5f8c3p+1f, 0x1.91406ep+0f,
          0.388313f}},
        // The reversal amount (1 + 2^-23)(1 - 2^-23) = 1 - 2^-46 puts the
        // exact thresholds 2^-46 off a float price, less than half a double
        // ulp there: rounded to double they equal the price and do not
        // reverse, while x87 extended precision keeps the 2^-46 and turns.
        {"rising threshold 2^-46 above a low rounds onto it: no reversal",
         call({257, 256.5f, 258}, {256.5f, 256, 257}, 0x1.000002p0f,
              0x1.fffffcp-1f),
         {256.5f, 257.25f, 258}},
        {"falling threshold 2^-46 below a high rounds onto it: no reversal",
         call({513, 512, 512, 510.5f}, {512.5f, 511, 511.5f, 510},
              0x1.000002p0f, 0x1.fffffcp-1f),
         {513, 512, 511, 510}},
    };
    return t;
}

// The output the case must leave, as a full array next to `before`.
inline std::vector<float> expectedOutput(const Case &c,
                                         const std::vector<float> &before) {
    std::vector<float> out = before;
    for (std::size_t i = 0; i < c.expected.size(); ++i)
        if (c.expected[i].written) out[i] = c.expected[i].value;
    return out;
}

}  // namespace golden

#endif
