// The sweeps behind the four lemmas of docs/design.md: each pure kernel
// over every one of the 2^32 float bit patterns in the dimension that
// matters, against what the rules' own arithmetic gives (reference.h), on
// every copy of the tracker this build has and this machine runs: SSE2,
// AVX and portable on x86; SIMD128 and portable as a WebAssembly (WASI)
// program, which runs on one thread.
//
//   morvalen_sweeps --full [--threads N]    every bit pattern
//   morvalen_sweeps --sample [--threads N]  a fixed sample of them: windows
//                                           around the awkward values and a
//                                           spread over the rest
//   --lemma N (repeatable)                  only the sweeps of Lemma N
//
// One line per lemma, sweep and kernel; the last line counts them:
// "N passed, N failed". Exit status 0 when all passed.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// WASI has no threads: there the sweeps run on the calling one.
#if defined(__wasi__)
#define SWEEPS_THREADS 0
#else
#define SWEEPS_THREADS 1
#include <atomic>
#include <mutex>
#include <thread>
#endif

#include "kernels.h"
#include "reference.h"

namespace sweeps {
namespace {

constexpr float kFloatMax = std::numeric_limits<float>::max();
constexpr double kInfD = std::numeric_limits<double>::infinity();
constexpr float kInfF = std::numeric_limits<float>::infinity();
constexpr double kNanD = std::numeric_limits<double>::quiet_NaN();

// The amount of the example in docs/design.md (Lemma 3): the product of
// the factors 0.75 - 2^-22 and 1 + 2^-22, as a host hands them over.
const double kAwkward = static_cast<double>(0.75f - 0x1p-22f) * static_cast<double>(1 + 0x1p-22f);

struct Tally {
    std::uint64_t checked = 0, failed = 0;
    std::string first;  // the first failure's inputs

