#!/usr/bin/env python3
"""Times the Python package against the library's own call (not a test).

    python bench/python_bench.py [--repetitions N]

run with the interpreter the package is installed in. The C call is the
package's own shared library called through ctypes on the same float32
arrays, with an output the caller made ahead (and, for comparison with a
new output, into a new array it fills with NaN first). Each pair
of timings alternates within one repetition; the figures are medians.

Inputs: a random walk near 100 on a 0.01 grid, one to three ticks tall per
bar, with reversal amounts of 20 ticks (a turn every ~95 bars) and 5 ticks
(a turn every ~5 bars).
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
    _native.zigzag_call(highs.ctypes.data, lows.ctypes.data, None,
                        ctypes.c_float(ticks), ctypes.c_float(TICK),
                        len(highs), out.ctypes.data)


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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repetitions", type=int, default=21)
    args = parser.parse_args()
    reps = args.repetitions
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

    print(f"morvalen {morvalen.__version__}, {os.cpu_count()} CPUs, "
          f"median of {reps} repetitions\n")
    print("| measure | time | ratio |\n| --- | ---: | ---: |")
    for r in rows:
        print("| " + " | ".join(r) + " |")


if __name__ == "__main__":
    main()
