// The C API library as a program uses it, loaded by name: its errors, the
// pivots of a whole series, the tracker through it, and the saved form,
// which is encoded here once more from its description in
// docs/streaming.md.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "api_library.h"
#include "cases.h"
#include "model.h"
#include "runners.h"

namespace {

// Fields after the first three, the percent among them, are zero.
MorvalenReversal ticks(float count, float value) { return {MORVALEN_TICKS, count, value}; }

// Arrays for n pivots, and the MorvalenPivots over them.
struct PivotStore {
    // One element more than asked keeps data() from being null when n is 0, so a null array in a
    // test is one put there on purpose.
    explicit PivotStore(std::int32_t n)
        : bar(n + 1), confirmed(n + 1), price(n + 1), kind(n + 1) {}
    // The view points into this store, which must outlive it. `capacity` may be less than the
    // store holds, to test the refusals. The count starts at -1, so a call that never writes it
    // leaves rows() empty.
    MorvalenPivots view(std::int32_t capacity) {
        return {bar.data(), price.data(), kind.data(), confirmed.data(), capacity, -1};
    }
    std::vector<model::Pivot> rows(const MorvalenPivots &p) const {
        std::vector<model::Pivot> out;
        for (std::int32_t k = 0; k < p.count; ++k)
            out.push_back({p.bar[k], p.price[k], p.kind[k], p.confirmed[k]});
        return out;
    }
    std::vector<std::int32_t> bar, confirmed;
    std::vector<float> price;
    std::vector<std::int8_t> kind;
};

// Tests also use these bytes as a fingerprint of a tracker: equal before and after a call means
// that the call changed nothing that is saved.
std::vector<std::uint8_t> saved(const MorvalenTracker &t) {
    std::vector<std::uint8_t> b(MORVALEN_TRACKER_SAVED_BYTES);
    EXPECT_EQ(api().save(&t, b.data(), static_cast<std::int32_t>(b.size())), MORVALEN_OK);
    return b;
}

// ---- The saved form, written out from its description -------------------

std::uint32_t crc32(const std::uint8_t *b, std::size_t n) {
    // The common reflected CRC-32, as in zlib: the register starts as all ones, takes the bytes
    // lowest bit first, and is inverted at the end. The nine characters 123456789 give 0xcbf43926.
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= b[i];
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    }
    return crc ^ 0xffffffffu;
}

// One state of the tracker, 24 bytes when saved: six fields of four bytes in this order. The
// direction is 1 for rising and -1 for falling. Initialisers with five values leave the amount
// zero, as the modes without an amount a bar save it.
struct Swing {
    std::int32_t direction;
    float high;
    std::int32_t highBar;
    float low;
    std::int32_t lowBar;
    float amount;  // the far end's bar's, with an amount a bar
};

// What a saved tracker should hold. `now` is the state after the last bar and `beforeLast` the
// state before it, to which the tracker can go back when that bar is replaced. The last and prev
// fields are the last bar and the one before it.
struct Saved {
    std::uint16_t version = 1, mode = MORVALEN_TICKS;
    float ticks = 0, tickValue = 0;
    double percent = 0;
    std::int32_t bars = 0;
    Swing now{}, beforeLast{};
    float lastHigh = 0, lastLow = 0, lastAmount = 0, prevHigh = 0, prevLow = 0, prevAmount = 0;
};

