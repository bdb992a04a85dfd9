"""What the package promises beyond the bits: every bad input named, pandas
in and out, pickling, and the header's version."""
import pickle
import re
import subprocess
import sys

import numpy as np
import pytest

import morvalen
from conftest import bits, need, random_series, repo_file

H = np.array([10, 11, 12, 11, 9, 10, 13], dtype=np.float32)
L = np.array([9, 10, 11, 10, 8, 9, 12], dtype=np.float32)
TOO_MANY = np.broadcast_to(np.float32(1), (2**31,))  # no memory behind it


def read_only():
    a = np.zeros(7, dtype=np.float32)
    a.flags.writeable = False
    return a


# (what, arguments for both functions, error, argument the message names)
BAD_SERIES = [
    ("lengths differ", (H, L[:6], 2, 1), ValueError, "lows"),
    ("highs 2-D", (np.ones((7, 2)), L, 2, 1), ValueError, "highs"),
    ("lows 2-D", (H, L.reshape(7, 1), 2, 1), ValueError, "lows"),
    ("highs a number", (5.0, L, 2, 1), ValueError, "highs"),
    ("ragged list", ([[1, 2], [3]], L, 2, 1), ValueError, "highs"),
    ("more than 2**31 - 1 bars", (TOO_MANY, TOO_MANY, 2, 1), ValueError, "highs"),
    ("text", (["a"] * 7, L, 2, 1), TypeError, "highs"),
    ("complex", (H, L + 1j, 2, 1), TypeError, "lows"),
    ("objects", ([None] * 7, L, 2, 1), TypeError, "highs"),
    ("ticks NaN", (H, L, float("nan"), 1), ValueError, "ticks"),
    ("ticks infinite", (H, L, float("inf"), 1), ValueError, "ticks"),
    ("ticks negative", (H, L, -2, 1), ValueError, "ticks"),
    ("ticks beyond a float", (H, L, 1e39, 1), ValueError, "ticks"),
    ("ticks text", (H, L, "2", 1), TypeError, "ticks"),
    ("tick_value NaN", (H, L, 2, np.float32("nan")), ValueError, "tick_value"),
    ("tick_value minus infinity", (H, L, 2, -np.inf), ValueError, "tick_value"),
    ("tick_value negative", (H, L, 2, -0.01), ValueError, "tick_value"),
]

BAD_OUT = [
    ("float64", np.zeros(7), "out"),
    ("another length", np.zeros(6, dtype=np.float32), "out"),
    ("read-only", read_only(), "out"),
    ("not contiguous", np.zeros(14, dtype=np.float32)[::2], "out"),
    ("2-D", np.zeros((7, 1), dtype=np.float32), "out"),
    ("a list", [0.0] * 7, "out"),
    ("byte-swapped", np.zeros(7, dtype=">f4"), "out"),
]


@pytest.mark.parametrize("function", [morvalen.zigzag, morvalen.pivots])
@pytest.mark.parametrize("what, args, error, name", BAD_SERIES,
                         ids=[c[0] for c in BAD_SERIES])
def test_bad_input_is_named(function, what, args, error, name):
    with pytest.raises(error, match=rf"\b{name}\b"):
        function(*args)


@pytest.mark.parametrize("what, out, name", BAD_OUT, ids=[c[0] for c in BAD_OUT])
def test_bad_output_is_named(what, out, name):
    before = np.array(out, copy=True)
    with pytest.raises(ValueError, match=rf"\b{name}\b"):
        morvalen.zigzag(H, L, 2, 1, out=out)
    assert np.array_equal(np.asarray(out), before)


def test_zero_and_odd_scalar_amounts_are_taken():
    for ticks, tick_value in [(0, 1), (0.0, 0.0), (-0.0, 1), (np.float32(2), np.int64(1)),
                              (np.array(2.0), 1), (2, 1)]:
        p = morvalen.pivots(H, L, ticks, tick_value)
        assert len(p.bar) > 0
    assert np.array_equal(bits(morvalen.zigzag(H, L, 0, 1)),
                          bits(morvalen.zigzag(H, L, 1, 0)))


