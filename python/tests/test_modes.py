"""The reversal as a percent of the swing extreme and as an amount a bar:
the golden cases bit for bit, random series against the independent model
and against the C API library itself, trackers fed in pieces against the
one call, and every bad way of giving them refused by name."""
import copy
import pickle

import numpy as np
import pytest

import morvalen
import pivot_model
from conftest import STYLES, bits, golden_modes, need, random_series
from test_tracker import forming, same_pivots

GOLDEN = golden_modes()
H = np.array([10, 11, 12, 11, 9, 10, 13], dtype=np.float32)
L = np.array([9, 10, 11, 10, 8, 9, 12], dtype=np.float32)


def way(case):
    """The keyword that gives a case's reversal, and the model's."""
    if "percent" in case:
        return {"percent": case["percent"]}, pivot_model.percent(case["percent"])
    return {"amount": case["amounts"]}, pivot_model.per_bar(case["amounts"])


def expected_line(expect):
    return [np.nan if e == "-" else np.uint32(int(e, 16)).view(np.float32) for e in expect]


def same_line(line, expect):
    """Bits equal where a line is drawn, NaN where none is."""
    got = bits(line)
    for g, e in zip(got, expect):
        if e == "-":
            if not ((g & 0x7F800000) == 0x7F800000 and g & 0x7FFFFF):
                return False
        elif g != int(e, 16):
            return False
    return len(got) == len(expect)


def rows(p):
    return [(int(b), int(bits(pr)), int(k), int(c)) for b, pr, k, c in zip(*p)]


def model_rows(highs, lows, reversal):
    return [(b, int(bits(np.float32(pr))), k, c)
            for b, pr, k, c in pivot_model.pivots(highs, lows, reversal)]


@pytest.mark.parametrize("case", GOLDEN, ids=[c["name"] for c in GOLDEN])
def test_golden_case(case):
    highs, lows, expect = case["highs"], case["lows"], case["expect"]
    given, model = way(case)
    # The case's pivots, each priced with its bar's own high or low.
    pivots = [(b, int(bits(highs[b] if k > 0 else lows[b])), k, c) for b, k, c in case["pivots"]]
    # The model is what the random series are held to: the table first.
    assert model_rows(highs, lows, model) == pivots
    with np.errstate(invalid="ignore", over="ignore"):
        drawn = pivot_model.line_through([p[0] for p in pivots],
                                         [np.uint32(p[1]).view(np.float32) for p in pivots],
                                         len(highs))
    assert same_line(drawn, expect)

    assert rows(morvalen.pivots(highs, lows, **given)) == pivots
    assert same_line(morvalen.zigzag(highs, lows, **given), expect)
    out = np.full(len(highs), -7.5, dtype=np.float32)
    morvalen.zigzag(highs, lows, out=out, **given)
    assert all(o == -7.5 if e == "-" else bits(o) == int(e, 16) for o, e in zip(out, expect))
    # Fed bar by bar, the tracker ends where the one call does.
    t = (morvalen.Tracker(percent=case["percent"]) if "percent" in case
         else morvalen.Tracker(amount=True))
    for i in range(len(highs)):
        extra = {} if "percent" in case else {"amount": case["amounts"][i]}
        t.update(highs[i], lows[i], **extra)
    assert rows(t.pivots()) == pivots
    assert same_line(t.line(), expect)


def random_amounts(rng, highs, lows, style):
    """Amounts a bar of the series' own scale: a multiple of a rolling mean
    of the bars' ranges, an ATR as a user computes it; on the grid, multiples
    of its step, so that thresholds are met exactly; some zeros."""
    n = len(highs)
    if style == "grid":
        a = rng.integers(0, 8, n) * 0.25
    else:
        span = np.abs(highs.astype(np.float64) - lows.astype(np.float64))
        mean = np.convolve(span, np.ones(5) / 5)[:n]
        a = mean * rng.uniform(0.5, 6) * rng.uniform(0.8, 1.25, n)
    a[rng.random(n) < 0.03] = 0
    return np.abs(a).astype(np.float32)


def random_percent(rng, style):
    if style == "grid":
        # Prices near 10 on a 0.25 grid: these percents meet it exactly.
        return float(rng.choice([0, 2.5, 5, 10, 20]))
    return float(rng.choice([0, 0.5, 1, 2, 5, rng.uniform(0, 8)]))