// Writes the low byte first whatever the machine's own order: 0x01020304 becomes 04 03 02 01. The
// vector must already reach to at + 4.
void put(std::vector<std::uint8_t> &b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// The float goes in by its bits, so that a comparison of saved bytes also tells -0 from 0.
void putf(std::vector<std::uint8_t> &b, std::size_t at, float f) { put(b, at, cases::bitsOf(f)); }
void putSwing(std::vector<std::uint8_t> &b, std::size_t at, const Swing &s) {
    put(b, at, static_cast<std::uint32_t>(s.direction));
    putf(b, at + 4, s.high);
    put(b, at + 8, static_cast<std::uint32_t>(s.highBar));
    putf(b, at + 12, s.low);
    put(b, at + 16, static_cast<std::uint32_t>(s.lowBar));
    putf(b, at + 20, s.amount);
}
// The check covers bytes 0 to 99 and lies in 100 to 103, so this must be the last write. A test
// that alters sealed bytes seals them again, or the load would stop at the check and never reach
// the field under test.
void seal(std::vector<std::uint8_t> &b) { put(b, 100, crc32(b.data(), 100)); }

// The layout by offset: 0 the mark, 4 the version, 6 the mode, 8 and 12 the factors, 16 the
// percent, 24 the bar count, 28 and 52 the two states, 76 the last bar, 88 the one before it, 100
// the check. Bytes that no line writes stay zero, and the load insists on that.
std::vector<std::uint8_t> encode(const Saved &s) {
    std::vector<std::uint8_t> b(104, 0);
    std::memcpy(b.data(), "MVTK", 4);
    b[4] = static_cast<std::uint8_t>(s.version);
    b[5] = static_cast<std::uint8_t>(s.version >> 8);
    b[6] = static_cast<std::uint8_t>(s.mode);
    putf(b, 8, s.ticks);
    putf(b, 12, s.tickValue);
    // The percent is a double: its bits are copied to an integer and written as two words, the low
    // one first, which makes all eight bytes little-endian.
    std::uint64_t p;
    std::memcpy(&p, &s.percent, sizeof p);
    put(b, 16, static_cast<std::uint32_t>(p));
    put(b, 20, static_cast<std::uint32_t>(p >> 32));
    put(b, 24, static_cast<std::uint32_t>(s.bars));
    // With one bar only 28 to 51 and 76 to 87 are filled. The state before the last bar and the
    // bar before it need a second bar, so 52 to 75 and 88 to 99 wait for the next test.
    if (s.bars >= 1) {
        putSwing(b, 28, s.now);
        putf(b, 76, s.lastHigh);
        putf(b, 80, s.lastLow);
        putf(b, 84, s.lastAmount);
    }
    if (s.bars >= 2) {
        putSwing(b, 52, s.beforeLast);
        putf(b, 88, s.prevHigh);
        putf(b, 92, s.prevLow);
        putf(b, 96, s.prevAmount);
    }
    seal(b);
    return b;
}

// The last two rows are numbers without a code of their own, which must still get a name. Giving
// 12 a meaning in the API means changing the last row here.
TEST(Api, EveryCodeHasItsName) {
    const std::pair<std::int32_t, const char *> names[] = {
        {MORVALEN_OK, "MORVALEN_OK"},
        {MORVALEN_ERROR_NULL, "MORVALEN_ERROR_NULL"},
        {MORVALEN_ERROR_BAR_COUNT, "MORVALEN_ERROR_BAR_COUNT"},
        {MORVALEN_ERROR_REVERSAL, "MORVALEN_ERROR_REVERSAL"},
        {MORVALEN_ERROR_CAPACITY, "MORVALEN_ERROR_CAPACITY"},
        {MORVALEN_ERROR_NOTHING_TO_REPLACE, "MORVALEN_ERROR_NOTHING_TO_REPLACE"},
        {MORVALEN_ERROR_TOO_MANY_BARS, "MORVALEN_ERROR_TOO_MANY_BARS"},
        {MORVALEN_ERROR_TRACKER, "MORVALEN_ERROR_TRACKER"},
        {MORVALEN_ERROR_TRUNCATED, "MORVALEN_ERROR_TRUNCATED"},
        {MORVALEN_ERROR_VERSION, "MORVALEN_ERROR_VERSION"},
        {MORVALEN_ERROR_CORRUPT, "MORVALEN_ERROR_CORRUPT"},
        {MORVALEN_ERROR_AMOUNT, "MORVALEN_ERROR_AMOUNT"},
        {-1, "MORVALEN_ERROR_UNKNOWN"},
        {12, "MORVALEN_ERROR_UNKNOWN"},
    };
    for (const auto &n : names) EXPECT_STREQ(api().errorName(n.first), n.second) << n.first;
}

// The line of a whole series through the API is Morvalen's, in every
// aliasing mode.
// Random and turning calls whose factors the API takes as ticks and tick
// value: numbers, not negative.
std::vector<cases::Call> callsTheApiTakes() {
    std::vector<cases::Call> out;
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        // Every third seed gives a turning call: 100 of the 300, the other 200 being random ones.
        cases::Call c = seed % 3 ? cases::randomCall(seed) : cases::turningCall(seed);
        // The API answers a negative count with an error, so such a call is kept as one of no
        // bars.
        if (c.barCount < 0) c.barCount = 0;
        // x - x is 0 for a finite number and NaN for an infinity or a NaN, so together with the >=
        // 0 tests this keeps the finite factors from 0 up.
        if (c.factor1 >= 0 && c.factor2 >= 0 && c.factor1 - c.factor1 == 0 &&
            c.factor2 - c.factor2 == 0)
            out.push_back(std::move(c));
    }
    return out;
}

TEST(Api, TheLineOfAWholeSeriesIsTheModels) {
    for (cases::Call &c : callsTheApiTakes()) {
        const MorvalenReversal r = ticks(c.factor1, c.factor2);
        // The arrays come from cases::run, which may lay the output over an input. The lambda
        // leaves out the factors it is handed, since `r` already carries them.
        const std::vector<float> got =
            cases::run(c, [&](const float *h, const float *l, const void *, float, float,
                              std::int32_t n, float *out) {
                EXPECT_EQ(api().lineOf(h, l, nullptr, n, &r, out), MORVALEN_OK);
            });
        EXPECT_EQ(cases::firstMismatch(cases::runModel(c), got), "") << cases::describe(c);
    }
    const float h[] = {1}, l[] = {1};
    float out[1];
    const MorvalenReversal good = ticks(1, 1), bad = ticks(-1, 1);
    // Each call below spoils one argument and leaves the others good, so the code it gets can only
    // be about that one.
    EXPECT_EQ(api().lineOf(h, l, nullptr, 1, &bad, out), MORVALEN_ERROR_REVERSAL);
    EXPECT_EQ(api().lineOf(h, l, nullptr, -1, &good, out), MORVALEN_ERROR_BAR_COUNT);
    EXPECT_EQ(api().lineOf(h, l, nullptr, 1, &good, nullptr), MORVALEN_ERROR_NULL);
    EXPECT_EQ(api().lineOf(h, l, nullptr, 1, nullptr, out), MORVALEN_ERROR_NULL);
    // With no bars even null arrays are fine, but the reversal is still given.
    EXPECT_EQ(api().lineOf(nullptr, nullptr, nullptr, 0, &good, nullptr), MORVALEN_OK);
}

