// arcsOfFour in every copy of the tracker (SSE2, AVX where the CPU has it,
// portable) against the bounds that binary search over the keys finds in
// the rules' own arithmetic, near the points where Lemma 3 is tight: highs
// a float step either side of the amount and of twice the amount, lows
// whose sum with the amount meets a power of two, zeros, subnormals, the
// top of the range, and the bar that needs twice the amount; and
// arcsInBinade (Lemma 4) at the amounts where its step count N changes. The
// full sweep over every float is morvalen_sweeps --full.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "kernels.h"
#include "reference.h"

namespace {

using namespace sweeps;

constexpr float kFloatMax = std::numeric_limits<float>::max();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The factors of the example in docs/design.md (Lemma 3), multiplied as a
// host's are.
const double kAwkward = static_cast<double>(0.75f - 0x1p-22f) * static_cast<double>(1 + 0x1p-22f);

struct Bar {
    float high, low;
};

// A bar's arcs, or none when it is refused.
struct Answer {
    bool taken;
    Arcs arcs;
};

using ArcsOf = std::function<Answer(const Bar &, double amount)>;

// Bars whose prices lie within two float steps of the awkward points for
// this amount, every high with every low, prices not negative.
std::vector<Bar> barsNearTheEdges(double amount) {
    std::vector<float> centres = {0.0f, 0x1p-149f, 0x1p-126f, 0x1p-44f, 0.75f, 0x1.7ffffep-1f,
                                  1.0f, kFloatMax, kInf};
    for (double c : {amount, 2 * amount, amount / 2}) centres.push_back(static_cast<float>(c));
    // Lows whose sum with the amount lands next to a power of two.
    const int e = std::ilogb(amount > 0 ? amount : 1.0);
    for (int d = 0; d <= 2; ++d) centres.push_back(static_cast<float>(std::ldexp(1.0, e + d) - amount));
    std::vector<float> prices;
    for (float c : centres) {
        if (c != c || c < 0) continue;
        float down = c, up = c;
        prices.push_back(c);
        for (int s = 0; s < 2; ++s) {
            if (down > 0) prices.push_back(down = nextDown(down));
            if (up < kInf) prices.push_back(up = nextUp(up));
        }
    }
    std::vector<Bar> bars;
    for (float h : prices)
        for (float l : prices) bars.push_back({h, l});
    return bars;
}

const std::vector<double> kAmounts = {0.0, std::numeric_limits<double>::denorm_min(),
                                      0x1p-149, 1e-30, 0.01, kAwkward, 0.5, 1.0 / 3, 1.0,
                                      3.0, 1e10, 0x1p100};

// The bars on which answers differ from the rules, described.
std::vector<std::string> wrongBars(const ArcsOf &arcsOf) {
    std::vector<std::string> wrong;
    for (double r : kAmounts)
        for (const Bar &b : barsNearTheEdges(r)) {
            const Answer a = arcsOf(b, r);
            const bool within = twiceTheAmount(b.high, r);
            const std::int32_t q = boundQ(b.low, r, 0), p = boundP(b.high, r, 0);
            if (a.taken ? !sameArcs(a.arcs, expectedArcs(b.high, b.low, q, p)) : within) {
                char text[160];
                std::snprintf(text, sizeof text, "high %a, low %a, amount %a: %s",
                              static_cast<double>(b.high), static_cast<double>(b.low), r,
                              a.taken ? "wrong arcs" : "refused");
                wrong.push_back(text);
            }
        }
    return wrong;
}

// A copy's arcsOfFour on one bar, in lane n of four; the other lanes hold
// bars that every copy takes.
ArcsOf laneOf(const Kernels &k, int n) {
    return [&k, n](const Bar &b, double r) {
        float highs[4] = {kFloatMax, kFloatMax, kFloatMax, kFloatMax};
        float lows[4] = {kFloatMax, kFloatMax, kFloatMax, kFloatMax};
        highs[n] = b.high;
        lows[n] = b.low;
        Arcs out[4];
        unsigned char ok;
        k.arcsOfFour(highs, lows, 4, r, out, &ok);
        return Answer{ok != 0, out[n]};
    };
}

std::vector<const Kernels *> copies() {
    std::vector<const Kernels *> k;
    for (const Kernels *p : {baselineKernels(), avxKernels(), portableKernels()})
        if (p) k.push_back(p);
    return k;
}

TEST(Lemmas, ArcsOfFourMatchTheSearchedBoundsNearTheEdges) {
    for (const Kernels *k : copies())
        for (int n = 0; n < 4; ++n) {
            const std::vector<std::string> wrong = wrongBars(laneOf(*k, n));
            EXPECT_TRUE(wrong.empty()) << k->name << ", lane " << n << ": " << wrong.size()
                                       << " bars, the first: " << wrong.front();
        }
}

TEST(Lemmas, ArcsOfFourRefuseNegativeAndNanPrices) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Bar refused[] = {{-0x1p-149f, 1.0f}, {1.0f, -0x1p-149f}, {-kInf, 0.0f},
                           {nan, 1.0f}, {1.0f, nan}, {-1.0f, -2.0f}};
    for (const Kernels *k : copies())
        for (const Bar &b : refused)
            for (int n = 0; n < 4; ++n)
                EXPECT_FALSE(laneOf(*k, n)(b, 0.25).taken)
                    << k->name << ", lane " << n << ": high " << b.high << ", low " << b.low;
    // -0 is not negative: with an amount of 0 it is taken, as 0.
    for (const Kernels *k : copies()) {
        const Answer a = laneOf(*k, 1)({-0.0f, -0.0f}, 0.0);
        EXPECT_TRUE(a.taken) << k->name;
        EXPECT_TRUE(sameArcs(a.arcs, expectedArcs(0.0f, 0.0f, boundQ(0.0f, 0.0, 0),
                                                  boundP(0.0f, 0.0, 0))))
            << k->name;
    }
}

