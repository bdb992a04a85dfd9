// Inputs and outputs of the shipped library, for the JavaScript package to be
// held to bit for bit; and the benchmark's series with the library's own
// time per bar on each.
//
//   morvalen_js_vectors vectors FILE   random calls and their outputs
//   morvalen_js_vectors series DIR     DIR/NAME.f32 and DIR/native.json
//
// FILE, little-endian: "MZV1", the case count (u32), then per case the
// length, the bar count, the two factors' bits, the output (0 separate,
// 1 highs, 2 lows), then length highs, length lows and the length elements
// of the output array after the call. A separate output starts out holding
// cases::kPrefillBits.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cases.h"
#include "host_loader.h"
#include "series.h"

namespace {

MorvalenFn gLibrary;

void put32(std::FILE *f, std::uint32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16),
                          static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

void putFloats(std::FILE *f, const std::vector<float> &v) {
    for (float x : v) put32(f, cases::bitsOf(x));
}

// The package refuses factors that are negative, NaN or infinite, and has
// no bar count apart from the length; a call is made one it takes.
cases::Call accepted(cases::Call c) {
    for (float *f : {&c.factor1, &c.factor2}) {
        if (!std::isfinite(*f)) *f = 1;
        *f = std::fabs(*f);
    }
    c.barCount = std::max<std::int32_t>(0, c.barCount);
    return c;
}

void writeCase(std::FILE *f, const cases::Call &c) {
    std::vector<float> out = cases::initialOutput(c);
    std::vector<float> highs = c.highs, lows = c.lows;
    float *target = c.alias == cases::Alias::Highs ? highs.data()
                    : c.alias == cases::Alias::Lows ? lows.data()
                                                    : out.data();
    gLibrary(highs.data(), lows.data(), nullptr, c.factor1, c.factor2, c.barCount, target);
    if (c.alias == cases::Alias::Highs) out = highs;
    if (c.alias == cases::Alias::Lows) out = lows;
    put32(f, static_cast<std::uint32_t>(c.highs.size()));
    put32(f, static_cast<std::uint32_t>(c.barCount));
    put32(f, cases::bitsOf(c.factor1));
    put32(f, cases::bitsOf(c.factor2));
    put32(f, static_cast<std::uint32_t>(c.alias));
    putFloats(f, c.highs);
    putFloats(f, c.lows);
    putFloats(f, out);
}

int writeVectors(const char *path) {
    std::vector<cases::Call> calls;
    for (std::uint64_t seed = 1; seed <= 3000; ++seed) calls.push_back(accepted(cases::randomCall(seed)));
    for (std::uint64_t seed = 1; seed <= 600; ++seed) calls.push_back(accepted(cases::turningCall(seed)));
    // Long calls, through every path of the tracker.
    std::uint64_t seed = 77;
    for (float ticks : {0.0f, 1.0f, 2.0f, 5.0f, 20.0f, 200.0f})
        for (std::uint32_t step : {1u, 3u, 12u}) {
            const std::int32_t n = 20000 + static_cast<std::int32_t>(seed) * 37;
            calls.push_back(cases::walk(seed++, n, step, ticks));
        }
    std::FILE *f = std::fopen(path, "wb");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    std::fwrite("MZV1", 1, 4, f);
    put32(f, static_cast<std::uint32_t>(calls.size()));
    for (const cases::Call &c : calls) writeCase(f, c);
    const bool ok = std::fclose(f) == 0;
    std::printf("%zu calls written to %s\n", calls.size(), path);
    return ok ? 0 : 1;
}

// A bar up, a bar down: with a reversal below the swing, the line turns on
// every bar.
Series alternating(std::int32_t n, std::uint64_t seed) {
    cases::Rng rng(seed);
    Series s(n);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int64_t level = 10000 + (i % 2 ? 40 : 0) + rng.below(5);
        s.highs[i] = tickPrice(level + 2);
        s.lows[i] = tickPrice(level - 2);
    }
    return s;
}

// The library's time per bar on one input: the median over runs of a few
// calls each.
double nsPerBar(const Series &s, float ticks) {
    const std::int32_t n = static_cast<std::int32_t>(s.highs.size());
    std::vector<float> out(s.highs.size());
    std::vector<double> runs;
    for (int r = 0; r < 9; ++r) {
        const auto start = std::chrono::steady_clock::now();
        int calls = 0;
        double elapsed;
        do {
            gLibrary(s.highs.data(), s.lows.data(), nullptr, ticks, kTick, n, out.data());
            ++calls;
            elapsed = std::chrono::duration<double, std::nano>(
                          std::chrono::steady_clock::now() - start).count();
        } while (elapsed < 5e7);
        runs.push_back(elapsed / calls / n);
    }
    return median(runs);
}

int writeSeries(const std::string &dir) {
    constexpr std::int32_t kBars = 1000000;
    struct Named {
        const char *name;
        Series series;
    };
    std::vector<Named> all;
    all.push_back({"walk", randomWalk(kBars, 1)});
    all.push_back({"swings", swings(kBars, 2)});
    all.push_back({"rising", rising(kBars)});
    all.push_back({"regimes", regimes(kBars, 3)});
    all.push_back({"alternating", alternating(kBars, 4)});
    struct Input {
        const char *series;
        float ticks;
    };
    // The walk at a reversal of 2 and 5 ticks, the swings, regimes and the
    // alternating bars turn every few bars.
    const Input inputs[] = {{"walk", 2},    {"walk", 5},       {"walk", 20},
                            {"walk", 200},  {"swings", 20},    {"regimes", 10},
                            {"rising", 20}, {"alternating", 20}};
    for (const Named &s : all) {
        const std::string path = dir + "/" + s.name + ".f32";
        std::FILE *f = std::fopen(path.c_str(), "wb");
        if (!f) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        putFloats(f, s.series.highs);
        putFloats(f, s.series.lows);
        if (std::fclose(f) != 0) return 1;
    }
    const std::string json = dir + "/native.json";
    std::FILE *f = std::fopen(json.c_str(), "w");
    if (!f) return 1;
    std::fprintf(f, "{\n  \"tickValue\": %.9g,\n  \"inputs\": [\n", static_cast<double>(kTick));
    for (std::size_t k = 0; k < sizeof inputs / sizeof inputs[0]; ++k) {
        const Input &in = inputs[k];
        const Series *s = nullptr;
        for (const Named &named : all)
            if (std::strcmp(named.name, in.series) == 0) s = &named.series;
        const double ns = nsPerBar(*s, in.ticks);
        std::fprintf(f, "    {\"series\": \"%s\", \"bars\": %d, \"ticks\": %g, \"nativeNsPerBar\": %.4f}%s\n",
                     in.series, kBars, static_cast<double>(in.ticks), ns,
                     k + 1 < sizeof inputs / sizeof inputs[0] ? "," : "");
        std::printf("%-12s %6g ticks: native %.3f ns/bar\n", in.series,
                    static_cast<double>(in.ticks), ns);
    }
    std::fprintf(f, "  ]\n}\n");
    return std::fclose(f) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3 || (std::strcmp(argv[1], "vectors") && std::strcmp(argv[1], "series"))) {
        std::fprintf(stderr, "usage: %s vectors FILE | series DIR\n", argv[0]);
        return 2;
    }
    std::string error;
    gLibrary = loadMorvalen(&error);
    if (!gLibrary) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return std::strcmp(argv[1], "vectors") == 0 ? writeVectors(argv[2]) : writeSeries(argv[2]);
}