TEST(Api, PivotsOfAWholeSeriesAreTheModels) {
    for (cases::Call &c : callsTheApiTakes()) {
        const MorvalenReversal r = ticks(c.factor1, c.factor2);
        PivotStore store(c.barCount);
        // Room for one pivot a bar, which is what the call asks for.
        MorvalenPivots p = store.view(c.barCount);
        ASSERT_EQ(api().pivotsOf(c.highs.data(), c.lows.data(), nullptr, c.barCount, &r, &p), MORVALEN_OK);
        EXPECT_EQ(runners::firstPivotMismatch(runners::modelPivots(c), store.rows(p)), "")
            << cases::describe(c);
    }
}

TEST(Api, BadArgumentsAreRefusedAndChangeNothing) {
    const float h[] = {10, 11, 12}, l[] = {9, 10, 11};
    PivotStore store(3);
    MorvalenPivots p = store.view(3);
    const MorvalenReversal good = ticks(2, 1);
    const float inf = std::numeric_limits<float>::infinity();
    // A negative factor in either place, a NaN, an infinity and a mode that does not exist, the
    // last with good factors so that only the mode can be at fault. Whole series and tracker must
    // refuse the same reversals.
    for (const MorvalenReversal &bad :
         {ticks(-1, 1), ticks(1, -0.5f), ticks(NAN, 1), ticks(1, inf), MorvalenReversal{7, 1, 1}}) {
        EXPECT_EQ(api().pivotsOf(h, l, nullptr, 3, &bad, &p), MORVALEN_ERROR_REVERSAL);
        MorvalenTracker t;
        EXPECT_EQ(api().start(&t, &bad), MORVALEN_ERROR_REVERSAL);
    }
    EXPECT_EQ(api().pivotsOf(h, l, nullptr, 3, nullptr, &p), MORVALEN_ERROR_NULL);
    EXPECT_EQ(api().pivotsOf(h, l, nullptr, 3, &good, nullptr), MORVALEN_ERROR_NULL);
    EXPECT_EQ(api().pivotsOf(nullptr, l, nullptr, 3, &good, &p), MORVALEN_ERROR_NULL);
    EXPECT_EQ(api().pivotsOf(h, l, nullptr, -1, &good, &p), MORVALEN_ERROR_BAR_COUNT);
    // Room is judged by the number of bars: two places for three bars are refused.
    MorvalenPivots small = store.view(2);
    EXPECT_EQ(api().pivotsOf(h, l, nullptr, 3, &good, &small), MORVALEN_ERROR_CAPACITY);
    // No bars: no pointer is read.
    MorvalenPivots none{nullptr, nullptr, nullptr, nullptr, 0, -1};
    EXPECT_EQ(api().pivotsOf(nullptr, nullptr, nullptr, 0, &good, &none), MORVALEN_OK);
    EXPECT_EQ(none.count, 0);

    // `unstarted` is zeroed, and push and save below must tell such a tracker from one that
    // start() has set up.
    MorvalenTracker t, unstarted{};
    ASSERT_EQ(api().start(&t, &good), MORVALEN_OK);
    PivotStore fixed(3), withdrawn(1);
    MorvalenUpdate u{};
    u.fixed = fixed.view(3);
    u.withdrawn = withdrawn.view(1);
    float line[8];
    // Asks to replace the last bar before there is one.
    EXPECT_EQ(api().push(&t, h, l, nullptr, 1, 1, line, &u), MORVALEN_ERROR_NOTHING_TO_REPLACE);
    // Two bars give the tracker a last bar to replace and a state worth comparing. Without them
    // the refusal for replacing would come back for the wrong reason.
    ASSERT_EQ(api().push(&t, h, l, nullptr, 2, 0, line, &u), MORVALEN_OK);
    const std::vector<std::uint8_t> before = saved(t);

    // Copies of a good update with one thing wrong in each: room for one pivot where two bars are
    // pushed, no room for a pivot to withdraw, and a missing array.
    MorvalenUpdate shortFixed = u, noWithdrawn = u, nullFixed = u;
    shortFixed.fixed.capacity = 1;
    noWithdrawn.withdrawn.capacity = 0;
    nullFixed.fixed.kind = nullptr;
    // The pushes run while this array is being filled, in the order of its rows, and the loop
    // below only compares their codes. So the one comparison with `before` after the loop covers
    // all of them together.
    struct Refused {
        const char *what;
        std::int32_t code;
        std::int32_t status;
    } refused[] = {
        {"no tracker", MORVALEN_ERROR_NULL, api().push(nullptr, h, l, nullptr, 1, 0, line, &u)},
        {"no update", MORVALEN_ERROR_NULL, api().push(&t, h, l, nullptr, 1, 0, line, nullptr)},
        {"no highs", MORVALEN_ERROR_NULL, api().push(&t, nullptr, l, nullptr, 1, 0, line, &u)},
        {"no lows", MORVALEN_ERROR_NULL, api().push(&t, h, nullptr, nullptr, 1, 0, line, &u)},
        {"an array missing", MORVALEN_ERROR_NULL, api().push(&t, h, l, nullptr, 1, 0, line, &nullFixed)},
        {"a negative count", MORVALEN_ERROR_BAR_COUNT, api().push(&t, h, l, nullptr, -1, 0, line, &u)},
        {"fixed too small", MORVALEN_ERROR_CAPACITY, api().push(&t, h, l, nullptr, 2, 0, line, &shortFixed)},
        {"no room to withdraw", MORVALEN_ERROR_CAPACITY,
         api().push(&t, h, l, nullptr, 1, 1, line, &noWithdrawn)},
        {"not started", MORVALEN_ERROR_TRACKER, api().push(&unstarted, h, l, nullptr, 1, 0, line, &u)},
    };
    for (const Refused &r : refused) EXPECT_EQ(r.status, r.code) << r.what;
    EXPECT_EQ(saved(t), before) << "a refused push changed the tracker";
    std::uint8_t bytes[MORVALEN_TRACKER_SAVED_BYTES];
    EXPECT_EQ(api().save(&unstarted, bytes, sizeof bytes), MORVALEN_ERROR_TRACKER);
    EXPECT_EQ(api().save(&t, bytes, sizeof bytes - 1), MORVALEN_ERROR_CAPACITY);
    EXPECT_EQ(api().save(&t, nullptr, sizeof bytes), MORVALEN_ERROR_NULL);
    EXPECT_EQ(api().load(&t, nullptr, sizeof bytes), MORVALEN_ERROR_NULL);

    // A push of no bars changes nothing and says where the tracker stands.
    ASSERT_EQ(api().push(&t, nullptr, nullptr, nullptr, 0, 1, nullptr, &u), MORVALEN_OK);
    // The count is of all bars seen, not of this push. The asked replacement did not happen
    // either: the running leg still ends on bar 1, at its high of 11.
    EXPECT_EQ(u.bars, 2);
    EXPECT_EQ(u.runningBar, 1);
    EXPECT_EQ(u.fixed.count, 0);
    // A first bar after the last one is how an empty range is told.
    EXPECT_GT(u.drawnFirst, u.drawnLast);
    EXPECT_EQ(saved(t), before);
}