def test_pandas_round_trip():
    pd = need("pandas", "python3-pandas")
    rng = np.random.default_rng(3)
    highs, lows = random_series(rng, 300, "walk")
    index = pd.date_range("2024-01-01", periods=300, freq="D")
    frame = pd.DataFrame({"high": highs.astype(np.float64), "low": lows}, index=index)
    line = morvalen.zigzag(frame["high"], frame["low"], 2, 1)
    assert isinstance(line, pd.Series) and line.index.equals(index)
    assert line.dtype == np.float32
    assert np.array_equal(bits(line.to_numpy()), bits(morvalen.zigzag(highs, lows, 2, 1)))
    # pandas' nullable dtypes
    nullable = morvalen.zigzag(frame["high"].astype("Float64"),
                               frame["low"].astype("Float32"), 2, 1)
    assert np.array_equal(bits(nullable.to_numpy()), bits(line.to_numpy()))
    frame["zigzag"] = line
    assert np.array_equal(bits(frame["zigzag"].to_numpy()), bits(line.to_numpy()))

    p = morvalen.pivots(frame["high"], frame["low"], 2, 1)
    q = morvalen.pivots(highs, lows, 2, 1)
    for a, b in zip(p, q):
        assert np.array_equal(a, b)
    dated = index[p.bar]
    assert (frame["low"].iloc[p.bar[p.kind < 0]].to_numpy() == p.price[p.kind < 0]).all()
    assert len(dated) == len(p.bar)

    shifted = frame["low"].copy()
    shifted.index = index + pd.Timedelta(days=1)
    for function in (morvalen.zigzag, morvalen.pivots):
        with pytest.raises(ValueError, match=r"\blows\b"):
            function(frame["high"], shifted, 2, 1)


def test_the_calls_of_before_the_other_ways_still_work():
    expect = bits(morvalen.zigzag(H, L, 2, 1))
    out = np.zeros(7, dtype=np.float32)
    assert morvalen.zigzag(H, L, 2, 1, out) is out  # out positional
    assert np.array_equal(bits(out), expect)
    assert np.array_equal(bits(morvalen.zigzag(H, L, ticks=2, tick_value=1)), expect)
    assert morvalen.pivots(H, L, tick_value=1, ticks=2).bar.tolist() == [0, 2, 4, 6]
    for t in (morvalen.Tracker(2, 1), morvalen.Tracker(ticks=2, tick_value=1)):
        t.update(H, L)
        assert np.array_equal(bits(t.line()), expect)


def test_functions_and_results_pickle():
    for obj in (morvalen.zigzag, morvalen.pivots, morvalen.swings, morvalen.as_of):
        assert pickle.loads(pickle.dumps(obj)) is obj
    p = morvalen.pivots(H, L, 2, 1)
    q = pickle.loads(pickle.dumps(p))
    assert type(q) is morvalen.Pivots
    assert all(np.array_equal(a, b) for a, b in zip(p, q))


def test_version_is_the_headers():
    with open(repo_file("include", "morvalen.h"), encoding="utf-8") as f:
        header = f.read()
    parts = [re.search(rf"#define MORVALEN_VERSION_{p} +(\d+)", header).group(1)
             for p in ("MAJOR", "MINOR", "PATCH")]
    assert morvalen.__version__ == ".".join(parts)


def test_works_without_pandas_and_never_imports_it():
    script = ("import sys; sys.modules['pandas'] = None\n"
              "import morvalen\n"
              "print(morvalen.zigzag([10, 11, 12, 11, 9, 10, 13],"
              " [9, 10, 11, 10, 8, 9, 12], 2, 1).tolist())\n"
              "del sys.modules['pandas']\n"
              "morvalen.pivots([1, 2], [0, 1], 1, 1)\n"
              "assert 'pandas' not in sys.modules\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["[9.0,", "10.5,", "12.0,", "10.0,", "8.0,",
                                   "10.5,", "13.0]"]
