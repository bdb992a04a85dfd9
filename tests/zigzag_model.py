"""An independent model of the zigzag for the sample host's tests, written
straight from the rules: where the line turns (its pivots) and the line
itself, bar by bar. Prices are single-precision values held in Python
floats (IEEE doubles), so every operation below is one rounded double
operation, as the rules require. A comparison with NaN fails the rising
tests and passes the falling ones ("not above", "not at or below"), as the
library and the golden table have it; the host itself refuses NaN prices.
"""
import struct


def f32(x):
    """The nearest single-precision value, as a Python float."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def f32_bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def amount(ticks, tick_value):
    return f32(tick_value) * f32(ticks)


def run(highs, lows, reversal):
    """Returns (pivots, line). Pivots: (bar, price, kind, state) with state
    'start' for bar 0, 'confirmed', and 'running' for the far end of the
    last leg; empty when nothing happens. Line: a value per bar, None for the
    bars no leg reaches."""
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
    start = None
    confirmed = []
    for i in range(1, n):
        if rising:
            if highs[i] >= hi:
                if start is None:
                    start = (0, lows[0], "low", "start")
                hi, hi_bar = highs[i], i
                draw(lo_bar, lo, i, hi)
            elif lows[i] < hi - reversal:
                if start is None:
                    start = (0, highs[0], "high", "start")
                else:
                    confirmed.append((hi_bar, hi, "high", "confirmed"))
                lo, lo_bar, rising = lows[i], i, False
                draw(hi_bar, hi, i, lo)
        else:
            if not lows[i] > lo:
                lo, lo_bar = lows[i], i
                draw(hi_bar, hi, i, lo)
            elif not highs[i] <= lo + reversal:
                confirmed.append((lo_bar, lo, "low", "confirmed"))
                hi, hi_bar, rising = highs[i], i, True
                draw(lo_bar, lo, i, hi)
    if start is None:
        return [], line
    end = (hi_bar, hi, "high", "running") if rising else (lo_bar, lo, "low", "running")
    return [start] + confirmed + [end], line


def confirmations(highs, lows, reversal):
    """The pivots that became final, in order, each with the bar that fixed
    it: (bar, price, kind, confirmed) for the start on bar 0 (fixed by the
    first event) and every far end a reversal left behind. The running far
    end is not among them."""
    out = []
    if not highs:
        return out
    rising = True
    hi, hi_bar, lo, lo_bar = highs[0], 0, lows[0], 0
    for i in range(1, len(highs)):
        if rising:
            if highs[i] >= hi:
                if not out:
                    out.append((0, lows[0], "low", i))
                hi, hi_bar = highs[i], i
            elif lows[i] < hi - reversal:
                out.append((hi_bar, hi, "high", i))
                lo, lo_bar, rising = lows[i], i, False
        else:
            if not (lows[i] > lo):
                lo, lo_bar = lows[i], i
            elif not (highs[i] <= lo + reversal):
                out.append((lo_bar, lo, "low", i))
                hi, hi_bar, rising = highs[i], i, True
    return out