def random_cases(seed, count, nan=False):
    """(what, highs, lows, keyword, model reversal, C reversal, amounts)."""
    rng = np.random.default_rng(seed)
    for i in range(count):
        style = STYLES[i % len(STYLES)]
        n = int(rng.choice([1, 2, 3, 5, 17, 64, 300, 2000]))
        if i % 50 == 0:
            n = int(rng.integers(33000, 70000))  # past the size that uses AVX
        highs, lows = random_series(rng, n, style)
        if i % 2:
            p = random_percent(rng, style)
            case = (f"{style} n={n} percent={p!r}", highs, lows, {"percent": p},
                    pivot_model.percent(p), (1, 0, 0, p), None)
        else:
            a = random_amounts(rng, highs, lows, style)
            case = (f"{style} n={n} amounts", highs, lows, {"amount": a},
                    pivot_model.per_bar(a), (2, 0, 0, 0.0), a)
        if nan and i % 4 < 2 and n > 2:
            # Outside the contract, yet the package must give the library's
            # bits for these too.
            where = rng.integers(0, n, 3)
            highs[where[0]] = np.nan
            lows[where[1]] = np.nan
            highs[where[2]] = np.inf
        yield case


@pytest.mark.parametrize("seed", range(4))
def test_random_series_match_the_model(seed):
    for what, highs, lows, given, model, _, _ in random_cases(seed, 300):
        p = morvalen.pivots(highs, lows, **given)
        assert rows(p) == model_rows(highs, lows, model), what
        line = morvalen.zigzag(highs, lows, **given)
        assert np.array_equal(bits(line), bits(pivot_model.line_through(p.bar, p.price,
                                                                         len(highs)))), what


@pytest.mark.parametrize("seed", range(3))
def test_random_series_give_the_native_librarys_bits(seed, c_api):
    for what, highs, lows, given, _, reversal, amounts in random_cases(100 + seed, 200,
                                                                       nan=True):
        n = len(highs)
        prefill = np.random.default_rng(n).normal(size=n).astype(np.float32)
        expect = c_api.line(highs, lows, amounts, reversal, prefill.copy())
        out = prefill.copy()
        assert morvalen.zigzag(highs, lows, out=out, **given) is out
        assert np.array_equal(bits(out), bits(expect)), what
        # Converted inputs, and the line drawn over the highs themselves.
        wide = {k: (v.astype(np.float64) if k == "amount" else v) for k, v in given.items()}
        fresh = morvalen.zigzag(highs.astype(np.float64), lows.tolist(), **wide)
        c_fresh = c_api.line(highs, lows, amounts, reversal, np.full(n, np.nan, np.float32))
        assert np.array_equal(bits(fresh), bits(c_fresh)), what
        h = highs.copy()
        ch = c_api.line(highs.copy(), lows, amounts, reversal, highs.copy())
        morvalen.zigzag(h, lows, out=h, **given)
        assert np.array_equal(bits(h), bits(ch)), f"{what} out=highs"
        got = morvalen.pivots(highs, lows, **given)
        want = c_api.pivots(highs, lows, amounts, reversal)
        assert [list(a) for a in (got.bar, bits(got.price), got.kind, got.confirmed)] == \
            [list(a) for a in (want[0], bits(want[1]), want[2], want[3])], what


def test_an_equal_amount_a_bar_is_the_fixed_amount():
    rng = np.random.default_rng(21)
    for style in STYLES:
        highs, lows = random_series(rng, 5000, style)
        assert same_pivots(morvalen.pivots(highs, lows, 3, 0.5),
                           morvalen.pivots(highs, lows, amount=np.full(5000, 1.5)))


def test_the_percent_is_taken_as_the_double_given():
    # 99.9 % of 100 leaves a threshold of 0.1 - 1.4e-14; as a float, 99.9
    # would leave 0.099999847. A low between the two turns the line only
    # with the percent as given.
    low = np.float32(0.09999995)
    highs, lows = [100, 99], [99, low]
    p = morvalen.pivots(highs, lows, percent=99.9)
    assert rows(p) == model_rows(highs, lows, pivot_model.percent(99.9))
    assert p.bar.tolist() == [0, 1] and p.confirmed.tolist() == [1, -1]
    assert model_rows(highs, lows, pivot_model.percent(float(np.float32(99.9)))) == []


