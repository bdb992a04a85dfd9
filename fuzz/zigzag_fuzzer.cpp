// Fuzzes the library against the literal model in tests/model.h, bit for bit:
//   - Morvalen as the library ships it (fuzz/CMakeLists.txt): the model's
//     line, and no write into an input that is not the output;
//   - MorvalenPivotsOf of the C API, the pivot sink behind the packages'
//     pivots(): the model's pivots, and the legs drawn between them with the
//     model's drawLeg give Morvalen's line on every bar it covers (factors
//     the API does not take it must refuse);
//   - each compiled copy of the tracker (the baseline, and the AVX copy
//     where the CPU has it) through its row of entry points, on each path
//     alone (rules, scan, dense) and on the automatic one: the model's line
//     in the input's aliasing mode, the model's pivots, and the bars each
//     path took kept to the path asked for;
//   - the tracker fed the same bars bar by bar and in pieces, with a bar
//     now and then formed first: the model's line and pivots.
//
// Input layout (every byte string is a valid input):
//   byte 0      mode: bits 0-1 aliasing (0 separate, 1 over highs, 2 over
//               lows, 3 separate), bits 2-3 bar count (0-1 all bars, 2 fewer,
//               3 zero or negative), bit 4 factors taken from raw bits
//   byte 1      how many bars fewer, or how far below zero
//   bytes 2-5   factor 1: raw float bits, or byte 2 as a signed tick count
//   bytes 6-9   factor 2: raw float bits, or byte 6 picks the tick size and
//               bytes 7-8 the starting price level
//   then bars   one control byte each. 0xf0 and above: the next 8 bytes are
//               the raw bits of the high and the low, so NaN payloads,
//               infinities, denormals and huge values all occur. Below 0xf0:
//               a bar on the tick grid (the price level walks by c % 15 - 7
//               ticks, the bar spans c / 15 ticks, a span of 12 or more turns
//               the bar upside down), because exact ties with the reversal
//               threshold are where the rules are most delicate.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../src/stream.h"
#include "cases.h"
#include "model.h"
#include "morvalen.h"
#include "morvalen_api.h"
#include "runners.h"

