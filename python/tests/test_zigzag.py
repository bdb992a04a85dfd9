"""zigzag() against the golden table and against the library called
directly, bit for bit, for every kind of input and output it takes."""
import concurrent.futures

import numpy as np
import pytest

import morvalen
from conftest import STYLES, bits, golden_cases, matches, random_series


GOLDEN = golden_cases()


@pytest.mark.parametrize("case", GOLDEN, ids=[c["name"] for c in GOLDEN])
def test_golden_case(case):
    highs, lows = case["highs"].copy(), case["lows"].copy()
    f1, f2 = (float(x) for x in case["factors"])
    n = max(case["count"], 0)
    if not (f1 >= 0 and f2 >= 0):
        # The library draws with any amount; the package refuses one a
        # person cannot have meant.
        with pytest.raises(ValueError, match="ticks|tick_value"):
            morvalen.zigzag(highs[:n], lows[:n], f1, f2)
        return
    if case["output"] == "separate":
        out = np.full(len(highs), -7.5, dtype=np.float32)
        before = out.copy()
        returned = morvalen.zigzag(highs[:n], lows[:n], f1, f2, out=out[:n])
        assert returned.base is out or returned is out
        assert matches(out, case["expect"], before)
        fresh = morvalen.zigzag(highs[:n], lows[:n], f1, f2)
        assert fresh.dtype == np.float32 and len(fresh) == n
        nan = np.full(len(highs), np.nan, dtype=np.float32)
        assert matches(np.concatenate([fresh, nan[n:]]), case["expect"], nan)
    else:
        target = highs if case["output"] == "highs" else lows
        before = target.copy()
        morvalen.zigzag(highs[:n], lows[:n], f1, f2, out=target[:n])
        assert matches(target, case["expect"], before)


def random_calls(seed, count):
    rng = np.random.default_rng(seed)
    for i in range(count):
        style = STYLES[i % len(STYLES)]
        n = int(rng.choice([1, 2, 3, 7, 31, 64, 257, 1000, 5000]))
        if i % 40 == 0:
            n = int(rng.integers(33000, 70000))  # past the size that uses AVX
        highs, lows = random_series(rng, n, style)
        if i % 9 == 0 and n > 2:
            # Outside the contract, yet the package must give the library's
            # bits for these too.
            where = rng.integers(0, n, 3)
            highs[where[0]] = np.nan
            lows[where[1]] = -np.inf
            highs[where[2]] = np.inf
        ticks = float(rng.choice([0, 1, 2, 3, 7, 700, rng.uniform(0, 20)]))
        tick_value = float(rng.choice([1, 0.25, 0.01, rng.uniform(0, 1)]))
        yield style, highs, lows, ticks, tick_value


@pytest.mark.parametrize("seed", range(4))
def test_random_series_give_the_library_bits(seed, c_zigzag):
    for style, highs, lows, ticks, tv in random_calls(seed, 60):
        f1, f2 = np.float32(ticks), np.float32(tv)
        n = len(highs)
        what = f"{style} n={n} ticks={ticks!r} tick_value={tv!r}"

        expect = c_zigzag(highs, lows, f1, f2, np.full(n, np.nan, np.float32))
        for given in ("float32", "float64", "list"):
            h, lo = {"float32": (highs, lows),
                     "float64": (highs.astype(np.float64), lows.astype(np.float64)),
                     "list": (highs.tolist(), lows.tolist())}[given]
            got = morvalen.zigzag(h, lo, ticks, tv)
            assert got.dtype == np.float32, what
            assert np.array_equal(bits(got), bits(expect)), f"{what} {given}"

        prefill = np.random.default_rng(n).normal(size=n).astype(np.float32)
        expect = c_zigzag(highs, lows, f1, f2, prefill.copy())
        out = prefill.copy()
        assert morvalen.zigzag(highs, lows, ticks, tv, out=out) is out
        assert np.array_equal(bits(out), bits(expect)), f"{what} out"

        for over in ("highs", "lows"):
            h, lo = highs.copy(), lows.copy()
            ch, cl = highs.copy(), lows.copy()
            target, c_target = (h, ch) if over == "highs" else (lo, cl)
            c_zigzag(ch, cl, f1, f2, c_target)
            assert morvalen.zigzag(h, lo, ticks, tv, out=target) is target
            assert np.array_equal(bits(target), bits(c_target)), f"{what} out={over}"


def test_an_output_overlapping_an_input_gives_the_separate_result():
    rng = np.random.default_rng(5)
    highs, lows = random_series(rng, 501, "turns")
    expect = morvalen.zigzag(highs[:-1], lows[:-1], 1, 0.5)
    buffer = highs.copy()
    out = buffer[1:]
    morvalen.zigzag(buffer[:-1], lows[:-1], 1, 0.5, out=out)
    drawn = ~np.isnan(expect)
    assert np.array_equal(bits(out[drawn]), bits(expect[drawn]))


def test_empty_and_single_bar_series_draw_nothing():
    assert morvalen.zigzag([], [], 2, 1).shape == (0,)
    out = np.array([3.5], dtype=np.float32)
    morvalen.zigzag([10], [9], 2, 1, out=out)
    assert out[0] == 3.5


def test_strided_and_foreign_dtype_inputs_are_converted(c_zigzag):
    rng = np.random.default_rng(6)
    highs, lows = random_series(rng, 4000, "walk")
    expect = c_zigzag(highs, lows, np.float32(3), np.float32(0.25),
                      np.full(4000, np.nan, np.float32))
    doubled = np.repeat(highs, 2)[::2]
    assert not doubled.flags.c_contiguous
    got = morvalen.zigzag(doubled, lows.astype(">f4"), 3, 0.25)
    assert np.array_equal(bits(got), bits(expect))
    grid = (np.arange(50) % 7).astype(np.int64)
    assert np.array_equal(bits(morvalen.zigzag(grid + 1, grid, 1, 1)),
                          bits(morvalen.zigzag(grid.astype(np.float32) + 1,
                                               grid.astype(np.float32), 1, 1)))


def test_threads_over_many_symbols_give_the_serial_results():
    rng = np.random.default_rng(7)
    symbols = [random_series(rng, 200_000, STYLES[i % 4]) for i in range(8)]
    serial = [morvalen.zigzag(h, lo, 2, 0.5) for h, lo in symbols]
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        threaded = list(pool.map(lambda s: morvalen.zigzag(s[0], s[1], 2, 0.5), symbols))
    for a, b in zip(serial, threaded):
        assert np.array_equal(bits(a), bits(b))