def tracker_and_call(rng, mode, style, highs, lows):
    """A tracker of the mode, and the one call it must equal over bars 0..n-1
    with amounts[:n]."""
    if mode == "percent":
        p = random_percent(rng, style)
        return morvalen.Tracker(percent=p), None, \
            lambda n, h, lo: (morvalen.pivots(h, lo, percent=p), morvalen.zigzag(h, lo, percent=p))
    amounts = random_amounts(rng, highs, lows, style)
    return morvalen.Tracker(amount=True), amounts, \
        lambda n, h, lo: (morvalen.pivots(h, lo, amount=amounts[:n]),
                          morvalen.zigzag(h, lo, amount=amounts[:n]))


def check(t, call, highs, lows):
    n = len(t)
    p, line = call(n, highs[:n], lows[:n])
    assert same_pivots(t.pivots(), p)
    assert np.array_equal(bits(t.line()), bits(line))


@pytest.mark.parametrize("mode", ["percent", "amount"])
@pytest.mark.parametrize("seed", range(20))
def test_trackers_cut_at_random_with_forming_bars_give_the_one_call(mode, seed):
    rng = np.random.default_rng(1000 + seed)
    style = STYLES[seed % len(STYLES)]
    n = int(rng.integers(1, 1500))
    highs, lows = random_series(rng, n, style)
    t, amounts, call = tracker_and_call(rng, mode, style, highs, lows)

    def given(a, b):
        return {} if amounts is None else {"amount": amounts[a:b]}

    at = 0
    while at < n:
        k = int(min(n - at, rng.choice([1, 1, 1, 2, 7, 64, 300])))
        if rng.random() < 0.3:
            # The last bar forms tick by tick, its amount moving with it,
            # before it closes on its final values.
            ticks_of_bar = forming(rng, highs[at + k - 1], lows[at + k - 1])
            h0 = np.append(highs[at:at + k - 1], ticks_of_bar[0][0])
            l0 = np.append(lows[at:at + k - 1], ticks_of_bar[0][1])
            extra = given(at, at + k)
            if amounts is not None:
                extra["amount"] = np.append(amounts[at:at + k - 1], rng.uniform(0, 3))
            t.update(h0, l0, **extra)
            for h, lo in ticks_of_bar[1:]:
                one = {} if amounts is None else {"amount": np.float32(rng.uniform(0, 3))}
                t.update(h, lo, replace_last=True, **one)
            last = {} if amounts is None else {"amount": amounts[at + k - 1]}
            t.update(highs[at + k - 1], lows[at + k - 1], replace_last=True, **last)
        elif k == 1:
            last = {} if amounts is None else {"amount": float(amounts[at])}
            t.update(float(highs[at]), float(lows[at]), **last)
        else:
            t.update(highs[at:at + k], lows[at:at + k], **given(at, at + k))
        at += k
        if rng.random() < 0.1:
            check(t, call, highs, lows)
    check(t, call, highs, lows)


@pytest.mark.parametrize("mode", ["percent", "amount"])
def test_a_tracker_pickles_and_copies_with_its_mode(mode):
    rng = np.random.default_rng(31)
    highs, lows = random_series(rng, 3000, "walk")
    t, amounts, call = tracker_and_call(rng, mode, "walk", highs, lows)

    def given(a, b):
        return {} if amounts is None else {"amount": amounts[a:b]}

    t.update(highs[:2000], lows[:2000], **given(0, 2000))
    t.update(highs[2000] + 1, lows[2000], **({} if amounts is None else {"amount": 2.0}))
    for other in (pickle.loads(pickle.dumps(t)), copy.copy(t), copy.deepcopy(t)):
        assert repr(other) == repr(t)
        other.update(highs[2000:], lows[2000:], replace_last=True, **given(2000, 3000))
        check(other, call, highs, lows)
        with pytest.raises(ValueError, match=r"\bamount\b"):
            # The mode came along: amounts are wanted exactly when they were.
            other.update(1.0, 0.5, **({"amount": 1.0} if amounts is None else {}))
    assert len(t) == 2001


