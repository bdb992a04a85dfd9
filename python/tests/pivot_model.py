"""An independent model of the line's pivots, written straight from the
rules, bar by bar, and of the line drawn through them. Prices are float32
values held in Python floats (doubles), so each operation below is one
rounded double operation, as the rules require.

A comparison with NaN is false, and the rules' tests are written so that it
fails the rising ones (a NaN high does not extend, a NaN low does not
reverse) and passes the falling ones: "not above the swing low" extends and
"not at or below the threshold" reverses, so a NaN low becomes the swing
low and a NaN high turns the line up, as the library and the golden table
have it."""
import numpy as np


def amount(ticks, tick_value):
    """The reversal amount: the two factors as floats, multiplied in double
    (exactly)."""
    return float(np.float32(ticks)) * float(np.float32(tick_value))


def percent(p):
    """The amount against a swing extreme e for a percent p: |e| * q with
    q = p / 100, each a double operation of its own (q once per call)."""
    q = float(p) / 100.0

    def of(extreme, bar):
        return abs(extreme) * q
    return of


def per_bar(amounts):
    """The amount against a swing extreme: the amount of the extreme's own
    bar, taken as a float."""
    amounts = [float(x) for x in np.asarray(amounts, dtype=np.float32)]

    def of(extreme, bar):
        return amounts[bar]
    return of


def pivots(highs, lows, reversal):
    """[(bar, price, kind, confirmed)] for float32 highs and lows.

    reversal is the amount (a number), or a function of the swing extreme
    and its bar that gives it (percent() or per_bar()); the tests are the
    same either way.

    kind +1 high, -1 low; confirmed is the bar whose event fixed the pivot:
    the first event for the start pivot on bar 0, the reversal away from it
    for every later one, -1 for the running far end."""
    highs = [float(x) for x in highs]
    lows = [float(x) for x in lows]
    n = len(highs)
    if n == 0:
        return []
    if callable(reversal):
        amount_of = reversal
    else:
        def amount_of(extreme, bar):
            return reversal
    rising = True
    hi, hi_bar, lo, lo_bar = highs[0], 0, lows[0], 0
    fixed = []
    for i in range(1, n):
        if rising:
            if highs[i] >= hi:
                if not fixed:
                    # The first event is a new high: the line rises from
                    # bar 0's low.
                    fixed.append((0, lows[0], -1, i))
                hi, hi_bar = highs[i], i
            elif lows[i] < hi - amount_of(hi, hi_bar):
                # Before any event the swing high is bar 0's own, so the
                # reversal that comes first fixes bar 0's high as the start.
                fixed.append((hi_bar, hi, +1, i))
                lo, lo_bar, rising = lows[i], i, False
        else:
            if not lows[i] > lo:
                lo, lo_bar = lows[i], i
            elif not highs[i] <= lo + amount_of(lo, lo_bar):
                fixed.append((lo_bar, lo, -1, i))
                hi, hi_bar, rising = highs[i], i, True
    if not fixed:
        return []
    running = (hi_bar, hi, +1, -1) if rising else (lo_bar, lo, -1, -1)
    return fixed + [running]


def line_through(bars, prices, n):
    """float32 line over n bars through the pivots, NaN beyond the last:
    each leg from (a, x) to (b, y) gives bar k x + (k - a) * ((y - x) / (b - a)),
    every operation a separate double operation, narrowed to float at the
    end; a later leg writes the bar it shares with the one before."""
    line = np.full(n, np.nan, dtype=np.float32)
    for a, b, x, y in zip(bars[:-1], bars[1:], prices[:-1], prices[1:]):
        x, y = np.float64(x), np.float64(y)
        slope = (y - x) / np.float64(b - a)
        k = np.arange(a, b + 1, dtype=np.float64) - np.float64(a)
        line[a:b + 1] = (x + k * slope).astype(np.float32)
    return line