namespace {

class Reader {
public:
    Reader(const std::uint8_t *data, std::size_t size)
        : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    // Past the end the input reads as zeros.
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint32_t word() {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w |= std::uint32_t{byte()} << (8 * i);
        return w;
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

constexpr std::size_t kMaxBars = 4096;

// The copies of the tracker this machine runs, asked once.
const std::vector<runners::Build> &builds() {
    static const std::vector<runners::Build> b = runners::builds();
    return b;
}

cases::Call decode(const std::uint8_t *data, std::size_t size) {
    static const float kTicks[] = {0.01f, 0.25f, 1.0f,  0.1f, 0.015625f,
                                   0.05f, 0.5f,  1e-4f, 3.0f, 1e-6f,
                                   7.0f,  1e3f,  0.3f,  2.5e-5f, 64.0f,
                                   0.125f};
    Reader in(data, size);
    const std::uint8_t mode = in.byte();
    const std::uint8_t countByte = in.byte();
    const std::uint32_t f1 = in.word(), f2 = in.word();

    cases::Call c;
    const float tick = kTicks[(f2 & 0xff) % (sizeof kTicks / sizeof kTicks[0])];
    if (mode & 0x10) {
        c.factor1 = cases::floatFromBits(f1);
        c.factor2 = cases::floatFromBits(f2);
    } else {
        c.factor1 = static_cast<float>(static_cast<std::int8_t>(f1 & 0xff));
        c.factor2 = tick;
    }

    std::int64_t level = 1000 + ((f2 >> 8) & 0xffff);  // in ticks
    while (!in.empty() && c.highs.size() < kMaxBars) {
        const std::uint8_t control = in.byte();
        float high, low;
        if (control >= 0xf0) {
            high = cases::floatFromBits(in.word());
            low = cases::floatFromBits(in.word());
        } else {
            level += static_cast<std::int64_t>(control % 15) - 7;
            const std::int64_t span = control / 15;
            high = static_cast<float>(static_cast<double>(level) * tick);
            low = static_cast<float>(static_cast<double>(level - span) * tick);
            if (span >= 12) std::swap(high, low);
        }
        c.highs.push_back(high);
        c.lows.push_back(low);
    }

    const auto bars = static_cast<std::int32_t>(c.highs.size());
    switch ((mode >> 2) & 3) {
        case 2: c.barCount = bars - countByte % (bars + 1); break;
        case 3: c.barCount = -static_cast<std::int32_t>(countByte % 4); break;
        default: c.barCount = bars;
    }
    const int alias = mode & 3;
    c.alias = alias == 1   ? cases::Alias::Highs
              : alias == 2 ? cases::Alias::Lows
                           : cases::Alias::None;
    return c;
}

[[noreturn]] void fail(const cases::Call &c, const std::string &what) {
    std::fprintf(stderr, "%s\n%s", what.c_str(), cases::describe(c).c_str());
    std::abort();
}

// The pivots MorvalenPivotsOf records for the call, into arrays of exactly
// barCount entries, so that a write past them is caught; the inputs are
// copies, which must come back unchanged. False when the API refuses the
// factors, as it must any that are NaN, infinite or negative.
bool exportedPivots(const cases::Call &c, std::vector<model::Pivot> &out) {
    const std::int32_t n = c.barCount > 0 ? c.barCount : 0;
    std::vector<float> highs = c.highs, lows = c.lows, price(n);
    std::vector<std::int32_t> bar(n), confirmed(n);
    std::vector<std::int8_t> kind(n);
    const MorvalenReversal r{MORVALEN_TICKS, c.factor1, c.factor2};
    MorvalenPivots p{bar.data(), price.data(), kind.data(), confirmed.data(), n, -1};
    const std::int32_t status = MorvalenPivotsOf(highs.data(), lows.data(), nullptr, n, &r, &p);
    const bool takes = c.factor1 >= 0 && c.factor2 >= 0 && c.factor1 - c.factor1 == 0 &&
                       c.factor2 - c.factor2 == 0;
    if (status != (takes ? MORVALEN_OK : MORVALEN_ERROR_REVERSAL))
        fail(c, std::string("MorvalenPivotsOf returned ") + MorvalenErrorName(status));
    if (!takes) return false;
    if (p.count < 0 || p.count > n)
        fail(c, "MorvalenPivotsOf gave " + std::to_string(p.count) + " pivots");
    std::string diff = cases::firstMismatch(c.highs, highs);
    if (diff.empty()) diff = cases::firstMismatch(c.lows, lows);
    if (!diff.empty()) fail(c, "MorvalenPivotsOf wrote an input: " + diff);
    for (std::int32_t k = 0; k < p.count; ++k)
        out.push_back({bar[k], price[k], kind[k], confirmed[k]});
    return true;
}

// The bars fed to the tracker of a row in pieces whose sizes come from the
// bars' own bits, every seventh bar first pushed at its low and then
// replaced: the model's line and pivots over all bars.
void expectTracked(const cases::Call &c, const runners::Build &b, const std::vector<float> &line,
                   const std::vector<model::Pivot> &pivots) {
    if (c.barCount <= 0) return;
    const std::int32_t n = c.barCount;
    const morvalen::Pusher pusher{*b.entries, morvalen::reversalOf(runners::amountOf(c)),
                                  {runners::Path::automatic, nullptr}};
    morvalen::TrackerState t{};
    t.magic = morvalen::kTrackerMagic;
    std::vector<float> drawn(n, cases::floatFromBits(cases::kPrefillBits));
    std::vector<model::Pivot> fixed;
    std::vector<std::int32_t> bar(n), confirmed(n);
    std::vector<float> price(n);
    std::vector<std::int8_t> kind(n);
    std::int32_t wBar, wConfirmed;
    float wPrice;
    std::int8_t wKind;
    const auto push = [&](const float *h, const float *l, std::int32_t k, bool replace) {
        MorvalenUpdate u{};
        u.fixed = {bar.data(), price.data(), kind.data(), confirmed.data(), k, 0};
        u.withdrawn = {&wBar, &wPrice, &wKind, &wConfirmed, 1, 0};
        morvalen::pushBars(pusher, t, h, l, nullptr, k, replace, drawn.data(), u);
        if (u.withdrawn.count) fixed.pop_back();
        for (std::int32_t f = 0; f < u.fixed.count; ++f)
            fixed.push_back({bar[f], price[f], kind[f], confirmed[f]});
        for (std::int32_t x = u.clearedFirst; x <= u.clearedLast; ++x)
            drawn[x] = cases::floatFromBits(cases::kPrefillBits);
        return u;
    };
    MorvalenUpdate last{};
    for (std::int32_t at = 0; at < n;) {
        std::int32_t k = 1 + static_cast<std::int32_t>(cases::bitsOf(c.highs[at]) % 97);
        if (k > n - at) k = n - at;
        if (at % 7 == 0) {
            push(&c.lows[at], &c.lows[at], 1, false);
            last = push(&c.highs[at], &c.lows[at], k, true);
        } else {
            last = push(&c.highs[at], &c.lows[at], k, false);
        }
        at += k;
    }
    if (last.runningBar >= 0) fixed.push_back({last.runningBar, last.runningPrice,
                                               static_cast<int>(last.runningKind), -1});
    std::vector<float> expected = line;
    if (c.alias != cases::Alias::None) {
        expected.assign(n, cases::floatFromBits(cases::kPrefillBits));
        model::zigzag(c.highs.data(), c.lows.data(), runners::amountOf(c), n, expected.data());
    }
    expected.resize(n);
    std::string diff = cases::firstMismatch(expected, drawn);
    if (diff.empty()) diff = runners::firstPivotMismatch(pivots, fixed);
    if (!diff.empty()) fail(c, std::string(b.name) + " tracker: " + diff);
}

// The line the pivots imply, leg by leg as the rules draw it (each later leg
// writes the bar it shares with the one before), against the line drawn, on
// the bars from the first pivot to the last.
void expectLineThrough(const cases::Call &c, const std::vector<model::Pivot> &pivots,
                       const std::vector<float> &line) {
    if (pivots.empty()) return;
    std::vector<float> implied(line.size(), cases::floatFromBits(cases::kPrefillBits));
    for (std::size_t p = 1; p < pivots.size(); ++p)
        model::drawLeg(pivots[p - 1].bar, pivots[p - 1].price, pivots[p].bar, pivots[p].price,
                       implied.data());
    for (std::int32_t k = pivots.front().bar; k <= pivots.back().bar; ++k)
        if (cases::bitsOf(implied[k]) != cases::bitsOf(line[k]))
            fail(c, "bar " + std::to_string(k) + ": the line through the pivots gives " +
                        cases::describeFloat(implied[k]) + ", the line drawn " +
                        cases::describeFloat(line[k]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
    const cases::Call c = decode(data, size);
    const std::vector<float> line = cases::runModel(c);
    const std::vector<model::Pivot> pivots = runners::modelPivots(c);

    // A write into an input that is not the output is a fault even when the
    // zigzag comes out right.
    const cases::After after = cases::runKeepingInputs(c, Morvalen);
    std::string diff = cases::firstMismatch(line, after.output);
    if (!diff.empty()) fail(c, "library and model differ at " + diff);
    if (c.alias != cases::Alias::Highs &&
        !(diff = cases::firstMismatch(c.highs, after.highs)).empty())
        fail(c, "highs was written: " + diff);
    if (c.alias != cases::Alias::Lows &&
        !(diff = cases::firstMismatch(c.lows, after.lows)).empty())
        fail(c, "lows was written: " + diff);

    std::vector<model::Pivot> exported;
    if (exportedPivots(c, exported)) {
        diff = runners::firstPivotMismatch(pivots, exported);
        if (!diff.empty()) fail(c, "MorvalenPivotsOf and the model differ: " + diff);
        expectLineThrough(c, exported, after.output);
    }

    for (const runners::Build &b : builds()) {
        for (runners::Path path : runners::kPaths) {
            const std::string where = std::string(b.name) + "/" + runners::pathName(path);
            runners::PathCounts n;
            diff = cases::firstMismatch(line, runners::drawn(b, path, c, &n));
            if (diff.empty()) diff = runners::countsBreakPolicy(path, n, c.barCount);
            if (!diff.empty()) fail(c, where + ", the line: " + diff);
            n = {};
            diff = runners::firstPivotMismatch(pivots, runners::recorded(b, path, c, &n));
            if (diff.empty()) diff = runners::countsBreakPolicy(path, n, c.barCount);
            if (!diff.empty()) fail(c, where + ", the pivots: " + diff);
        }
        expectTracked(c, b, line, pivots);
    }
    return 0;
}