def bad_amount(at, value):
    a = np.ones(7, np.float32) if not isinstance(value, float) or abs(value) < 1e38 \
        else np.ones(7)
    a[at] = value
    return a


# (what, call, error, a pattern the message must hold)
BAD = [
    ("percent NaN", lambda: morvalen.pivots(H, L, percent=float("nan")), ValueError,
     r"\bpercent\b"),
    ("percent infinite", lambda: morvalen.zigzag(H, L, percent=np.inf), ValueError,
     r"\bpercent\b"),
    ("percent negative", lambda: morvalen.pivots(H, L, percent=-1), ValueError, r"\bpercent\b"),
    ("percent too big for a double", lambda: morvalen.pivots(H, L, percent=10**400), ValueError,
     r"\bpercent\b"),
    ("percent text", lambda: morvalen.pivots(H, L, percent="5"), TypeError, r"\bpercent\b"),
    ("percent bool", lambda: morvalen.pivots(H, L, percent=True), TypeError, r"\bpercent\b"),
    ("amount NaN on bar 3", lambda: morvalen.pivots(H, L, amount=bad_amount(3, np.nan)),
     ValueError, r"\bamount\b.*\bbar 3\b"),
    ("amount negative on bar 0", lambda: morvalen.zigzag(H, L, amount=bad_amount(0, -0.5)),
     ValueError, r"\bamount\b.*\bbar 0\b"),
    ("amount infinite on bar 6", lambda: morvalen.zigzag(H, L, amount=bad_amount(6, np.inf)),
     ValueError, r"\bamount\b.*\bbar 6\b"),
    ("amount beyond a float on bar 2", lambda: morvalen.pivots(H, L, amount=bad_amount(2, 1e39)),
     ValueError, r"\bamount\b.*\bbar 2\b.*float"),
    ("amount one number", lambda: morvalen.pivots(H, L, amount=2.0), ValueError, r"\bamount\b"),
    ("amount another length", lambda: morvalen.pivots(H, L, amount=np.ones(6)), ValueError,
     r"\bamount\b"),
    ("amount 2-D", lambda: morvalen.pivots(H, L, amount=np.ones((7, 1))), ValueError,
     r"\bamount\b"),
    ("amount text", lambda: morvalen.pivots(H, L, amount=["a"] * 7), TypeError, r"\bamount\b"),
    ("no reversal", lambda: morvalen.pivots(H, L), TypeError, r"ticks.*percent.*amount"),
    ("ticks without tick_value", lambda: morvalen.zigzag(H, L, 2), TypeError, r"\btick_value\b"),
    ("tick_value without ticks", lambda: morvalen.pivots(H, L, tick_value=1), TypeError,
     r"\bticks\b"),
    ("ticks and percent", lambda: morvalen.pivots(H, L, 2, 1, percent=5), TypeError,
     r"ticks.*percent.*one way"),
    ("percent and amount", lambda: morvalen.zigzag(H, L, percent=5, amount=np.ones(7)),
     TypeError, r"percent and amount.*one way"),
    ("swings: two ways", lambda: morvalen.swings(H, L, 2, 1, amount=np.ones(7)), TypeError,
     r"one way"),
    ("as_of: percent NaN", lambda: morvalen.as_of(H, L, percent=np.nan), ValueError,
     r"\bpercent\b"),
    ("as_of: amount negative on bar 5", lambda: morvalen.as_of(H, L, amount=bad_amount(5, -1.0)),
     ValueError, r"\bamount\b.*\bbar 5\b"),
    ("Tracker: percent negative", lambda: morvalen.Tracker(percent=-2), ValueError,
     r"\bpercent\b"),
    ("Tracker: two ways", lambda: morvalen.Tracker(2, 1, percent=2), TypeError, r"one way"),
    ("Tracker: no way", lambda: morvalen.Tracker(), TypeError, r"ticks.*percent.*amount"),
    ("Tracker: amounts to the constructor", lambda: morvalen.Tracker(amount=np.ones(3)),
     TypeError, r"\bamount\b.*True"),
    ("Tracker: an update without its amount", lambda: morvalen.Tracker(amount=True).update(1, 0),
     ValueError, r"\bamount\b"),
    ("Tracker: bars without their amounts",
     lambda: morvalen.Tracker(amount=True).update(H, L), ValueError, r"\bamount\b"),
    ("Tracker: amounts to a percent tracker",
     lambda: morvalen.Tracker(percent=1).update(H, L, amount=np.ones(7)), ValueError,
     r"\bamount\b.*percent"),
    ("Tracker: an amount to a ticks tracker",
     lambda: morvalen.Tracker(2, 1).update(1, 0, amount=1), ValueError, r"\bamount\b.*ticks"),
    ("Tracker: one bar, a series of amounts",
     lambda: morvalen.Tracker(amount=True).update(1, 0, amount=[1, 2]), ValueError,
     r"\bamount\b"),
    ("Tracker: an amount NaN, named by the tracker's bar", lambda: fed(5).update(
        H, L, amount=bad_amount(4, np.nan)), ValueError, r"\bamount\b.*\bbar 9\b"),
    ("Tracker: the replaced bar's amount negative", lambda: fed(5).update(
        1, 0, replace_last=True, amount=-1), ValueError, r"\bamount\b.*\bbar 4\b"),
    ("Tracker: amounts of another length",
     lambda: morvalen.Tracker(amount=True).update(H, L, amount=np.ones(3)), ValueError,
     r"\bamount\b"),
]


