// The other two ways of giving the reversal, a percent of the swing extreme
// and an amount a bar: the golden table of tests/golden_modes.txt through
// the C API library and through every build and path of the tracker, and
// random series against the model, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "api_library.h"
#include "cases.h"
#include "model.h"
#include "runners.h"

#ifndef MORVALEN_GOLDEN_MODES
#error "MORVALEN_GOLDEN_MODES must name the golden table of the modes"
#endif

namespace {

using runners::Path;

// One case of the table.
struct ModeCase {
    // Everything after the word "case" on its line, so it may hold spaces. It is used only in
    // failure messages.
    std::string name;
    // One entry a bar. The amounts stay empty in a percent case, which is why the test passes a
    // null pointer for them there.
    std::vector<float> highs, lows, amounts;
    bool percent = false;
    double p = 0;
    std::vector<std::string> expect;  // bits, or "-"
    // Bar, price, kind (+1 for a high, -1 for a low) and the bar that confirmed it, as the model
    // gives them.
    std::vector<model::Pivot> pivots;

    // In the per-bar way the result points into this case's own amounts, so it must not outlive
    // the case or a change to that vector.
    model::Amount amount() const {
        return percent ? model::percentOf(p) : model::perBar(amounts.data());
    }
};

// Reads the table line by line: the first word of a line is its key and the rest are its values. A
// "case" line starts a new entry and the lines below it fill that entry, so a case line has to
// come before any data.
std::vector<ModeCase> readModes() {
    std::ifstream in(MORVALEN_GOLDEN_MODES);
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and can't stand in
    // a function that returns one. An unreadable table comes out empty and fails the check at the
    // end as well.
    EXPECT_TRUE(in) << "cannot read " << MORVALEN_GOLDEN_MODES;
    std::vector<ModeCase> out;
    std::string line;
    // The prices are stored as the hex digits of their float bits, so no decimal rounding comes
    // between the table and the test: 41200000 is read as exactly 10.
    const auto bits = [](const std::string &w) {
        return cases::floatFromBits(static_cast<std::uint32_t>(std::stoul(w, nullptr, 16)));
    };
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "case") {
            out.emplace_back();
            std::getline(words >> std::ws, out.back().name);
            continue;
        }
        // Refers to the last element, and is taken anew for each line because emplace_back may
        // move the whole vector.
        ModeCase &c = out.back();
        for (std::string w; words >> w;) {
            if (key == "highs") c.highs.push_back(bits(w));
            else if (key == "lows") c.lows.push_back(bits(w));
            else if (key == "amounts") c.amounts.push_back(bits(w));
            else if (key == "expect") c.expect.push_back(w);
            else if (key == "percent") {
                // A percent is a double, so its word holds 64 bits and not 32: 4004000000000000 is
                // 2.5.
                const std::uint64_t b = std::stoull(w, nullptr, 16);
                std::memcpy(&c.p, &b, sizeof c.p);
                c.percent = true;
            } else if (key == "pivots") {
                // A pivot is written bar:sign:confirmed. In "2:+:4" the colons are at 1 and 3,
                // which gives bar 2, a high, confirmed at bar 4; "6:+:-1" is a pivot that no bar
                // has confirmed.
                const std::size_t a = w.find(':'), b = w.rfind(':');
                const std::int32_t bar = std::stoi(w.substr(0, a));
                const int kind = w[a + 1] == '+' ? 1 : -1;
                // The price is not in the word but looked up in the bars, at the high for + and
                // the low for -. The highs and lows lines of a case must therefore stand above its
                // pivots line.
                c.pivots.push_back({bar, kind > 0 ? c.highs[bar] : c.lows[bar], kind,
                                    std::stoi(w.substr(b + 1))});
            }
        }
    }
    // Without this an empty table would let the golden test pass with no case run.
    EXPECT_FALSE(out.empty());
    return out;
}

// The reversal as the C API takes it. It carries only the mode and the percent; the per-bar
// amounts go to each call as a separate array.
MorvalenReversal reversalOf(const ModeCase &c) {
    MorvalenReversal r{};
    r.mode = c.percent ? MORVALEN_PERCENT : MORVALEN_AMOUNTS;
    r.percent = c.p;
    return r;
}

