// The tracker fed bar by bar against the model over the bars seen so far,
// bit for bit, on every build and path: series cut at random into pushes of
// one bar, of random sizes and of whole chunks, with forming bars replaced
// tick by tick on the way, and the state saved and loaded at random points.
// Every push may write only the bars it says it wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../src/stream.h"
#include "cases.h"
#include "model.h"
#include "runners.h"

namespace {

using runners::Path;

// A consumer of the tracker's updates, as the packages are one: the line in
// a buffer that grows with the bars, the pivots fixed so far.
//
// The reversal is a fixed amount, a percent, or an amount a bar, which then
// comes with each push as the prices do.
class Feed {
public:
    Feed(const runners::Build &build, Path path, model::Amount amount)
        : pusher_{*build.entries, internal(amount), {path, nullptr}}, amount_(amount) {
        state_.magic = morvalen::kTrackerMagic;
        state_.mode = amount.kind == model::Amount::Kind::percent ? MORVALEN_PERCENT
                      : amount.kind == model::Amount::Kind::perBar ? MORVALEN_AMOUNTS
                                                                    : MORVALEN_TICKS;
        if (amount.kind == model::Amount::Kind::percent) state_.percent = amount.value;
    }

    // Pushes bars; returns the first problem with the update, or "".
    std::string push(const std::vector<float> &highs, const std::vector<float> &lows,
                     bool replace, const std::vector<float> &amounts = {}) {
        const auto count = static_cast<std::int32_t>(highs.size());
        if (replace) {
            seenHighs_.pop_back();
            seenLows_.pop_back();
            if (!seenAmounts_.empty()) seenAmounts_.pop_back();
        }
        seenHighs_.insert(seenHighs_.end(), highs.begin(), highs.end());
        seenLows_.insert(seenLows_.end(), lows.begin(), lows.end());
        seenAmounts_.insert(seenAmounts_.end(), amounts.begin(), amounts.end());
        line_.resize(seenHighs_.size(), cases::floatFromBits(cases::kPrefillBits));
        const std::vector<float> before = line_;

        std::vector<std::int32_t> bar(count + 1), confirmed(count + 1), wBar(1), wConfirmed(1);
        std::vector<float> price(count + 1), wPrice(1);
        std::vector<std::int8_t> kind(count + 1), wKind(1);
        MorvalenUpdate u{};
        u.fixed = {bar.data(), price.data(), kind.data(), confirmed.data(), count, -1};
        u.withdrawn = {wBar.data(), wPrice.data(), wKind.data(), wConfirmed.data(), 1, -1};
        morvalen::pushBars(pusher_, state_, highs.data(), lows.data(),
                           amounts.empty() ? nullptr : amounts.data(), count, replace,
                           line_.data(), u);

        const auto bars = static_cast<std::int32_t>(seenHighs_.size());
        if (u.bars != bars)
            return "bars " + std::to_string(u.bars) + ", expected " + std::to_string(bars);
        for (std::int32_t k = 0; k < u.withdrawn.count; ++k) {
            if (pivots_.empty() || !same(pivots_.back(), pivotOf(u.withdrawn, k)))
                return "withdrew a pivot that is not the last one fixed";
            for (std::int32_t f = 0; f < u.fixed.count; ++f)
                if (same(pivotOf(u.fixed, f), pivotOf(u.withdrawn, k)))
                    return "withdrew a pivot and fixed it again in one push";
            pivots_.pop_back();
        }
        const std::int32_t firstNew = bars - count;
        for (std::int32_t k = 0; k < u.fixed.count; ++k) {
            const model::Pivot p = pivotOf(u.fixed, k);
            if (p.confirmed < firstNew || p.confirmed >= bars)
                return "fixed a pivot confirmed on bar " + std::to_string(p.confirmed) +
                       ", not one of the bars pushed";
            pivots_.push_back(p);
        }
        for (std::int32_t k = u.clearedFirst; k <= u.clearedLast; ++k)
            line_[k] = cases::floatFromBits(cases::kPrefillBits);
        for (std::int32_t k = 0; k < bars; ++k) {
            const bool drawn = k >= u.drawnFirst && k <= u.drawnLast;
            if (!drawn && k < static_cast<std::int32_t>(before.size()) &&
                cases::bitsOf(before[k]) != cases::bitsOf(line_[k]) &&
                !(k >= u.clearedFirst && k <= u.clearedLast))
                return "bar " + std::to_string(k) + " written outside the drawn bars " +
                       std::to_string(u.drawnFirst) + ".." + std::to_string(u.drawnLast);
        }
        running_ = {u.runningBar, u.runningPrice, u.runningKind, -1};
        return "";
    }

