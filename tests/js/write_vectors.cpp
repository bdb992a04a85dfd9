// Inputs and outputs of the shipped library, for the JavaScript package to be
// held to bit for bit; and the benchmark's inputs (bench/series.h) with the
// library's own time per bar on each.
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
#include <utility>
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

// The library's time per bar on one input: the median over runs of a few
// passes each.
double nsPerBar(const Input &in) {
    std::vector<float> out(static_cast<std::size_t>(in.longest));
    std::vector<double> runs;
    for (int r = 0; r < 9; ++r) {
        const auto start = std::chrono::steady_clock::now();
        int passes = 0;
        double elapsed;
        do {
            for (const Call &c : in.calls)
                gLibrary(c.highs, c.lows, nullptr, c.ticks, c.tickValue, c.bars, out.data());
            ++passes;
            elapsed = std::chrono::duration<double, std::nano>(
                          std::chrono::steady_clock::now() - start).count();
        } while (elapsed < 5e7);
        runs.push_back(elapsed / passes / static_cast<double>(in.bars));
    }
    return median(runs);
}

// The bars of an input's calls one after the other: the highs, then the lows.
std::vector<float> barsOf(const Input &in) {
    std::vector<float> all;
    for (const Call &c : in.calls) all.insert(all.end(), c.highs, c.highs + c.bars);
    for (const Call &c : in.calls) all.insert(all.end(), c.lows, c.lows + c.bars);
    return all;
}

// The timing hosts' inputs of up to a million bars, for the WebAssembly
// benchmark: DIR/LABEL.f32 with the bars of each input's calls (inputs over
// the same bars share one), and DIR/native.json with each input's calls and
// the library's time per bar on it.
int writeSeries(const std::string &dir) {
    static const Workloads w;
    w.describe(stdout);
    std::vector<std::pair<std::string, std::vector<float>>> files;
    const std::string json = dir + "/native.json";
    std::FILE *f = std::fopen(json.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", json.c_str());
        return 1;
    }
    std::fprintf(f, "{\n  \"inputs\": [");
    const char *separator = "\n";
    for (const Input &in : w.inputs()) {
        if (in.bars > kMillion) continue;
        std::vector<float> bars = barsOf(in);
        std::string file;
        for (const auto &written : files)
            if (written.second == bars) file = written.first;
        if (file.empty()) {
            file = in.label + ".f32";
            std::replace(file.begin(), file.end(), '/', '-');
            const std::string path = dir + "/" + file;
            std::FILE *out = std::fopen(path.c_str(), "wb");
            if (!out) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
            putFloats(out, bars);
            if (std::fclose(out) != 0) return 1;
            files.emplace_back(file, std::move(bars));
        }
        const double ns = nsPerBar(in);
        std::fprintf(f,
                     "%s    {\"name\": \"%s\", \"label\": \"%s\", \"file\": \"%s\", "
                     "\"goal\": %g, \"nativeNsPerBar\": %.4f,\n     \"calls\": [",
                     separator, in.name.c_str(), in.label.c_str(), file.c_str(), in.goal, ns);
        // Each call: its bars, ticks and tick value.
        for (std::size_t k = 0; k < in.calls.size(); ++k)
            std::fprintf(f, "%s[%d, %.9g, %.9g]", k ? ", " : "", in.calls[k].bars,
                         static_cast<double>(in.calls[k].ticks),
                         static_cast<double>(in.calls[k].tickValue));
        std::fprintf(f, "]}");
        separator = ",\n";
        std::printf("%-20s native %.3f ns/bar\n", in.label.c_str(), ns);
    }
    std::fprintf(f, "\n  ]\n}\n");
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
