"""morvalen.Tracker: fed bar by bar, in pieces of random sizes, with forming
bars replaced on the way, it must give pivots() and line() equal bit for bit
to morvalen.pivots and morvalen.zigzag over the bars seen, which the other
tests hold to the library and to an independent model."""
import copy
import pickle

import numpy as np
import pytest

import morvalen
from conftest import bits, need, random_series
import pivot_model

H = np.array([10, 11, 12, 11, 9, 10, 13], dtype=np.float32)
L = np.array([9, 10, 11, 10, 8, 9, 12], dtype=np.float32)


def same_pivots(a, b):
    return (len(a.bar) == len(b.bar) and np.array_equal(a.bar, b.bar)
            and np.array_equal(bits(a.price), bits(b.price))
            and np.array_equal(a.kind, b.kind) and np.array_equal(a.confirmed, b.confirmed))


def check_against_one_call(t, highs, lows, ticks, tick_value):
    n = len(t)
    assert same_pivots(t.pivots(), morvalen.pivots(highs[:n], lows[:n], ticks, tick_value))
    assert np.array_equal(bits(t.line()), bits(morvalen.zigzag(highs[:n], lows[:n], ticks,
                                                               tick_value)))


def forming(rng, high, low):
    """A few ticks of a bar still forming: anywhere around its final range."""
    top, bottom = max(float(high), float(low)), min(float(high), float(low))
    span = max(top - bottom, 0.5)
    ticks = []
    for _ in range(rng.integers(1, 4)):
        a, b = rng.uniform(bottom - span, top + span, 2)
        ticks.append((np.float32(max(a, b)), np.float32(min(a, b))))
    return ticks


def test_worked_example_bar_by_bar():
    t = morvalen.Tracker(2, 1)
    fixed = [t.update(h, lo) for h, lo in zip(H, L)]
    assert [list(f.bar) for f in fixed] == [[], [0], [], [], [2], [], [4]]
    assert [list(f.confirmed) for f in fixed] == [[], [1], [], [], [4], [], [6]]
    assert t.line().tolist() == [9, 10.5, 12, 10, 8, 10.5, 13]
    assert t.running == (6, np.float32(13), 1)
    assert len(t) == 7
    p = t.pivots()
    assert type(p) is morvalen.Pivots
    assert p.bar.dtype == np.int64 and p.price.dtype == np.float32
    assert p.kind.dtype == np.int8 and p.confirmed.dtype == np.int64
    assert list(p.confirmed) == [1, 4, 6, -1]


def test_a_replaced_bar_withdraws_what_it_had_fixed():
    t = morvalen.Tracker(2, 1)
    t.update(H[:4], L[:4])
    # Bar 4 forming: its low of 8 turns the line down, fixing 12 on bar 2...
    assert list(t.update(9, 8).bar) == [2]
    assert len(t.withdrawn.bar) == 0
    # ...then it trades back up, and the turn has not happened after all.
    assert len(t.update(11.5, 10.5, replace_last=True).bar) == 0
    assert list(t.withdrawn.bar) == [2] and list(t.withdrawn.confirmed) == [4]
    assert list(t.pivots().bar) == [0, 2]
    assert t.running == (2, np.float32(12), 1)
    # The bar closes where it first was: the same pivot fixed again.
    assert list(t.update(9, 8, replace_last=True).bar) == [2]
    check_against_one_call(t, H, L, 2, 1)
    for h, lo in zip(H[5:], L[5:]):
        t.update(h, lo)
    check_against_one_call(t, H, L, 2, 1)


@pytest.mark.parametrize("seed", range(40))
def test_random_cuts_and_forming_bars_give_the_one_calls_result(seed):
    rng = np.random.default_rng(seed)
    style = ("grid", "walk", "turns", "trend", "wild")[seed % 5]
    n = int(rng.integers(1, 1500))
    highs, lows = random_series(rng, n, style)
    ticks, tick_value = [(2, 0.25), (5, 0.1), (0, 1), (3, 1)][seed % 4]
    t = morvalen.Tracker(ticks, tick_value)
    at = 0
    while at < n:
        k = int(min(n - at, rng.choice([1, 1, 1, 2, 7, 64, 300])))
        if rng.random() < 0.3:
            ticks_of_bar = forming(rng, highs[at + k - 1], lows[at + k - 1])
            h0 = np.append(highs[at:at + k - 1], ticks_of_bar[0][0])
            l0 = np.append(lows[at:at + k - 1], ticks_of_bar[0][1])
            t.update(h0, l0)
            for h, lo in ticks_of_bar[1:]:
                t.update(h, lo, replace_last=True)
            t.update(highs[at + k - 1], lows[at + k - 1], replace_last=True)
        else:
            t.update(highs[at:at + k], lows[at:at + k])
        at += k
        if rng.random() < 0.1:
            check_against_one_call(t, highs, lows, ticks, tick_value)
    check_against_one_call(t, highs, lows, ticks, tick_value)
    # The model, written from the rules, agrees too (prices compared as
    # numbers: the model holds them as doubles).
    expected = pivot_model.pivots(highs, lows, pivot_model.amount(ticks, tick_value))
    got = [(int(b), float(p), int(k), int(c)) for b, p, k, c in zip(*t.pivots())]
    assert got == [(b, p, k, c) for b, p, k, c in expected]