    void fail(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void add(const Tally &o) {
        checked += o.checked;
        failed += o.failed;
        if (first.empty()) first = o.first;
    }
};

void Tally::fail(const char *format, ...) {
    ++failed;
    if (!first.empty()) return;
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    first = buffer;
}

struct Row {
    std::string name;    // lemma and sweep
    std::string kernel;  // the copy it ran on, or "rules" for the lemma alone
    bool note = false;   // counted for the report, never a failure
    const char *counted = "missed";  // what a note's second count counts
};

// A sweep over bit patterns: run() takes the patterns [lo, hi), a multiple
// of kBlock of them, and adds to one tally per row.
class Sweep {
public:
    virtual ~Sweep() = default;
    virtual void run(std::uint64_t lo, std::uint64_t hi, std::vector<Tally> &t) = 0;
    std::vector<Row> rows;
};

constexpr int kBlock = 64;

std::vector<const Kernels *> allKernels() {
    std::vector<const Kernels *> k;
    for (const Kernels *p : {baselineKernels(), avxKernels(), portableKernels()})
        if (p) k.push_back(p);
    return k;
}

std::vector<const Kernels *> vectorKernels() {
    std::vector<const Kernels *> k;
    for (const Kernels *p : allKernels())
        if (p->floatAtMost) k.push_back(p);
    return k;
}

// ---- Lemma 1: the float filter never misses ------------------------------

// The double amounts next to a float: the float itself, the doubles either
// side of it, the midpoint to the next float up and the doubles either side
// of that. Returns how many it wrote (at most 6).
int amountsNear(float v, double *out) {
    if (isNan(v)) {
        out[0] = kNanD;
        return 1;
    }
    const double d = v;
    int n = 0;
    out[n++] = d;
    out[n++] = d == -kInfD ? d : nextDown(d);
    out[n++] = d == kInfD ? d : nextUp(d);
    if (v != kInfF && v != -kInfF) {
        const double up = v == kFloatMax ? 0x1p128 : static_cast<double>(nextUp(v));
        const double mid = (d + up) / 2;  // exact: two floats one step apart
        out[n++] = mid;
        out[n++] = nextDown(mid);
        out[n++] = nextUp(mid);
    }
    return n;
}

// floatAtMost(r) must be the greatest float at or below r.
class FloatAtMost : public Sweep {
public:
    explicit FloatAtMost(std::vector<const Kernels *> k) : kernels_(std::move(k)) {
        for (const Kernels *p : kernels_)
            rows.push_back({"L1 floatAtMost(r), r next to every float", p->name});
    }
    void run(std::uint64_t lo, std::uint64_t hi, std::vector<Tally> &t) override {
        std::vector<double> r(6 * kBlock + kBlockMultiple);
        std::vector<float> a(r.size());
        for (std::uint64_t u = lo; u < hi; u += kBlock) {
            int n = 0;
            for (int i = 0; i < kBlock; ++i)
                n += amountsNear(fromBits(static_cast<std::uint32_t>(u + i)), &r[n]);
            const int padded = (n + kBlockMultiple - 1) / kBlockMultiple * kBlockMultiple;
            std::fill(r.begin() + n, r.begin() + padded, 0.0);
            for (std::size_t k = 0; k < kernels_.size(); ++k) {
                kernels_[k]->floatAtMost(r.data(), padded, a.data());
                Tally &tally = t[k];
                tally.checked += n;
                for (int i = 0; i < n; ++i) {
                    const bool right =
                        r[i] != r[i] ? isNan(a[i])
                                     : static_cast<double>(a[i]) <= r[i] &&
                                           (a[i] == kInfF || static_cast<double>(nextUp(a[i])) > r[i]);
                    if (!right) tally.fail("r = %a gives %a", r[i], static_cast<double>(a[i]));
                }
            }
        }
    }

private:
    std::vector<const Kernels *> kernels_;
};

// A low below b - r must pass the rising test (low - b in float at most -a),
// a high not at or below b + r the falling one (high - b not below a). The
// misses are counted without a branch; only a block with one is looked at
// again, for its inputs.
enum Direction { kRising = 1, kFalling = 2 };

void filterCheck(const Kernels &k, const float *prices, const float *extremes, int n,
                 double amount, float a, int directions, Tally &tally) {
    unsigned char pass[kBlock];
    for (int at = 0; at < n; at += kBlock) {
        const int m = std::min(kBlock, n - at);
        const float *x = prices + at, *b = extremes + at;
        unsigned misses = 0;
        if (directions & kRising) {
            k.lowFilter(x, b, m, a, pass);
            tally.checked += m;
            for (int i = 0; i < m; ++i)
                misses += (static_cast<double>(x[i]) < static_cast<double>(b[i]) - amount) & !pass[i];
            if (misses)
                for (int i = 0; i < m; ++i)
                    if (static_cast<double>(x[i]) < static_cast<double>(b[i]) - amount && !pass[i])
                        tally.fail("rising: low %a, extreme %a, amount %a: missed",
                                   static_cast<double>(x[i]), static_cast<double>(b[i]), amount);
        }
        if (directions & kFalling) {
            k.highFilter(x, b, m, a, pass);
            tally.checked += m;
            misses = 0;
            for (int i = 0; i < m; ++i)
                misses += !(static_cast<double>(x[i]) <= static_cast<double>(b[i]) + amount) & !pass[i];
            if (misses)
                for (int i = 0; i < m; ++i)
                    if (!(static_cast<double>(x[i]) <= static_cast<double>(b[i]) + amount) && !pass[i])
                        tally.fail("falling: high %a, extreme %a, amount %a: missed",
                                   static_cast<double>(x[i]), static_cast<double>(b[i]), amount);
        }
    }
}

float atMostOf(const Kernels &k, double r) {
    double in[kBlockMultiple] = {r};
    float out[kBlockMultiple];
    k.floatAtMost(in, kBlockMultiple, out);
    return out[0];
}

// An extreme and an amount the filter is held to, with each copy's float
// amount.
struct Pair {
    float b;
    double r;
    std::vector<float> a;
};

std::vector<Pair> pairsFor(const std::vector<const Kernels *> &kernels,
                           const std::vector<std::pair<float, double>> &list) {
    std::vector<Pair> out;
    for (const auto &[b, r] : list) {
        Pair p{b, r, {}};
        for (const Kernels *k : kernels) p.a.push_back(atMostOf(*k, r));
        out.push_back(p);
    }
    return out;
}

// Every float as the price, against a fixed set of extremes and amounts.
class FilterEveryPrice : public Sweep {
public:
    FilterEveryPrice(std::vector<const Kernels *> k, const std::vector<std::pair<float, double>> &pairs)
        : kernels_(std::move(k)), pairs_(pairsFor(kernels_, pairs)) {
        for (const Kernels *p : kernels_)
            rows.push_back({"L1 float filter, every float as the price", p->name});
    }
    void run(std::uint64_t lo, std::uint64_t hi, std::vector<Tally> &t) override {
        float prices[kBlock], bs[kBlock];
        for (std::uint64_t u = lo; u < hi; u += kBlock) {
            for (int i = 0; i < kBlock; ++i) prices[i] = fromBits(static_cast<std::uint32_t>(u + i));
            for (const Pair &p : pairs_) {
                std::fill(bs, bs + kBlock, p.b);
                for (std::size_t k = 0; k < kernels_.size(); ++k)
                    filterCheck(*kernels_[k], prices, bs, kBlock, p.r, p.a[k], kRising | kFalling, t[k]);
            }
        }
    }

private:
    std::vector<const Kernels *> kernels_;
    std::vector<Pair> pairs_;
};

// Every float as the extreme b, with the prices that lie next to the double
// thresholds b - r and b + r: the float nearest each and two either side.
class FilterEveryExtreme : public Sweep {
public:
    FilterEveryExtreme(std::vector<const Kernels *> k, std::vector<double> amounts)
        : kernels_(std::move(k)), amounts_(std::move(amounts)) {
        for (const Kernels *p : kernels_)
            rows.push_back({"L1 float filter, every float as the extreme", p->name});
        for (double r : amounts_)
            for (const Kernels *p : kernels_) atMost_.push_back(atMostOf(*p, r));
    }
    void run(std::uint64_t lo, std::uint64_t hi, std::vector<Tally> &t) override {
        constexpr int kNear = 5;
        std::vector<float> prices(kNear * kBlock + kBlockMultiple), bs(prices.size());
        for (std::uint64_t u = lo; u < hi; u += kBlock) {
            for (std::size_t ri = 0; ri < amounts_.size(); ++ri) {
                const double r = amounts_[ri];
                for (int side = 0; side < 2; ++side) {
                    int n = 0;
                    for (int i = 0; i < kBlock; ++i) {
                        const float b = fromBits(static_cast<std::uint32_t>(u + i));
                        if (isNan(b)) continue;  // no scan runs from a NaN extreme
                        const double th = side == 0 ? static_cast<double>(b) - r
                                                    : static_cast<double>(b) + r;
                        float f = static_cast<float>(th);
                        if (isNan(f)) f = b;
                        float down = f, up = f;
                        prices[n] = f;
                        bs[n++] = b;
                        for (int s = 0; s < 2; ++s) {
                            if (down != -kInfF) down = nextDown(down);
                            if (up != kInfF) up = nextUp(up);
                            prices[n] = down;
                            bs[n++] = b;
                            prices[n] = up;
                            bs[n++] = b;
                        }
                    }
                    while (n % kBlockMultiple) {
                        prices[n] = prices[n - 1];
                        bs[n] = bs[n - 1];
                        ++n;
                    }
                    for (std::size_t k = 0; k < kernels_.size(); ++k)
                        filterCheck(*kernels_[k], prices.data(), bs.data(), n, r,
                                    atMost_[ri * kernels_.size() + k],
                                    side == 0 ? kRising : kFalling, t[k]);
                }
            }
        }
    }

private:
    std::vector<const Kernels *> kernels_;
    std::vector<double> amounts_;
    std::vector<float> atMost_;
};

// ---- Lemma 2: the threshold keys round correctly -------------------------

// The keys order the floats as their values do: every number's key gives
// it back (keyToFloat is increasing, so that is the order), both zeros have
// key 0, and a NaN's key lies outside the keys of numbers.
class OrderKeys : public Sweep {
public:
    explicit OrderKeys(std::vector<const Kernels *> k) : kernels_(std::move(k)) {
        for (const Kernels *p : kernels_) {
            rows.push_back({"L2 orderKey, every float", p->name});
            if (p->orderKeysVector)
                rows.push_back({"L2 orderKeys (vector), every float", p->name});
        }
    }
    void run(std::uint64_t lo, std::uint64_t hi, std::vector<Tally> &t) override {
        float v[kBlock];
        std::int32_t keys[kBlock];
        for (std::uint64_t u = lo; u < hi; u += kBlock) {
            for (int i = 0; i < kBlock; ++i) v[i] = fromBits(static_cast<std::uint32_t>(u + i));
            std::size_t row = 0;
            for (const Kernels *k : kernels_) {
                for (auto f : {k->orderKey, k->orderKeysVector}) {
                    if (!f) continue;
                    f(v, kBlock, keys);
                    Tally &tally = t[row++];
                    tally.checked += kBlock;
                    for (int i = 0; i < kBlock; ++i) {
                        const std::int32_t key = keys[i];
                        const bool inRange = key >= -kInfKey && key <= kInfKey;
                        const bool right = isNan(v[i]) ? !inRange
                                                       : inRange && keyToFloat(key) == v[i];
                        if (!right)
                            tally.fail("bits %08" PRIx32 " give key %" PRId32,
                                       bitsOf(v[i]), key);
                    }
                }
            }
        }
    }

private:
    std::vector<const Kernels *> kernels_;
};

// k must be the key at which "low < t" changes: every number with a key at
// or below k is below t, and none above it. Given the order of the keys,
// the two floats either side of k settle it.
bool belowRight(std::int32_t k, double t) {
    const std::int64_t kk = std::clamp<std::int64_t>(k, -kInfKey - 1, kInfKey);
    if (kk >= -kInfKey && !(static_cast<double>(keyToFloat(static_cast<std::int32_t>(kk))) < t))
        return false;
    return !(kk < kInfKey && static_cast<double>(keyToFloat(static_cast<std::int32_t>(kk + 1))) < t);
}

// Likewise for "high > t", which for a threshold that is a number is the
// rules' "not at or below t": every key at or above k, and none below.
bool aboveRight(std::int32_t k, double t) {
    const std::int64_t kk = std::clamp<std::int64_t>(k, -kInfKey, kInfKey + 1);
    if (kk <= kInfKey && !(static_cast<double>(keyToFloat(static_cast<std::int32_t>(kk))) > t))
        return false;
    return !(kk > -kInfKey && static_cast<double>(keyToFloat(static_cast<std::int32_t>(kk - 1))) > t);
}

// The keys of one kind from every copy: the first copy's is held to the
// rules; the others must give the same key once both are clamped to the
// keys of numbers (every key beyond them means the same set), or are held
// to the rules themselves.
struct KeyCheck {
    bool (*right)(std::int32_t, double);
    std::int64_t lo, hi;  // the clamp
    const char *what;
};

const KeyCheck kBelow = {belowRight, -kInfKey - 1, kInfKey, "keyBelowCeiling"};
const KeyCheck kAbove = {aboveRight, -kInfKey, kInfKey + 1, "keyAboveFloor"};

class ThresholdKeys : public Sweep {
public:
    ThresholdKeys(std::vector<const Kernels *> k, std::vector<double> amounts)
        : kernels_(std::move(k)), amounts_(std::move(amounts)) {
        for (const Kernels *p : kernels_) {
            scalarRow_.push_back(rows.size());
            rows.push_back({"L2 keyBelowCeiling/keyAboveFloor, every float as the price", p->name});
            vectorRow_.push_back(p->thresholdKeys ? rows.size() : 0);
            if (p->thresholdKeys)
                rows.push_back({"L2 thresholdKeys (vector), every float as the price", p->name});
            nearRow_.push_back(rows.size());
            rows.push_back({"L2 keyBelowCeiling/keyAboveFloor, t next to every float", p->name});
        }
    }
    void run(std::uint64_t lo, std::uint64_t hi, std::vector<Tally> &t) override {
        float v[kBlock];
        double below[kBlock], above[kBlock];
        std::vector<double> near(6 * kBlock + kBlockMultiple);
        std::vector<std::int32_t> keys(near.size()), held(near.size()), other(near.size());
        std::vector<unsigned char> heldRight(near.size());
        for (std::uint64_t u = lo; u < hi; u += kBlock) {
            // NaN prices leave the dense path before any key is made.
            int n = 0;
            for (int i = 0; i < kBlock; ++i) {
                const float x = fromBits(static_cast<std::uint32_t>(u + i));
                if (!isNan(x)) v[n++] = x;
            }
            if (n == 0) continue;
            while (n % kBlockMultiple) v[n] = v[n - 1], ++n;
            int m = 0;
            for (int i = 0; i < n; ++i) m += amountsNear(v[i], &near[m]);
            while (m % kBlockMultiple) near[m] = near[m - 1], ++m;

            for (double r : amounts_) {
                for (int i = 0; i < n; ++i) {
                    below[i] = static_cast<double>(v[i]) - r;
                    above[i] = static_cast<double>(v[i]) + r;
                }
                for (int side = 0; side < 2; ++side) {
                    const KeyCheck &c = side == 0 ? kBelow : kAbove;
                    const double *th = side == 0 ? below : above;
                    bool first = true;
                    for (std::size_t k = 0; k < kernels_.size(); ++k) {
                        const Kernels &kk = *kernels_[k];
                        (side == 0 ? kk.keyBelowCeiling : kk.keyAboveFloor)(th, n, keys.data());
                        check(c, th, n, keys.data(), held.data(), heldRight.data(), first,
                              t[scalarRow_[k]]);
                        if (kk.thresholdKeys) {
                            std::int32_t *out = keys.data();
                            if (side == 0)
                                kk.thresholdKeys(v, n, r, out, other.data());
                            else
                                kk.thresholdKeys(v, n, r, other.data(), out);
                            check(c, th, n, out, held.data(), heldRight.data(), first,
                                  t[vectorRow_[k]]);
                        }
                    }
                }
            }
            for (int side = 0; side < 2; ++side) {
                const KeyCheck &c = side == 0 ? kBelow : kAbove;
                bool first = true;
                for (std::size_t k = 0; k < kernels_.size(); ++k) {
                    const Kernels &kk = *kernels_[k];
                    (side == 0 ? kk.keyBelowCeiling : kk.keyAboveFloor)(near.data(), m, keys.data());
                    check(c, near.data(), m, keys.data(), held.data(), heldRight.data(), first,
                          t[nearRow_[k]]);
                }
            }
        }
    }

private:
    static void check(const KeyCheck &c, const double *th, int n, const std::int32_t *keys,
                      std::int32_t *held, unsigned char *heldRight, bool &first, Tally &tally) {
        tally.checked += n;
        for (int i = 0; i < n; ++i) {
            const std::int32_t k = static_cast<std::int32_t>(std::clamp<std::int64_t>(keys[i], c.lo, c.hi));
            bool right;
            if (!first && heldRight[i] && k == held[i]) {
                right = true;
            } else {
                right = c.right(k, th[i]);
                if (first || right) held[i] = k, heldRight[i] = right;
            }
            if (!right) tally.fail("%s(%a) = %" PRId32, c.what, th[i], keys[i]);
        }
        first = false;
    }

