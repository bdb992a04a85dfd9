#!/usr/bin/env python3
"""Writes the made-up bar series bundled with the sample host: the daily
sample.csv, or with the argument "fx" the hourly fx-hourly.csv.

Each is a random walk with slowly changing drift, so that it trends, turns
and ranges like a real market without being one: the daily one like a share
near 100 with two decimals, the hourly one like a currency pair near 1.08
with five, written with semicolons and separate date and time columns as
many trading platforms export them. The seeds are fixed: running this again
gives the same files.
"""
import datetime
import random
import sys

BARS = 500
HOURLY_BARS = 480


def daily():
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


def hourly():
    rng = random.Random(20240108)
    hour = datetime.datetime(2024, 1, 8)
    close = 1.08
    drift = 0.0
    out = sys.stdout
    out.write("Date;Time;Open;High;Low;Close\n")
    for _ in range(HOURLY_BARS):
        while hour.weekday() >= 5:
            hour += datetime.timedelta(hours=1)
        if rng.random() < 0.03:
            drift = rng.gauss(0.0, 0.0002)
        open_ = close
        path = [open_]
        for _ in range(12):
            path.append(path[-1] + drift / 12 + rng.gauss(0.0, 0.00025))
        close = path[-1]
        out.write(f"{hour:%d.%m.%Y};{hour:%H:%M};{open_:.5f};{max(path):.5f};"
                  f"{min(path):.5f};{close:.5f}\n")
        hour += datetime.timedelta(hours=1)


if __name__ == "__main__":
    hourly() if sys.argv[1:] == ["fx"] else daily()