// Bar after bar through the library, a forming bar replaced on the way,
// against the model after every push.
TEST(Api, TheTrackerThroughTheLibraryIsTheModel) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        // The last argument is 3, 6, 9, 0, 3, 6 for seeds 1 to 6, so a zero is among them.
        const cases::Call c = cases::walk(seed, 400, 3, static_cast<float>(seed % 4 * 3));
        const MorvalenReversal r = ticks(c.factor1, c.factor2);
        MorvalenTracker t;
        ASSERT_EQ(api().start(&t, &r), MORVALEN_OK);
        // Bars that nothing draws on keep the prefill pattern, so a stray write shows up as a
        // mismatch.
        std::vector<float> line(c.barCount, cases::floatFromBits(cases::kPrefillBits));
        std::vector<model::Pivot> pivots;
        PivotStore fixed(2), withdrawn(1);
        for (std::int32_t i = 0; i < c.barCount; ++i) {
            // `pass` is also the replace flag of the push: pass 0 appends the bar, pass 1 replaces
            // it. Every bar is thus pushed twice but counted once.
            for (int pass = 0; pass < 2; ++pass) {
                // First a forming bar at its low, then the bar itself.
                const float high = pass == 0 ? c.lows[i] : c.highs[i];
                MorvalenUpdate u{};
                u.fixed = fixed.view(1);
                u.withdrawn = withdrawn.view(1);
                // The bar pointers are for the pushed bar alone, while the line pointer is the
                // start of the whole series: the tracker finds its place in it by bar index.
                ASSERT_EQ(api().push(&t, &high, &c.lows[i], nullptr, 1, pass, line.data(), &u), MORVALEN_OK);
                // Withdrawn pivots must come off before the fixed ones go on: the replaced bar's
                // own pivot is the newest in the list, and after the pushes below it would no
                // longer be at the back.
                for (const model::Pivot &w : withdrawn.rows(u.withdrawn)) {
                    ASSERT_FALSE(pivots.empty());
                    EXPECT_EQ(pivots.back().bar, w.bar);
                    pivots.pop_back();
                }
                for (const model::Pivot &f : fixed.rows(u.fixed)) pivots.push_back(f);
                // The tracker names the bars that its line no longer covers, and the caller blanks
                // them. Without this, what the forming bar drew would remain where the model has
                // drawn nothing. The range includes both ends and is empty when the first is after
                // the last.
                for (std::int32_t k = u.clearedFirst; k <= u.clearedLast; ++k)
                    line[k] = cases::floatFromBits(cases::kPrefillBits);
                // The model is given finished bars only, so there is nothing to compare a forming
                // bar with.
                if (pass == 0) continue;
                // The model starts afresh for every bar, which comes to 400 * 401 / 2 = 80200 bars
                // a seed. Keep that in mind before making the series longer.
                std::vector<float> expected(i + 1, cases::floatFromBits(cases::kPrefillBits));
                model::zigzag(c.highs.data(), c.lows.data(), runners::amountOf(c), i + 1,
                              expected.data());
                std::vector<float> got(line.begin(), line.begin() + i + 1);
                ASSERT_EQ(cases::firstMismatch(expected, got), "") << "seed " << seed << ", bar " << i;
                // The running leg's end may still move, so it joins a copy and not the kept list.
                // It has no confirming bar yet, hence the -1. A negative running bar means that no
                // leg runs.
                std::vector<model::Pivot> all = pivots;
                if (u.runningBar >= 0) all.push_back({u.runningBar, u.runningPrice, u.runningKind, -1});
                ASSERT_EQ(runners::firstPivotMismatch(
                              model::pivots(c.highs.data(), c.lows.data(), runners::amountOf(c), i + 1),
                              all),
                          "")
                    << "seed " << seed << ", bar " << i;
            }
        }
    }
}