    // Empty when the line and the pivots are the model's over the bars seen.
    std::string matchesModel() const {
        const auto n = static_cast<std::int32_t>(seenHighs_.size());
        model::Amount amount = amount_;
        if (amount.kind == model::Amount::Kind::perBar) amount.amounts = seenAmounts_.data();
        std::vector<float> expected(n, cases::floatFromBits(cases::kPrefillBits));
        model::zigzag(seenHighs_.data(), seenLows_.data(), amount, n, expected.data());
        std::string diff = cases::firstMismatch(expected, line_);
        if (!diff.empty()) return "line after " + std::to_string(n) + " bars: " + diff;
        std::vector<model::Pivot> all = pivots_;
        if (running_.bar >= 0) all.push_back(running_);
        diff = runners::firstPivotMismatch(
            model::pivots(seenHighs_.data(), seenLows_.data(), amount, n), all);
        if (!diff.empty()) return "pivots after " + std::to_string(n) + " bars: " + diff;
        return "";
    }

    morvalen::TrackerState &state() { return state_; }
    std::int32_t bars() const { return static_cast<std::int32_t>(seenHighs_.size()); }

private:
    static morvalen::Reversal internal(const model::Amount &a) {
        switch (a.kind) {
            case model::Amount::Kind::percent: return morvalen::percentReversal(a.value);
            case model::Amount::Kind::perBar: return morvalen::perBarReversal(nullptr);
            default: return morvalen::reversalOf(a.value);
        }
    }
    static model::Pivot pivotOf(const MorvalenPivots &p, std::int32_t k) {
        return {p.bar[k], p.price[k], p.kind[k], p.confirmed[k]};
    }
    static bool same(const model::Pivot &a, const model::Pivot &b) {
        return a.bar == b.bar && cases::bitsOf(a.price) == cases::bitsOf(b.price) &&
               a.kind == b.kind && a.confirmed == b.confirmed;
    }