// Turns the model's form of the reversal into the tracker's, so that one value drives both sides
// of a comparison. Per-bar amounts are handed on as the same array the model reads.
morvalen::Reversal internalOf(const model::Amount &a) {
    return a.kind == model::Amount::Kind::percent ? morvalen::percentReversal(a.value)
                                                  : morvalen::perBarReversal(a.amounts);
}

// Compares bits and not values, so 0 and -0 differ and a NaN matches itself. The loop runs over
// the expected words, so got must be at least as long. An empty string means no difference.
std::string lineMismatch(const std::vector<std::string> &expect, const std::vector<float> &got) {
    for (std::size_t k = 0; k < expect.size(); ++k) {
        const std::uint32_t b = cases::bitsOf(got[k]);
        // A "-" says the bar must still hold the prefill, that is, nothing was written there. Any
        // other word is the hex bits of the expected float.
        if (expect[k] == "-" ? b != cases::kPrefillBits
                             : b != static_cast<std::uint32_t>(std::stoul(expect[k], nullptr, 16)))
            return "bar " + std::to_string(k) + ": got " + cases::describeFloat(got[k]) +
                   ", expected " + expect[k];
    }
    return "";
}

TEST(Modes, GoldenCasesThroughTheLibraryAndEveryPath) {
    for (const ModeCase &c : readModes()) {
        const auto n = static_cast<std::int32_t>(c.highs.size());
        const MorvalenReversal r = reversalOf(c);
        const float *amounts = c.percent ? nullptr : c.amounts.data();
        // Filled with the prefill pattern so that a bar left unwritten can be told from one that
        // was drawn, which the "-" entries depend on.
        std::vector<float> line(n, cases::floatFromBits(cases::kPrefillBits));
        ASSERT_EQ(api().lineOf(c.highs.data(), c.lows.data(), amounts, n, &r, line.data()),
                  MORVALEN_OK);
        EXPECT_EQ(lineMismatch(c.expect, line), "") << c.name;
        std::vector<std::int32_t> bar(n), confirmed(n);
        std::vector<float> price(n);
        std::vector<std::int8_t> kind(n);
        // Four parallel arrays with room for n pivots, and a count that starts at zero and is read
        // after the call.
        MorvalenPivots p{bar.data(), price.data(), kind.data(), confirmed.data(), n, 0};
        ASSERT_EQ(api().pivotsOf(c.highs.data(), c.lows.data(), amounts, n, &r, &p), MORVALEN_OK);
        std::vector<model::Pivot> got;
        for (std::int32_t k = 0; k < p.count; ++k)
            got.push_back({bar[k], price[k], kind[k], confirmed[k]});
        EXPECT_EQ(runners::firstPivotMismatch(c.pivots, got), "") << c.name;
        // The model, written from the same rules, agrees with the table.
        std::vector<float> modelled(n, cases::floatFromBits(cases::kPrefillBits));
        model::zigzag(c.highs.data(), c.lows.data(), c.amount(), n, modelled.data());
        EXPECT_EQ(lineMismatch(c.expect, modelled), "") << "the model, " << c.name;
        EXPECT_EQ(runners::firstPivotMismatch(
                      c.pivots, model::pivots(c.highs.data(), c.lows.data(), c.amount(), n)),
                  "")
            << "the model, " << c.name;
        for (const runners::Build &b : runners::builds())
            for (Path path : runners::kPaths) {
                // A new buffer for each build and path: with a shared one, a bar that this path
                // failed to write would still show the right value from the path before.
                std::vector<float> out(n, cases::floatFromBits(cases::kPrefillBits));
                morvalen::Walk walk{c.highs.data(), c.lows.data(), n, internalOf(c.amount()),
                                    {path, nullptr}};
                b.entries->drawLine(walk, out.data());
                EXPECT_EQ(lineMismatch(c.expect, out), "")
                    << c.name << ", " << b.name << ", " << runners::pathName(path);
            }
    }
}

// A series of one of a few shapes, and how its reversal is given.
struct Drawn {
    // The prices and the bar count; the call's own two factors are not used for the reversal in
    // this test.
    cases::Call call;
    std::vector<float> amounts;
    // In the per-bar way this points into the amounts above, so a copy of the struct would still
    // point at the vector of the one it was copied from.
    model::Amount amount;
};

