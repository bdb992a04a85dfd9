"""pivots() against the independent model, field by field, and the line
drawn through them against zigzag(); the model itself against the golden
table."""
import numpy as np
import pytest

import morvalen
import pivot_model
from conftest import STYLES, bits, golden_cases, matches, random_series

WORKED_HIGHS = [10, 11, 12, 11, 9, 10, 13]
WORKED_LOWS = [9, 10, 11, 10, 8, 9, 12]


def as_rows(p):
    assert len({len(p.bar), len(p.price), len(p.kind), len(p.confirmed)}) == 1
    return [(int(b), int(bits(pr)), int(k), int(c))
            for b, pr, k, c in zip(p.bar, p.price, p.kind, p.confirmed)]


def model_rows(highs, lows, ticks, tick_value):
    return [(b, int(bits(np.float32(pr))), k, c) for b, pr, k, c in
            pivot_model.pivots(highs, lows, pivot_model.amount(ticks, tick_value))]


def test_worked_example():
    p = morvalen.pivots(WORKED_HIGHS, WORKED_LOWS, 2, 1)
    assert isinstance(p, morvalen.Pivots)
    assert p.bar.dtype == np.int64 and p.confirmed.dtype == np.int64
    assert p.price.dtype == np.float32 and p.kind.dtype == np.int8
    assert p.bar.tolist() == [0, 2, 4, 6]
    assert p.price.tolist() == [9, 12, 8, 13]
    assert p.kind.tolist() == [-1, 1, -1, 1]
    assert p.confirmed.tolist() == [1, 4, 6, -1]


@pytest.mark.parametrize("highs, lows, ticks, expect", [
    # first event turns the line down: the start is bar 0's high
    ([10, 9.5], [9, 6], 2, [(0, 10, 1, 1), (1, 6, -1, -1)]),
    # no event: no bar reaches 10, no low falls below 8
    ([10, 9, 9], [9, 8.5, 8.5], 2, []),
    ([10], [9], 2, []),
    ([], [], 2, []),
    # a tie moves the pivot to the later bar
    ([10, 12, 12, 9], [9, 11, 11, 5], 2, [(0, 9, -1, 1), (2, 12, 1, 3), (3, 5, -1, -1)]),
    # an outside bar extends and does not reverse
    ([10, 12, 13], [9, 11, 1], 2, [(0, 9, -1, 1), (2, 13, 1, -1)]),
    # zero amount: every bar that does not extend reverses
    ([10, 11, 10.5, 11.5], [9, 10, 10, 11], 0,
     [(0, 9, -1, 1), (1, 11, 1, 2), (2, 10, -1, 3), (3, 11.5, 1, -1)]),
])
def test_small_cases(highs, lows, ticks, expect):
    p = morvalen.pivots(highs, lows, ticks, 1)
    got = list(zip(p.bar.tolist(), p.price.tolist(), p.kind.tolist(),
                   p.confirmed.tolist()))
    assert got == expect
    assert as_rows(p) == model_rows(highs, lows, ticks, 1)


GOLDEN = golden_cases()


@pytest.mark.parametrize("case", GOLDEN, ids=[c["name"] for c in GOLDEN])
def test_the_model_gives_every_golden_case(case):
    # The model is what the random series below are held to, so it is held
    # to the table first, NaN prices included: the line through its pivots
    # is the expected one on the bars its legs cover, and no other bar is
    # written. Where the package takes the factors, its pivots are the
    # model's.
    n = max(case["count"], 0)
    highs, lows = case["highs"][:n], case["lows"][:n]
    f1, f2 = (float(x) for x in case["factors"])
    found = pivot_model.pivots(highs, lows, pivot_model.amount(f1, f2))
    expect = case["expect"]
    bars = [p[0] for p in found]
    with np.errstate(invalid="ignore", over="ignore"):
        line = pivot_model.line_through(bars, [p[1] for p in found], len(expect))
    covered = [bool(found) and bars[0] <= k <= bars[-1] for k in range(len(expect))]
    assert [e != "-" for e in expect] == covered
    assert matches(line, expect, line)
    if f1 >= 0 and f2 >= 0:
        assert as_rows(morvalen.pivots(highs, lows, f1, f2)) == model_rows(highs, lows, f1, f2)


def random_cases(seed, count):
    rng = np.random.default_rng(seed)
    for i in range(count):
        style = STYLES[i % len(STYLES)]
        n = int(rng.choice([1, 2, 3, 4, 5, 8, 17, 40, 100, 300]))
        highs, lows = random_series(rng, n, style)
        if i % 7 == 0 and n > 1:
            # bar 1 falls far: the first event turns the line down
            lows[1] = highs[0] - 50
            highs[1] = min(highs[1], highs[0] - 1)
        ticks = float(rng.choice([0, 1, 2, 4, rng.uniform(0, 8)]))
        tick_value = float(rng.choice([1, 0.25, 0.5]))
        yield style, highs, lows, ticks, tick_value


def check_against_model(style, highs, lows, ticks, tv):
    what = f"{style} n={len(highs)} ticks={ticks!r} tick_value={tv!r}"
    p = morvalen.pivots(highs, lows, ticks, tv)
    assert as_rows(p) == model_rows(highs, lows, ticks, tv), what
    line = morvalen.zigzag(highs, lows, ticks, tv)
    drawn = pivot_model.line_through(p.bar, p.price, len(highs))
    assert np.array_equal(bits(line), bits(drawn)), what
    return p


@pytest.mark.parametrize("seed", range(5))
def test_random_series_match_the_model(seed):
    firsts_down = 0
    for case in random_cases(seed, 800):
        p = check_against_model(*case)
        firsts_down += len(p.kind) > 0 and p.kind[0] == 1
    assert firsts_down > 50  # the cases did reach the first-event reversal


@pytest.mark.parametrize("style", STYLES)
def test_long_series_match_the_model(style):
    rng = np.random.default_rng(len(style))
    highs, lows = random_series(rng, 70_000, style)
    p = check_against_model(style, highs, lows, 2, 0.5)
    assert len(p.bar) > 2


def test_backtest_view_uses_only_confirmed_pivots():
    # On bar t a pivot may be used only when 0 <= confirmed <= t: then it is
    # the same as in the pivots of the bars up to t alone.
    # And the line up to the last of them is the one drawn over the whole.
    rng = np.random.default_rng(11)
    highs, lows = random_series(rng, 400, "walk")
    whole = morvalen.pivots(highs, lows, 2, 1)
    line = morvalen.zigzag(highs, lows, 2, 1)
    for t in range(0, 400, 13):
        usable = (whole.confirmed >= 0) & (whole.confirmed <= t)
        past = morvalen.pivots(highs[:t + 1], lows[:t + 1], 2, 1)
        fixed = past.confirmed >= 0
        assert as_rows(morvalen.Pivots(*(f[fixed] for f in past))) == \
            as_rows(morvalen.Pivots(*(f[usable] for f in whole))), t
        if usable.any():
            last = whole.bar[usable][-1]
            past_line = morvalen.zigzag(highs[:t + 1], lows[:t + 1], 2, 1)
            assert np.array_equal(bits(past_line[:last + 1]), bits(line[:last + 1])), t