    std::vector<const Kernels *> kernels_;
    std::vector<double> amounts_;
    std::vector<std::size_t> scalarRow_, vectorRow_, nearRow_;
};

// ---- Lemma 3: the bound is the estimate or its neighbour -----------------

// For each amount, every float x as a bar's low and high: the bounds q(x)
// and p(x) by search over the keys in the rules' arithmetic, then
//  - the lemma itself: q is the estimate or the key above, and, with the
//    high at least twice the amount, p is the estimate or the key below
//    (with the high only at least the amount, the misses are counted);
//  - arcsOfFour on bars (x, x) and (x, 0), four consecutive x at a time:
//    a group with a negative or NaN price is refused, one within the
//    conditions accepted, and what is accepted gives the rules' arcs.
class Bounds : public Sweep {
public:
    Bounds(std::vector<const Kernels *> k, std::vector<double> amounts)
        : kernels_(std::move(k)), amounts_(std::move(amounts)) {
        rows.push_back({"L3 q is the estimate or the key above", "rules"});
        rows.push_back({"L3 p is the estimate or the key below, high >= 2 amount", "rules"});
        rows.push_back({"L3 p misses its estimate, amount <= high < 2 amount", "rules", true});
        for (const Kernels *p : kernels_)
            rows.push_back({"L3 arcsOfFour against the searched bounds", p->name});
        for (double r : amounts_) {
            lowZeroQ_.push_back(boundQ(0.0f, r, 0));
            infArcs_.push_back(expectedArcs(kInfF, kInfF, boundQ(kInfF, r, 0), boundP(kInfF, r, 0)));
        }
    }
    void run(std::uint64_t lo, std::uint64_t hi, std::vector<Tally> &t) override {
        float xs[kBlock];
        std::int32_t q[kBlock], p[kBlock];
        Scratch b;
        float *highs = b.highs, *lows = b.lows;
        Arcs *expected = b.expected;
        for (std::size_t a = 0; a < amounts_.size(); ++a) {
            const double r = amounts_[a];
            std::int32_t hintQ = 0, hintP = 0;
            for (std::uint64_t u = lo; u < hi; u += kBlock) {
                for (int i = 0; i < kBlock; ++i) {
                    xs[i] = fromBits(static_cast<std::uint32_t>(u + i));
                    if (!onCircle(xs[i], xs[i])) continue;
                    q[i] = hintQ = boundQ(xs[i], r, hintQ);
                    p[i] = hintP = boundP(xs[i], r, hintP);
                    lemma(t, xs[i], r, q[i], p[i]);
                }
                // The bars (x, x), four consecutive x a call; each bar of a
                // group refused on the circle again alone (see check).
                for (int i = 0; i < kBlock; ++i) {
                    highs[i] = lows[i] = xs[i];
                    if (onCircle(xs[i], xs[i])) expected[i] = expectedArcs(xs[i], xs[i], q[i], p[i]);
                }
                check(t, b, kBlock, r, &infArcs_[a]);
                // The bars (x, 0), four consecutive x a call.
                for (int i = 0; i < kBlock; ++i) {
                    highs[i] = xs[i];
                    lows[i] = 0.0f;
                    if (onCircle(xs[i], 0.0f)) expected[i] = expectedArcs(xs[i], 0.0f, lowZeroQ_[a], p[i]);
                }
                check(t, b, kBlock, r, nullptr);
            }
        }
    }

private:
    struct Scratch {
        float highs[kBlock], lows[kBlock];
        Arcs arcs[kBlock], expected[kBlock];
        unsigned char ok[kBlock / 4];
    };

