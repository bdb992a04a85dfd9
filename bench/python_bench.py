#!/usr/bin/env python3
"""Times the Python package against the library's own call (not a test).

    python bench/python_bench.py [--repetitions N] [--part calls|tracker|all]

run with the interpreter the package is installed in. The C call is the
package's own shared library called through ctypes on the same float32
arrays, with an output the caller made ahead (and, for comparison with a
new output, into a new array it fills with NaN first). Each pair
of timings alternates within one repetition; the figures are medians.

Inputs: a random walk near 100 on a 0.01 grid, one to three ticks tall per
bar, with reversal amounts of 20 ticks (a turn every ~95 bars) and 5 ticks
(a turn every ~5 bars); for the other ways of giving the reversal, the
percent and the amount a bar that turn it as often as 20 ticks do.

The tables: swings() and as_of() against the pivots() they are made from.

The tracker part: a tracker of each way has seen 1,000,000 bars of the walk;
then bars are appended one update at a time (and, separately, a forming bar
is replaced tick after tick), 10,000 updates a repetition; the figure is the
median over the repetitions of the time per update.
"""
import argparse
import concurrent.futures
import ctypes
import os
import statistics
import time

import numpy as np

import morvalen
from morvalen import _native

TICK = 0.01


def random_walk(n, seed):
    rng = np.random.default_rng(seed)
    level = 10000 + np.cumsum(rng.integers(-3, 4, n))
    low = level - rng.integers(0, 2, n)
    high = low + 1 + rng.integers(0, 3, n)
    return ((high * TICK).astype(np.float32), (low * TICK).astype(np.float32))


def c_call(highs, lows, ticks, out):
    reversal = _native.Reversal(_native.TICKS, ticks, TICK, 0.0)
    _native.line_of(highs.ctypes.data, lows.ctypes.data, None, len(highs),
                    ctypes.byref(reversal), out.ctypes.data)


# The percent and the amount a bar that turn the walk about as often as
# 20 ticks of 0.01 do: 20 ticks are 0.2 %% of 100, and an amount a bar of
# 0.2 everywhere is the fixed amount.
PERCENT = 0.2
AMOUNT = 0.2


def ways(n):
    """Each way of giving the reversal: its keywords for the functions, for
    the tracker, and one bar's extra for update()."""
    amounts = np.full(n, AMOUNT, dtype=np.float32)
    return [("20 ticks", {"ticks": 20, "tick_value": TICK}, {"ticks": 20, "tick_value": TICK},
             {}),
            (f"percent={PERCENT}", {"percent": PERCENT}, {"percent": PERCENT}, {}),
            ("amount= a bar", {"amount": amounts}, {"amount": True}, {"amount": AMOUNT})]


def timed(fn, inner):
    start = time.perf_counter()
    for _ in range(inner):
        fn()
    return (time.perf_counter() - start) / inner


def alternate(fns, repetitions, inner):
    """Median seconds per call of each function, run in turn."""
    times = [[] for _ in fns]
    for _ in range(repetitions):
        for i, fn in enumerate(fns):
            times[i].append(timed(fn, inner))
    return [statistics.median(t) for t in times]


def tracker_rows(reps):
    """One bar appended, and a forming bar replaced, on trackers of each
    way that have seen 1,000,000 bars."""
    rows = []
    inner = 10_000
    seen = 1_000_000
    h, lo = random_walk(seen + reps * inner + 1, 3)
    hf, lf = [float(x) for x in h], [float(x) for x in lo]
    for name, call_kw, tracker_kw, extra in ways(seen):
        trackers = {}
        # One tracker a measure, so that the appended bars go on the walk
        # where the previous repetition left it.
        for measure in ("append", "replace"):
            t = morvalen.Tracker(**tracker_kw)
            t.update(h[:seen], lo[:seen], **({"amount": call_kw["amount"]} if extra else {}))
            trackers[measure] = t
        at = [seen]

        def append(t=trackers["append"], extra=extra):
            i = at[0]
            update = t.update
            start = time.perf_counter()
            for k in range(i, i + inner):
                update(hf[k], lf[k], **extra)
            at[0] = i + inner
            return (time.perf_counter() - start) / inner

        def replace(t=trackers["replace"], extra=extra):
            # The forming bar's high and low move within the walk's ticks.
            update = t.update
            top, bottom = hf[seen], lf[seen]
            start = time.perf_counter()
            for k in range(inner):
                update(top + (k % 3) * TICK, bottom - (k % 2) * TICK, True, **extra)
            return (time.perf_counter() - start) / inner

        trackers["replace"].update(hf[seen], lf[seen], **extra)
        appended, replaced = [], []
        for _ in range(reps):
            appended.append(append())
            replaced.append(replace())
        rows.append((f"Tracker({name}): one bar appended after 1,000,000",
                     f"{statistics.median(appended) * 1e6:.2f} us", ""))
        rows.append(("  the forming bar replaced", f"{statistics.median(replaced) * 1e6:.2f} us",
                     ""))
    return rows