// The seed alone decides the series and the reversal, so the seed in a failure message is enough
// to build the same case again.
Drawn drawn(std::uint64_t seed) {
    cases::Rng rng(seed);
    Drawn d;
    // Shapes 2 and 3 both become walks, so about half of the series are walks of 200 to 4199 bars
    // and the rest are split between the other two kinds.
    const std::uint32_t shape = rng.below(4);
    d.call = shape == 0 ? cases::randomCall(seed)
           : shape == 1 ? cases::turningCall(seed)
                        : cases::walk(seed, 200 + static_cast<std::int32_t>(rng.below(4000)), 3,
                                      static_cast<float>(rng.below(40)));
    // A negative count is turned into an empty series, so the bar count can be used as a length
    // below.
    if (d.call.barCount < 0) d.call.barCount = 0;
    // The test gives drawLine a separate output buffer, so the output never shares memory with the
    // prices.
    d.call.alias = cases::Alias::None;
    // The length of the price vectors and not the bar count, so that every stored bar has an
    // amount.
    const std::size_t n = d.call.highs.size();
    if (rng.chance(50)) {
        // The ends of the range are the edge cases. At 0 the threshold is the extreme itself; at
        // 150 it lies across zero, as an extreme of 10 gives 10 - 15 = -5; at 1e300 the amount for
        // any extreme but zero is beyond every float.
        static const double kPercents[] = {0, 0.001, 0.01, 0.05, 0.3, 1, 2.5, 10, 50, 150, 1e300};
        d.amount = model::percentOf(kPercents[rng.below(sizeof kPercents / sizeof kPercents[0])]);
    } else {
        // The bars' own ranges times a factor, as an ATR would give, now and
        // then zero, and off the grid.
        const float k = static_cast<float>(rng.below(8)) * 0.5f;
        for (std::size_t i = 0; i < n; ++i) {
            const float range = std::fabs(d.call.highs[i] - d.call.lows[i]);
            // fabs keeps the amount from being negative where a low is above its high, and a bar
            // whose range is NaN or infinite gets 1, because an amount has to be a finite number.
            float a = std::isfinite(range) ? range * k : 1.0f;
            if (rng.chance(5)) a = 0;
            // Drawn apart from the zero above, so both can fall on one bar, which then gets 0.001.
            // An amount of 2 becomes about 2.741.
            if (rng.chance(5)) a = a * 1.37f + 0.001f;
            d.amounts.push_back(a);
        }
        d.amount = model::perBar(d.amounts.data());
    }
    return d;
}

TEST(Modes, RandomSeriesMatchTheModelOnEveryPath) {
    for (std::uint64_t seed = 1; seed <= 400; ++seed) {
        // The multiplier spreads the small consecutive seeds far apart. The product is taken in 64
        // bits, so it does not wrap.
        Drawn d = drawn(seed * 2654435761u);
        const cases::Call &c = d.call;
        const std::int32_t n = c.barCount;
        // Points the amount at the vector of this Drawn, so that it holds however the struct came
        // back from drawn().
        if (d.amount.kind == model::Amount::Kind::perBar) d.amount.amounts = d.amounts.data();
        // Sized by the stored prices and not by n: bars past the count must keep the prefill in
        // both lines, which shows a write beyond the end.
        std::vector<float> expected(c.highs.size(), cases::floatFromBits(cases::kPrefillBits));
        model::zigzag(c.highs.data(), c.lows.data(), d.amount, n, expected.data());
        const std::vector<model::Pivot> pivots =
            model::pivots(c.highs.data(), c.lows.data(), d.amount, n);
        for (const runners::Build &b : runners::builds())
            for (Path path : runners::kPaths) {
                runners::PathCounts counts;
                // The same walk serves drawLine and recordPivots, so both runs report into the
                // same counts.
                const morvalen::Walk walk{c.highs.data(), c.lows.data(), n, internalOf(d.amount),
                                          {path, &counts}};
                std::vector<float> out(c.highs.size(), cases::floatFromBits(cases::kPrefillBits));
                b.entries->drawLine(walk, out.data());
                const std::string where = std::string(b.name) + ", " + runners::pathName(path) +
                                          ", seed " + std::to_string(seed);
                EXPECT_EQ(cases::firstMismatch(expected, out, true), "") << where;
                // Read before recordPivots runs, so these are the counts of drawLine alone. The
                // check also fails if a path took bars that its policy leaves to another.
                EXPECT_EQ(runners::countsBreakPolicy(path, counts, n), "") << where;
                // recordPivots is given bare pointers and no capacity, so each array gets one slot
                // a bar.
                const std::size_t m = n > 0 ? static_cast<std::size_t>(n) : 0;
                std::vector<std::int32_t> bar(m), confirmed(m);
                std::vector<float> price(m);
                std::vector<std::int8_t> kind(m);
                const std::int32_t count =
                    b.entries->recordPivots(walk, {bar.data(), price.data(), kind.data(), confirmed.data()});
                std::vector<model::Pivot> got;
                for (std::int32_t k = 0; k < count; ++k)
                    got.push_back({bar[k], price[k], kind[k], confirmed[k]});
                EXPECT_EQ(runners::firstPivotMismatch(pivots, got), "") << where;
            }
    }
}