// The one check of Lemma 3 written out: each bound is estimated from the
// rounded sum and settled by the rules' test at the estimate, for bars whose
// high is at least `times` the amount.
ArcsOf oneCheck(double times) {
    return [times](const Bar &b, double r) {
        if (!onCircle(b.high, b.low) || !(static_cast<double>(b.high) >= times * r))
            return Answer{false, {}};
        std::int32_t q = estimateQ(b.low, r);
        if (!(static_cast<double>(b.low) < static_cast<double>(keyToFloat(q)) - r)) ++q;
        std::int32_t p = estimateP(b.high, r);
        if (!(static_cast<double>(b.high) > static_cast<double>(keyToFloat(p)) + r)) --p;
        return Answer{true, expectedArcs(b.high, b.low, q, p)};
    };
}

TEST(Lemmas, OneCheckNeedsTheHighAtLeastTwiceTheAmount) {
    EXPECT_TRUE(wrongBars(oneCheck(2)).empty()) << wrongBars(oneCheck(2)).front();
    // With the high only at least the amount, the example's bar (high and low
    // both 0x1.7ffffep-1) gets arcs 16385 keys off: h - r is 2^-44, far
    // below h, and the rounding of p + r to double spans many floats there.
    const std::vector<std::string> wrong = wrongBars(oneCheck(1));
    const Bar example = {0x1.7ffffep-1f, 0x1.7ffffep-1f};
    ASSERT_FALSE(wrong.empty());
    const std::int32_t p = boundP(example.high, kAwkward, 0);
    EXPECT_EQ(estimateP(example.high, kAwkward) - p, 16385);
    char text[160];
    std::snprintf(text, sizeof text, "high %a, low %a, amount %a: wrong arcs",
                  static_cast<double>(example.high), static_cast<double>(example.low), kAwkward);
    EXPECT_NE(std::find(wrong.begin(), wrong.end(), std::string(text)), wrong.end());
}

// ---- Lemma 4 -------------------------------------------------------------

struct BinadeAnswer {
    std::int32_t floor, steps;
};

BinadeAnswer binadeIn(const Kernels &k, float price, double amount) {
    BinadeAnswer b;
    k.binadeOf(price, amount, &b.floor, &b.steps);
    return b;
}

// r = (n - 2^-30) u of binade e, where N steps from n to n + 1.
double tieOf(int e, std::int32_t n) { return std::ldexp(n - 0x1p-30, e - 150); }

