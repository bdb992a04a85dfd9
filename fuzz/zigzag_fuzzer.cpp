// Fuzzes the library against the literal model in tests/model.h, bit for bit.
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

#include "cases.h"
#include "morvalen.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
    const cases::Call c = decode(data, size);

    // A write into an input that is not the output is a fault even when the
    // zigzag comes out right.
    const cases::After after = cases::runKeepingInputs(c, Morvalen);
    std::string diff = cases::firstMismatch(cases::runModel(c), after.output);
    if (!diff.empty()) fail(c, "library and model differ at " + diff);
    if (c.alias != cases::Alias::Highs &&
        !(diff = cases::firstMismatch(c.highs, after.highs)).empty())
        fail(c, "highs was written: " + diff);
    if (c.alias != cases::Alias::Lows &&
        !(diff = cases::firstMismatch(c.lows, after.lows)).empty())
        fail(c, "lows was written: " + diff);
    return 0;
}