TEST(Api, SavedBytesAreTheDescribedForm) {
    const MorvalenReversal r = ticks(2, 1);
    MorvalenTracker t;
    ASSERT_EQ(api().start(&t, &r), MORVALEN_OK);
    Saved s;
    s.ticks = 2;
    s.tickValue = 1;
    EXPECT_EQ(saved(t), encode(s)) << "a tracker that has seen no bar";

    // The worked example, bar by bar: 9 10.5 12 10 8 10.5 13.
    const float h[] = {10, 11, 12, 11, 9, 10, 13}, l[] = {9, 10, 11, 10, 8, 9, 12};
    PivotStore fixed(1), withdrawn(1);
    MorvalenUpdate u{};
    u.fixed = fixed.view(1);
    u.withdrawn = withdrawn.view(1);
    // A null line is allowed: the tracker then reports pivots without drawing.
    ASSERT_EQ(api().push(&t, h, l, nullptr, 1, 0, nullptr, &u), MORVALEN_OK);
    s.bars = 1;
    // Both pivots start on bar 0, rising, as before any leg exists.
    s.now = {1, 10, 0, 9, 0};
    s.lastHigh = 10, s.lastLow = 9;
    EXPECT_EQ(saved(t), encode(s)) << "after bar 0";
    // The reversal is 2 * 1 = 2. Bar 3's low of 10 is exactly 12 - 2 and does not turn the line,
    // since the low must be below that. The bars from index 5 on are not pushed.
    for (int i = 1; i < 5; ++i) ASSERT_EQ(api().push(&t, h + i, l + i, nullptr, 1, 0, nullptr, &u), MORVALEN_OK);
    // Bar 4's low 8 turned the line down from 12 on bar 2.
    s.bars = 5;
    s.now = {-1, 12, 2, 8, 4};
    // The state after bar 3: still rising to 12, with the start pivot's low of 9 on bar 0. Bar 4
    // then put its own low in that place in `now`.
    s.beforeLast = {1, 12, 2, 9, 0};
    s.lastHigh = 9, s.lastLow = 8;
    s.prevHigh = 11, s.prevLow = 10;
    EXPECT_EQ(saved(t), encode(s)) << "after bar 4";
}

