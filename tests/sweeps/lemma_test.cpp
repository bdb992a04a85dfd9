// arcsOfFour in every copy of the tracker (SSE2, AVX where the CPU has it,
// portable) against the bounds that binary search over the keys finds in
// the rules' own arithmetic, near the points where Lemma 3 is tight: highs
// a float step either side of the amount and of twice the amount, lows
// whose sum with the amount meets a power of two, zeros, subnormals, the
// top of the range, and the bar that needs twice the amount. The full
// sweep over every float is morvalen_sweeps --full.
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
    for (const Kernels *p : {sse2Kernels(), avxKernels(), portableKernels()})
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

}  // namespace
