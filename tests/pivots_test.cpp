// The pivots the tracker hands its recording sink, on every build and path:
// cases whose pivots are worked out by hand, and the bars each path takes.
// Every corpus of the matrix (matrix_test.cpp) also records its pivots.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../src/simd.h"
#include "../src/tracker.h"
#include "cases.h"
#include "model.h"
#include "runners.h"

namespace {

using runners::Path;

TEST(Pivots, WorkedExample) {
    cases::Call c;
    c.highs = {10, 11, 12, 11, 9, 10, 13};
    c.lows = {9, 10, 11, 10, 8, 9, 12};
    c.factor1 = 2;
    c.factor2 = 1;
    c.barCount = 7;
    const std::vector<model::Pivot> expected = {
        {0, 9, -1, 1}, {2, 12, +1, 4}, {4, 8, -1, 6}, {6, 13, +1, -1}};
    for (const runners::Build &b : runners::builds())
        for (Path path : runners::kPaths)
            EXPECT_EQ(runners::firstPivotMismatch(expected, runners::recorded(b, path, c)), "")
                << b.name << ", " << runners::pathName(path);
    EXPECT_EQ(runners::firstPivotMismatch(expected, runners::modelPivots(c)), "");
}

// The start pivot's kind and confirmation come from the first event, and a
// series without one has no pivots at all.
TEST(Pivots, FirstEvents) {
    struct Case {
        std::vector<float> highs, lows;
        std::vector<model::Pivot> expected;
    };
    const Case table[] = {
        // Turned down at once: the line starts at bar 0's high.
        {{10, 9.5f}, {9, 6}, {{0, 10, +1, 1}, {1, 6, -1, -1}}},
        // Nothing reaches 10 and nothing falls below 8.
        {{10, 9, 9}, {9, 8.5f, 8.5f}, {}},
        // A tie is an event and moves the far end.
        {{10, 10, 10}, {9, 9, 9}, {{0, 9, -1, 1}, {2, 10, +1, -1}}},
        // The first event comes late, after bars that change nothing.
        {{10, 9, 9, 9, 11}, {9, 8.5f, 8.5f, 8.5f, 10}, {{0, 9, -1, 4}, {4, 11, +1, -1}}},
    };
    for (const Case &t : table) {
        cases::Call c;
        c.highs = t.highs;
        c.lows = t.lows;
        c.factor1 = 2;
        c.factor2 = 1;
        c.barCount = static_cast<std::int32_t>(t.highs.size());
        EXPECT_EQ(runners::firstPivotMismatch(t.expected, runners::modelPivots(c)), "");
        for (const runners::Build &b : runners::builds())
            for (Path path : runners::kPaths)
                EXPECT_EQ(runners::firstPivotMismatch(t.expected, runners::recorded(b, path, c)),
                          "")
                    << b.name << ", " << runners::pathName(path) << ", " << c.barCount
                    << " bars";
    }
}

#if defined(MORVALEN_TEST_HOOKS)
// Each path takes the bars it is asked to take, most of a long call: a
// test of the dense path must have run the dense path.
TEST(Paths, EachPathTakesItsBars) {
    const cases::Call turning = cases::walk(7, 20000, 3, 2);
    const cases::Call trending = cases::walk(7, 20000, 3, 400);
    for (const runners::Build &b : runners::builds()) {
        for (Path path : runners::kPaths) {
            for (const cases::Call *c : {&turning, &trending}) {
                morvalen::PathCounts n;
                runners::recorded(b, path, *c, &n);
                const std::string where = std::string(b.name) + ", " + runners::pathName(path);
                EXPECT_EQ(runners::countsBreakPolicy(path, n, c->barCount), "") << where;
#if MORVALEN_SSE2
                if (path == Path::scan) EXPECT_GT(n.scan, c->barCount / 2) << where;
                if (path == Path::automatic && c == &trending) EXPECT_GT(n.scan, c->barCount / 2) << where;
#endif
                if (path == Path::dense || (path == Path::automatic && c == &turning))
                    EXPECT_GT(n.dense, c->barCount / 2) << where;
            }
        }
    }
}
#endif

}  // namespace