// A percent and an amount a bar save what they are: the percent where the
// factors' room follows them, the amounts beside the bars they belong to.
TEST(Api, SavedBytesOfThePercentAndTheAmounts) {
    const float h[] = {10, 11, 12, 11, 9}, l[] = {9, 10, 11, 10, 8}, a[] = {1, 1.5f, 2, 0.5f, 3};
    PivotStore fixed(5), withdrawn(1);
    MorvalenUpdate u{};
    u.fixed = fixed.view(5);
    u.withdrawn = withdrawn.view(1);
    // The same five bars as in the test before, turned into bytes once by a percent and once by
    // amounts, since the same bars then turn at different places.
    MorvalenReversal r{};
    r.mode = MORVALEN_PERCENT;
    r.percent = 12.5;
    r.ticks = 7;  // not this mode's: not kept
    MorvalenTracker t;
    ASSERT_EQ(api().start(&t, &r), MORVALEN_OK);
    ASSERT_EQ(api().push(&t, h, l, nullptr, 5, 0, nullptr, &u), MORVALEN_OK);
    // 12.5 % of 12 is 1.5: bar 3's low 10 is below 10.5, a turn down, and
    // bar 4 goes on down to 8.
    Saved s;
    s.mode = MORVALEN_PERCENT;
    s.percent = 12.5;
    s.bars = 5;
    s.now = {-1, 12, 2, 8, 4, 0};
    // Here the turn came on bar 3, so the state before the last bar is already falling, with its
    // low of 10 on bar 3. The ticks of 7 appear nowhere: `s` leaves them zero.
    s.beforeLast = {-1, 12, 2, 10, 3, 0};
    s.lastHigh = 9, s.lastLow = 8, s.prevHigh = 11, s.prevLow = 10;
    EXPECT_EQ(saved(t), encode(s));

    // `r` still holds its percent and ticks, and the expected bytes have zero for both: start()
    // keeps only what its mode uses.
    r.mode = MORVALEN_AMOUNTS;
    ASSERT_EQ(api().start(&t, &r), MORVALEN_OK);
    // In this mode missing amounts have an error of their own, not the one for null pointers.
    EXPECT_EQ(api().push(&t, h, l, nullptr, 5, 0, nullptr, &u), MORVALEN_ERROR_AMOUNT);
    // One bad amount in the middle refuses all five bars. The good push after it ends at 5 bars,
    // which shows that the first two of this one were not taken.
    const float bad[] = {1, 1, -1, 1, 1};
    EXPECT_EQ(api().push(&t, h, l, bad, 5, 0, nullptr, &u), MORVALEN_ERROR_AMOUNT);
    ASSERT_EQ(api().push(&t, h, l, a, 5, 0, nullptr, &u), MORVALEN_OK);
    // Bar 2's amount 2 holds bar 3 and bar 4's low 8 turns below 10.
    Saved v;
    v.mode = MORVALEN_AMOUNTS;
    v.bars = 5;
    // A state carries the amount of its far end's bar: 3 from bar 4 after the turn, 2 from bar 2
    // before it. Bar 3's 0.5 appears only as that bar's own amount.
    v.now = {-1, 12, 2, 8, 4, 3};
    v.beforeLast = {1, 12, 2, 9, 0, 2};
    v.lastHigh = 9, v.lastLow = 8, v.lastAmount = 3;
    v.prevHigh = 11, v.prevLow = 10, v.prevAmount = 0.5f;
    EXPECT_EQ(saved(t), encode(v));
    // A saved amount that cannot be one is refused.
    std::vector<std::uint8_t> b = encode(v);
    // Byte 48 is the amount of `now`: 28 where that state starts, plus 20.
    putf(b, 48, -1);
    seal(b);
    MorvalenTracker other;
    EXPECT_EQ(api().load(&other, b.data(), 104), MORVALEN_ERROR_CORRUPT);
}

