#!/usr/bin/env python3
"""Writes the made-up daily bar series bundled as sample.csv.

A random walk with slowly changing drift, so that it trends, turns and
ranges like a real market without being one. The seed is fixed: running
this again gives the same file.
"""
import datetime
import random
import sys

BARS = 500


def main():
    rng = random.Random(20240611)
    day = datetime.date(2023, 1, 2)
    close = 100.0
    drift = 0.0
    out = sys.stdout
    out.write("date,open,high,low,close\n")
    for _ in range(BARS):
        while day.weekday() >= 5:
            day += datetime.timedelta(days=1)
        if rng.random() < 0.05:
            drift = rng.gauss(0.0, 0.006)
        open_ = close * (1 + rng.gauss(0.0, 0.003))
        close = open_ * (1 + drift + rng.gauss(0.0, 0.012))
        high = max(open_, close) * (1 + abs(rng.gauss(0.0, 0.006)))
        low = min(open_, close) * (1 - abs(rng.gauss(0.0, 0.006)))
        out.write(f"{day.isoformat()},{open_:.2f},{high:.2f},{low:.2f},{close:.2f}\n")
        day += datetime.timedelta(days=1)


if __name__ == "__main__":
    main()
