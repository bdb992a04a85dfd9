"""swings() and as_of(): the swing table's fields against the pivots and
the line they come from, and the per-bar view against calls over each
prefix alone (its causal promise) and against a tracker fed bar by bar, in
every way of giving the reversal; pandas frames and, without pandas,
structured arrays."""
import json
import subprocess
import sys

import numpy as np
import pytest

import morvalen
from conftest import STYLES, bits, need, random_series

H = [10, 11, 12, 11, 9, 10, 13]
L = [9, 10, 11, 10, 8, 9, 12]
SWING_COLUMNS = ["bar", "time", "price", "kind", "label", "confirmed", "confirmed_time",
                 "change", "change_pct", "change_ticks", "bars", "retracement", "running"]
AS_OF_COLUMNS = ["pivot_bar", "pivot_price", "pivot_kind", "confirmed_here", "direction",
                 "extreme"]


def reversals(rng, highs, lows, style):
    """The three ways, each as the keywords of a call over bars 0..n-1."""
    n = len(highs)
    if style == "grid":
        amounts = (rng.integers(0, 8, n) * 0.25).astype(np.float32)
    else:
        span = np.abs(highs.astype(np.float64) - lows.astype(np.float64))
        span = np.where(np.isfinite(span), span, 1.0)
        amounts = (span * rng.uniform(1, 8) * rng.uniform(0.8, 1.25, n)).astype(np.float32)
    ticks = float(rng.choice([0, 1, 2, 5]))
    tick_value = float(rng.choice([0.25, 0.5, 1]))
    p = float(rng.choice([0, 1, 2.5, 5, rng.uniform(0, 6)]))
    return [("ticks", lambda k: {"ticks": ticks, "tick_value": tick_value}),
            ("percent", lambda k: {"percent": p}),
            ("amount", lambda k: {"amount": amounts[:k]})]


def series(seed, count, nan=False):
    rng = np.random.default_rng(seed)
    for i in range(count):
        style = STYLES[i % len(STYLES)]
        n = int(rng.choice([1, 2, 3, 6, 20, 150, 800]))
        highs, lows = random_series(rng, n, style)
        ways = reversals(rng, highs, lows, style)
        if nan and i % 3 == 0 and n > 2:
            # NaN prices, outside the contract, still get what the calls give.
            where = rng.integers(0, n, 3)
            highs[where[0]] = np.nan
            lows[where[1]] = np.nan
            lows[where[2]] = -np.inf
        for name, given in ways:
            yield f"{style} n={n} {name}", rng, highs, lows, given


def float_bits_equal(a, b):
    a, b = np.asarray(a, np.float64), np.asarray(b, np.float64)
    return a.shape == b.shape and bool(np.all((a.view(np.uint64) == b.view(np.uint64))
                                              | (np.isnan(a) & np.isnan(b))))