// On a line that turns every few bars and on long legs the new ways take
// the dense path and the trends: a test of them must have run them.
TEST(Modes, TheFastPathsTakeTheirBars) {
    // The two series differ only in the last argument, 2 against 400, which sets the short legs
    // apart from the long ones.
    const cases::Call turning = cases::walk(7, 20000, 3, 2);
    const cases::Call trending = cases::walk(7, 20000, 3, 400);
    std::vector<float> amounts(20000, 0.02f);
    // Each way is given a small reversal for the turning series and, further down, a wide one for
    // the trending series, where small moves must not end a leg.
    for (const model::Amount &a : {model::percentOf(0.02), model::perBar(amounts.data())})
        for (const runners::Build &b : runners::builds()) {
            runners::PathCounts dense, scan;
            std::vector<float> out(20000);
            b.entries->drawLine({turning.highs.data(), turning.lows.data(), 20000, internalOf(a),
                                 {Path::automatic, &dense}},
                                out.data());
            const model::Amount wide = a.kind == model::Amount::Kind::percent ? model::percentOf(4)
                                                                             : a;
            // Must live until the second drawLine has returned, since the per-bar reversal only
            // points at it.
            std::vector<float> wideAmounts(20000, 4.0f);
            const model::Amount trend =
                a.kind == model::Amount::Kind::percent ? wide : model::perBar(wideAmounts.data());
            b.entries->drawLine({trending.highs.data(), trending.lows.data(), 20000,
                                 internalOf(trend), {Path::automatic, &scan}},
                                out.data());
            // More than half of the 20000 bars. The matching line alone would not show this,
            // because every path draws the same one.
            EXPECT_GT(dense.dense, 10000) << b.name << ": " << runners::describeCounts(dense);
#if MORVALEN_VECTORS
            EXPECT_GT(scan.scan, 10000) << b.name << ": " << runners::describeCounts(scan);
#endif
        }
}

