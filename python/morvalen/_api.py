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


def _percent(x):
    """The percent, checked: the library takes it as the double it is."""
    if isinstance(x, np.ndarray) and x.ndim == 0:
        x = x[()]
    if isinstance(x, (bool, np.bool_)) or not isinstance(x, numbers.Real):
        raise TypeError(f"percent must be a real number, not {type(x).__name__}")
    try:
        v = float(x)
    except OverflowError:
        raise ValueError(f"percent {x} is beyond the range of a double") from None
    if math.isnan(v) or math.isinf(v):
        raise ValueError(f"percent must be a finite number, not {v}")
    if v < 0:
        raise ValueError(f"percent must not be negative, not {v}")
    return v


class _Way:
    """The reversal as one call gives it: ticks and tick value, a percent, or
    an amount a bar (the amounts themselves come with the bars)."""

    __slots__ = ("mode", "ticks", "tick_value", "percent")

    def __init__(self, mode, ticks=0.0, tick_value=0.0, percent=0.0):
        self.mode, self.ticks, self.tick_value, self.percent = mode, ticks, tick_value, percent

    def struct(self):
        return _native.Reversal(self.mode, self.ticks, self.tick_value, self.percent)

    def __repr__(self):
        if self.mode == _native.TICKS:
            return f"ticks={self.ticks!r}, tick_value={self.tick_value!r}"
        if self.mode == _native.PERCENT:
            return f"percent={self.percent!r}"
        return "amount=True"


_ONE_WAY = ("give the reversal one way: ticks and tick_value (positional), "
            "percent= or amount=")


def _way(ticks, tick_value, percent, amount_given):
    """Which of the three ways the call gave, checked; TypeError when none
    or more than one is given."""
    given = [name for name, here in (("ticks", ticks is not None),
                                     ("tick_value", tick_value is not None),
                                     ("percent", percent is not None),
                                     ("amount", amount_given)) if here]
    if not given:
        raise TypeError(f"the reversal is missing: {_ONE_WAY}")
    by_ticks = "ticks" in given or "tick_value" in given
    if by_ticks + ("percent" in given) + ("amount" in given) > 1:
        named = ", ".join(given[:-1]) + " and " + given[-1]
        raise TypeError(f"{named} given together: {_ONE_WAY}, not more than one")
    if by_ticks:
        if ticks is None:
            raise TypeError("ticks is missing: tick_value was given, and the amount is "
                            "ticks times tick_value")
        if tick_value is None:
            raise TypeError("tick_value is missing: ticks was given, and the amount is "
                            "ticks times tick_value")
        return _Way(_native.TICKS, _factor("ticks", ticks), _factor("tick_value", tick_value))
    if percent is not None:
        return _Way(_native.PERCENT, percent=_percent(percent))
    return _Way(_native.AMOUNTS)


def _index_of(*series):
    """The index of the first pandas Series among the inputs, or None."""
    for x in series:
        if _pandas_series(x):
            return x.index
    return None


def _amounts(amount, n, index):
    """The amounts a bar as a contiguous float32 array, as prices are taken;
    their values are checked by the library (and named by _bad_amount when it
    refuses them)."""
    if isinstance(amount, (bool, np.bool_, numbers.Number)) or (
            isinstance(amount, np.ndarray) and amount.ndim == 0):
        raise ValueError("amount must be a series of one amount a bar, not one number "
                         "(one amount for every bar is ticks and tick_value)")
    with np.errstate(over="ignore"):  # beyond a float: named as such if refused
        a = _bars("amount", amount)
    if len(a) != n:
        raise ValueError(f"amount has {len(a)} bars, highs {n}")
    if index is not None and _pandas_series(amount) and not (
            amount.index is index or amount.index.equals(index)):
        raise ValueError("amount has another index than highs")
    return a


def _bad_amount(given, a, first=0):
    """The error for amounts the library refused: the first bar whose amount
    is NaN, infinite or negative (as a float: a double beyond its range is
    infinite), numbered from `first`."""
    with np.errstate(invalid="ignore"):
        bad = np.flatnonzero(~(np.isfinite(a) & (a >= 0)))
    if not len(bad):
        return None
    i = int(bad[0])
    value = a[i]
    shown = f"{float(value)}"
    try:
        original = float(np.asarray(given)[i]) if given is not None else float(value)
    except (TypeError, ValueError, IndexError):
        original = float(value)
    if math.isfinite(original) and not math.isfinite(float(value)):
        shown = f"{original} (beyond the range of a float)"
    where = f"bar {first + i}"
    if _pandas_series(given):
        where += f" ({given.index[i]!r})"
    return ValueError(f"amount on {where} is {shown}: each amount must be finite and "
                      "not negative")