def fed(n):
    t = morvalen.Tracker(amount=True)
    t.update(H[:n], L[:n], amount=np.ones(n))
    return t


@pytest.mark.parametrize("what, call, error, pattern", BAD, ids=[b[0] for b in BAD])
def test_bad_input_is_named(what, call, error, pattern):
    with pytest.raises(error, match=pattern):
        call()


def test_a_refused_amount_changes_nothing():
    t = fed(5)
    before = pickle.dumps(t)
    for bad in (lambda: t.update(H, L, amount=bad_amount(6, np.nan)),
                lambda: t.update(H[0], L[0], replace_last=True, amount=np.inf),
                lambda: t.update(H[0], L[0], amount=-0.25)):
        with pytest.raises(ValueError, match=r"\bamount\b"):
            bad()
        assert pickle.dumps(t) == before
    out = np.full(7, 3.0, np.float32)
    with pytest.raises(ValueError):
        morvalen.zigzag(H, L, out=out, amount=bad_amount(6, -1.0))
    assert (out == 3.0).all()


def test_zero_percent_and_zero_amounts_are_the_zero_amount():
    zero = morvalen.pivots(H, L, 0, 1)
    for given in ({"percent": 0}, {"percent": -0.0}, {"percent": np.float32(0)},
                  {"amount": np.zeros(7)}, {"amount": np.full(7, -0.0)},
                  {"amount": [0] * 7}):
        assert same_pivots(morvalen.pivots(H, L, **given), zero), given


def test_amounts_as_pandas_series():
    pd = need("pandas", "python3-pandas")
    rng = np.random.default_rng(8)
    highs, lows = random_series(rng, 500, "walk")
    index = pd.date_range("2024-03-01", periods=500, freq="h")
    frame = pd.DataFrame({"high": highs, "low": lows}, index=index)
    atr = (frame["high"] - frame["low"]).rolling(14, min_periods=1).mean()
    p = morvalen.pivots(frame["high"], frame["low"], amount=3 * atr)
    assert same_pivots(p, morvalen.pivots(highs, lows, amount=(3 * atr).to_numpy()))
    line = morvalen.zigzag(frame["high"], frame["low"], amount=3 * atr)
    assert isinstance(line, pd.Series) and line.index.equals(index)
    with pytest.raises(ValueError, match=r"\bamount\b.*index"):
        morvalen.pivots(frame["high"], frame["low"], amount=(3 * atr).reset_index(drop=True))
    # A missing amount, as a rolling mean without min_periods gives, is
    # named with its bar and its label.
    with pytest.raises(ValueError, match=r"\bamount on bar 0 \(Timestamp\('2024-03-01"):
        morvalen.pivots(frame["high"], frame["low"], amount=(frame["high"] - frame["low"])
                        .rolling(14).mean())
    nullable = (3 * atr).astype("Float64")
    assert same_pivots(morvalen.pivots(frame["high"], frame["low"], amount=nullable), p)