// The block scan lets a block through to the rules only where its float
// test, with a bound of the amounts its far ends may have, says a bar might
// reverse: a bar right at the threshold tells whether the bound is one. A
// leg with its last new extreme on every offset of a block, at prices tiny,
// ordinary, huge and across zero, then a bar whose low is the float nearest
// the rules' threshold or one to three floats off it; the same mirrored for
// a falling leg; the amounts a bar smaller on the bars after the far end.
TEST(Modes, BarsNextToTheThresholdOnEveryPath) {
    // The first scale puts the prices among the subnormal floats. The last keeps the largest, near
    // 9e37, still below the float limit.
    const float kScales[] = {1e-41f, 1e-30f, 0.01f, 1.0f, 3e35f};
    const double kPercents[] = {0.001, 2.5, 40, 1e6};
    // Shares its name with the namespace. The uses of cases:: below still work because a name
    // before :: is looked up among namespaces and types only.
    int cases = 0;
    for (float scale : kScales)
        for (float base : {100.0f, -30.0f, -300.0f})
            for (int way = 0; way < 5; ++way)
                for (int offset = 0; offset < 16; ++offset)
                    for (int off = -3; off <= 3; ++off)
                        for (float sign : {1.0f, -1.0f}) {
                            // Legs of 40 to 55 bars, so the last new extreme falls on each of 16
                            // neighbouring positions, with 40 bars after it.
                            const int leg = 40 + offset, n = leg + 40;
                            std::vector<float> highs(n), lows(n), amounts(n);
                            for (int i = 0; i < n; ++i) {
                                // The highs climb by one a bar to base + leg - 1, then stay one
                                // below that, so no later bar moves the far end.
                                const float level = i < leg ? base + static_cast<float>(i)
                                                            : base + static_cast<float>(leg) - 2;
                                highs[i] = level * scale;
                                lows[i] = (level - 0.5f) * scale;
                                // The amounts run 6, 5, 4 along the leg and are 3 after it. With
                                // base 100, scale 1 and a leg of 40, the extreme is 139 and its
                                // own amount 6, so the threshold is 133; a path that took a later
                                // bar's amount would turn at 136.
                                amounts[i] = (i < leg ? 6.0f - static_cast<float>(i % 3) : 3.0f) * scale;
                            }
                            const model::Amount amount = way < 4 ? model::percentOf(kPercents[way])
                                                                 : model::perBar(amounts.data());
                            // The far end and its threshold, by the rules.
                            const double e = highs[leg - 1];
                            // Worked out in double and rounded to float only for the low. At 2.5
                            // percent an extreme of 139 gives an amount of 3.475 and a threshold
                            // of 135.525.
                            const double a = way < 4 ? std::fabs(e) * (kPercents[way] / 100)
                                                     : static_cast<double>(amounts[leg - 1]);
                            float low = static_cast<float>(e - a);
                            // Steps to neighbouring floats: a negative off goes below the
                            // threshold, a positive one back towards the extreme.
                            for (int k = 0; k < (off < 0 ? -off : off); ++k)
                                low = std::nextafter(low, off < 0 ? -INFINITY : INFINITY);
                            // With a very small amount a few steps up can reach the extreme
                            // itself, which leaves no fall to test. Such a case is skipped and not
                            // counted.
                            if (!(low < highs[leg - 1])) continue;
                            lows[leg + 5] = low;
                            // Negating the prices swaps the roles of high and low: a bar of 10 and
                            // 9 becomes one of -9 and -10. The amounts stay as they are, since a
                            // percent is taken of the extreme's size and not its sign. The high is
                            // saved first because it is overwritten before the low needs it.
                            if (sign < 0)
                                for (int i = 0; i < n; ++i) {
                                    const float h = highs[i];
                                    highs[i] = -lows[i];
                                    lows[i] = -h;
                                }
                            std::vector<float> expected(n);
                            model::zigzag(highs.data(), lows.data(), amount, n, expected.data());
                            ++cases;
                            for (const runners::Build &b : runners::builds())
                                for (Path path : runners::kPaths) {
                                    std::vector<float> out(n);
                                    b.entries->drawLine(
                                        {highs.data(), lows.data(), n, internalOf(amount), {path}},
                                        out.data());
                                    // ASSERT and not EXPECT, so that one fault ends the test and
                                    // does not repeat over thousands of cases.
                                    ASSERT_EQ(cases::firstMismatch(expected, out, true), "")
                                        << b.name << ", " << runners::pathName(path) << ", scale "
                                        << scale << ", base " << base << ", way " << way
                                        << ", offset " << offset << ", " << off
                                        << " floats off, sign " << sign;
                                }
                        }
    // The loops make 5 * 3 * 5 * 16 * 7 * 2 = 16800 cases before the skips. This makes sure that
    // the skips have not emptied the test.
    EXPECT_GT(cases, 8000);
}