def test_update_returns_what_it_fixed_and_pivots_collects_it():
    rng = np.random.default_rng(7)
    highs, lows = random_series(rng, 3000, "turns")
    t = morvalen.Tracker(1, 1)
    collected = []
    for h, lo in zip(highs, lows):
        f = t.update(h, lo)
        collected.extend(zip(f.bar.tolist(), f.confirmed.tolist()))
        if f.bar.size:
            assert (f.confirmed == len(t) - 1).all()
    p = morvalen.pivots(highs, lows, 1, 1)
    assert collected == list(zip(p.bar.tolist(), p.confirmed.tolist()))[:-1]


def test_pickle_and_copy_go_on_as_the_original():
    rng = np.random.default_rng(11)
    highs, lows = random_series(rng, 4000, "walk")
    t = morvalen.Tracker(5, 0.1)
    t.update(highs[:2500], lows[:2500])
    t.update(highs[2500] + 1, lows[2500])
    for other in (pickle.loads(pickle.dumps(t)), copy.copy(t), copy.deepcopy(t)):
        assert len(other) == len(t)
        other.update(highs[2500], lows[2500], replace_last=True)
        other.update(highs[2501:], lows[2501:])
        check_against_one_call(other, highs, lows, 5, 0.1)
    # The original was not touched by its copies.
    assert len(t) == 2501
    t.update(highs[2500], lows[2500], replace_last=True)
    t.update(highs[2501:], lows[2501:])
    check_against_one_call(t, highs, lows, 5, 0.1)


BAD = [
    ("ticks NaN", lambda: morvalen.Tracker(float("nan"), 1), ValueError, "ticks"),
    ("tick_value negative", lambda: morvalen.Tracker(1, -1), ValueError, "tick_value"),
    ("ticks text", lambda: morvalen.Tracker("2", 1), TypeError, "ticks"),
    ("lengths differ", lambda: morvalen.Tracker(1, 1).update(H, L[:3]), ValueError, "lows"),
    ("highs 2-D", lambda: morvalen.Tracker(1, 1).update(np.ones((2, 2)), L[:2]), ValueError,
     "highs"),
    ("highs text", lambda: morvalen.Tracker(1, 1).update(["a"], [1.0]), TypeError, "highs"),
    ("a number and a series", lambda: morvalen.Tracker(1, 1).update(1.0, L), ValueError, "lows"),
    ("nothing to replace", lambda: morvalen.Tracker(1, 1).update(1, 0, replace_last=True),
     ValueError, "replace_last"),
]


@pytest.mark.parametrize("what, call, error, name", BAD, ids=[b[0] for b in BAD])
def test_bad_input_is_named(what, call, error, name):
    with pytest.raises(error, match=rf"\b{name}\b"):
        call()


def test_a_refused_update_changes_nothing():
    t = morvalen.Tracker(2, 1)
    t.update(H[:5], L[:5])
    before = pickle.dumps(t)
    with pytest.raises(ValueError):
        t.update(H, L[:2])
    assert pickle.dumps(t) == before


def test_rows_of_a_dataframe_as_they_arrive():
    pd = need("pandas", "python3-pandas")
    rng = np.random.default_rng(5)
    highs, lows = random_series(rng, 400, "walk")
    frame = pd.DataFrame({"high": highs, "low": lows},
                         index=pd.date_range("2024-01-02 09:30", periods=400, freq="min"))
    t = morvalen.Tracker(3, 0.25)
    for row in frame.itertuples():
        t.update(row.high, row.low)
    check_against_one_call(t, highs, lows, 3, 0.25)
    dates = frame.index[t.pivots().bar]
    assert len(dates) == len(t.pivots().bar)
    # A Series of new rows at once, too.
    u = morvalen.Tracker(3, 0.25)
    u.update(frame["high"].iloc[:150], frame["low"].iloc[:150])
    u.update(frame["high"].iloc[150:], frame["low"].iloc[150:])
    assert same_pivots(u.pivots(), t.pivots())
