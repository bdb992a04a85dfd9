// Trackers of the C API library at points of their feeds, saved, for the
// JavaScript package to be held to: the same pushes in the package must save
// the same bytes, and the package must go on from these.
//
//   morvalen_js_states FILE
//
// FILE, little-endian: "MZS2", the feed count (u32), then per feed the bar
// count n, the bar `cut`, the mode, the factors' bits, the percent's bits
// (low word, then high word), n highs, n lows, n amounts (with amounts a
// bar only), and the tracker's saved bytes (MORVALEN_TRACKER_SAVED_BYTES)
// after this feed: bars 0 .. cut-2 in one push, then bar cut-1 pushed at
// its low with twice its amount and replaced by itself. The feeds take
// turns: ticks and tick value, a percent, an amount a bar.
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

using Start = int32_t(MORVALEN_CALL *)(MorvalenTracker *, const MorvalenReversal *);
using Push = int32_t(MORVALEN_CALL *)(MorvalenTracker *, const float *, const float *,
                                      const float *, int32_t, int32_t, float *, MorvalenUpdate *);
using Save = int32_t(MORVALEN_CALL *)(const MorvalenTracker *, uint8_t *, int32_t);

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    std::string error;
    void *module = loadModule(MORVALEN_API_LIBRARY_NAME, &error);
    const auto start = module ? reinterpret_cast<Start>(findFunction(module, "MorvalenTrackerStart", &error)) : nullptr;
    const auto push = module ? reinterpret_cast<Push>(findFunction(module, "MorvalenTrackerPush", &error)) : nullptr;
    const auto save = module ? reinterpret_cast<Save>(findFunction(module, "MorvalenTrackerSave", &error)) : nullptr;
    if (!start || !push || !save) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<cases::Call> feeds;
    for (std::uint64_t seed = 1; seed <= 24; ++seed)
        feeds.push_back(cases::walk(seed, 50 + static_cast<std::int32_t>(seed * 97 % 3000), 3,
                                    static_cast<float>(seed % 6)));
    std::FILE *f = std::fopen(argv[1], "wb");
    if (!f) return 1;
    std::fwrite("MZS2", 1, 4, f);
    put32(f, static_cast<std::uint32_t>(feeds.size()));
    for (std::size_t k = 0; k < feeds.size(); ++k) {
        const cases::Call &c = feeds[k];
        const std::int32_t n = c.barCount, cut = 2 + static_cast<std::int32_t>(k * 131 % (n - 2));
        MorvalenReversal r{};
        r.mode = static_cast<std::int32_t>(k % 3);
        if (r.mode == MORVALEN_TICKS) r.ticks = c.factor1, r.tickValue = c.factor2;
        if (r.mode == MORVALEN_PERCENT) r.percent = 0.05 * static_cast<double>(k % 7);
        // Amounts of a few ticks, a bar's own.
        std::vector<float> amounts(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i)
            amounts[i] = static_cast<float>((i * 7 + static_cast<std::int32_t>(k)) % 9) * cases::kTick;
        const bool perBar = r.mode == MORVALEN_AMOUNTS;
        const float *a = perBar ? amounts.data() : nullptr;
        const float doubled = 2 * amounts[cut - 1];
        MorvalenTracker t;
        std::vector<std::int32_t> bar(n), confirmed(n);
        std::vector<float> price(n);
        std::vector<std::int8_t> kind(n);
        std::int32_t wBar, wConfirmed;
        float wPrice;
        std::int8_t wKind;
        MorvalenUpdate u{};
        u.fixed = {bar.data(), price.data(), kind.data(), confirmed.data(), n, 0};
        u.withdrawn = {&wBar, &wPrice, &wKind, &wConfirmed, 1, 0};
        std::uint8_t bytes[MORVALEN_TRACKER_SAVED_BYTES];
        if (start(&t, &r) != MORVALEN_OK ||
            push(&t, c.highs.data(), c.lows.data(), a, cut - 1, 0, nullptr, &u) != MORVALEN_OK ||
            push(&t, &c.lows[cut - 1], &c.lows[cut - 1], perBar ? &doubled : nullptr, 1, 0, nullptr,
                 &u) != MORVALEN_OK ||
            push(&t, &c.highs[cut - 1], &c.lows[cut - 1], perBar ? a + cut - 1 : nullptr, 1, 1,
                 nullptr, &u) != MORVALEN_OK ||
            save(&t, bytes, sizeof bytes) != MORVALEN_OK) {
            std::fprintf(stderr, "feed %zu: the tracker refused a call\n", k);
            return 1;
        }
        put32(f, static_cast<std::uint32_t>(n));
        put32(f, static_cast<std::uint32_t>(cut));
        std::uint64_t percentBits;
        std::memcpy(&percentBits, &r.percent, sizeof percentBits);
        put32(f, static_cast<std::uint32_t>(r.mode));
        put32(f, cases::bitsOf(r.ticks));
        put32(f, cases::bitsOf(r.tickValue));
        put32(f, static_cast<std::uint32_t>(percentBits));
        put32(f, static_cast<std::uint32_t>(percentBits >> 32));
        for (float x : c.highs) put32(f, cases::bitsOf(x));
        for (float x : c.lows) put32(f, cases::bitsOf(x));
        if (perBar)
            for (float x : amounts) put32(f, cases::bitsOf(x));
        std::fwrite(bytes, 1, sizeof bytes, f);
    }
    return std::fclose(f) == 0 ? 0 : 1;
}