    // A group with a price off the circle must be refused, one whose highs
    // are all at least twice the amount taken, and one taken right. With
    // `alone` (the arcs of a bar (+inf, +inf), which every copy takes), each
    // bar of a group refused on the circle is tried once more in its own
    // lane beside three such bars, so that a lane refused refuses only its
    // own bar and every bar a copy takes is checked.
    void check(std::vector<Tally> &t, Scratch &b, int n, double r, const Arcs *alone) {
        for (std::size_t k = 0; k < kernels_.size(); ++k) {
            Tally &tally = t[3 + k];
            kernels_[k]->arcsOfFour(b.highs, b.lows, n, r, b.arcs, b.ok);
            tally.checked += n;
            for (int g = 0; g < n; g += 4) {
                bool circle = true;
                for (int j = g; j < g + 4; ++j) circle = circle && onCircle(b.highs[j], b.lows[j]);
                if (circle && !b.ok[g / 4] && alone) {
                    for (int j = g; j < g + 4; ++j) {
                        float highs[4] = {kInfF, kInfF, kInfF, kInfF}, lows[4] = {kInfF, kInfF, kInfF, kInfF};
                        highs[j - g] = b.highs[j];
                        lows[j - g] = b.lows[j];
                        Arcs arcs[4];
                        const Arcs expected[4] = {
                            j - g == 0 ? b.expected[j] : *alone, j - g == 1 ? b.expected[j] : *alone,
                            j - g == 2 ? b.expected[j] : *alone, j - g == 3 ? b.expected[j] : *alone};
                        unsigned char ok;
                        kernels_[k]->arcsOfFour(highs, lows, 4, r, arcs, &ok);
                        groupCheck(tally, highs, lows, arcs, expected, ok != 0, r);
                    }
                    continue;
                }
                groupCheck(tally, b.highs + g, b.lows + g, b.arcs + g, b.expected + g, b.ok[g / 4] != 0, r);
            }
        }
    }

