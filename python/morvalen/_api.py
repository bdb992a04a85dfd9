"""zigzag() and pivots(): the checks a person's input needs, then one call
of the library's C API, which runs without the GIL."""
import ctypes
import math
import numbers
import struct
import sys
from typing import NamedTuple

import numpy as np

from . import _native

_MAX_BARS = 2**31 - 1
_FLOAT = struct.Struct("<f")  # the standard size checks the range


class Pivots(NamedTuple):
    """The pivots of the line, in order; four arrays of equal length.

    bar        int64    the pivot's bar
    price      float32  the input's own high (kind +1) or low (kind -1)
    kind       int8     +1 a swing high, -1 a swing low
    confirmed  int64    the bar whose reversal fixed the pivot; for the start
                        pivot on bar 0 the bar of the first event; -1 for the
                        last pivot, the running far end, which may still move
    """

    bar: np.ndarray
    price: np.ndarray
    kind: np.ndarray
    confirmed: np.ndarray


def _pandas_series(x):
    # pandas stays optional: a Series can only have come from an imported
    # pandas.
    pd = sys.modules.get("pandas")
    return pd is not None and isinstance(x, pd.Series)


def _bars(name, x):
    """The series as a contiguous float32 array, converted the way a host
    stores its bars when it is anything else."""
    if (_pandas_series(x) and not isinstance(x.dtype, np.dtype)
            and getattr(x.dtype, "kind", "") in "fiu"):
        # pandas' nullable numbers: a missing value is a NaN price.
        x = x.to_numpy(dtype=np.float64, na_value=np.nan)
    try:
        a = np.asarray(x)
    except (ValueError, TypeError) as e:
        raise ValueError(f"{name} is not a 1-D series of numbers ({e})") from None
    if a.ndim != 1:
        raise ValueError(f"{name} must be 1-D, not {a.ndim}-D (shape {a.shape})")
    if a.dtype.kind not in "fiu":
        raise TypeError(f"{name} must hold real numbers, not {a.dtype}")
    if len(a) > _MAX_BARS:
        raise ValueError(f"{name} has {len(a)} bars, more than one call takes "
                         f"(2**31 - 1)")
    return np.ascontiguousarray(a, dtype=np.float32)


def _factor(name, x):
    """A factor of the reversal amount, checked; ctypes hands it to the
    library as a float, rounded to the nearest as a C cast rounds."""
    if isinstance(x, np.ndarray) and x.ndim == 0:
        x = x[()]
    if isinstance(x, (bool, np.bool_)) or not isinstance(x, numbers.Real):
        raise TypeError(f"{name} must be a real number, not {type(x).__name__}")
    v = float(x)
    if math.isnan(v) or math.isinf(v):
        raise ValueError(f"{name} must be a finite number, not {v}")
    if v < 0:
        raise ValueError(f"{name} must not be negative, not {v}")
    try:
        _FLOAT.pack(v)
    except OverflowError:
        raise ValueError(f"{name} {v} is beyond the range of a float") from None
    return v


def _address(a):
    return a.__array_interface__["data"][0]


def _inputs(highs, lows, ticks, tick_value):
    h = _bars("highs", highs)
    lo = _bars("lows", lows)
    if len(h) != len(lo):
        raise ValueError(f"lows has {len(lo)} bars, highs {len(h)}")
    if _pandas_series(highs) and _pandas_series(lows) and not (
            highs.index is lows.index or highs.index.equals(lows.index)):
        raise ValueError("lows has another index than highs")
    return h, lo, _factor("ticks", ticks), _factor("tick_value", tick_value)


def zigzag(highs, lows, ticks, tick_value, out=None):
    """The zigzag line over the bars, as the library draws it.

    highs, lows  1-D series of real numbers of equal length (numpy arrays,
                 lists, pandas Series); contiguous float32 is used as it is,
                 anything else is converted to float32 first.
    ticks, tick_value
                 the reversal amount is their product, each taken as a float;
                 finite and not negative (zero is allowed).
    out          None: a new float32 array, NaN where nothing is drawn, is
                 returned (a pandas Series with the index of highs when highs
                 or lows is one). Otherwise a writable, contiguous float32
                 numpy array of the same length, which may be highs or lows
                 itself: the line is written into it, bars after the last
                 event keep what they held, and out is returned.

    Raises ValueError naming the argument for input it cannot take, TypeError
    for a series or factor that is not numeric.
    """
    h, lo, f1, f2 = _inputs(highs, lows, ticks, tick_value)
    n = len(h)
    if out is None:
        result = np.full(n, np.nan, dtype=np.float32)
    else:
        if not isinstance(out, np.ndarray):
            raise ValueError("out must be a numpy float32 array, not "
                             f"{type(out).__name__}")
        if out.dtype != np.float32:
            raise ValueError(f"out must be a float32 array, not {out.dtype}")
        if out.ndim != 1:
            raise ValueError(f"out must be 1-D, not {out.ndim}-D")
        if len(out) != n:
            raise ValueError(f"out has {len(out)} bars, highs {n}")
        if not out.flags.c_contiguous:
            raise ValueError("out must be contiguous")
        if not out.flags.writeable:
            raise ValueError("out is read-only")
        result = out
        # The library allows the output to be one of the inputs exactly; an
        # output that overlaps an input any other way reads from a copy.
        if n and np.may_share_memory(result, h) and _address(result) != _address(h):
            h = h.copy()
        if n and np.may_share_memory(result, lo) and _address(result) != _address(lo):
            lo = lo.copy()
    if n:
        reversal = _native.Reversal(_native.TICKS, f1, f2)
        _native.check(_native.line_of(_address(h), _address(lo), n, ctypes.byref(reversal),
                                      _address(result)), "MorvalenLineOf")
    if out is None:
        for x in (highs, lows):
            if _pandas_series(x):
                return sys.modules["pandas"].Series(result, index=x.index,
                                                    name="zigzag", copy=False)
    return result


def pivots(highs, lows, ticks, tick_value):
    """The pivots of the line zigzag() draws with the same arguments, in
    order, as Pivots(bar, price, kind, confirmed); empty arrays when no bar
    makes an event. A backtest may use a pivot on bar t only when
    0 <= confirmed <= t. Same arguments and errors as zigzag()."""
    h, lo, f1, f2 = _inputs(highs, lows, ticks, tick_value)
    n = len(h)
    # A line has at most one pivot per bar. One buffer holds the four
    # arrays (int32 bar and confirmed, float32 price, int8 kind, each at an
    # offset that keeps it aligned); its pages are touched only as far as the
    # pivots go.
    buffer = np.empty(13 * n, dtype=np.uint8)
    base = _address(buffer)
    arrays = _native.PivotArrays(base, base + 8 * n, base + 12 * n, base + 4 * n, n, 0)
    reversal = _native.Reversal(_native.TICKS, f1, f2)
    _native.check(_native.pivots_of(_address(h) if n else None, _address(lo) if n else None,
                                    n, ctypes.byref(reversal), ctypes.byref(arrays)),
                  "MorvalenPivotsOf")
    count = arrays.count
    bar = buffer[:4 * n].view(np.int32)
    confirmed = buffer[4 * n:8 * n].view(np.int32)
    price = buffer[8 * n:12 * n].view(np.float32)
    kind = buffer[12 * n:].view(np.int8)
    return Pivots(bar[:count].astype(np.int64), price[:count].copy(),
                  kind[:count].copy(), confirmed[:count].astype(np.int64))


for _f in (zigzag, pivots, Pivots):
    _f.__module__ = "morvalen"
del _f