TEST(Lemmas, BinadeOfAtItsEdges) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Kernels *k : copies()) {
        // No amount: every key above the low's is a swing high that reverses.
        for (float price : {0x1p-126f, 1.0f, 1.5f, 0x1.fffffep-1f, kFloatMax})
            for (double r : {0.0, -0.0}) {
                const BinadeAnswer b = binadeIn(*k, price, r);
                EXPECT_EQ(b.steps, 1) << k->name << ": price " << price << ", amount " << r;
                EXPECT_EQ(b.floor, static_cast<std::int32_t>(bitsOf(price) & 0x7f800000u)) << k->name;
            }
        // No binade for a price off the normal floats.
        for (float price : {0.0f, -0.0f, 0x1p-149f, 0x1.fffffcp-127f, -1.0f, -0x1p-126f, kInf,
                            -kInf, nan, -nan})
            EXPECT_EQ(binadeIn(*k, price, 0.25).steps, 0) << k->name << ": price " << price;
        // Nor for an amount that is negative or NaN, or 2^23 float steps or
        // more; just below them N is 2^23 + 1, which leaves every binade.
        for (double r : {-0x1p-1074, -1.0, -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()})
            EXPECT_EQ(binadeIn(*k, 1.0f, r).steps, 0) << k->name << ": amount " << r;
        for (int e : {1, 127, 254}) {
            const float price = fromBits(static_cast<std::uint32_t>(e) << 23);
            const double limit = std::ldexp(1.0, e - 127);  // 2^23 u
            EXPECT_EQ(binadeIn(*k, price, limit).steps, 0) << k->name << ", binade " << e;
            EXPECT_EQ(binadeIn(*k, price, 1e300).steps, 0) << k->name << ", binade " << e;
            EXPECT_EQ(binadeIn(*k, price, nextDown(limit)).steps, (1 << 23) + 1)
                << k->name << ", binade " << e;
        }
        // An amount far below a float step, even where r / u underflows.
        for (float price : {0x1p-126f, 1.0f, kFloatMax})
            EXPECT_EQ(binadeIn(*k, price, std::numeric_limits<double>::denorm_min()).steps, 1)
                << k->name << ": price " << price;
    }
}

// A copy's arcsInBinade on one bar in lane n of four; the other lanes hold
// the binade's greatest high and least low, whose bounds stay in it for
// every N below 2^23. Also whether Lemma 4 covers the group.
struct BinadeLane {
    Answer answer;
    bool covers, unwritten;
};

BinadeLane binadeLane(const Kernels &k, int n, const Bar &bar, float top, float bottom, double r) {
    float highs[4] = {top, top, top, top}, lows[4] = {bottom, bottom, bottom, bottom};
    highs[n] = bar.high;
    lows[n] = bar.low;
    std::int32_t q[4], p[4];
    for (int j = 0; j < 4; ++j) {
        q[j] = boundQ(lows[j], r, 0);
        p[j] = boundP(highs[j], r, 0);
    }
    Arcs out[4];
    unsigned char ok;
    k.arcsInBinade(highs, lows, 4, r, out, &ok);
    bool right = true, none = true;
    for (int j = 0; j < 4; ++j) {
        right = right && sameArcs(out[j], expectedArcs(highs[j], lows[j], q[j], p[j]));
        none = none && unwritten(out[j]);
    }
    return {{ok != 0, right ? out[n] : Arcs{}}, binadeCovers(highs, lows, q, p, r), none};
}