    static void groupCheck(Tally &tally, const float *highs, const float *lows, const Arcs *arcs,
                           const Arcs *expected, bool ok, double r) {
        bool circle = true, within = true;
        for (int j = 0; j < 4; ++j) {
            circle = circle && onCircle(highs[j], lows[j]);
            within = within && twiceTheAmount(highs[j], r);
        }
        if (!circle || !ok) {
            if (circle ? within : ok)
                tally.fail("bars %a/%a %a/%a %a/%a %a/%a, amount %a: %s",
                           static_cast<double>(highs[0]), static_cast<double>(lows[0]),
                           static_cast<double>(highs[1]), static_cast<double>(lows[1]),
                           static_cast<double>(highs[2]), static_cast<double>(lows[2]),
                           static_cast<double>(highs[3]), static_cast<double>(lows[3]), r,
                           circle ? "refused" : "taken off the circle");
            return;
        }
        for (int j = 0; j < 4; ++j)
            if (!sameArcs(arcs[j], expected[j]))
                tally.fail("high %a, low %a, amount %a: arcs differ",
                           static_cast<double>(highs[j]), static_cast<double>(lows[j]), r);
    }

    static void lemma(std::vector<Tally> &t, float x, double r, std::int32_t q, std::int32_t p) {
        const std::int32_t gq = estimateQ(x, r);
        ++t[0].checked;
        if (q != gq && q != gq + 1)
            t[0].fail("low %a, amount %a: q %" PRId32 ", estimate %" PRId32,
                      static_cast<double>(x), r, q, gq);
        if (!(static_cast<double>(x) >= r)) return;
        const std::int32_t gp = estimateP(x, r);
        const bool next = p == gp || p == gp - 1;
        Tally &tally = twiceTheAmount(x, r) ? t[1] : t[2];
        ++tally.checked;
        if (!next)
            tally.fail("high %a, amount %a: p %" PRId32 ", estimate %" PRId32,
                       static_cast<double>(x), r, p, gp);
    }