def _inputs(highs, lows, ticks, tick_value, percent, amount):
    way = _way(ticks, tick_value, percent, amount is not None)
    h = _bars("highs", highs)
    lo = _bars("lows", lows)
    if len(h) != len(lo):
        raise ValueError(f"lows has {len(lo)} bars, highs {len(h)}")
    if _pandas_series(highs) and _pandas_series(lows) and not (
            highs.index is lows.index or highs.index.equals(lows.index)):
        raise ValueError("lows has another index than highs")
    amounts = None
    if way.mode == _native.AMOUNTS:
        amounts = _amounts(amount, len(h), _index_of(highs, lows))
    return h, lo, way, amounts


def _refused(what, status, amount, amounts):
    """Raises for a call the library refused: named amounts, else a fault."""
    if status == _native.ERROR_AMOUNT and amounts is not None:
        error = _bad_amount(amount, amounts)
        if error is not None:
            raise error
    _native.check(status, what)


def zigzag(highs, lows, ticks=None, tick_value=None, out=None, *, percent=None, amount=None):
    """The zigzag line over the bars, as the library draws it.

    highs, lows  1-D series of real numbers of equal length (numpy arrays,
                 lists, pandas Series); contiguous float32 is used as it is,
                 anything else is converted to float32 first.
    The reversal, given one way:
    ticks, tick_value
                 the amount is their product, each taken as a float; finite
                 and not negative (zero is allowed).
    percent=     a percent p of the swing extreme e: the amount is |e| * q,
                 q = p / 100, each rounded to double; finite and not negative.
    amount=      one amount a bar (a series as highs is, taken as float32):
                 the amount of the extreme's own bar; each finite and not
                 negative.
    out          None: a new float32 array, NaN where nothing is drawn, is
                 returned (a pandas Series with the index of highs when highs
                 or lows is one). Otherwise a writable, contiguous float32
                 numpy array of the same length, which may be highs or lows
                 itself: the line is written into it, bars after the last
                 event keep what they held, and out is returned.

    Raises ValueError naming the argument for input it cannot take, TypeError
    for a series or factor that is not numeric or a reversal not given
    exactly one way.
    """
    h, lo, way, amounts = _inputs(highs, lows, ticks, tick_value, percent, amount)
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
        # output that overlaps an input any other way reads from a copy. The
        # amounts are read as the bars go, so any overlap with them does.
        if n and np.may_share_memory(result, h) and _address(result) != _address(h):
            h = h.copy()
        if n and np.may_share_memory(result, lo) and _address(result) != _address(lo):
            lo = lo.copy()
        if n and amounts is not None and np.may_share_memory(result, amounts):
            amounts = amounts.copy()
    if n:
        reversal = way.struct()
        status = _native.line_of(_address(h), _address(lo),
                                 None if amounts is None else _address(amounts), n,
                                 ctypes.byref(reversal), _address(result))
        if status:
            _refused("MorvalenLineOf", status, amount, amounts)
    if out is None:
        for x in (highs, lows):
            if _pandas_series(x):
                return sys.modules["pandas"].Series(result, index=x.index,
                                                    name="zigzag", copy=False)
    return result


def _pivots(h, lo, way, amounts, amount):
    n = len(h)
    # A line has at most one pivot per bar. One buffer holds the four
    # arrays (int32 bar and confirmed, float32 price, int8 kind, each at an
    # offset that keeps it aligned); its pages are touched only as far as the
    # pivots go.
    buffer = np.empty(13 * n, dtype=np.uint8)
    base = _address(buffer)
    arrays = _native.PivotArrays(base, base + 8 * n, base + 12 * n, base + 4 * n, n, 0)
    reversal = way.struct()
    status = _native.pivots_of(_address(h) if n else None, _address(lo) if n else None,
                               _address(amounts) if n and amounts is not None else None,
                               n, ctypes.byref(reversal), ctypes.byref(arrays))
    if status:
        _refused("MorvalenPivotsOf", status, amount, amounts)
    count = arrays.count
    bar = buffer[:4 * n].view(np.int32)
    confirmed = buffer[4 * n:8 * n].view(np.int32)
    price = buffer[8 * n:12 * n].view(np.float32)
    kind = buffer[12 * n:].view(np.int8)
    return Pivots(bar[:count].astype(np.int64), price[:count].copy(),
                  kind[:count].copy(), confirmed[:count].astype(np.int64))


def pivots(highs, lows, ticks=None, tick_value=None, *, percent=None, amount=None):
    """The pivots of the line zigzag() draws with the same arguments, in
    order, as Pivots(bar, price, kind, confirmed); empty arrays when no bar
    makes an event. A backtest may use a pivot on bar t only when
    0 <= confirmed <= t. Same arguments (the reversal given one way) and
    errors as zigzag()."""
    h, lo, way, amounts = _inputs(highs, lows, ticks, tick_value, percent, amount)
    return _pivots(h, lo, way, amounts, amount)


for _f in (zigzag, pivots, Pivots):
    _f.__module__ = "morvalen"
del _f
