/*
 * Checks what the library's entry point may read, write and depend on, apart from the swing values
 * themselves. The tests compare whole float arrays through firstMismatch, where an empty string
 * means no difference. What they expect comes from the call itself, its untouched output or
 * inputs, or from a second library run with other arguments, so neither the model nor the golden
 * outputs are consulted.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "golden_cases.h"
#include "library.h"

namespace {

cases::Call workedExample() {
    return golden::call({10, 11, 12, 11, 9, 10, 13}, {9, 10, 11, 10, 8, 9, 12},
                        2, 1);
}

TEST(Entry, NonPositiveBarCountTouchesNothingAndAcceptsNull) {
    for (std::int32_t count : {0, -1, -7, INT32_MIN}) {
        // All pointers are null here, so touching any of them would crash. The second call below
        // has real arrays and would show a stray write instead.
        library()(nullptr, nullptr, nullptr, 2, 1, count, nullptr);
        cases::Call c = workedExample();
        c.barCount = count;
        EXPECT_EQ(cases::firstMismatch(cases::initialOutput(c),
                                       cases::run(c, library())),
                  "")
            << "barCount " << count;
    }
}

TEST(Entry, ReservedIsNeverRead) {
    static int somewhere;
    // Besides null and a valid address, two addresses that no object has: reading through them
    // would normally fault.
    const void *values[] = {nullptr, &somewhere,
                            reinterpret_cast<const void *>(std::uintptr_t{1}),
                            reinterpret_cast<const void *>(~std::uintptr_t{0})};
    for (const golden::Case &g : golden::table()) {
        std::vector<float> plain = cases::run(g.call, library());
        for (const void *reserved : values)
            EXPECT_EQ(cases::firstMismatch(
                          plain, cases::run(g.call, library(), reserved)),
                      "")
                << g.name << " with reserved " << reserved;
    }
}

TEST(Entry, OnlyTheProductOfTheFactorsCounts) {
    // Each pair multiplies to exactly 1, and powers of two keep the product free of rounding, so
    // even the last bit must agree.
    const float pairs[][2] = {{2, 0.5f}, {0.5f, 2}, {1, 1}, {4, 0.25f},
                              {0.25f, 4}};
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        cases::Call c = cases::randomCall(seed);
        c.factor1 = 1;
        c.factor2 = 1;
        std::vector<float> reference = cases::run(c, library());
        for (const auto &p : pairs) {
            c.factor1 = p[0];
            c.factor2 = p[1];
            ASSERT_EQ(cases::firstMismatch(reference, cases::run(c, library())),
                      "")
                << "seed " << seed << ", factors " << p[0] << " and " << p[1];
        }
    }
}

TEST(Entry, InputsAreOnlyRead) {
    for (std::uint64_t seed = 1; seed <= 500; ++seed) {
        cases::Call c = cases::randomCall(seed);
        // With a shared array the output would rightly overwrite an input.
        c.alias = cases::Alias::None;
        const cases::After after = cases::runKeepingInputs(c, library());
        ASSERT_EQ(cases::firstMismatch(c.highs, after.highs), "") << "seed " << seed;
        ASSERT_EQ(cases::firstMismatch(c.lows, after.lows), "") << "seed " << seed;
    }
}

}  // namespace