@pytest.mark.parametrize("seed", range(3))
def test_the_swing_table_holds_the_pivots_and_what_follows_from_them(seed):
    pd = need("pandas", "python3-pandas")
    for what, _, highs, lows, given in series(seed, 60):
        kw = given(len(highs))
        table = morvalen.swings(highs, lows, **kw)
        p = morvalen.pivots(highs, lows, **kw)
        line = morvalen.zigzag(highs, lows, **kw)
        k = len(p.bar)
        expected = [c for c in SWING_COLUMNS if c != "change_ticks" or "ticks" in kw]
        assert list(table.columns) == expected, what
        assert len(table) == k, what
        assert table["bar"].tolist() == p.bar.tolist(), what
        assert table["time"].tolist() == p.bar.tolist(), what
        assert np.array_equal(bits(table["price"].to_numpy()), bits(p.price)), what
        assert table["kind"].tolist() == p.kind.tolist(), what
        assert table["confirmed"].tolist() == p.confirmed.tolist(), what
        confirmed_time = table["confirmed_time"]
        assert [None if x is pd.NA else x for x in confirmed_time.tolist()] == \
            [None if c < 0 else c for c in p.confirmed.tolist()], what
        # Each row's price is its bar's own high or low, and the line
        # passes through it.
        own = np.where(p.kind > 0, highs[p.bar], lows[p.bar]) if k else np.empty(0, np.float32)
        assert np.array_equal(bits(own), bits(p.price)), what
        assert np.array_equal(bits(line[p.bar]), bits(p.price)), what

        price = [float(x) for x in p.price]
        for i in range(k):
            row = table.iloc[i]
            same_kind = [j for j in range(i) if p.kind[j] == p.kind[i]]
            if not same_kind:
                want = ""
            elif p.kind[i] > 0:
                want = "HH" if price[i] > price[same_kind[-1]] else "LH"
            else:
                want = "LL" if price[i] < price[same_kind[-1]] else "HL"
            assert row["label"] == want, f"{what} row {i}"
            assert bool(row["running"]) == (i == k - 1), f"{what} row {i}"
            if i == 0:
                assert row["bars"] is pd.NA
                assert all(np.isnan(row[c]) for c in expected
                           if c in ("change", "change_pct", "change_ticks", "retracement"))
                continue
            change = price[i] - price[i - 1]
            assert row["bars"] == p.bar[i] - p.bar[i - 1]
            assert float_bits_equal(row["change"], change), f"{what} row {i}"
            with np.errstate(divide="ignore", invalid="ignore"):
                assert float_bits_equal(row["change_pct"],
                                        np.float64(change) / abs(price[i - 1]) * 100)
                if "ticks" in kw:
                    assert float_bits_equal(row["change_ticks"], np.float64(change) /
                                            float(np.float32(kw["tick_value"])))
                if i >= 2:
                    before = price[i - 1] - price[i - 2]
                    assert float_bits_equal(row["retracement"],
                                            np.float64(abs(change)) / abs(before))
                else:
                    assert np.isnan(row["retracement"])


def test_the_swing_table_of_the_worked_example():
    pd = need("pandas", "python3-pandas")
    index = pd.date_range("2024-01-01", periods=7, freq="D")
    table = morvalen.swings(pd.Series(H, index), pd.Series(L, index), 2, 1)
    assert table["time"].tolist() == list(index[[0, 2, 4, 6]])
    assert table["confirmed_time"].tolist()[:3] == list(index[[1, 4, 6]])
    assert table["confirmed_time"].isna().tolist() == [False, False, False, True]
    assert table["label"].tolist() == ["", "", "LL", "HH"]
    assert table["change"].tolist()[1:] == [3, -4, 5]
    assert table["change_pct"].tolist()[1:] == [3 / 9 * 100, -4 / 12 * 100, 62.5]
    assert table["change_ticks"].tolist()[1:] == [3, -4, 5]
    assert table["retracement"].tolist()[2:] == [4 / 3, 5 / 4]
    assert table["elapsed"].tolist()[1:] == [pd.Timedelta(days=2)] * 3
    assert table["running"].tolist() == [False, False, False, True]
    assert dict(table.dtypes.astype(str)) == {
        "bar": "int64", "time": "datetime64[ns]", "price": "float32", "kind": "int8",
        "label": "object", "confirmed": "int64", "confirmed_time": "datetime64[ns]",
        "change": "float64", "change_pct": "float64", "change_ticks": "float64",
        "bars": "Int64", "elapsed": "timedelta64[ns]", "retracement": "float64",
        "running": "bool"}
    # An index that is not times labels the rows but gives no elapsed.
    labelled = morvalen.swings(pd.Series(H, list("abcdefg")), L, percent=20)
    assert labelled["time"].tolist() == ["a", "c", "e", "g"]
    assert labelled["confirmed_time"].tolist()[:3] == ["b", "e", "f"]
    assert "elapsed" not in labelled and "change_ticks" not in labelled
    numbered = morvalen.swings(pd.Series(H, range(100, 107)), L, amount=[2] * 7)
    assert numbered["confirmed_time"].tolist() == [101, 104, 106, pd.NA]
    empty = morvalen.swings([10, 9.5], [9, 9], 2, 1)
    assert len(empty) == 0 and list(empty.columns) == SWING_COLUMNS