    morvalen::Pusher pusher_;
    model::Amount amount_;
    morvalen::TrackerState state_{};
    std::vector<float> seenHighs_, seenLows_, seenAmounts_, line_;
    std::vector<model::Pivot> pivots_;
    model::Pivot running_{-1, 0, 0, -1};
};

// A bar still forming on its way to (high, low), tick by tick: either as a
// market forms it, from a first price its range growing to the bar's, or
// with values anywhere around it, as a feed that corrects itself sends
// them, so that a replacement may take back an extension, a reversal or
// the first event.
std::vector<std::pair<float, float>> formingTicks(cases::Rng &rng, float high, float low) {
    std::vector<std::pair<float, float>> ticks;
    const std::uint32_t n = 1 + rng.below(4);
    const double h = high, l = low;
    const double span = h - l > 0 && h - l < 1e30 ? h - l : 1.0;
    const auto around = [&] {
        return static_cast<float>(l - 2 * span + span * 5 * rng.below(1001) / 1000.0);
    };
    if (rng.chance(50) && h >= l && span < 1e30) {
        double top = l + span * rng.below(1001) / 1000.0, bottom = top;
        for (std::uint32_t k = 0; k < n; ++k) {
            top += (h - top) * rng.below(101) / 100.0;
            bottom -= (bottom - l) * rng.below(101) / 100.0;
            ticks.push_back({static_cast<float>(top), static_cast<float>(bottom)});
        }
    } else {
        for (std::uint32_t k = 0; k < n; ++k) {
            const float a = around(), b = around();
            ticks.push_back({a > b ? a : b, a > b ? b : a});
        }
    }
    return ticks;
}

// Feeds the call's bars in random pieces, with forming bars and a save and
// load on the way; returns the first problem, or "".
std::string feedAll(const runners::Build &build, Path path, const cases::Call &c,
                    std::uint64_t seed, bool chunky, const model::Amount &how,
                    const std::vector<float> &amounts) {
    cases::Rng rng(seed);
    Feed feed(build, path, how);
    const bool perBar = how.kind == model::Amount::Kind::perBar;
    const auto amountsOf = [&](std::int32_t from, std::int32_t to) {
        return perBar ? std::vector<float>(amounts.begin() + from, amounts.begin() + to)
                      : std::vector<float>();
    };
    const std::int32_t n = c.barCount;
    std::int32_t at = 0, checks = 0;
    while (at < n) {
        std::int32_t k;
        const std::uint32_t r = rng.below(100);
        if (chunky) k = r < 50 ? 2500 : r < 80 ? 64 : 1 + static_cast<std::int32_t>(rng.below(300));
        else k = r < 50 ? 1 : r < 85 ? 2 + static_cast<std::int32_t>(rng.below(40))
                                     : 1 + static_cast<std::int32_t>(rng.below(700));
        if (k > n - at) k = n - at;
        std::vector<float> h(c.highs.begin() + at, c.highs.begin() + at + k);
        std::vector<float> l(c.lows.begin() + at, c.lows.begin() + at + k);
        std::string problem;
        if (rng.chance(30)) {
            // The last bar of the piece forms tick by tick: first pushed with
            // the bars before it, then replaced, and at last given its own
            // values; now and then a replacement brings more bars with it.
            const auto ticks = formingTicks(rng, h.back(), l.back());
            std::vector<float> h0(h.begin(), h.end() - 1), l0(l.begin(), l.end() - 1);
            h0.push_back(ticks[0].first);
            l0.push_back(ticks[0].second);
            // A forming bar's amount moves with it too.
            const auto forming = [&](std::vector<float> a) {
                if (perBar) a.push_back(static_cast<float>(rng.below(5)) * 0.25f);
                return a;
            };
            problem = feed.push(h0, l0, false, forming(amountsOf(at, at + k - 1)));
            for (std::size_t t = 1; t < ticks.size() && problem.empty(); ++t)
                problem = feed.push({ticks[t].first}, {ticks[t].second}, true, forming({}));
            // The bar's own values, and now and then the bars after it in
            // the same push.
            std::int32_t more = 0;
            if (rng.chance(30)) more = static_cast<std::int32_t>(rng.below(100));
            if (more > n - at - k) more = n - at - k;
            std::vector<float> h1{h.back()}, l1{l.back()};
            h1.insert(h1.end(), c.highs.begin() + at + k, c.highs.begin() + at + k + more);
            l1.insert(l1.end(), c.lows.begin() + at + k, c.lows.begin() + at + k + more);
            if (problem.empty())
                problem = feed.push(h1, l1, true, amountsOf(at + k - 1, at + k + more));
            k += more;
        } else {
            problem = feed.push(h, l, false, amountsOf(at, at + k));
        }
        if (!problem.empty()) return problem + " (push at bar " + std::to_string(at) + ")";
        at += k;
        if (rng.chance(10)) {
            // Saved and loaded: the tracker goes on from the bytes alone.
            std::uint8_t bytes[MORVALEN_TRACKER_SAVED_BYTES];
            morvalen::saveTracker(feed.state(), bytes);
            morvalen::TrackerState loaded{};
            if (morvalen::loadTracker(bytes, sizeof bytes, loaded) != MORVALEN_OK)
                return "a saved tracker did not load after " + std::to_string(at) + " bars";
            feed.state() = loaded;
        }
        if (at == n || n <= 200 || (checks < 40 && rng.chance(25))) {
            ++checks;
            problem = feed.matchesModel();
            if (!problem.empty()) return problem;
        }
    }
    return "";
}

struct StreamCase {
    std::string name;
    cases::Call call;
    bool chunky;
    // How the reversal is given: the call's factors unless a percent or
    // amounts a bar are named.
    double percent = -1;
    std::vector<float> amounts;
};

// An amount a bar from the bars' own ranges, as an ATR gives one.
std::vector<float> rangesTimes(const cases::Call &c, float k) {
    std::vector<float> a;
    for (std::size_t i = 0; i < c.highs.size(); ++i) {
        const float r = std::fabs(c.highs[i] - c.lows[i]) * k;
        a.push_back(std::isfinite(r) ? r : 1.0f);
    }
    return a;
}

std::vector<StreamCase> streamCases() {
    std::vector<StreamCase> out;
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
        cases::Call c = cases::randomCall(seed * 7919);
        if (c.barCount < 0) c.barCount = 0;
        out.push_back({"random " + std::to_string(seed), c, false});
    }
    for (std::uint64_t seed = 1; seed <= 40; ++seed)
        out.push_back({"turning " + std::to_string(seed), cases::turningCall(seed * 104729), false});
    out.push_back({"walk, 2 ticks", cases::walk(11, 3000, 3, 2), false});
    out.push_back({"walk, 20 ticks", cases::walk(12, 3000, 3, 20), false});
    out.push_back({"trend", cases::walk(13, 3000, 3, 400), false});
    // Pushes of whole chunks past one run of the tracker, on the paths' own
    // ground: turning often, and long legs.
    out.push_back({"chunks, turning", cases::walk(14, 9000, 3, 2), true});
    out.push_back({"chunks, long legs", cases::walk(15, 9000, 3, 60), true});
    // A percent, and an amount a bar.
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        cases::Call c = seed % 2 ? cases::turningCall(seed * 31) : cases::randomCall(seed * 37);
        if (c.barCount < 0) c.barCount = 0;
        StreamCase t{"percent " + std::to_string(seed), c, false};
        t.percent = static_cast<double>(seed % 7) * 0.05;
        out.push_back(t);
        StreamCase u{"amounts " + std::to_string(seed), c, false};
        u.amounts = rangesTimes(c, static_cast<float>(seed % 5) * 0.5f);
        out.push_back(u);
    }
    StreamCase p{"chunks, percent", cases::walk(16, 9000, 3, 2), true};
    p.percent = 0.03;
    out.push_back(p);
    StreamCase a{"chunks, amounts", cases::walk(17, 9000, 3, 2), true};
    a.amounts = rangesTimes(a.call, 1.5f);
    out.push_back(a);
    return out;
}

