// What the C API's tracker costs, loaded by name and called through the
// looked-up pointers as a program does:
//
//   one bar a push   pushes of one bar onto a tracker that has seen a million
//                    bars, appended, and the forming bar replaced tick after
//                    tick; the time of each push, taken in batches of 500
//                    (a clock read costs about what such a push does)
//   1,000 bars a push  a million bars fed 1,000 at a time, against the one
//                    call over the same bars that gives the same, in turn,
//                    round after round: with the line drawn, against
//                    MorvalenLineOf and MorvalenPivotsOf (a push gives
//                    both); without it, against MorvalenPivotsOf alone
//
//   morvalen_tracker_bench [ROUNDS]
//
// Medians and 90th percentiles of the batches and rounds are printed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host_loader.h"
#include "morvalen_api.h"
#include "series.h"

namespace {

#ifndef MORVALEN_API_LIBRARY_NAME
#define MORVALEN_API_LIBRARY_NAME "libMorvalenApi.so"
#endif

struct Api {
    int32_t(MORVALEN_CALL *lineOf)(const float *, const float *, const float *, int32_t, const MorvalenReversal *,
                                   float *);
    int32_t(MORVALEN_CALL *pivotsOf)(const float *, const float *, const float *, int32_t,
                                     const MorvalenReversal *, MorvalenPivots *);
    int32_t(MORVALEN_CALL *start)(MorvalenTracker *, const MorvalenReversal *);
    int32_t(MORVALEN_CALL *push)(MorvalenTracker *, const float *, const float *, const float *, int32_t,
                                 int32_t, float *, MorvalenUpdate *);
} gApi;

using Clock = std::chrono::steady_clock;

double nsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::nano>(Clock::now() - t).count();
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const std::size_t at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[at];
}

// Arrays for what a push of up to `bars` bars may fix.
struct Outputs {
    explicit Outputs(std::int32_t bars)
        : bar(bars), confirmed(bars), price(bars), kind(bars) {}
    MorvalenUpdate update() {
        MorvalenUpdate u{};
        const auto n = static_cast<std::int32_t>(bar.size());
        u.fixed = {bar.data(), price.data(), kind.data(), confirmed.data(), n, 0};
        u.withdrawn = {&wBar, &wPrice, &wKind, &wConfirmed, 1, 0};
        return u;
    }
    std::vector<std::int32_t> bar, confirmed;
    std::vector<float> price;
    std::vector<std::int8_t> kind;
    std::int32_t wBar = 0, wConfirmed = 0;
    float wPrice = 0;
    std::int8_t wKind = 0;
};

void check(int32_t status) {
    if (status != MORVALEN_OK) {
        std::fprintf(stderr, "a call of the C API returned %d\n", status);
        std::exit(1);
    }
}

constexpr std::int32_t kSeen = 1000000, kBatch = 500, kBatches = 400;

// One bar a push after a million: appends, and replacements of a forming
// bar. The ticks of a forming bar are its final range growing from its
// midpoint.
void oneBarPushes(const char *name, const Series &s, double ticks) {
    const MorvalenReversal r{MORVALEN_TICKS, static_cast<float>(ticks), kTick};
    std::vector<float> line(static_cast<std::size_t>(kSeen + kBatch * kBatches + 1), 0);
    Outputs out(kSeen);
    MorvalenUpdate u = out.update();
    MorvalenTracker appending, forming;
    check(gApi.start(&appending, &r));
    check(gApi.push(&appending, s.highs.data(), s.lows.data(), nullptr, kSeen, 0, line.data(), &u));
    forming = appending;
    std::vector<double> append, replace;
    std::vector<float> line2 = line;
    for (std::int32_t b = 0; b < kBatches; ++b) {
        const std::int32_t at = kSeen + b * kBatch;
        auto t = Clock::now();
        for (std::int32_t k = 0; k < kBatch; ++k)
            gApi.push(&appending, &s.highs[at + k], &s.lows[at + k], nullptr, 1, 0, line.data(), &u);
        append.push_back(nsSince(t) / kBatch);
        // One bar formed in kBatch ticks: appended once, then replaced.
        const std::int32_t bar = kSeen + b;
        const float mid = (s.highs[bar] + s.lows[bar]) / 2;
        gApi.push(&forming, &mid, &mid, nullptr, 1, 0, line2.data(), &u);
        float highs[kBatch], lows[kBatch];
        for (std::int32_t k = 0; k < kBatch; ++k) {
            const float f = static_cast<float>(k + 1) / kBatch;
            highs[k] = mid + (s.highs[bar] - mid) * f;
            lows[k] = mid - (mid - s.lows[bar]) * f;
        }
        t = Clock::now();
        for (std::int32_t k = 0; k < kBatch; ++k)
            gApi.push(&forming, &highs[k], &lows[k], nullptr, 1, 1, line2.data(), &u);
        replace.push_back(nsSince(t) / kBatch);
    }
    std::printf("%-9s %6g ticks  append %6.1f ns (p90 %6.1f)   replace %6.1f ns (p90 %6.1f)\n",
                name, ticks, percentile(append, 0.5), percentile(append, 0.9),
                percentile(replace, 0.5), percentile(replace, 0.9));
}