def way_rows(reps):
    """zigzag() and pivots() over 1,000,000 bars in each way, against the C
    call in the same way."""
    rows = []
    h, lo = random_walk(1_000_000, 1)
    out = np.full(len(h), np.nan, dtype=np.float32)
    for (name, kw, _, _), mode in zip(ways(len(h)), (_native.TICKS, _native.PERCENT,
                                                      _native.AMOUNTS)):
        reversal = _native.Reversal(mode, 20, TICK, PERCENT)
        amounts = kw.get("amount")

        def c_way():
            _native.line_of(h.ctypes.data, lo.ctypes.data,
                            None if amounts is None else amounts.ctypes.data, len(h),
                            ctypes.byref(reversal), out.ctypes.data)

        c, zz, pv = alternate([c_way, lambda: morvalen.zigzag(h, lo, out=out, **kw),
                               lambda: morvalen.pivots(h, lo, **kw)], reps, 5)
        count = len(morvalen.pivots(h, lo, **kw).bar)
        rows.append((f"1,000,000 bars, {name} ({count:,} pivots): C call",
                     f"{c * 1e3:.3f} ms", "1.00"))
        rows.append(("  zigzag() with out=", f"{zz * 1e3:.3f} ms", f"{zz / c:.2f}"))
        rows.append(("  pivots()", f"{pv * 1e3:.3f} ms", f"{pv / c:.2f}"))
    return rows


def table_rows(reps):
    """swings() and as_of() over 1,000,000 bars, against the pivots() they
    are made from (pandas imported ahead: its import is not timed)."""
    rows = []
    h, lo = random_walk(1_000_000, 1)
    morvalen.swings(h[:10], lo[:10], 20, TICK)
    for ticks in (20, 5):
        pv, sw, view = alternate([lambda: morvalen.pivots(h, lo, ticks, TICK),
                                  lambda: morvalen.swings(h, lo, ticks, TICK),
                                  lambda: morvalen.as_of(h, lo, ticks, TICK)], reps, 3)
        rows.append((f"1,000,000 bars, {ticks} ticks: pivots()", f"{pv * 1e3:.3f} ms", "1.00"))
        rows.append(("  swings()", f"{sw * 1e3:.3f} ms", f"{sw / pv:.2f}"))
        rows.append(("  as_of()", f"{view * 1e3:.3f} ms", f"{view / pv:.2f}"))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repetitions", type=int, default=21)
    parser.add_argument("--part", choices=("calls", "tracker", "all"), default="all")
    args = parser.parse_args()
    reps = args.repetitions
    rows = []
    if args.part in ("calls", "all"):
        rows += call_rows(reps)
        rows += way_rows(reps)
        rows += table_rows(reps)
    if args.part in ("tracker", "all"):
        rows += tracker_rows(reps)

    print(f"morvalen {morvalen.__version__}, {os.cpu_count()} CPUs, "
          f"median of {reps} repetitions\n")
    print("| measure | time | ratio |\n| --- | ---: | ---: |")
    for r in rows:
        print("| " + " | ".join(r) + " |")