// At the ties of N and either side, for binades from the least normal one to
// the top and N from 1 to 2^23: N against the searched bounds, then bars at
// the binade's ends, next to where q and p leave it and just outside it,
// every high with every low, on every lane of every copy. The form must take
// exactly the groups the lemma covers, with the arcs of the searched bounds.
TEST(Lemmas, ArcsInBinadeMatchTheSearchedBoundsAtTheTies) {
    int taken = 0, refused = 0;
    for (int e : {1, 2, 100, 127, 150, 200, 254})
        for (std::int32_t n : {1, 2, 3, 7, 1000, (1 << 22) + 1, (1 << 23) - 1, 1 << 23}) {
            const std::int32_t floor = e << 23, top = floor + (1 << 23) - 1;
            const double tie = tieOf(e, n);
            for (double r : {nextDown(tie), tie, nextUp(tie)}) {
                // 2^23 u itself, the tie of 2^23 from above, has no steps.
                const std::int32_t steps =
                    r < tie ? n : r < std::ldexp(1.0, e - 127) ? n + 1 : 0;
                for (const Kernels *k : copies())
                    EXPECT_EQ(binadeIn(*k, keyToFloat(floor), r).steps, steps)
                        << k->name << ": binade " << e << ", amount " << r;
                if (steps != 0 && steps < (1 << 23)) {
                    EXPECT_EQ(boundQ(keyToFloat(floor), r, 0) - floor, steps) << "amount " << r;
                    EXPECT_EQ(top - boundP(keyToFloat(top), r, 0), steps) << "amount " << r;
                }
                std::vector<float> prices;
                for (std::int64_t key : {std::int64_t{floor} - 1, std::int64_t{floor},
                                         std::int64_t{floor} + 1, std::int64_t{floor} + steps - 1,
                                         std::int64_t{floor} + steps, std::int64_t{floor} + steps + 1,
                                         std::int64_t{floor} + (1 << 22), std::int64_t{top} - steps - 1,
                                         std::int64_t{top} - steps, std::int64_t{top} - steps + 1,
                                         std::int64_t{top}, std::int64_t{top} + 1})
                    if (key >= 0 && key <= kInfKey) prices.push_back(keyToFloat(static_cast<std::int32_t>(key)));
                for (const Kernels *k : copies())
                    for (int lane = 0; lane < 4; ++lane)
                        for (float h : prices)
                            for (float l : prices) {
                                const BinadeLane a = binadeLane(*k, lane, {h, l}, keyToFloat(top),
                                                                keyToFloat(floor), r);
                                (a.answer.taken ? taken : refused)++;
                                EXPECT_EQ(a.answer.taken, a.covers)
                                    << k->name << ", lane " << lane << ": high " << h << ", low " << l
                                    << ", amount " << r;
                                if (a.answer.taken)
                                    EXPECT_TRUE(sameArcs(a.answer.arcs,
                                                         expectedArcs(h, l, boundQ(l, r, 0),
                                                                      boundP(h, r, 0))))
                                        << k->name << ", lane " << lane << ": high " << h
                                        << ", low " << l << ", amount " << r;
                                else
                                    EXPECT_TRUE(a.unwritten) << k->name << ", lane " << lane;
                            }
            }
        }
    // Neither side is empty: the ties are taken where the bounds stay.
    EXPECT_GT(taken, 10000);
    EXPECT_GT(refused, 10000);
}

TEST(Lemmas, ArcsInBinadeRefusePricesOffTheBinade) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float top = 0x1.fffffep0f, bottom = 1.0f;  // binade 127
    const double r = 0.01;
    const float off[] = {-1.0f, -0.0f, 0.0f, 0x1p-149f, 0x1.fffffcp-127f, kInf, nan,
                         0x1.fffffep-1f, 2.0f, 0x1p-126f, kFloatMax};
    for (const Kernels *k : copies())
        for (int lane = 0; lane < 4; ++lane) {
            // The group of the binade's own prices is taken...
            const BinadeLane own = binadeLane(*k, lane, {1.5f, 1.25f}, top, bottom, r);
            EXPECT_TRUE(own.answer.taken && own.covers) << k->name << ", lane " << lane;
            // ...and one price of another binade, or none, in any lane refuses it.
            for (float x : off) {
                for (const Bar &b : {Bar{x, 1.25f}, Bar{1.5f, x}, Bar{x, x}}) {
                    const BinadeLane a = binadeLane(*k, lane, b, top, bottom, r);
                    EXPECT_FALSE(a.answer.taken) << k->name << ", lane " << lane << ": high "
                                                 << b.high << ", low " << b.low;
                    EXPECT_TRUE(a.unwritten) << k->name << ", lane " << lane;
                }
            }
            // So does an amount that is negative or NaN.
            for (double bad : {-0.01, std::numeric_limits<double>::quiet_NaN()})
                EXPECT_FALSE(binadeLane(*k, lane, {1.5f, 1.25f}, top, bottom, bad).answer.taken)
                    << k->name << ", lane " << lane << ", amount " << bad;
        }
}

}  // namespace