// A million bars, 1,000 a push, against the one call over them that gives
// the same: the line and the pivots, or the pivots alone.
void thousandBarPushes(const char *name, const Series &s, double ticks, int rounds) {
    const MorvalenReversal r{MORVALEN_TICKS, static_cast<float>(ticks), kTick};
    std::vector<float> line(kSeen), one(kSeen);
    Outputs out(1000), all(kSeen);
    std::vector<double> drawn, bare;
    for (int round = 0; round < rounds; ++round) {
        for (const bool draw : {true, false}) {
            MorvalenPivots p = all.update().fixed;
            auto t = Clock::now();
            if (draw) check(gApi.lineOf(s.highs.data(), s.lows.data(), nullptr, kSeen, &r, one.data()));
            check(gApi.pivotsOf(s.highs.data(), s.lows.data(), nullptr, kSeen, &r, &p));
            const double call = nsSince(t);
            MorvalenTracker tracker;
            check(gApi.start(&tracker, &r));
            MorvalenUpdate u = out.update();
            t = Clock::now();
            for (std::int32_t at = 0; at < kSeen; at += 1000)
                gApi.push(&tracker, &s.highs[at], &s.lows[at], nullptr, 1000, 0, draw ? line.data() : nullptr,
                          &u);
            const double pushed = nsSince(t);
            if (draw && line != one) {
                std::fprintf(stderr, "%s: the tracker's line is not the one call's\n", name);
                std::exit(1);
            }
            (draw ? drawn : bare).push_back(pushed / call);
        }
    }
    std::printf("%-9s %6g ticks  line and pivots %.2fx (p90 %.2fx), pivots alone %.2fx (p90 %.2fx)\n",
                name, ticks, percentile(drawn, 0.5), percentile(drawn, 0.9), percentile(bare, 0.5),
                percentile(bare, 0.9));
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 11;
    std::string error;
    void *module = loadModule(MORVALEN_API_LIBRARY_NAME, &error);
    const auto find = [&](const char *n) {
        auto f = module ? findFunction(module, n, &error) : nullptr;
        if (!f) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        return f;
    };
    gApi.lineOf = reinterpret_cast<decltype(gApi.lineOf)>(find("MorvalenLineOf"));
    gApi.pivotsOf = reinterpret_cast<decltype(gApi.pivotsOf)>(find("MorvalenPivotsOf"));
    gApi.start = reinterpret_cast<decltype(gApi.start)>(find("MorvalenTrackerStart"));
    gApi.push = reinterpret_cast<decltype(gApi.push)>(find("MorvalenTrackerPush"));

    const Series walk = randomWalk(kSeen + kBatch * kBatches + 1, 1);
    const Series swing = swings(kSeen + kBatch * kBatches + 1, 2);
    const Series up = rising(kSeen + kBatch * kBatches + 1);
    std::printf("One bar a push, after %d bars (per push, median of %d batches of %d):\n",
                kSeen, kBatches, kBatch);
    oneBarPushes("walk", walk, 5);
    oneBarPushes("walk", walk, 20);
    oneBarPushes("swings", swing, 20);
    std::printf("\nA million bars in pushes of 1,000, against one call (%d rounds):\n", rounds);
    thousandBarPushes("walk", walk, 2, rounds);
    thousandBarPushes("walk", walk, 5, rounds);
    thousandBarPushes("walk", walk, 20, rounds);
    thousandBarPushes("walk", walk, 200, rounds);
    thousandBarPushes("swings", swing, 20, rounds);
    thousandBarPushes("rising", up, 20, rounds);
    return 0;
}
