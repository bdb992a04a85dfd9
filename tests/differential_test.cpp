#include <gtest/gtest.h>

#include <cstdint>

#include "cases.h"
#include "library.h"

namespace {

// Random calls, library against the literal model, bit for bit. Stops at the
// first mismatch and names its seed so the case can be replayed alone.
TEST(Differential, RandomCallsMatchTheModel) {
    const std::uint64_t kCalls = 20000;
    for (std::uint64_t seed = 1; seed <= kCalls; ++seed) {
        cases::Call c = cases::randomCall(seed);
        std::string diff = cases::firstMismatch(cases::runModel(c),
                                                cases::run(c, library()));
        ASSERT_EQ(diff, "") << "seed " << seed << "\n" << cases::describe(c);
    }
}

// Long calls that turn every few bars, on every tick grid of the random
// calls and with their odd values: the dense path against the model.
TEST(Differential, TurningCallsMatchTheModel) {
    for (std::uint64_t seed = 1; seed <= 600; ++seed) {
        cases::Call c = cases::turningCall(seed);
        std::string diff = cases::firstMismatch(cases::runModel(c),
                                                cases::run(c, library()));
        ASSERT_EQ(diff, "") << "seed " << seed << "\n" << cases::describe(c);
    }
}

// A strong trend is the model's quadratic worst case and the library's
// reason for drawing each leg once; checked on a length the model can afford.
TEST(Differential, LongTrendsMatchTheModel) {
    for (int variant = 0; variant < 4; ++variant) {
        cases::Call c;
        const int n = 20000;
        c.highs.resize(n);
        c.lows.resize(n);
        for (int i = 0; i < n; ++i) {
            float base = variant % 2 ? 1000.0f - 0.03f * i : 10.0f + 0.01f * i;
            c.highs[i] = base + 0.02f;
            c.lows[i] = base - 0.02f;
        }
        c.factor1 = 7;
        c.factor2 = 0.01f;
        c.barCount = n - variant;
        c.alias = static_cast<cases::Alias>(variant % 3);
        std::string diff = cases::firstMismatch(cases::runModel(c),
                                                cases::run(c, library()));
        ASSERT_EQ(diff, "") << "variant " << variant;
    }
}

}  // namespace
