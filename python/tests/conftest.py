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


def golden_cases():
    """The cases of tests/golden_cases.txt (its header gives the format):
    highs, lows and factors as float32 arrays, the count, the output's place
    and the expected words, one a bar."""
    cases, case = [], None
    with open(repo_file("tests", "golden_cases.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            key, _, rest = line.partition(" ")
            rest = rest.strip()
            if key == "case":
                case = {"name": rest}
                cases.append(case)
            elif key in ("highs", "lows", "factors"):
                case[key] = np.array([int(b, 16) for b in rest.split()],
                                     dtype=np.uint32).view(np.float32)
            elif key == "count":
                case[key] = int(rest)
            elif key == "output":
                case[key] = rest
            elif key == "expect":
                case[key] = rest.split()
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
