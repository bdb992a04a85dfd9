#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../src/isa_deps.h"
#include "../src/draw_impl.h"
#include "cases.h"
#include "model.h"

namespace {

// The drawing layer as this build compiles it.
namespace drawn {
using morvalen::MORVALEN_ISA::drawLegPart;
using morvalen::MORVALEN_ISA::legSlope;

// A whole leg, as the drawing layer draws one: the slope once, then every bar.
void drawLeg(std::int32_t startBar, double startValue, std::int32_t endBar,
             double endValue, float *zigzag) {
    drawLegPart(startBar, startValue, legSlope(startBar, startValue, endBar, endValue),
                startBar, endBar, zigzag);
}
}  // namespace drawn

struct LegCase {
    int startBar;
    double startValue;
    int endBar;
    double endValue;
};

// drawLeg on its own, against the model's leg: only the closed range is
// written, the start bar gets its value unchanged, a backwards leg is a no-op.
TEST(Leg, WritesExactlyTheClosedRange) {
    const LegCase legs[] = {
        {0, 10.25, 3, 9.75}, {2, 5.0, 3, 7.0},    {1, 0.11f, 8, 0.0},
        {3, 100.0, 9, 100.0}, {0, 1e30, 5, -1e30}, {4, 1.5, 2, 9.0},
        {5, 3.0, 0, 1.0},     {6, 0.1, 7, 0.3},
    };
    const float sentinel = cases::floatFromBits(cases::kPrefillBits);
    for (const LegCase &leg : legs) {
        std::vector<float> actual(12, sentinel), expected(12, sentinel);
        drawn::drawLeg(leg.startBar, leg.startValue, leg.endBar,
                          leg.endValue, actual.data());
        model::drawLeg(leg.startBar, leg.startValue, leg.endBar, leg.endValue,
                       expected.data());
        EXPECT_EQ(cases::firstMismatch(expected, actual), "")
            << "leg " << leg.startBar << " -> " << leg.endBar;
        for (int k = 0; k < 12; ++k) {
            bool inside = k >= leg.startBar && k <= leg.endBar;
            EXPECT_EQ(cases::bitsOf(actual[k]) == cases::kPrefillBits, !inside)
                << "bar " << k << " of leg " << leg.startBar << " -> "
                << leg.endBar;
        }
        if (leg.startBar <= leg.endBar)
            EXPECT_EQ(actual[leg.startBar], static_cast<float>(leg.startValue));
    }
}

TEST(Leg, LengthOneLegWritesBothEndsExactly) {
    const double ends[][2] = {{10, 6}, {9.75, 12.5}, {0.01f, 0.02f}, {123.45f, 99.5f}};
    for (const auto &e : ends) {
        std::vector<float> out(4, 0.0f);
        drawn::drawLeg(1, e[0], 2, e[1], out.data());
        EXPECT_EQ(out[1], static_cast<float>(e[0]));
        EXPECT_EQ(out[2], static_cast<float>(e[1]));
        EXPECT_EQ(out[0], 0.0f);
        EXPECT_EQ(out[3], 0.0f);
    }
}

// A long leg may be drawn part by part while the scan goes on: any split
// into consecutive parts must leave the bits of the whole leg, and nothing
// outside it.
TEST(Leg, PartsLeaveTheBitsOfTheWhole) {
    const double ends[][2] = {{100.25, 99.75}, {0.11f, 7.3f}, {1e30, -1e30}, {5, 5}};
    const float sentinel = cases::floatFromBits(cases::kPrefillBits);
    cases::Rng rng(5);
    for (int length = 1; length <= 300; ++length) {
        for (const auto &e : ends) {
            const int start = 3 + length % 5, end = start + length;
            std::vector<float> expected(end + 8, sentinel), actual(end + 8, sentinel);
            model::drawLeg(start, e[0], end, e[1], expected.data());
            const double slope = drawn::legSlope(start, e[0], end, e[1]);
            for (int from = start; from <= end;) {
                const int to = std::min(end, from + static_cast<int>(rng.below(40)));
                drawn::drawLegPart(start, e[0], slope, from, to, actual.data());
                from = to + 1;
            }
            ASSERT_EQ(cases::firstMismatch(expected, actual), "")
                << "leg of " << length << " bars from " << e[0] << " to " << e[1];
        }
    }
}

}  // namespace