    std::vector<const Kernels *> kernels_;
    std::vector<double> amounts_;
    std::vector<std::int32_t> lowZeroQ_;
    std::vector<Arcs> infArcs_;
};

// ---- Lemma 4: within a binade, the bounds lie N keys away ---------------

// An amount for Lemma 4, and the exponent fields of the floats it is swept
// over: every bit pattern (0..255), or the binade whose tie it sits at.
struct BinadeAmount {
    double r;
    int lo, hi;
};

// For each amount, every float x of its fields, in three kinds of bar, four
// consecutive x a group: (x, x); (top, x), top the greatest float of x's
// binade, so that q leaves the binade while p stays; (x, bottom), bottom the
// least, so that p leaves while q stays. The first kind runs forwards, the
// others backwards within a group, so that each lane, the first too, is the
// only one whose q (p) leaves. The form must take exactly the groups
// binadeCovers names (so it refuses every negative, NaN, infinite, zero or
// subnormal price and every bound that leaves), give the arcs of the
// searched bounds where it takes one and write nothing where it does not.
// Apart from the search, it must take every bar (x, x) deep inside a binade
// (the middle half of its keys) for an amount below 2^21 float steps there.
class BinadeBounds : public Sweep {
public:
    BinadeBounds(std::vector<const Kernels *> k, std::vector<BinadeAmount> amounts)
        : kernels_(std::move(k)), amounts_(std::move(amounts)) {
        for (const Kernels *p : kernels_)
            rows.push_back({"L4 arcsInBinade against the searched bounds", p->name});
        for (const Kernels *p : kernels_)
            rows.push_back({"L4 arcsInBinade takes bars deep inside a binade", p->name});
        rows.push_back({"L4 groups within one binade that the lemma covers", "rules", true,
                        "covered"});
    }
    void run(std::uint64_t lo, std::uint64_t hi, std::vector<Tally> &t) override {
        Scratch b;
        std::int32_t qx[kBlock], px[kBlock];
        for (const BinadeAmount &a : amounts_) {
            const double r = a.r;
            std::int32_t hintP = 0;
            for (std::uint64_t u = lo; u < hi; u += kBlock) {
                // A block lies in one binade: 2^23 is a multiple of kBlock.
                const std::uint32_t bits = static_cast<std::uint32_t>(u);
                const int field = static_cast<int>((bits >> 23) & 0xff);
                if (a.lo != 0 || a.hi != 255)
                    if ((bits >> 31) || field < a.lo || field > a.hi) continue;
                const std::uint32_t bottomBits = bits & ~0x7fffffu, topBits = bits | 0x7fffffu;
                const float bottom = fromBits(bottomBits), top = fromBits(topBits);
                // Bounds are searched only where the lemma may speak.
                const bool searched = r >= 0 && binadeField(bottom) != 0;
                std::int32_t qBottom = 0, pTop = 0;
                if (searched) {
                    for (int i = 0; i < kBlock; ++i) {
                        const float x = fromBits(bits + i);
                        qx[i] = boundQ(x, r, estimateQ(x, r));
                        if (twiceTheAmount(x, r)) hintP = estimateP(x, r);
                        px[i] = hintP = boundP(x, r, hintP);
                    }
                    qBottom = boundQ(bottom, r, estimateQ(bottom, r));
                    pTop = boundP(top, r, twiceTheAmount(top, r) ? estimateP(top, r) : px[kBlock - 1]);
                }
                for (int kind = 0; kind < 3; ++kind) {
                    for (int i = 0; i < kBlock; ++i) {
                        // Lane j of a group holds x = 4g + j, or 4g + 3 - j backwards.
                        const int at = kind == 0 ? i : (i & ~3) + 3 - (i & 3);
                        const float x = fromBits(bits + at);
                        b.highs[i] = kind == 1 ? top : x;
                        b.lows[i] = kind == 2 ? bottom : x;
                        b.q[i] = kind == 2 ? qBottom : qx[at];
                        b.p[i] = kind == 1 ? pTop : px[at];
                    }
                    check(t, b, searched, r, kind == 0 && searched && deepEnough(field, r));
                }
            }
        }
    }

private:
    struct Scratch {
        float highs[kBlock], lows[kBlock];
        std::int32_t q[kBlock], p[kBlock];
        Arcs arcs[kBlock];
        unsigned char ok[kBlock / 4];
    };

    // Whether the amount lies below 2^21 float steps of binade e, so that
    // a bar (x, x) in the middle half of its keys keeps both bounds in it.
    static bool deepEnough(int field, double r) {
        return field >= 1 && field <= 254 && r >= 0 && std::ldexp(r, 150 - field) < 0x1p21;
    }

    void check(std::vector<Tally> &t, Scratch &b, bool searched, double r, bool deep) {
        Tally &note = t[2 * kernels_.size()];
        for (std::size_t k = 0; k < kernels_.size(); ++k) {
            Tally &tally = t[k];
            kernels_[k]->arcsInBinade(b.highs, b.lows, kBlock, r, b.arcs, b.ok);
            tally.checked += kBlock;
            for (int g = 0; g < kBlock; g += 4) {
                const bool ok = b.ok[g / 4] != 0;
                const bool covers =
                    searched && binadeCovers(b.highs + g, b.lows + g, b.q + g, b.p + g, r);
                if (k == 0 && searched) {
                    bool one = true;
                    for (int j = g; j < g + 4; ++j)
                        one = one && binadeField(b.highs[j]) == binadeField(b.lows[g]) &&
                              binadeField(b.lows[j]) == binadeField(b.lows[g]);
                    if (one) {
                        ++note.checked;
                        note.failed += covers;
                    }
                }
                if (ok != covers) {
                    tally.fail("bars %a/%a %a/%a %a/%a %a/%a, amount %a: %s",
                               static_cast<double>(b.highs[g]), static_cast<double>(b.lows[g]),
                               static_cast<double>(b.highs[g + 1]), static_cast<double>(b.lows[g + 1]),
                               static_cast<double>(b.highs[g + 2]), static_cast<double>(b.lows[g + 2]),
                               static_cast<double>(b.highs[g + 3]), static_cast<double>(b.lows[g + 3]),
                               r, ok ? "taken, not covered" : "covered, refused");
                    continue;
                }
                for (int j = g; j < g + 4; ++j) {
                    const bool right = ok ? sameArcs(b.arcs[j], expectedArcs(b.highs[j], b.lows[j],
                                                                             b.q[j], b.p[j]))
                                          : unwritten(b.arcs[j]);
                    if (!right)
                        tally.fail("high %a, low %a, amount %a: %s", static_cast<double>(b.highs[j]),
                                   static_cast<double>(b.lows[j]), r,
                                   ok ? "arcs differ" : "refused, arcs written");
                }
            }
            if (!deep) continue;
            Tally &inside = t[kernels_.size() + k];
            for (int g = 0; g < kBlock; g += 4) {
                bool middle = true;
                for (int j = g; j < g + 4; ++j) {
                    const std::uint32_t offset = bitsOf(b.lows[j]) & 0x7fffffu;
                    middle = middle && offset >= (1u << 21) && offset < (3u << 21);
                }
                if (!middle) continue;
                inside.checked += 4;
                if (!b.ok[g / 4])
                    inside.fail("bars (x, x) from x = %a, amount %a: refused",
                                static_cast<double>(b.lows[g]), r);
            }
        }
    }