model::Amount howOf(const StreamCase &t) {
    if (t.percent >= 0) return model::percentOf(t.percent);
    if (!t.amounts.empty()) return model::perBar(nullptr);
    return {model::Amount::Kind::fixed, runners::amountOf(t.call), nullptr};
}

TEST(Stream, EveryCutGivesTheOneCallsLineAndPivots) {
    const std::vector<StreamCase> all = streamCases();
    for (const runners::Build &b : runners::builds())
        for (Path path : runners::kPaths)
            for (std::size_t i = 0; i < all.size(); ++i) {
                const StreamCase &t = all[i];
                const std::string problem =
                    feedAll(b, path, t.call, 977 * i + 1, t.chunky, howOf(t), t.amounts);
                EXPECT_EQ(problem, "") << t.name << " on " << b.name << ", "
                                       << runners::pathName(path) << "\n"
                                       << cases::describe(t.call);
            }
}

// One bar at a time, each formed in ticks: the feed a live chart sees.
TEST(Stream, BarByBarWithEveryBarFormingMatchesTheModel) {
    const cases::Call c = cases::walk(21, 600, 3, 4);
    for (const runners::Build &b : runners::builds()) {
        cases::Rng rng(5);
        Feed feed(b, Path::automatic, {model::Amount::Kind::fixed, runners::amountOf(c), nullptr});
        for (std::int32_t i = 0; i < c.barCount; ++i) {
            const auto ticks = formingTicks(rng, c.highs[i], c.lows[i]);
            ASSERT_EQ(feed.push({ticks[0].first}, {ticks[0].second}, false), "") << i;
            for (std::size_t t = 1; t < ticks.size(); ++t)
                ASSERT_EQ(feed.push({ticks[t].first}, {ticks[t].second}, true), "") << i;
            ASSERT_EQ(feed.push({c.highs[i]}, {c.lows[i]}, true), "") << i;
            ASSERT_EQ(feed.matchesModel(), "") << b.name << ", bar " << i;
        }
    }
}

}  // namespace
