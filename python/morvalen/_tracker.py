"""Tracker: the zigzag fed bar by bar, through the library's tracker. After
every update its pivots() and line() are what pivots() and zigzag() give
over all bars seen, bit for bit."""
import ctypes
import numbers

import numpy as np

from . import _native
from ._api import Pivots, _Way, _address, _amounts, _bad_amount, _bars, _index_of, _way

_EMPTY = Pivots(np.empty(0, np.int64), np.empty(0, np.float32), np.empty(0, np.int8),
                np.empty(0, np.int64))
for _a in _EMPTY:
    _a.flags.writeable = False


# The types of one price that take the short way: a ctypes float takes them
# as they are, rounded as a C cast rounds.
_PLAIN = (float, int, np.float32, np.float64)


def _one(x):
    """Whether x is one number rather than a series."""
    return (type(x) in _PLAIN or isinstance(x, numbers.Real) or
            (isinstance(x, np.ndarray) and x.ndim == 0))


def _scalar(name, x):
    """One price, checked as the series are."""
    if isinstance(x, np.ndarray):
        x = x[()]
    if isinstance(x, (bool, np.bool_)) or not isinstance(x, numbers.Real):
        raise TypeError(f"{name} must be a real number, not {type(x).__name__}")
    return float(x)


class Tracker:
    """The zigzag of bars that come one at a time, or a few at a time.

        t = morvalen.Tracker(ticks, tick_value)  # or Tracker(percent=5)
        t.update(high, low)                      # a bar that closed
        t.update(high, low, replace_last=True)   # the last bar, updated
        t.update(highs, lows)                    # several bars at once

        t = morvalen.Tracker(amount=True)        # an amount a bar: every
        t.update(high, low, amount=a)            # update gives its bars' amounts

    update() returns the Pivots these bars fixed (confirmed), in order, as
    pivots() gives them; `withdrawn` then holds the pivots that the replaced
    bar had fixed and its new values do not (a feed that only appends closed
    bars never sees one). pivots() and line() are pivots() and zigzag() over
    all bars seen (with the same reversal, and for amount=True the amounts
    given); len() is how many; `running` is the running far end as (bar,
    price, kind), or None before the first swing event.

    A tracker pickles and copies with its state and its reversal, and the
    copy goes on exactly as the original would. It is used by one thread at
    a time.
    """

    def __init__(self, ticks=None, tick_value=None, *, percent=None, amount=False):
        if not isinstance(amount, (bool, np.bool_)):
            raise TypeError("amount of a Tracker is True or False, not "
                            f"{type(amount).__name__}: with amount=True each "
                            "update(highs, lows, amount=...) gives its bars' amounts")
        self._start(_way(ticks, tick_value, percent, bool(amount)))

    def _start(self, way):
        self._way = way
        self._per_bar = way.mode == _native.AMOUNTS
        self._state = _native.Tracker()
        self._state_at = ctypes.addressof(self._state)
        reversal = way.struct()
        _native.check(_native.tracker_start(self._state_at, ctypes.byref(reversal)),
                      "MorvalenTrackerStart")
        # One bar's prices (and amount), for the short way.
        self._one_high = ctypes.c_float()
        self._one_low = ctypes.c_float()
        self._one_amount = ctypes.c_float()
        self._one_high_at = ctypes.addressof(self._one_high)
        self._one_low_at = ctypes.addressof(self._one_low)
        self._one_amount_at = ctypes.addressof(self._one_amount)
        self._bars = 0
        self._line = np.full(64, np.nan, dtype=np.float32)
        self._line_at = _address(self._line)
        self._pivots = [np.empty(64, np.int32), np.empty(64, np.float32),
                        np.empty(64, np.int8), np.empty(64, np.int32)]
        self._count = 0
        self._running = None
        self.withdrawn = _EMPTY
        self._scratch(1)

    # ---- buffers ------------------------------------------------------------

    def _scratch(self, bars):
        """Room for the bars of one update and the pivots they may fix."""
        size = max(bars, 1)
        if getattr(self, "_room", 0) >= size:
            return
        self._room = size
        self._fixed = [np.empty(size, np.int32), np.empty(size, np.float32),
                       np.empty(size, np.int8), np.empty(size, np.int32)]
        self._gone = [np.empty(1, np.int32), np.empty(1, np.float32),
                      np.empty(1, np.int8), np.empty(1, np.int32)]
        self._update = _native.Update()
        self._update_at = ctypes.addressof(self._update)
        u = self._update
        u.fixed = _native.PivotArrays(*(_address(a) for a in self._fixed), size, 0)
        u.withdrawn = _native.PivotArrays(*(_address(a) for a in self._gone), 1, 0)

    def _grow_line(self, bars):
        if len(self._line) < bars:
            line = np.full(max(bars, 2 * len(self._line)), np.nan, dtype=np.float32)
            line[:self._bars] = self._line[:self._bars]
            self._line = line
            self._line_at = _address(line)

    def _keep(self, arrays, count):
        need = self._count + count
        if len(self._pivots[0]) < need:
            size = max(need, 2 * len(self._pivots[0]))
            for k, a in enumerate(self._pivots):
                b = np.empty(size, a.dtype)
                b[:self._count] = a[:self._count]
                self._pivots[k] = b
        for a, b in zip(self._pivots, arrays):
            a[self._count:need] = b[:count]
        self._count = need

    # ---- the tracker ----------------------------------------------------------

    def update(self, highs, lows, replace_last=False, *, amount=None):
        """Feeds one bar (two numbers) or several (two series of equal
        length); with replace_last=True the first of them replaces the last
        bar seen. A tracker made with amount=True takes the bars' amounts
        too, as `amount` (one number, or a series as long as highs); any
        other takes none. Returns the Pivots these bars fixed."""
        if _one(highs):
            if not _one(lows):
                raise ValueError("lows must be one number when highs is one")
            n = 1
            if type(highs) is bool or type(lows) is bool:
                raise TypeError("highs and lows must be real numbers, not bool")
            try:
                self._one_high.value = highs
            except TypeError:
                self._one_high.value = _scalar("highs", highs)
            try:
                self._one_low.value = lows
            except TypeError:
                self._one_low.value = _scalar("lows", lows)
            h_address, l_address = self._one_high_at, self._one_low_at
            amounts = None
            if amount is None:
                if self._per_bar:
                    raise self._amount_missing("high, low")
                a_address = None
            else:
                if not self._per_bar:
                    raise self._amount_unwanted()
                if not _one(amount) or type(amount) is bool:
                    raise ValueError("amount must be one number when highs is one")
                try:
                    self._one_amount.value = amount
                except TypeError:
                    self._one_amount.value = _scalar("amount", amount)
                a_address = self._one_amount_at
        else:
            h = _bars("highs", highs)
            lo = _bars("lows", lows)
            if len(h) != len(lo):
                raise ValueError(f"lows has {len(lo)} bars, highs {len(h)}")
            n = len(h)
            amounts = None
            if amount is None:
                if self._per_bar:
                    raise self._amount_missing("highs, lows")
                a_address = None
            else:
                if not self._per_bar:
                    raise self._amount_unwanted()
                amounts = _amounts(amount, n, _index_of(highs, lows))
                a_address = _address(amounts) if n else None
            if n == 0:
                self.withdrawn = _EMPTY
                return _EMPTY
            self._scratch(n)
            h_address, l_address = _address(h), _address(lo)
        replace = bool(replace_last)
        if replace and self._bars == 0:
            raise ValueError("replace_last: the tracker has seen no bar to replace")
        total = self._bars + n - (1 if replace else 0)
        if total > 2**31 - 1:
            raise ValueError(f"highs would bring the tracker to {total} bars, more than "
                             "it takes (2**31 - 1)")
        if total > len(self._line):
            self._grow_line(total)
        u = self._update
        status = _native.tracker_push(self._state_at, h_address, l_address, a_address, n,
                                      replace, self._line_at, self._update_at)
        if status:
            if status == _native.ERROR_AMOUNT and a_address is not None:
                # The tracker's own bar numbers: the replaced bar is the last
                # one seen.
                one = amounts is None
                error = _bad_amount(np.atleast_1d(amount) if one else amount,
                                    np.array([self._one_amount.value], np.float32) if one
                                    else amounts, self._bars - replace)
                if error is not None:
                    raise error
            _native.check(status, "MorvalenTrackerPush")
        self._bars = total
        if u.clearedFirst <= u.clearedLast:
            self._line[u.clearedFirst:u.clearedLast + 1] = np.nan
        self._running = ((u.runningBar, np.uint32(u.runningPrice).view(np.float32),
                          u.runningKind) if u.runningBar >= 0 else None)
        gone = u.withdrawn.count
        if gone:
            self.withdrawn = Pivots(self._pivots[0][self._count - gone:self._count].astype(np.int64),
                                    self._pivots[1][self._count - gone:self._count].copy(),
                                    self._pivots[2][self._count - gone:self._count].copy(),
                                    self._pivots[3][self._count - gone:self._count].astype(np.int64))
            self._count -= gone
        else:
            self.withdrawn = _EMPTY
        fixed = u.fixed.count
        if not fixed:
            return _EMPTY
        self._keep(self._fixed, fixed)
        return Pivots(self._fixed[0][:fixed].astype(np.int64), self._fixed[1][:fixed].copy(),
                      self._fixed[2][:fixed].copy(), self._fixed[3][:fixed].astype(np.int64))

    def _amount_missing(self, bars):
        return ValueError(f"amount is missing: this tracker takes an amount a bar, "
                          f"update({bars}, amount=...)")

    def _amount_unwanted(self):
        return ValueError(f"amount given to a tracker of {self._way!r}: only "
                          "Tracker(amount=True) takes amounts")

    def pivots(self):
        """All pivots so far, the running far end last (confirmed -1): what
        morvalen.pivots gives over all bars seen."""
        k = self._count
        bar, price, kind, confirmed = (a[:k] for a in self._pivots)
        if self._running is None:
            return Pivots(bar.astype(np.int64), price.copy(), kind.copy(),
                          confirmed.astype(np.int64))
        b, p, kd = self._running
        return Pivots(np.append(bar, b).astype(np.int64), np.append(price, p),
                      np.append(kind, np.int8(kd)), np.append(confirmed, -1).astype(np.int64))

    def line(self):
        """The line so far: what morvalen.zigzag gives over all bars seen
        (NaN where no line is drawn)."""
        return self._line[:self._bars].copy()

    @property
    def running(self):
        """The running far end as (bar, price, kind), or None."""
        return self._running

    def __len__(self):
        return self._bars

    def __repr__(self):
        return (f"Tracker({self._way!r}; "
                f"{self._bars} bars, {self._count} pivots fixed)")

    # ---- pickling and copying ---------------------------------------------

    def __getstate__(self):
        saved = np.empty(_native.SAVED_BYTES, dtype=np.uint8)
        _native.check(_native.tracker_save(self._state_at, _address(saved),
                                           len(saved)), "MorvalenTrackerSave")
        k = self._count
        way = self._way
        return {"mode": way.mode, "ticks": way.ticks, "tick_value": way.tick_value,
                "percent": way.percent, "saved": saved.tobytes(), "line": self._line[:self._bars].copy(),
                "pivots": [a[:k].copy() for a in self._pivots],
                "running": self._running, "withdrawn": self.withdrawn}

    def __setstate__(self, state):
        self._start(_Way(state["mode"], state["ticks"], state["tick_value"], state["percent"]))
        saved = np.frombuffer(state["saved"], dtype=np.uint8).copy()
        _native.check(_native.tracker_load(self._state_at, _address(saved),
                                           len(saved)), "MorvalenTrackerLoad")
        line = state["line"]
        self._grow_line(len(line))
        self._bars = len(line)
        self._line[:self._bars] = line
        self._count = 0
        self._keep(state["pivots"], len(state["pivots"][0]))
        self._running = state["running"]
        self.withdrawn = state["withdrawn"]


Tracker.__module__ = "morvalen"