// A trend longer than the block scan's look for one (every 256 bars), in
// each way, ending on every offset of a block, then bars next to the
// threshold: the scan follows the trend by comparing neighbours and must
// take the far end's amount from its end, which is the least of them all.
TEST(Modes, LongTrendsThenTheThreshold) {
    for (int leg = 3000; leg < 3016; ++leg)
        for (int way = 0; way < 2; ++way)
            for (int off = -2; off <= 2; ++off) {
                const int n = leg + 20;
                std::vector<float> highs(n), lows(n), amounts(n);
                for (int i = 0; i < n; ++i) {
                    // After the leg the level drops two steps and stays there, so those highs are
                    // about 0.02 under the extreme and their lows 0.025 under it, short of either
                    // threshold. Only the low planted further down comes near one.
                    const float level = static_cast<float>(i < leg ? i : leg - 3);
                    highs[i] = 100 + 0.01f * level;
                    lows[i] = highs[i] - 0.005f;
                    // Only the far end has 0.2. For a leg of 3000 the extreme is about 129.99 and
                    // the threshold 129.79; taking a neighbour's 0.3 would move it to 129.69 and
                    // miss the turn.
                    amounts[i] = i == leg - 1 ? 0.2f : 0.3f;
                }
                const model::Amount amount =
                    way == 0 ? model::percentOf(0.5) : model::perBar(amounts.data());
                const double e = highs[leg - 1];
                const double a = way == 0 ? std::fabs(e) * (0.5 / 100) : amounts[leg - 1];
                float low = static_cast<float>(e - a);
                for (int k = 0; k < (off < 0 ? -off : off); ++k)
                    low = std::nextafter(low, off < 0 ? -INFINITY : INFINITY);
                lows[leg + 4] = low;
                std::vector<float> expected(n);
                model::zigzag(highs.data(), lows.data(), amount, n, expected.data());
                for (const runners::Build &b : runners::builds())
                    for (Path path : runners::kPaths) {
                        std::vector<float> out(n);
                        const morvalen::Walk walk{highs.data(), lows.data(), n,
                                                  internalOf(amount), {path}};
                        b.entries->drawLine(walk, out.data());
                        EXPECT_EQ(cases::firstMismatch(expected, out, true), "")
                            << b.name << ", " << runners::pathName(path) << ", leg " << leg
                            << ", way " << way << ", " << off << " floats off";
                    }
            }
}

TEST(Modes, BadPercentsAndAmountsAreRefused) {
    const float h[] = {10, 11, 12}, l[] = {9, 10, 11};
    float out[3];
    const double inf = std::numeric_limits<double>::infinity();
    // Negative values, one of them close to zero, NaN and both infinities. Drawing a line and
    // starting a tracker must each refuse them with the same error.
    for (double p : {-1.0, -0.0001, std::nan(""), inf, -inf}) {
        MorvalenReversal r{};
        r.mode = MORVALEN_PERCENT;
        r.percent = p;
        EXPECT_EQ(api().lineOf(h, l, nullptr, 3, &r, out), MORVALEN_ERROR_REVERSAL) << p;
        MorvalenTracker t;
        EXPECT_EQ(api().start(&t, &r), MORVALEN_ERROR_REVERSAL) << p;
    }
    MorvalenReversal r{};
    r.mode = MORVALEN_AMOUNTS;
    // In the amounts mode a missing array is an error of the amounts and not of the reversal.
    EXPECT_EQ(api().lineOf(h, l, nullptr, 3, &r, out), MORVALEN_ERROR_AMOUNT);
    for (float bad : {-1.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        // The bad amount stands between two good ones, so looking at the first or the last alone
        // would not find it.
        const float amounts[] = {1, bad, 1};
        EXPECT_EQ(api().lineOf(h, l, amounts, 3, &r, out), MORVALEN_ERROR_AMOUNT) << bad;
        MorvalenPivots none{nullptr, nullptr, nullptr, nullptr, 3, 0};
        std::int32_t bar[3], confirmed[3];
        float price[3];
        std::int8_t kind[3];
        // Given real arrays with room for three pivots, so that the amount is the only thing left
        // to refuse.
        none = {bar, price, kind, confirmed, 3, 0};
        EXPECT_EQ(api().pivotsOf(h, l, amounts, 3, &r, &none), MORVALEN_ERROR_AMOUNT) << bad;
    }
    // Zero is an amount, and a percent, as a zero fixed amount is.
    const float zeros[] = {0, 0, 0};
    EXPECT_EQ(api().lineOf(h, l, zeros, 3, &r, out), MORVALEN_OK);
    r.mode = MORVALEN_PERCENT;
    r.percent = 0;
    EXPECT_EQ(api().lineOf(h, l, nullptr, 3, &r, out), MORVALEN_OK);
}

}  // namespace
