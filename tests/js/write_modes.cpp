// The C API library's lines and pivots with the reversal as a percent of the
// swing extreme and as an amount a bar, for the JavaScript package to be
// held to bit for bit: random calls, short and long, now and then with NaN
// and infinite prices.
//
//   morvalen_js_modes FILE
//
// FILE, little-endian: "MZM1", the call count (u32), then per call the mode
// (1 percent, 2 amounts), the bar count n, the percent's bits (low word,
// then high word; zero with amounts), n highs, n lows, n amounts (with
// amounts only), the n elements of the line drawn into an array that held
// cases::kPrefillBits, then the pivot count and per pivot its bar, its
// price's bits, its kind and its confirmed bar.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cases.h"
#include "host_loader.h"
#include "morvalen_api.h"

namespace {

void put32(std::FILE *f, std::uint32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16),
                          static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

void putFloats(std::FILE *f, const std::vector<float> &v) {
    for (float x : v) put32(f, cases::bitsOf(x));
}

using LineOf = int32_t(MORVALEN_CALL *)(const float *, const float *, const float *, int32_t,
                                        const MorvalenReversal *, float *);
using PivotsOf = int32_t(MORVALEN_CALL *)(const float *, const float *, const float *, int32_t,
                                          const MorvalenReversal *, MorvalenPivots *);

struct Case {
    std::vector<float> highs, lows, amounts;
    std::int32_t mode = MORVALEN_PERCENT;
    double percent = 0;
};

// Percents a user gives, and some that no one would, each a double.
double percentOf(cases::Rng &rng) {
    static const double kPercents[] = {0, 0.01, 0.05, 0.1, 0.25, 0.5, 1, 2, 3.3, 5, 10, 50, 100, 250};
    if (rng.chance(25)) return static_cast<double>(rng.below(1000000)) / 65537.0;
    return kPercents[rng.below(sizeof kPercents / sizeof kPercents[0])];
}

// An amount a bar on the series' scale: a few of its ticks, now and then
// zero or far more than any move, drifting as an average range does.
std::vector<float> amountsOf(cases::Rng &rng, std::size_t n, float tick) {
    std::vector<float> a(n);
    std::uint32_t level = rng.below(40);
    for (std::size_t i = 0; i < n; ++i) {
        if (rng.chance(20)) level = rng.below(40);
        a[i] = static_cast<float>(level) * tick;
        if (rng.chance(3)) a[i] = 0;
        if (rng.chance(1)) a[i] = 1e30f;
    }
    return a;
}

Case fromCall(const cases::Call &c, cases::Rng &rng, bool perBar) {
    Case k;
    const std::size_t n = static_cast<std::size_t>(std::max<std::int32_t>(0, c.barCount));
    k.highs.assign(c.highs.begin(), c.highs.begin() + static_cast<std::ptrdiff_t>(n));
    k.lows.assign(c.lows.begin(), c.lows.begin() + static_cast<std::ptrdiff_t>(n));
    if (perBar) {
        k.mode = MORVALEN_AMOUNTS;
        float tick = std::fmin(std::fabs(c.factor1), std::fabs(c.factor2));
        if (!(tick > 0) || !std::isfinite(tick)) tick = 0.01f;
        k.amounts = amountsOf(rng, n, tick);
    } else {
        k.percent = percentOf(rng);
    }
    return k;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    std::string error;
    void *module = loadModule(MORVALEN_API_LIBRARY_NAME, &error);
    const auto lineOf = module ? reinterpret_cast<LineOf>(findFunction(module, "MorvalenLineOf", &error)) : nullptr;
    const auto pivotsOf = module ? reinterpret_cast<PivotsOf>(findFunction(module, "MorvalenPivotsOf", &error)) : nullptr;
    if (!lineOf || !pivotsOf) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<Case> calls;
    cases::Rng rng(20270104);
    for (std::uint64_t seed = 1; seed <= 1200; ++seed)
        calls.push_back(fromCall(cases::randomCall(seed), rng, seed % 2 == 0));
    for (std::uint64_t seed = 1; seed <= 300; ++seed)
        calls.push_back(fromCall(cases::turningCall(seed), rng, seed % 2 == 1));
    // Long walks, through every path of the tracker: percents of a few
    // ticks of the walk's level of 100, amounts of a few ticks.
    std::uint64_t seed = 91;
    for (std::uint32_t step : {1u, 3u, 12u})
        for (int k = 0; k < 6; ++k) {
            const std::int32_t n = 20000 + static_cast<std::int32_t>(seed) * 41;
            const cases::Call w = cases::walk(seed++, n, step, 0);
            Case c = fromCall(w, rng, k % 2 == 1);
            if (k % 2 == 0) c.percent = static_cast<double>(k + 1) * 0.02 * step;
            calls.push_back(c);
        }

    std::FILE *f = std::fopen(argv[1], "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::fwrite("MZM1", 1, 4, f);
    put32(f, static_cast<std::uint32_t>(calls.size()));
    for (const Case &c : calls) {
        const std::int32_t n = static_cast<std::int32_t>(c.highs.size());
        MorvalenReversal r{};
        r.mode = c.mode;
        r.percent = c.percent;
        const float *amounts = c.mode == MORVALEN_AMOUNTS ? c.amounts.data() : nullptr;
        std::vector<float> line(c.highs.size(), cases::floatFromBits(cases::kPrefillBits));
        std::vector<std::int32_t> bar(c.highs.size() + 1), confirmed(c.highs.size() + 1);
        std::vector<float> price(c.highs.size() + 1);
        std::vector<std::int8_t> kind(c.highs.size() + 1);
        MorvalenPivots p{bar.data(), price.data(), kind.data(), confirmed.data(), n, 0};
        if (lineOf(c.highs.data(), c.lows.data(), amounts, n, &r, line.data()) != MORVALEN_OK ||
            pivotsOf(c.highs.data(), c.lows.data(), amounts, n, &r, &p) != MORVALEN_OK) {
            std::fprintf(stderr, "the library refused a call of %d bars\n", n);
            return 1;
        }
        std::uint64_t percentBits;
        std::memcpy(&percentBits, &c.percent, sizeof percentBits);
        put32(f, static_cast<std::uint32_t>(c.mode));
        put32(f, static_cast<std::uint32_t>(n));
        put32(f, static_cast<std::uint32_t>(percentBits));
        put32(f, static_cast<std::uint32_t>(percentBits >> 32));
        putFloats(f, c.highs);
        putFloats(f, c.lows);
        if (amounts) putFloats(f, c.amounts);
        putFloats(f, line);
        put32(f, static_cast<std::uint32_t>(p.count));
        for (std::int32_t i = 0; i < p.count; ++i) {
            put32(f, static_cast<std::uint32_t>(bar[i]));
            put32(f, cases::bitsOf(price[i]));
            put32(f, static_cast<std::uint32_t>(static_cast<std::int32_t>(kind[i])));
            put32(f, static_cast<std::uint32_t>(confirmed[i]));
        }
    }
    const bool ok = std::fclose(f) == 0;
    std::printf("%zu calls written to %s\n", calls.size(), argv[1]);
    return ok ? 0 : 1;
}
