#include <gtest/gtest.h>

#include "golden_cases.h"
#include "library.h"

namespace {

// The golden table is checked against both the library and the model: a
// model that drifted from the rules would otherwise vouch for a wrong library.
TEST(Golden, LibraryMatchesEveryCase) {
    for (const golden::Case &c : golden::table()) {
        std::vector<float> before = cases::initialOutput(c.call);
        std::vector<float> actual = cases::run(c.call, library());
        std::string diff = cases::firstMismatch(
            golden::expectedOutput(c, before), actual, true);
        EXPECT_EQ(diff, "") << c.name << "\n" << cases::describe(c.call);
    }
}

TEST(Golden, ModelMatchesEveryCase) {
    for (const golden::Case &c : golden::table()) {
        std::vector<float> before = cases::initialOutput(c.call);
        std::string diff = cases::firstMismatch(
            golden::expectedOutput(c, before), cases::runModel(c.call), true);
        EXPECT_EQ(diff, "") << c.name << "\n" << cases::describe(c.call);
    }
}

}  // namespace
