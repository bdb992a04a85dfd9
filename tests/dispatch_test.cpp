// Which build of the tracker a call runs. Both builds give the same bits, so
// the choice shows only in the counts of the bars each path took: a call too
// short for an AVX block but long enough for an SSE2 one is scanned by the
// baseline alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../src/simd.h"
#include "../src/tracker.h"
#include "cases.h"
#include "runners.h"

#if MORVALEN_HAVE_AVX_PATH && defined(MORVALEN_TEST_HOOKS)

namespace {

using runners::Path;
using runners::PathCounts;

bool operator==(const PathCounts &a, const PathCounts &b) {
    return a.rules == b.rules && a.scan == b.scan && a.dense == b.dense && a.flips == b.flips;
}

struct Counted {
    PathCounts line, pivots;
};

Counted countsOf(const cases::Call &c, const morvalen::Entries &row) {
    Counted n;
    std::vector<float> out(c.highs.size());
    row.drawLine(runners::walkOf(c.highs.data(), c.lows.data(), c.factor1, c.factor2,
                                 c.barCount, Path::automatic, &n.line),
                 out.data());
    const std::size_t bars = c.highs.size();
    std::vector<std::int32_t> bar(bars), confirmed(bars);
    std::vector<float> price(bars);
    std::vector<std::int8_t> kind(bars);
    row.recordPivots(runners::walkOf(c.highs.data(), c.lows.data(), c.factor1, c.factor2,
                                     c.barCount, Path::automatic, &n.pivots),
                     morvalen::PivotArrays{bar.data(), price.data(), kind.data(), confirmed.data()});
    return n;
}

// entriesFor picks the row avxFor names, for calls of every length up to a
// few blocks and on either side of kAvxFromBars; each entry of the row then
// runs that build.
TEST(Dispatch, EachCallRunsTheBuildAvxForNames) {
    if (!morvalen::cpuHasAvx()) GTEST_SKIP() << "no AVX on this CPU: one build only";
    std::vector<std::int32_t> lengths;
    for (std::int32_t n = 1; n <= 64; ++n) lengths.push_back(n);
    for (std::int32_t d = -40; d <= 40; ++d) lengths.push_back(morvalen::kAvxFromBars + d);
    int told = 0;
    for (std::int32_t n : lengths) {
        // Long legs, so that the scan takes what its blocks can hold.
        const cases::Call c = cases::walk(static_cast<std::uint64_t>(n), n, 3, 400);
        const Counted base = countsOf(c, morvalen::baselineEntries);
        const Counted avx = countsOf(c, morvalen::avxEntries);
        const morvalen::Entries &row = morvalen::entriesFor(n);
        const Counted chosen = countsOf(c, row);
        const Counted &named = morvalen::avxFor(n) ? avx : base;
        const char *build = morvalen::avxFor(n) ? "avx" : "baseline";
        EXPECT_STREQ(row.name, morvalen::avxFor(n) ? "avx" : morvalen::baselineEntries.name)
            << n << " bars";
        if (!(base.line == avx.line)) {
            ++told;
            EXPECT_TRUE(chosen.line == named.line)
                << n << " bars: drawLine did not run the " << build << " build: "
                << runners::describeCounts(chosen.line);
        }
        if (!(base.pivots == avx.pivots)) {
            ++told;
            EXPECT_TRUE(chosen.pivots == named.pivots)
                << n << " bars: recordPivots did not run the " << build << " build: "
                << runners::describeCounts(chosen.pivots);
        }
    }
    EXPECT_GT(told, 0) << "no call of these lengths tells the two builds apart";
}

// Whether the system has been told to hide AVX from programs: glibc's
// hwcaps tunable with "-AVX" among its entries.
bool systemToldToHideAvx() {
    const char *tunables = std::getenv("GLIBC_TUNABLES");
    if (!tunables) return false;
    const std::string all = tunables, key = "glibc.cpu.hwcaps=";
    for (std::size_t at = 0; at <= all.size();) {
        std::size_t end = all.find(':', at);
        if (end == std::string::npos) end = all.size();
        const std::string one = all.substr(at, end - at);
        if (one.compare(0, key.size(), key) == 0) {
            const std::string caps = one.substr(key.size()) + ",";
            for (std::size_t c = 0; c < caps.size();) {
                const std::size_t comma = caps.find(',', c);
                if (caps.substr(c, comma - c) == "-AVX") return true;
                c = comma + 1;
            }
        }
        at = end + 1;
    }
    return false;
}

// A system that can say whether programs may use AVX is asked, and its
// answer, the CPU's unless the system hides AVX, decides calls of every
// length. (Run once more by ctest with AVX hidden: then every call must take
// the baseline although the CPU has AVX.)
TEST(Dispatch, TheSystemsAnswerDecidesEveryCall) {
    const int system = morvalen::avxFromSystem();
#if defined(_WIN32) || (defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33))
    ASSERT_NE(system, -1) << "this system can tell, but was not asked: calls under "
                          << morvalen::kAvxFromBars << " bars would never take AVX";
#endif
    if (system < 0) GTEST_SKIP() << "this system cannot tell; only long calls ask the CPU";
    const bool hidden = systemToldToHideAvx();
    EXPECT_EQ(system == 1, morvalen::cpuHasAvx() && !hidden)
        << "the system says " << system << ", the CPU " << morvalen::cpuHasAvx()
        << (hidden ? ", AVX hidden" : "");
    for (std::int32_t n : {1, 1000, morvalen::kAvxFromBars - 1, morvalen::kAvxFromBars,
                           INT32_MAX})
        EXPECT_EQ(morvalen::avxFor(n), system == 1) << n << " bars";
}

}  // namespace

#endif
