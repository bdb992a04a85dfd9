// Every corpus of corpora.h on every runner: each build of the tracker
// (baseline, AVX where the CPU has it) on each path (automatic, rules, scan,
// dense), recording the pivots and drawing the line in every aliasing mode,
// and the library as a host calls it; all against the models, bit for bit.
// The counts of the bars each path took must keep to the policy, and a case
// that claims a path must show that path's bars. The portable run
// (MORVALEN_NO_SIMD) compiles this file once more for the plain loops.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../src/simd.h"
#include "../src/tracker.h"
#include "cases.h"
#include "corpora.h"
#include "model.h"
#include "runners.h"

#ifndef MORVALEN_TESTS_WITHOUT_LIBRARY
#include "library.h"
#endif

namespace {

using runners::Path;
using runners::PathCounts;

struct Corpus {
    const char *name;
    std::vector<corpora::Case> (*make)();
};

// What gtest prints for a parameter.
void PrintTo(const Corpus &c, std::ostream *os) { *os << c.name; }

// Empty when the counts of a run keep to its policy and, for the drawn
// line, show the paths the case claims, under the automatic choice and on
// the claimed path alone. (The recording sink finds the first event with
// the rules before any path starts, so a claim is made of the line only.)
// The scan is claimed on builds that have one.
std::string countsProblem(Path path, bool line, const PathCounts &n, const corpora::Case &t) {
    std::string problem = runners::countsBreakPolicy(path, n, t.call.barCount);
#if defined(MORVALEN_TEST_HOOKS)
    if (!problem.empty() || !line) return problem;
#if MORVALEN_SSE2
    if ((t.shows & corpora::kScan) && (path == Path::automatic || path == Path::scan) &&
        n.scan == 0)
        return "no bar taken by the block scan: " + runners::describeCounts(n);
#endif
    if ((t.shows & corpora::kDense) && (path == Path::automatic || path == Path::dense) &&
        n.dense == 0)
        return "no bar taken by the dense path: " + runners::describeCounts(n);
#if MORVALEN_VECTORS
    if ((t.shows & corpora::kFlips) && (path == Path::automatic || path == Path::flips) &&
        n.flips == 0)
        return "no bar taken by the path for one-bar legs: " + runners::describeCounts(n);
#endif
#else
    (void)line, (void)t;
#endif
    return problem;
}

// The tracker as the library calls it: through the library itself, or, in
// the runs that have no library of their own (the portable loops, the C
// forms), through the call the entry point makes.
#ifndef MORVALEN_TESTS_WITHOUT_LIBRARY
const char *const kEntryName = "library";
std::vector<float> throughTheEntry(const cases::Call &c) { return cases::run(c, library()); }
#else
const char *const kEntryName = "entriesFor";
std::vector<float> throughTheEntry(const cases::Call &c) {
    return cases::run(c, [](const float *h, const float *l, const void *, float f1, float f2,
                            std::int32_t n, float *out) {
        morvalen::entriesFor(n).drawLine(runners::walkOf(h, l, f1, f2, n, Path::automatic), out);
    });
}
#endif

// One case on every runner; the first failure ends the corpus with the
// runner, the case and its bars named.
void expectEveryRunner(const char *corpus, const corpora::Case &t,
                       const std::vector<runners::Build> &builds) {
    cases::Call c = t.call;
    const std::string what = std::string(corpus) + ", " + t.label;
    const std::vector<model::Pivot> pivots = runners::modelPivots(c);
    for (const runners::Build &b : builds) {
        for (Path path : runners::kPaths) {
            PathCounts n;
            const std::string diff = runners::firstPivotMismatch(
                pivots, runners::recorded(b, path, c, &n));
            ASSERT_EQ(diff, "") << b.name << "/" << runners::pathName(path) << ", pivots, "
                                << what << "\n" << cases::describe(c);
            ASSERT_EQ(countsProblem(path, false, n, t), "")
                << b.name << "/" << runners::pathName(path) << ", pivots, " << what;
        }
    }
    for (int a = 0; a < 3; ++a) {
        c.alias = static_cast<cases::Alias>(a);
        const std::vector<float> expected = cases::runModel(c);
        for (const runners::Build &b : builds) {
            for (Path path : runners::kPaths) {
                PathCounts n;
                const std::string diff =
                    cases::firstMismatch(expected, runners::drawn(b, path, c, &n));
                ASSERT_EQ(diff, "") << b.name << "/" << runners::pathName(path) << ", "
                                    << cases::aliasName(c.alias) << ", " << what << "\n"
                                    << cases::describe(c);
                ASSERT_EQ(countsProblem(path, true, n, t), "")
                    << b.name << "/" << runners::pathName(path) << ", " << what;
            }
        }
        const std::string diff = cases::firstMismatch(expected, throughTheEntry(c));
        ASSERT_EQ(diff, "") << kEntryName << ", " << cases::aliasName(c.alias) << ", " << what
                            << "\n" << cases::describe(c);
    }
}

class Matrix : public ::testing::TestWithParam<Corpus> {};

TEST_P(Matrix, EveryRunnerMatchesTheModel) {
    const Corpus &corpus = GetParam();
    const std::vector<runners::Build> builds = runners::builds();
    const std::vector<corpora::Case> table = corpus.make();
    ASSERT_FALSE(table.empty()) << corpus.name;
    for (const corpora::Case &t : table) {
        expectEveryRunner(corpus.name, t, builds);
        if (HasFatalFailure()) return;
    }
}

std::string corpusName(const ::testing::TestParamInfo<Corpus> &info) {
    return info.param.name;
}

const Corpus kScan[] = {
    {"EventsOnEveryOffsetOfABlock", corpora::eventsOnEveryOffsetOfABlock},
    {"LengthsAroundBlockSizes", corpora::lengthsAroundBlockSizes},
    {"TiesSpanningBlocks", corpora::tiesSpanningBlocks},
    {"NanAndInfinityInsideBlocks", corpora::nanAndInfinityInsideBlocks},
    {"BlocksWithoutNumbers", corpora::blocksWithoutNumbers},
    {"LongTrends", corpora::longTrends},
    {"PricesAtTheThresholds", corpora::pricesAtTheThresholds},
    {"DistancesThatRoundOntoTheAmount", corpora::distancesThatRoundOntoTheAmount},
    {"RunsOfNewExtremes", corpora::runsOfNewExtremes},
    {"LongLegsDrawnInParts", corpora::longLegsDrawnInParts},
    {"TrendsStartingAnywhere", corpora::trendsStartingAnywhere},
    {"LongRandomCalls", corpora::longRandomCalls},
};

const Corpus kDense[] = {
    {"LegsOfEveryLength", corpora::legsOfEveryLength},
    {"ShortLegsOnEveryOffset", corpora::shortLegsOnEveryOffset},
    {"SwitchesBetweenPathsAtEveryOffset", corpora::switchesBetweenPathsAtEveryOffset},
    {"ReversalBurstsAroundTheBufferCapacity", corpora::reversalBurstsAroundTheBufferCapacity},
    {"RunsOfOneBarLegs", corpora::runsOfOneBarLegs},
    {"OddPricesOnEveryOffset", corpora::oddPricesOnEveryOffset},
    {"PricesAndAmountsAtTheEdges", corpora::pricesAndAmountsAtTheEdges},
    {"BoundsNearZeroThresholds", corpora::boundsNearZeroThresholds},
    {"TurningWalks", corpora::turningWalks},
    {"TurningAcrossBinades", corpora::turningAcrossBinades},
};

const Corpus kCalls[] = {
    {"RandomCalls", corpora::randomCalls},
    {"TurningCalls", corpora::turningCalls},
};

INSTANTIATE_TEST_SUITE_P(Scan, Matrix, ::testing::ValuesIn(kScan), corpusName);
INSTANTIATE_TEST_SUITE_P(Dense, Matrix, ::testing::ValuesIn(kDense), corpusName);
INSTANTIATE_TEST_SUITE_P(Calls, Matrix, ::testing::ValuesIn(kCalls), corpusName);

}  // namespace