    std::vector<const Kernels *> kernels_;
    std::vector<BinadeAmount> amounts_;
};

// ---- Running them --------------------------------------------------------

// The bit patterns of a run: every one, or the fixed sample.
std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges(
    bool full, const std::vector<double> &amounts, const std::vector<std::uint32_t> &more = {}) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    if (full) {
        constexpr std::uint64_t kChunk = 1 << 16;
        for (std::uint64_t u = 0; u < (1ull << 32); u += kChunk) out.push_back({u, u + kChunk});
        return out;
    }
    // Windows around the awkward values: zeros, the smallest subnormals and
    // normals, 0.5, 0.75, 1 and 2, the top of the range, the infinities and
    // NaN, both signs; the amounts, twice them and the example's prices; the
    // sweep's own awkward patterns (`more`); then a spread of 16384 windows
    // over the rest.
    std::vector<std::uint32_t> centres = {0x00000000u, 0x00000040u, 0x00800000u, 0x3f000000u,
                                          0x3f400000u, 0x3f800000u, 0x40000000u, 0x7f7fffc0u,
                                          0x7f800000u, 0x7fc00000u, 0x3f3fffffu};
    for (double r : amounts)
        for (double m : {r, 2 * r, 0.5 * r}) {
            const float f = static_cast<float>(m);
            if (!isNan(f)) centres.push_back(bitsOf(f));
        }
    centres.insert(centres.end(), more.begin(), more.end());
    const std::size_t count = centres.size();
    for (std::size_t i = 0; i < count; ++i) centres.push_back(centres[i] | 0x80000000u);
    for (std::uint32_t c : centres) {
        const std::uint64_t at = (c & ~std::uint64_t(kBlock - 1));
        for (std::int64_t d = -2; d <= 2; ++d) {
            const std::int64_t s = static_cast<std::int64_t>(at) + d * kBlock;
            if (s >= 0 && s + kBlock <= (1ll << 32)) out.push_back({s, s + kBlock});
        }
    }
    for (std::uint64_t i = 0; i < 16384; ++i) {
        const std::uint64_t s = (i * 0x9E3779B1ull) & 0xffffffffull & ~std::uint64_t(kBlock - 1);
        out.push_back({s, s + kBlock});
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

struct Outcome {
    int passed = 0, failed = 0;
};

void runSweep(Sweep &sweep, const std::vector<std::pair<std::uint64_t, std::uint64_t>> &work,
              unsigned threads, Outcome &outcome) {
    std::vector<Tally> total(sweep.rows.size());
    const auto start = std::chrono::steady_clock::now();
#if SWEEPS_THREADS
    std::mutex lock;
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned n = 0; n < threads; ++n)
        pool.emplace_back([&] {
            std::vector<Tally> mine(sweep.rows.size());
            for (std::size_t i; (i = next.fetch_add(1)) < work.size();)
                sweep.run(work[i].first, work[i].second, mine);
            std::lock_guard<std::mutex> hold(lock);
            for (std::size_t r = 0; r < mine.size(); ++r) total[r].add(mine[r]);
        });
    for (std::thread &t : pool) t.join();
#else
    (void)threads;
    for (const auto &[lo, hi] : work) sweep.run(lo, hi, total);
#endif
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (std::size_t r = 0; r < total.size(); ++r) {
        const Row &row = sweep.rows[r];
        const Tally &tally = total[r];
        const char *verdict = row.note ? "note" : tally.failed ? "FAILED" : "ok";
        std::printf("%-6s %-62s %-8s %14" PRIu64 " checked %10" PRIu64 " %s\n", verdict,
                    row.name.c_str(), row.kernel.c_str(), tally.checked,
                    tally.failed, row.note ? row.counted : "wrong");
        if (!tally.first.empty()) std::printf("         first: %s\n", tally.first.c_str());
        if (row.note) continue;
        (tally.failed || tally.checked == 0 ? outcome.failed : outcome.passed)++;
    }
    std::printf("         (%.1f s)\n", seconds);
    std::fflush(stdout);
}

int main(int argc, char **argv) {
    bool full = false;
    unsigned lemmas = 0;  // bit n: Lemma n only; none set: all
    unsigned threads = 0;  // 0: one per core
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--full"))
            full = true;
        else if (!std::strcmp(argv[i], "--sample"))
            full = false;
        else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        else if (!std::strcmp(argv[i], "--lemma") && i + 1 < argc)
            lemmas |= 1u << std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--full | --sample] [--threads N] [--lemma 1|2|3|4]...\n",
                         argv[0]);
            return 2;
        }
    }

#if SWEEPS_THREADS
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
#else
    threads = 1;