TEST(Api, DamagedSavedBytesAreRefused) {
    const cases::Call c = cases::walk(3, 50, 3, 2);
    const MorvalenReversal r = ticks(c.factor1, c.factor2);
    MorvalenTracker t, target;
    ASSERT_EQ(api().start(&t, &r), MORVALEN_OK);
    ASSERT_EQ(api().start(&target, &r), MORVALEN_OK);
    PivotStore fixed(50);
    MorvalenUpdate u{};
    u.fixed = fixed.view(50);
    // This update has no arrays for withdrawn pivots. A push that replaces nothing gets by without
    // them.
    ASSERT_EQ(api().push(&t, c.highs.data(), c.lows.data(), nullptr, 50, 0, nullptr, &u), MORVALEN_OK);
    // `target` has seen no bar, so its bytes differ from `good` and a load that went through by
    // mistake would be noticed.
    const std::vector<std::uint8_t> good = saved(t), untouched = saved(target);

    // Tries the load, checks that the target is as it was, and returns the code for the caller to
    // judge.
    const auto refused = [&](const std::vector<std::uint8_t> &b, std::int32_t length) {
        const std::int32_t status = api().load(&target, b.data(), length);
        EXPECT_EQ(saved(target), untouched) << "a refused load changed the tracker";
        return status;
    };
    // The buffer is whole each time and only the stated length is short, from 0 to 103, so the
    // length alone must decide.
    for (std::int32_t n = 0; n < MORVALEN_TRACKER_SAVED_BYTES; ++n)
        EXPECT_EQ(refused(good, n), MORVALEN_ERROR_TRUNCATED) << n << " bytes";
    // All 832 bits, the check's own 32 included. A CRC finds every single flipped bit, so no flip
    // may load.
    for (std::size_t bit = 0; bit < 8 * good.size(); ++bit) {
        std::vector<std::uint8_t> b = good;
        b[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        const std::int32_t status = refused(b, static_cast<std::int32_t>(b.size()));
        // The version's own bytes say "another version" first.
        if (bit / 8 == 4 || bit / 8 == 5)
            EXPECT_EQ(status, MORVALEN_ERROR_VERSION) << "bit " << bit;
        else
            EXPECT_EQ(status, MORVALEN_ERROR_CORRUPT) << "bit " << bit;
    }
    // Contents a check cannot catch, since it was made over them: each is
    // refused all the same.
    std::vector<std::uint8_t> version = good;
    version[4] = 2;
    seal(version);
    EXPECT_EQ(refused(version, 104), MORVALEN_ERROR_VERSION);
    // The reverse of put, read from `good`. The top byte is cast before its shift so that it
    // cannot run into the sign of an int.
    const auto fieldAt = [&](std::size_t at) {
        return static_cast<std::uint32_t>(good[at]) | good[at + 1] << 8 | good[at + 2] << 16 |
               static_cast<std::uint32_t>(good[at + 3]) << 24;
    };
    // Each row writes one word over good bytes. The mode has only two bytes, so its row keeps the
    // upper half of the word, which belongs to the ticks. 0xbf800000 is -1 as a float. Offsets 36
    // and 44 are the bars of the high and the low in `now`, and 72 is the amount in `beforeLast`,
    // unused with ticks.
    struct Crafted {
        const char *what;
        std::size_t at;
        std::uint32_t value;
    } crafted[] = {
        {"an unknown mode", 6, 9 | (fieldAt(6) & 0xffff0000u)},
        {"a negative tick value", 12, 0xbf800000u},
        {"NaN ticks", 8, 0x7fc00000u},
        {"fewer bars than the far end's", 24, 3},
        {"a negative bar count", 24, 0xffffffffu},
        {"no direction", 28, 0},
        {"a pivot on a bar not seen", 44, 50},
        {"a pivot on no bar", 36, 0xfffffff0u},
        {"the running leg's start after its far end", 36, fieldAt(44)},
        {"room that is not zero", 72, 1},
    };
    for (const Crafted &x : crafted) {
        std::vector<std::uint8_t> b = good;
        put(b, x.at, x.value);
        // For the row that puts the low's bar at 36 this completes a swap: the high's old bar goes
        // to 44. Both bars are then ones the tracker has seen, and only their order is wrong.
        // fieldAt reads `good`, so the write above does not disturb it.
        if (x.at == 36) put(b, 44, fieldAt(36));
        seal(b);
        EXPECT_EQ(refused(b, 104), MORVALEN_ERROR_CORRUPT) << x.what;
    }
    // What a tracker of no bar, or of one, does not hold yet is zero: a
    // state there is refused.
    MorvalenTracker one;
    ASSERT_EQ(api().start(&one, &r), MORVALEN_OK);
    for (std::int32_t bars = 0; bars < 2; ++bars) {
        // The first state it lacks, and the first bar.
        for (std::size_t at : {bars == 0 ? 28u : 52u, bars == 0 ? 76u : 88u}) {
            std::vector<std::uint8_t> b = saved(one);
            // Any value but zero will do. The bytes are sealed again, so only the rule about
            // unused room can refuse them.
            put(b, at, 1);
            seal(b);
            EXPECT_EQ(refused(b, 104), MORVALEN_ERROR_CORRUPT)
                << "byte " << at << " on a tracker of " << bars << " bars";
        }
        // Takes the tracker from no bars to one for the second round. The push after that round
        // has no effect on the test.
        ASSERT_EQ(api().push(&one, c.highs.data(), c.lows.data(), nullptr, 1, 0, nullptr, &u),
                  MORVALEN_OK);
    }
    // Longer input is fine: a saved tracker is its first 104 bytes.
    std::vector<std::uint8_t> longer = good;
    // The added bytes are not zero, so a load that let them into its check would fail.
    longer.resize(200, 0xee);
    EXPECT_EQ(api().load(&target, longer.data(), 200), MORVALEN_OK);
    EXPECT_EQ(saved(target), good);
}

TEST(Api, ALoadedTrackerGoesOnAsTheSavedOne) {
    const cases::Call c = cases::walk(8, 3000, 3, 3);
    const MorvalenReversal r = ticks(c.factor1, c.factor2);
    MorvalenTracker a, b;
    ASSERT_EQ(api().start(&a, &r), MORVALEN_OK);
    std::vector<float> lineA(3000, 0), lineB(3000, 0);
    PivotStore fa(3000), fb(3000), w(1);
    MorvalenUpdate u{}, v{};
    u.fixed = fa.view(3000);
    v.fixed = fb.view(3000);
    u.withdrawn = v.withdrawn = w.view(1);
    ASSERT_EQ(api().push(&a, c.highs.data(), c.lows.data(), nullptr, 1700, 0, lineA.data(), &u), MORVALEN_OK);
    // `b` is never started: the load alone must make it ready, its reversal included.
    const std::vector<std::uint8_t> bytes = saved(a);
    ASSERT_EQ(api().load(&b, bytes.data(), static_cast<std::int32_t>(bytes.size())), MORVALEN_OK);
    // The saved form holds no line, so whoever loads a tracker must bring along the line drawn so
    // far.
    lineB = lineA;
    // The last bar replaced, then the rest, on both.
    for (MorvalenTracker *t : {&a, &b}) {
        float *line = t == &a ? lineA.data() : lineB.data();
        MorvalenUpdate &x = t == &a ? u : v;
        // Bars 1699 to 2999, which are 1301. The first replaces the last of the 1700 already
        // pushed, so both trackers end at 3000 bars.
        ASSERT_EQ(api().push(t, c.highs.data() + 1699, c.lows.data() + 1699, nullptr, 1301, 1, line, &x),
                  MORVALEN_OK);
    }
    // The sizes are compared on their own, so a difference in length is reported as such.
    EXPECT_EQ(fa.rows(u.fixed).size(), fb.rows(v.fixed).size());
    EXPECT_EQ(runners::firstPivotMismatch(fa.rows(u.fixed), fb.rows(v.fixed)), "");
    EXPECT_EQ(cases::firstMismatch(lineA, lineB), "");
    EXPECT_EQ(saved(a), saved(b));
}

// The count of all bars seen stops at the largest a bar index can hold.
TEST(Api, NoMoreBarsThanAnIndexHolds) {
    Saved s;
    s.ticks = 2, s.tickValue = 1;
    // Pushing this many bars would take far too long, so the tracker is made from crafted bytes,
    // one bar short of the limit.
    s.bars = INT32_MAX - 1;
    s.now = {1, 10, 0, 9, 0};
    s.beforeLast = {1, 10, 0, 9, 0};
    s.lastHigh = 10, s.lastLow = 9, s.prevHigh = 10, s.prevLow = 9;
    const std::vector<std::uint8_t> b = encode(s);
    MorvalenTracker t;
    ASSERT_EQ(api().load(&t, b.data(), 104), MORVALEN_OK);
    // These bars lie between the extremes of 9 and 10, and their lows are well above 10 - 2 = 8.
    // They neither move a pivot nor turn the line, so the bar count is all that matters.
    const float h[] = {9.5f, 9.5f}, l[] = {9.25f, 9.25f};
    PivotStore fixed(2), withdrawn(1);
    MorvalenUpdate u{};
    u.fixed = fixed.view(2);
    u.withdrawn = withdrawn.view(1);
    // Two more bars would pass INT32_MAX, and the push is refused whole: the single bar after it
    // still fits and brings the count to the limit exactly.
    EXPECT_EQ(api().push(&t, h, l, nullptr, 2, 0, nullptr, &u), MORVALEN_ERROR_TOO_MANY_BARS);
    EXPECT_EQ(api().push(&t, h, l, nullptr, 1, 0, nullptr, &u), MORVALEN_OK);
    EXPECT_EQ(u.bars, INT32_MAX);
    EXPECT_EQ(api().push(&t, h, l, nullptr, 1, 0, nullptr, &u), MORVALEN_ERROR_TOO_MANY_BARS);
    // Replacing adds no bar, so it works even at the limit. Two bars with a replacement add one,
    // and are refused.
    EXPECT_EQ(api().push(&t, h, l, nullptr, 1, 1, nullptr, &u), MORVALEN_OK);
    EXPECT_EQ(api().push(&t, h, l, nullptr, 2, 1, nullptr, &u), MORVALEN_ERROR_TOO_MANY_BARS);
}

// Trackers on many threads at once, each its own, over shared bars.
TEST(Api, ManyTrackersAtOnce) {
    const cases::Call c = cases::walk(4, 20000, 3, 2);
    const MorvalenReversal r = ticks(c.factor1, c.factor2);
    // Prefilled with zeros like the threads' lines, so bars that nothing draws on compare equal.
    std::vector<float> expected(20000, 0);
    model::zigzag(c.highs.data(), c.lows.data(), runners::amountOf(c), 20000, expected.data());
    std::vector<std::vector<float>> lines(8, std::vector<float>(20000, 0));
    std::vector<std::thread> threads;
    for (int k = 0; k < 8; ++k)
        threads.emplace_back([&, k] {
            // Each thread has its own tracker, arrays and line, and only reads the bars and the
            // reversal they share. `k` is captured by value because the loop goes on changing it.
            MorvalenTracker t;
            api().start(&t, &r);
            PivotStore fixed(97), withdrawn(1);
            MorvalenUpdate u{};
            u.fixed = fixed.view(97);
            u.withdrawn = withdrawn.view(1);
            // 20000 is 206 * 97 + 18, so the last push is a short one of 18 bars. A push never
            // exceeds 97 bars, the room in `fixed`.
            for (std::int32_t at = 0; at < 20000; at += 97) {
                const std::int32_t n = 20000 - at < 97 ? 20000 - at : 97;
                api().push(&t, c.highs.data() + at, c.lows.data() + at, nullptr, n, 0, lines[k].data(), &u);
            }
        });
    // All threads must be done before their lines are read. The codes of their calls are not
    // looked at, so the comparison below decides alone.
    for (std::thread &t : threads) t.join();
    for (int k = 0; k < 8; ++k) EXPECT_EQ(cases::firstMismatch(expected, lines[k]), "") << "thread " << k;
}

}  // namespace
