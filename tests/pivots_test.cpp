// The pivots the tracker hands its recording sink, and each path on its own:
// every build of the tracker and every path against the models, bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../src/simd.h"
#include "../src/tracker.h"
#include "cases.h"
#include "model.h"

namespace {

using morvalen::Path;

struct Build {
    const char *name;
    void (*draw)(const float *, const float *, double, std::int32_t, float *,
                 morvalen::Policy);
    std::int32_t (*record)(const float *, const float *, double, std::int32_t,
                           morvalen::PivotArrays, morvalen::Policy);
};

std::vector<Build> builds() {
    std::vector<Build> b{{"baseline", morvalen::trackSwingsBaseline,
                          morvalen::trackPivotsBaseline}};
#if MORVALEN_HAVE_AVX_PATH
    if (morvalen::cpuHasAvx())
        b.push_back({"avx", morvalen::trackSwingsAvx, morvalen::trackPivotsAvx});
#endif
    return b;
}

const Path kPaths[] = {Path::automatic, Path::rules, Path::scan, Path::dense};

const char *pathName(Path p) {
    switch (p) {
        case Path::rules: return "rules";
        case Path::scan: return "scan";
        case Path::dense: return "dense";
        default: return "automatic";
    }
}

std::vector<model::Pivot> recorded(const Build &b, const cases::Call &c, Path path,
                                   morvalen::PathCounts *counts = nullptr) {
    const std::size_t n = c.barCount > 0 ? static_cast<std::size_t>(c.barCount) : 0;
    std::vector<std::int32_t> bar(n, -7), confirmed(n, -7);
    std::vector<float> price(n);
    std::vector<std::int8_t> kind(n);
    const std::int32_t count =
        b.record(c.highs.data(), c.lows.data(), model::reversalAmount(c.factor1, c.factor2),
                 c.barCount, {bar.data(), price.data(), kind.data(), confirmed.data()},
                 {path, counts});
    std::vector<model::Pivot> out;
    for (std::int32_t p = 0; p < count; ++p)
        out.push_back({bar[p], price[p], kind[p], confirmed[p]});
    return out;
}

std::string firstPivotMismatch(const std::vector<model::Pivot> &expected,
                               const std::vector<model::Pivot> &actual) {
    if (expected.size() != actual.size())
        return std::to_string(expected.size()) + " pivots expected, got " +
               std::to_string(actual.size());
    for (std::size_t p = 0; p < expected.size(); ++p) {
        const model::Pivot &e = expected[p], &a = actual[p];
        if (e.bar != a.bar || cases::bitsOf(e.price) != cases::bitsOf(a.price) ||
            e.kind != a.kind || e.confirmed != a.confirmed)
            return "pivot " + std::to_string(p) + ": expected bar " + std::to_string(e.bar) +
                   " " + cases::describeFloat(e.price) + " kind " + std::to_string(e.kind) +
                   " confirmed " + std::to_string(e.confirmed) + ", got bar " +
                   std::to_string(a.bar) + " " + cases::describeFloat(a.price) + " kind " +
                   std::to_string(a.kind) + " confirmed " + std::to_string(a.confirmed);
    }
    return "";
}

// One call on every build and path: the pivots against the pivot model,
// and the drawn line, in every aliasing mode, against the literal model.
void expectEverywhere(cases::Call c, const std::string &what) {
    const std::vector<model::Pivot> pivots = model::pivots(
        c.highs.data(), c.lows.data(), model::reversalAmount(c.factor1, c.factor2), c.barCount);
    for (const Build &b : builds()) {
        for (Path path : kPaths) {
            const std::string where = std::string(b.name) + ", " + pathName(path) + ", " + what;
            ASSERT_EQ(firstPivotMismatch(pivots, recorded(b, c, path)), "")
                << where << "\n" << cases::describe(c);
            for (int a = 0; a < 3; ++a) {
                c.alias = static_cast<cases::Alias>(a);
                const std::string diff = cases::firstMismatch(
                    cases::runModel(c),
                    cases::run(c, [&](const float *h, const float *l, const void *, float f1,
                                      float f2, std::int32_t n, float *out) {
                        b.draw(h, l, model::reversalAmount(f1, f2), n, out, {path, nullptr});
                    }));
                ASSERT_EQ(diff, "") << where << ", " << cases::aliasName(c.alias) << "\n"
                                    << cases::describe(c);
            }
        }
    }
}

TEST(Pivots, WorkedExample) {
    cases::Call c;
    c.highs = {10, 11, 12, 11, 9, 10, 13};
    c.lows = {9, 10, 11, 10, 8, 9, 12};
    c.factor1 = 2;
    c.factor2 = 1;
    c.barCount = 7;
    const std::vector<model::Pivot> expected = {
        {0, 9, -1, 1}, {2, 12, +1, 4}, {4, 8, -1, 6}, {6, 13, +1, -1}};
    for (const Build &b : builds())
        for (Path path : kPaths)
            EXPECT_EQ(firstPivotMismatch(expected, recorded(b, c, path)), "")
                << b.name << ", " << pathName(path);
    EXPECT_EQ(firstPivotMismatch(expected, model::pivots(c.highs.data(), c.lows.data(), 2, 7)), "");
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
        EXPECT_EQ(firstPivotMismatch(t.expected, model::pivots(c.highs.data(), c.lows.data(),
                                                               2, c.barCount)),
                  "");
        for (const Build &b : builds())
            for (Path path : kPaths)
                EXPECT_EQ(firstPivotMismatch(t.expected, recorded(b, c, path)), "")
                    << b.name << ", " << pathName(path) << ", " << c.barCount << " bars";
    }
}

TEST(Pivots, RandomCallsOnEveryPath) {
    for (std::uint64_t seed = 1; seed <= 1500; ++seed) {
        expectEverywhere(cases::randomCall(seed), "random seed " + std::to_string(seed));
        if (HasFatalFailure()) return;
    }
}

TEST(Pivots, TurningCallsOnEveryPath) {
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
        expectEverywhere(cases::turningCall(seed), "turning seed " + std::to_string(seed));
        if (HasFatalFailure()) return;
    }
}

#if defined(MORVALEN_COUNT_PATHS)
// Each path takes the bars it is asked to take: a test of the dense path
// must have run the dense path.
TEST(Paths, EachPathTakesItsBars) {
    const cases::Call turning = cases::walk(7, 20000, 3, 2);
    const cases::Call trending = cases::walk(7, 20000, 3, 400);
    for (const Build &b : builds()) {
        for (Path path : kPaths) {
            for (const cases::Call *c : {&turning, &trending}) {
                morvalen::PathCounts n;
                recorded(b, *c, path, &n);
                const std::string where = std::string(b.name) + ", " + pathName(path);
                EXPECT_EQ(n.rules + n.scan + n.dense, c->barCount - 1) << where;
                if (path == Path::rules) EXPECT_EQ(n.scan + n.dense, 0) << where;
                if (path == Path::scan) EXPECT_EQ(n.dense, 0) << where;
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