#endif

    const std::vector<const Kernels *> all = allKernels(), vec = vectorKernels();
    std::printf("%s run: %s bit patterns, %u threads, kernels:", full ? "full" : "sample",
                full ? "all 2^32" : "a fixed sample of the", threads);
    for (const Kernels *k : all) std::printf(" %s", k->name);
    std::printf("\n");

    // The amounts: zero, the smallest double and float, small and plain
    // ones, the example's awkward product, the top of the float and double
    // ranges; for the filter also negative, infinite and NaN ones and the
    // edge where a double rounds up to +inf as a float; for the keys
    // negative ones too (the dense path takes any finite amount); for the
    // bounds none negative (the circle takes none).
    const double tiny = std::numeric_limits<double>::denorm_min();
    // The filter's pairs: every extreme with the awkward product, the
    // smallest double and a large amount; every other amount (zero, small,
    // one just above a float, the edge where a double rounds up to +inf as a
    // float, +inf, negative, NaN) with a price near 0.75 and a negative one.
    std::vector<std::pair<float, double>> filterPairs;
    for (float b : {0x1.7ffffep-1f, 100.25f, 0x1p-149f, -0.0f, -3.5f, kFloatMax, kInfF, -kInfF})
        for (double r : {kAwkward, tiny, 1e30}) filterPairs.push_back({b, r});
    for (double r : {0.0, 0.01, 1 + 0x1p-30, static_cast<double>(kFloatMax) + 0x1p103, kInfD,
                     -0.5, kNanD})
        for (float b : {0x1.7ffffep-1f, -3.5f}) filterPairs.push_back({b, r});
    std::vector<double> filterAmounts;
    for (const auto &p : filterPairs) filterAmounts.push_back(p.second);
    const std::vector<double> extremeAmounts = {0.0, tiny, 0.01, kAwkward, 1e30,
                                                static_cast<double>(kFloatMax) + 0x1p103};
    const std::vector<double> keyAmounts = {0.0, tiny, 0x1p-149, 0.01, kAwkward, 3,
                                            static_cast<double>(kFloatMax), 1e300, -1,
                                            -static_cast<double>(kFloatMax)};
    const std::vector<double> boundAmounts = {0.0, tiny, 0x1p-149, 1e-30, 0.01, kAwkward,
                                              1, 3, 0x1p100, 1e300};

    // Lemma 4's amounts: over every bit pattern, zero both ways, the smallest
    // double, 1e-30, a tick of 0.01 and 5 and 25 of them as a host works them
    // out, the awkward product, 2^100 (under one float step of the top
    // binade), 1e300 (beyond 2^23 steps of every binade), and a negative and
    // a NaN amount, which no group may take. Then the ties: over binade e
    // alone, r = (n - 2^-30) u, where N steps from n to n + 1, and the
    // doubles either side, for n from 1 to 2^23 (whose tie is the double
    // just below 2^23 u and whose upper neighbour is 2^23 u itself, where
    // binadeOf gives none).
    std::vector<BinadeAmount> binadeAmounts;
    for (double r : {0.0, -0.0, tiny, 1e-30, 0.01, 0.01 * 5, 0.01 * 25, kAwkward, 0x1p100, 1e300,
                     -1.0, kNanD})
        binadeAmounts.push_back({r, 0, 255});
    std::vector<std::uint32_t> binadeCentres;  // the sample's windows for the ties
    for (int e : {1, 100, 127, 134, 150, 254}) {
        const std::uint32_t floor = static_cast<std::uint32_t>(e) << 23;
        binadeCentres.insert(binadeCentres.end(), {floor, floor + (1u << 22), floor + 0x7fffffu});
        for (std::int32_t n : {1, 2, 3, 1000, (1 << 22) + 1, (1 << 23) - 1, 1 << 23}) {
            const double tie = std::ldexp(n - 0x1p-30, e - 150);
            for (double r : {nextDown(tie), tie, nextUp(tie)}) binadeAmounts.push_back({r, e, e});
            // Where q and p leave the binade.
            if (n < (1 << 23))
                binadeCentres.insert(binadeCentres.end(),
                                     {floor + 0x7fffffu - static_cast<std::uint32_t>(n),
                                      floor + static_cast<std::uint32_t>(n)});
        }
    }

    if (!lemmas) lemmas = ~0u;
    std::vector<double> awkward = filterAmounts;
    awkward.insert(awkward.end(), boundAmounts.begin(), boundAmounts.end());
    const auto work = ranges(full, awkward);
    std::vector<double> binadeAwkward;
    for (const BinadeAmount &a : binadeAmounts)
        if (a.lo == 0) binadeAwkward.push_back(a.r);
    const auto binadeWork = ranges(full, binadeAwkward, binadeCentres);

    std::vector<std::pair<std::unique_ptr<Sweep>, const decltype(work) *>> all_sweeps;
    if (!vec.empty() && (lemmas & 2)) {
        all_sweeps.push_back({std::make_unique<FloatAtMost>(vec), &work});
        all_sweeps.push_back({std::make_unique<FilterEveryPrice>(vec, filterPairs), &work});
        all_sweeps.push_back({std::make_unique<FilterEveryExtreme>(vec, extremeAmounts), &work});
    }
    if (lemmas & 4) {
        all_sweeps.push_back({std::make_unique<OrderKeys>(all), &work});
        all_sweeps.push_back({std::make_unique<ThresholdKeys>(all, keyAmounts), &work});
    }
    if (lemmas & 8) all_sweeps.push_back({std::make_unique<Bounds>(all, boundAmounts), &work});
    if (lemmas & 16)
        all_sweeps.push_back({std::make_unique<BinadeBounds>(all, binadeAmounts), &binadeWork});

    Outcome outcome;
    const auto start = std::chrono::steady_clock::now();
    for (auto &[sweep, w] : all_sweeps) runSweep(*sweep, *w, threads, outcome);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s run took %.1f s on %u threads\n", full ? "full" : "sample", seconds, threads);
    std::printf("%d passed, %d failed\n", outcome.passed, outcome.failed);
    return outcome.failed ? 1 : 0;
}

}  // namespace
}  // namespace sweeps

int main(int argc, char **argv) { return sweeps::main(argc, argv); }