def test_as_of_of_the_worked_example():
    pd = need("pandas", "python3-pandas")
    index = pd.date_range("2024-01-01", periods=7, freq="D")
    view = morvalen.as_of(pd.Series(H, index), pd.Series(L, index), 2, 1)
    assert view.index.equals(index) and list(view.columns) == AS_OF_COLUMNS
    assert view["pivot_bar"].tolist() == [-1, 0, 0, 0, 2, 2, 4]
    assert view["pivot_kind"].tolist() == [0, -1, -1, -1, 1, 1, -1]
    assert view["confirmed_here"].tolist() == [False, True, False, False, True, False, True]
    assert view["direction"].tolist() == [0, 1, 1, 1, -1, -1, 1]
    assert view["extreme"].tolist()[1:] == [11, 12, 12, 8, 8, 13]
    assert np.isnan(view["extreme"].iloc[0]) and np.isnan(view["pivot_price"].iloc[0])
    assert dict(view.dtypes.astype(str)) == {
        "pivot_bar": "int64", "pivot_price": "float32", "pivot_kind": "int8",
        "confirmed_here": "bool", "direction": "int8", "extreme": "float32"}


def as_rows(view):
    """The view's rows, floats as their bits, for comparing rows exactly."""
    cols = [np.asarray(view[c]) for c in AS_OF_COLUMNS]
    cols = [bits(c) if c.dtype == np.float32 else c for c in cols]
    return [tuple(int(c[i]) for c in cols) for i in range(len(cols[0]))]


def known_on(p, t):
    """What pivots() over bars 0..t says a rule on bar t knows, as an as_of
    row: the last fixed pivot, whether one was fixed on t, and the running
    far end's kind and price."""
    fixed = p.confirmed >= 0
    nan = int(bits(np.float32(np.nan)))
    if fixed.any():
        last = np.flatnonzero(fixed)[-1]
        pivot = (int(p.bar[last]), int(bits(p.price[last])), int(p.kind[last]))
    else:
        pivot = (-1, nan, 0)
    here = int(bool((p.confirmed == t).any()))
    if len(p.bar):
        return pivot + (here, int(p.kind[-1]), int(bits(p.price[-1])))
    return pivot + (here, 0, nan)


def nan_alike(rows):
    """NaN bits of any payload as one (pivot_price, extreme)."""
    def one(w):
        return 0x7FC00000 if (w & 0x7F800000) == 0x7F800000 and w & 0x7FFFFF else w
    return [(a, one(b), c, d, e, one(f)) for a, b, c, d, e, f in rows]


@pytest.mark.parametrize("seed", range(4))
def test_as_of_on_a_bar_is_what_a_call_over_the_bars_so_far_gives(seed):
    # The causal promise, at random bars, in every way of giving the
    # reversal, NaN prices included.
    for what, rng, highs, lows, given in series(50 + seed, 40, nan=True):
        n = len(highs)
        whole = nan_alike(as_rows(morvalen.as_of(highs, lows, **given(n))))
        assert len(whole) == n
        for t in sorted({0, n - 1, *rng.integers(0, n, 6).tolist()}):
            k = t + 1
            alone = nan_alike(as_rows(morvalen.as_of(highs[:k], lows[:k], **given(k))))
            assert alone[t] == whole[t], f"{what} t={t}"
            p = morvalen.pivots(highs[:k], lows[:k], **given(k))
            assert nan_alike([known_on(p, t)])[0] == whole[t], f"{what} t={t}"


