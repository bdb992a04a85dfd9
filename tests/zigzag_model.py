"""An independent model of the zigzag for the sample host's tests, written
straight from the rules: where the line turns (its pivots) and the line
itself, bar by bar. Prices are single-precision values held in Python
floats (IEEE doubles), so every operation below is one rounded double
operation, as the rules require. A comparison with NaN fails the rising
tests and passes the falling ones ("not above", "not at or below"), as the
library and the golden table have it; the host itself refuses NaN prices.

The reversal is a fixed amount (ticks times tick value) or a percent of the
swing extreme: against an extreme e the amount is |e| * q, q = p / 100,
each rounded to double, and from there the test is the fixed amount's.
"""
import struct


def f32(x):
    """The nearest single-precision value, as a Python float."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def f32_bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def amount(ticks, tick_value):
    """A fixed amount: the two factors as floats, their product in double
    (exact, as a float has half a double's digits)."""
    return f32(tick_value) * f32(ticks)


def percent(p):
    """The amount a percent p asks against a swing extreme e."""
    q = p / 100.0

    def of(e):
        return abs(e) * q
    return of


def run(highs, lows, reversal):
    """Returns (pivots, line) for a reversal that is a fixed amount or a
    function of the extreme (see percent). Pivots: (bar, price, kind,
    confirmed), confirmed being the bar that fixed the pivot (for the one on
    bar 0, the first event) and -1 for the running far end of the last leg;
    empty when nothing happens. Line: a value per bar, None for the bars no
    leg reaches."""
    amount_of = reversal if callable(reversal) else (lambda e: reversal)
    n = len(highs)
    line = [None] * n
    if n == 0:
        return [], line

    def draw(a, x, b, y):
        slope = (y - x) / float(b - a)
        for k in range(a, b + 1):
            line[k] = f32(x + float(k - a) * slope)

    rising = True
    hi, hi_bar, lo, lo_bar = highs[0], 0, lows[0], 0
    pivots = []
    for i in range(1, n):
        if rising:
            if highs[i] >= hi:
                if not pivots:
                    pivots.append((0, lows[0], "low", i))
                hi, hi_bar = highs[i], i
                draw(lo_bar, lo, i, hi)
            elif lows[i] < hi - amount_of(hi):
                pivots.append((hi_bar, hi, "high", i))
                lo, lo_bar, rising = lows[i], i, False
                draw(hi_bar, hi, i, lo)
        else:
            if not lows[i] > lo:
                lo, lo_bar = lows[i], i
                draw(hi_bar, hi, i, lo)
            elif not highs[i] <= lo + amount_of(lo):
                pivots.append((lo_bar, lo, "low", i))
                hi, hi_bar, rising = highs[i], i, True
                draw(lo_bar, lo, i, hi)
    if not pivots:
        return [], line
    end = (hi_bar, hi, "high", -1) if rising else (lo_bar, lo, "low", -1)
    return pivots + [end], line


def confirmations(highs, lows, reversal):
    """The pivots that became final, in order, each with the bar that fixed
    it: those of run() but the running far end."""
    return run(highs, lows, reversal)[0][:-1]