def call_rows(reps):
    rows = []

    h, lo = random_walk(1_000_000, 1)
    out = np.full(len(h), np.nan, dtype=np.float32)
    for ticks in (20, 5):
        c, c_new, fresh, into = alternate(
            [lambda: c_call(h, lo, ticks, out),
             lambda: c_call(h, lo, ticks, np.full(len(h), np.nan, dtype=np.float32)),
             lambda: morvalen.zigzag(h, lo, ticks, TICK),
             lambda: morvalen.zigzag(h, lo, ticks, TICK, out=out)], reps, 5)
        rows.append((f"zigzag, 1,000,000 bars, {ticks} ticks: C call",
                     f"{c * 1e3:.3f} ms", "1.00"))
        rows.append(("  C call into a new array filled with NaN",
                     f"{c_new * 1e3:.3f} ms", f"{c_new / c:.2f}"))
        rows.append(("  zigzag() with a new output", f"{fresh * 1e3:.3f} ms",
                     f"{fresh / c:.2f}"))
        rows.append(("  zigzag() with out=", f"{into * 1e3:.3f} ms",
                     f"{into / c:.2f}"))
        zz, pv = alternate([lambda: morvalen.zigzag(h, lo, ticks, TICK),
                            lambda: morvalen.pivots(h, lo, ticks, TICK)], reps, 5)
        count = len(morvalen.pivots(h, lo, ticks, TICK).bar)
        rows.append((f"  pivots() ({count:,} pivots) against zigzag()",
                     f"{pv * 1e3:.3f} ms", f"{pv / zz:.2f}"))

    h1, l1 = random_walk(1_000, 2)
    o1 = np.full(1_000, np.nan, dtype=np.float32)
    c, fresh, into, pv = alternate(
        [lambda: c_call(h1, l1, 20, o1),
         lambda: morvalen.zigzag(h1, l1, 20, TICK),
         lambda: morvalen.zigzag(h1, l1, 20, TICK, out=o1),
         lambda: morvalen.pivots(h1, l1, 20, TICK)], reps, 2000)
    rows.append(("1,000 bars, 20 ticks: C call", f"{c * 1e6:.2f} us", "1.00"))
    rows.append(("  zigzag(), new output: overhead per call",
                 f"{(fresh - c) * 1e6:.2f} us", f"{fresh / c:.2f}"))
    rows.append(("  zigzag(out=): overhead per call",
                 f"{(into - c) * 1e6:.2f} us", f"{into / c:.2f}"))
    rows.append(("  pivots(): overhead per call",
                 f"{(pv - c) * 1e6:.2f} us", f"{pv / c:.2f}"))

    symbols = [random_walk(1_000_000, 10 + i) for i in range(8)]
    outs = [np.full(1_000_000, np.nan, dtype=np.float32) for _ in symbols]
    pool = concurrent.futures.ThreadPoolExecutor(8)
    for ticks in (20, 5):
        # Outputs made ahead, as in the C calls: what is timed is the
        # library and the package, not the system's page faults.
        def one(i):
            return morvalen.zigzag(symbols[i][0], symbols[i][1], ticks, TICK,
                                   out=outs[i])

        def one_c(i):
            c_call(symbols[i][0], symbols[i][1], ticks, outs[i])

        serial, threaded, c_serial, c_threaded = alternate(
            [lambda: [one(i) for i in range(8)],
             lambda: list(pool.map(one, range(8))),
             lambda: [one_c(i) for i in range(8)],
             lambda: list(pool.map(one_c, range(8)))], reps, 1)
        rows.append((f"8 symbols of 1,000,000 bars, {ticks} ticks: zigzag(out=), 1 thread",
                     f"{serial * 1e3:.2f} ms", "1.00"))
        rows.append(("  zigzag(out=), 8 threads", f"{threaded * 1e3:.2f} ms",
                     f"{serial / threaded:.2f}x faster"))
        rows.append(("  the C call, 8 threads against 1 (what the machine gives)",
                     f"{c_threaded * 1e3:.2f} ms", f"{c_serial / c_threaded:.2f}x faster"))
    pool.shutdown()
    return rows


if __name__ == "__main__":
    main()