@pytest.mark.parametrize("highs, lows", [
    ([], []),
    ([10], [9]),
    ([10, 9.5, 9.5], [9, 8.5, 8.5]),                   # no event
    ([10, 9.5, 9, 12], [9, 6, 5, 11]),                 # the first event turns down
    # Zeros of both signs compare equal: a tie moves the far end, and its
    # price is the later bar's, sign and all.
    ([-1, 0.0, -0.0, -0.5], [-2, -1, -1, -1]),
    ([-1, 0.0, -0.0, 2.0, 1.0, 1.0], [-2, -1, -1, 0.0, -0.0, 0.0]),
    ([5, 4, 4, 4], [4, -0.0, 0.0, -0.0]),
])
def test_as_of_at_the_edges(highs, lows):
    h, lo = np.array(highs, np.float32), np.array(lows, np.float32)
    for given in ({"ticks": 2, "tick_value": 0.5}, {"percent": 50}, {"amount": np.ones(len(h))}):
        rows = as_rows(morvalen.as_of(h, lo, **given))
        assert len(rows) == len(h)
        for t in range(len(h)):
            part = {k: (v[:t + 1] if k == "amount" else v) for k, v in given.items()}
            assert rows[t] == known_on(morvalen.pivots(h[:t + 1], lo[:t + 1], **part), t), \
                (given, t)


@pytest.mark.parametrize("style", STYLES)
def test_as_of_row_by_row_against_a_tracker_fed_bar_by_bar(style):
    rng = np.random.default_rng(len(style) + 70)
    highs, lows = random_series(rng, 4000, style)
    for name, given in reversals(rng, highs, lows, style):
        kw = given(4000)
        rows = as_rows(morvalen.as_of(highs, lows, **kw))
        t = (morvalen.Tracker(amount=True) if name == "amount" else morvalen.Tracker(**kw))
        for i in range(4000):
            t.update(highs[i], lows[i], **({"amount": kw["amount"][i]} if name == "amount"
                                            else {}))
            assert rows[i] == known_on(t.pivots(), i), f"{style} {name} bar {i}"


def without_pandas(source):
    """What the source prints as JSON in a Python where pandas cannot be
    imported."""
    script = "import sys; sys.modules['pandas'] = None\nimport json, morvalen\n" + source
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def test_without_pandas_the_tables_are_structured_arrays():
    shown = without_pandas(
        "import numpy as np\n"
        "h, l = [10, 11, 12, 11, 9, 10, 13], [9, 10, 11, 10, 8, 9, 12]\n"
        "s = morvalen.swings(h, l, 2, 1)\n"
        "a = morvalen.as_of(h, l, amount=np.full(7, 2.0))\n"
        "assert isinstance(s, np.ndarray) and isinstance(a, np.ndarray)\n"
        "print(json.dumps({'swings': [[n, s.dtype[n].str] for n in s.dtype.names],\n"
        "                  'as_of': [[n, a.dtype[n].str] for n in a.dtype.names],\n"
        "                  'rows': [[None if v != v else v for v in r] for r in s.tolist()],\n"
        "                  'view': [[None if v != v else v for v in r] for r in a.tolist()]}))\n")
    assert shown["swings"] == [
        ["bar", "<i8"], ["time", "<i8"], ["price", "<f4"], ["kind", "|i1"], ["label", "<U2"],
        ["confirmed", "<i8"], ["confirmed_time", "<i8"], ["change", "<f8"],
        ["change_pct", "<f8"], ["change_ticks", "<f8"], ["bars", "<i8"],
        ["retracement", "<f8"], ["running", "|b1"]]
    assert shown["rows"] == [
        [0, 0, 9.0, -1, "", 1, 1, None, None, None, -1, None, False],
        [2, 2, 12.0, 1, "", 4, 4, 3.0, 3 / 9 * 100, 3.0, 2, None, False],
        [4, 4, 8.0, -1, "LL", 6, 6, -4.0, -4 / 12 * 100, -4.0, 2, 4 / 3, False],
        [6, 6, 13.0, 1, "HH", -1, -1, 5.0, 62.5, 5.0, 2, 1.25, True]]
    assert shown["as_of"] == [["pivot_bar", "<i8"], ["pivot_price", "<f4"],
                              ["pivot_kind", "|i1"], ["confirmed_here", "|b1"],
                              ["direction", "|i1"], ["extreme", "<f4"]]
    assert [r[0] for r in shown["view"]] == [-1, 0, 0, 0, 2, 2, 4]
    assert [r[5] for r in shown["view"]] == [None, 11, 12, 12, 8, 8, 13]
