"""What the package's tests share: the repository's files they read (the
golden table among them), the library itself loaded as a host loads it, and
the random series."""
import ctypes
import os
import sys

import numpy as np
import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def repo_file(*parts):
    return os.path.join(ROOT, *parts)


def need(module, debian_packages):
    """The optional module, or the test is skipped with what to install;
    under CI a missing one fails."""
    caller = sys._getframe(1).f_globals.get("__name__", "")
    message = f"{caller}: {module} is missing (install: apt-get install {debian_packages})"
    try:
        return __import__(module)
    except ImportError:
        if os.environ.get("CI"):
            pytest.fail(message)
        pytest.skip(message, allow_module_level=True)


def bits(a):
    return np.asarray(a, dtype=np.float32).view(np.uint32)


def read_table(*path):
    """The cases of a golden table (its header gives the format), in order,
    each a dict of its name and of every other key's text."""
    cases = []
    with open(repo_file(*path), encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            key, _, rest = line.partition(" ")
            if key == "case":
                cases.append({"name": rest.strip()})
            else:
                cases[-1][key] = rest.strip()
    return cases


def floats(words):
    return np.array([int(b, 16) for b in words.split()], dtype=np.uint32).view(np.float32)


def golden_cases():
    """The cases of tests/golden_cases.txt: highs, lows and factors as
    float32 arrays, the count, the output's place and the expected words,
    one a bar."""
    cases = read_table("tests", "golden_cases.txt")
    for case in cases:
        for key in ("highs", "lows", "factors"):
            case[key] = floats(case[key])
        case["count"] = int(case["count"])
        case["expect"] = case["expect"].split()
    return cases


def golden_modes():
    """The cases of tests/golden_modes.txt: highs, lows and either the
    percent (a float) or the amounts (float32), the expected line (words,
    "-" where none is drawn) and the pivots as (bar, kind, confirmed)."""
    cases = read_table("tests", "golden_modes.txt")
    known = {"name", "highs", "lows", "amounts", "percent", "expect", "pivots"}
    for case in cases:
        unknown = set(case) - known
        if unknown:
            raise ValueError(f"golden_modes.txt: unknown key {sorted(unknown)[0]!r}")
        for key in ("highs", "lows", "amounts"):
            if key in case:
                case[key] = floats(case[key])
        if "percent" in case:
            case["percent"] = float(np.array([int(case["percent"], 16)],
                                             dtype=np.uint64).view(np.float64)[0])
        case["expect"] = case["expect"].split()
        case["pivots"] = [(int(b), {"+": 1, "-": -1}[k], int(c))
                          for b, k, c in (p.split(":") for p in case["pivots"].split())]
        assert len(case["highs"]) == len(case["lows"]) == len(case["expect"]), case["name"]
        assert ("percent" in case) != ("amounts" in case), case["name"]
    return cases


def matches(actual, expect, untouched):
    """Bits equal where a value is expected (any NaN for a NaN), the
    untouched value where '-' is."""
    for a, e, u in zip(bits(actual), expect, bits(untouched)):
        if e == "-":
            if a != u:
                return False
        else:
            want = int(e, 16)
            nan = (want & 0x7F800000) == 0x7F800000 and want & 0x7FFFFF
            if nan and not ((a & 0x7F800000) == 0x7F800000 and a & 0x7FFFFF):
                return False
            if not nan and a != want:
                return False
    return True


@pytest.fixture(scope="session")
def c_zigzag():
    """The exported Morvalen of a normal build (MORVALEN_LIBRARY, else
    build/libMorvalen.so), called on float32 arrays as a host calls it."""
    path = os.environ.get("MORVALEN_LIBRARY") or repo_file("build", "libMorvalen.so")
    if not os.path.exists(path):
        message = (f"no library at {path}: build it (cmake --preset default && "
                   "cmake --build --preset default) or set MORVALEN_LIBRARY")
        if os.environ.get("CI"):
            pytest.fail(message)
        pytest.skip(message)
    fn = ctypes.CDLL(path).Morvalen
    p = ctypes.c_void_p
    fn.argtypes = (p, p, p, ctypes.c_float, ctypes.c_float, ctypes.c_int32, p)
    fn.restype = None

    def call(highs, lows, f1, f2, out):
        for a in (highs, lows, out):
            assert a.dtype == np.float32 and a.flags.c_contiguous
        fn(highs.ctypes.data, lows.ctypes.data, None, f1, f2, len(highs),
           out.ctypes.data)
        return out

    return call


@pytest.fixture(scope="session")
def c_api():
    """MorvalenLineOf and MorvalenPivotsOf of the C API library of a normal
    build (libMorvalenApi.so beside MORVALEN_LIBRARY, else in build/), with
    the reversal given as (mode, ticks, tick_value, percent) and the amounts
    as a float32 array or None, called as a host calls them."""
    library = os.environ.get("MORVALEN_LIBRARY") or repo_file("build", "libMorvalen.so")
    path = os.path.join(os.path.dirname(library), "libMorvalenApi.so")
    if not os.path.exists(path):
        message = (f"no C API library at {path}: build it (cmake --preset default && "
                   "cmake --build --preset default)")
        if os.environ.get("CI"):
            pytest.fail(message)
        pytest.skip(message)
    lib = ctypes.CDLL(path)
    p, i32 = ctypes.c_void_p, ctypes.c_int32

    class Reversal(ctypes.Structure):
        _fields_ = [("mode", i32), ("ticks", ctypes.c_float), ("tickValue", ctypes.c_float),
                    ("percent", ctypes.c_double)]

    class Arrays(ctypes.Structure):
        _fields_ = [("bar", p), ("price", p), ("kind", p), ("confirmed", p),
                    ("capacity", i32), ("count", i32)]

    lib.MorvalenLineOf.argtypes = (p, p, p, i32, ctypes.POINTER(Reversal), p)
    lib.MorvalenPivotsOf.argtypes = (p, p, p, i32, ctypes.POINTER(Reversal),
                                     ctypes.POINTER(Arrays))
    lib.MorvalenLineOf.restype = lib.MorvalenPivotsOf.restype = i32

    def inputs(highs, lows, amounts):
        for a in (highs, lows) + (() if amounts is None else (amounts,)):
            assert a.dtype == np.float32 and a.flags.c_contiguous and len(a) == len(highs)
        return (highs.ctypes.data, lows.ctypes.data,
                None if amounts is None else amounts.ctypes.data)

    class Api:
        @staticmethod
        def line(highs, lows, amounts, reversal, out):
            assert out.dtype == np.float32 and out.flags.c_contiguous
            status = lib.MorvalenLineOf(*inputs(highs, lows, amounts), len(highs),
                                        ctypes.byref(Reversal(*reversal)), out.ctypes.data)
            assert status == 0, status
            return out

        @staticmethod
        def pivots(highs, lows, amounts, reversal):
            n = len(highs)
            bar, confirmed = np.empty(n, np.int32), np.empty(n, np.int32)
            price, kind = np.empty(n, np.float32), np.empty(n, np.int8)
            arrays = Arrays(bar.ctypes.data, price.ctypes.data, kind.ctypes.data,
                            confirmed.ctypes.data, n, 0)
            status = lib.MorvalenPivotsOf(*inputs(highs, lows, amounts), n,
                                          ctypes.byref(Reversal(*reversal)),
                                          ctypes.byref(arrays))
            assert status == 0, status
            k = arrays.count
            return bar[:k], price[:k], kind[:k], confirmed[:k]

    return Api


def random_series(rng, n, style):
    """float32 highs and lows of one of a few shapes:
    grid    prices on a coarse grid (ties, exact thresholds, short legs)
    walk    a random walk in arbitrary floats
    turns   a line that turns nearly every bar
    trend   long trends with rare turns
    wild    anything, highs below lows included"""
    if style == "grid":
        mid = 40 + np.cumsum(rng.integers(-2, 3, n))
        hi = mid + rng.integers(0, 3, n)
        lo = mid - rng.integers(0, 3, n)
        return (hi * 0.25).astype(np.float32), (lo * 0.25).astype(np.float32)
    if style == "walk":
        mid = 100 + np.cumsum(rng.normal(0, 1, n))
        spread = np.abs(rng.normal(0, 0.5, n))
    elif style == "turns":
        mid = 100 + np.where(np.arange(n) % 2 == 0, 1.0, -1.0) * rng.uniform(0.5, 3, n)
        spread = rng.uniform(0, 0.5, n)
    elif style == "trend":
        steps = np.where(rng.random(n) < 0.001, -40.0, 0.3) * rng.uniform(0.5, 1.5, n)
        mid = 1000 + np.cumsum(steps)
        spread = rng.uniform(0, 0.2, n)
    elif style == "wild":
        hi = rng.normal(0, 10, n)
        lo = rng.normal(0, 10, n)
        return hi.astype(np.float32), lo.astype(np.float32)
    else:
        raise ValueError(style)
    return (mid + spread).astype(np.float32), (mid - spread).astype(np.float32)


STYLES = ("grid", "walk", "turns", "trend", "wild")
