#!/usr/bin/env python3
"""Runs the sample host the way a user does and checks what it prints and
draws; and holds the model its pivots are compared with (zigzag_model.py)
to the golden table.

Usage: host_test.py ZIGZAG_HOST [unittest arguments, e.g. a class name]

A cross-built host runs under the emulator named in MORVALEN_EMULATOR.
"""
import concurrent.futures
import datetime
import math
import os
import queue
import random
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zigzag_model as model  # noqa: E402

HOST = None

# The worked example: factors 2 and 1 give 9, 10.5, 12, 10, 8, 10.5, 13.
HIGHS = [10, 11, 12, 11, 9, 10, 13]
LOWS = [9, 10, 11, 10, 8, 9, 12]
WORKED = "high,low\n" + "".join(f"{h},{l}\n" for h, l in zip(HIGHS, LOWS))
AMOUNT_2 = ["--ticks", "2", "--tick-value", "1"]
SAMPLE_AMOUNT = ["--ticks", "700", "--tick-value", "0.01"]


class Scratch:
    """A directory for the input files and charts of one test."""

    def __init__(self):
        self._dir = tempfile.TemporaryDirectory()
        self.path = self._dir.name

    def file(self, name, text):
        path = os.path.join(self.path, name)
        with open(path, "w", newline="", encoding="utf-8") as f:
            f.write(text)
        return path

    def close(self):
        self._dir.cleanup()


def run(args, cwd=None, text=True):
    emulator = shlex.split(os.environ.get("MORVALEN_EMULATOR", ""))
    p = subprocess.run(emulator + [HOST] + args, capture_output=True,
                       text=text, cwd=cwd)
    return p.returncode, p.stdout, p.stderr


def run_fed(args, feed):
    """The host run with `feed` on its standard input."""
    emulator = shlex.split(os.environ.get("MORVALEN_EMULATOR", ""))
    p = subprocess.run(emulator + [HOST] + args, input=feed, capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


def zigzag_column(out, sep=","):
    """The last column of the host's CSV output, None where it is empty."""
    lines = out.splitlines()
    assert lines[0].endswith(sep + "zigzag"), lines[0]
    cells = [line.rsplit(sep, 1)[1] for line in lines[1:]]
    return [model.f32(float(c)) if c else None for c in cells]


def written_bars(column):
    """Bar numbers and values of the drawn part: bars 0 to the last event."""
    n = 0
    while n < len(column) and column[n] is not None:
        n += 1
    assert all(c is None for c in column[n:]), "a gap inside the drawn line"
    return list(range(n)), column[:n]


def pivots(out):
    """(bar, price, kind, confirmed) of the undated pivot list."""
    lines = out.splitlines()
    assert lines[0] == "bar,price,kind,confirmed", lines[0]
    return [(int(b), model.f32(float(p)), k, int(c))
            for b, p, k, c in (line.split(",") for line in lines[1:])]


def dated_pivots(out):
    """(bar, date, price, kind, confirmed, confirmed date) of the dated list."""
    lines = out.splitlines()
    assert lines[0] == "bar,date,price,kind,confirmed,confirmed_date", lines[0]
    return [(int(b), d, model.f32(float(p)), k, int(c), cd)
            for b, d, p, k, c, cd in (line.split(",") for line in lines[1:])]


def dated(found, dates):
    """The model's pivots as the dated list gives them."""
    return [(b, dates[b], p, k, c, dates[c] if c >= 0 else "")
            for b, p, k, c in found]


def csv_text(highs, lows, dates=None):
    """A high,low file of float values written so each reads back exactly."""
    head = "date,high,low\n" if dates else "high,low\n"
    rows = [(f"{d}," if dates else "") + f"{h!r},{l!r}\n"
            for d, h, l in zip(dates or [None] * len(highs), highs, lows)]
    return head + "".join(rows)


class Scratched(unittest.TestCase):
    def setUp(self):
        self.scratch = Scratch()
        self.addCleanup(self.scratch.close)


class BadInput(Scratched):
    # (what, file text or None for a missing file, extra arguments,
    #  exit code, expected message with {f} for the input path)
    CASES = [
        ("missing file", None, [], 1, "{f}: cannot open file"),
        ("letter in a number", "high,low\n10,9\n1O,9\n", [], 1,
         "{f}:3: high '1O' is not a finite number"),
        ("NaN", "high,low\n10,9\nnan,9\n", [], 1,
         "{f}:3: high 'nan' is not a finite number"),
        ("infinity", "high,low\n10,-inf\n", [], 1,
         "{f}:2: low '-inf' is not a finite number"),
        ("beyond float", "high,low\n1e39,9\n", [], 1,
         "{f}:2: high '1e39' is not a finite number"),
        ("empty field", "high,low\n10,9\n10,\n", [], 1,
         "{f}:3: low '' is not a finite number"),
        ("trailing junk", "high,low\n10,9 x\n", [], 1,
         "{f}:2: low '9 x' is not a finite number"),
        ("high below low", "high,low\n10,9\n9,9.5\n", [], 1,
         "{f}:3: high 9 is below low 9.5"),
        ("field count", "date,high,low\nd,10,9\n11,10\n", [], 1,
         "{f}:3: expected 3 fields, found 2"),
        ("no rows", "high,low\n\n", [], 1, "{f}:2: no rows after the header"),
        ("empty file", "", [], 1, "{f}:1: no header line"),
        ("no high column", "hi,low\n10,9\n", [], 1,
         "{f}:1: no column named 'high' in the header; found 'hi', 'low' "
         "(separator ',')"),
        ("separator named for a missing column", "Datum;Hoch;Tief\n"
         "2024-01-02;10;9\n", [], 1,
         "{f}:1: no column named 'high' in the header; found 'Datum', "
         "'Hoch', 'Tief' (separator ';')"),
        ("forced separator", "high;low\n10;9\n", ["--separator", "tab"], 1,
         "found 'high;low' (separator tab)"),
        ("quoted names are unquoted", '"date"\t"hi gh"\t"low"\n', [], 1,
         "found 'date', 'hi gh', 'low' (separator tab)"),
        ("duplicate column", "high,low,close,HIGH\n10,9,9,10\n", [], 1,
         "{f}:1: column 'high' appears twice, as column 1 and column 4"),
        ("quote not closed", 'high,low,note\n10,9,"x\n11,10,y\n', [], 1,
         "{f}:2: a quoted field is not closed"),
        ("quoted number that is no number", 'high,low\n"10",9\n"1,5",9\n',
         [], 1, "{f}:3: high '1,5' is not a finite number"),
        ("dates out of order", "date,high,low\n2024-01-02,10,9\n"
         "2024-01-03,10,9\n2024-01-01,10,9\n2024-01-04,10,9\n", [], 1,
         "{f}:4: the dates are not in order: '2024-01-01' follows "
         "'2024-01-03'"),
        ("dates newest first", "Date,High,Low\n2024-01-03,10,9\n"
         "2024-01-02,10,9\n2024-01-02,10,9\n", [], 1,
         "{f}: the dates run backwards, newest first ('2024-01-03' on line 2 "
         "to '2024-01-02' on line 4); --reverse reads the rows oldest first"),
        ("reversing dates that run forward", "date,high,low\n"
         "2024-01-02,10,9\n2024-01-03,10,9\n", ["--reverse"], 1,
         "leave out --reverse"),
        ("chosen date column unreadable", "day,high,low\n2024-01-02,10,9\n"
         "Jan 3,10,9\n", ["--date", "Day"], 1,
         "{f}:3: day 'Jan 3' is not a date"),
        ("no such date column", WORKED, ["--date", "when"], 1,
         "{f}:1: no column named 'when' in the header"),
        ("bad separator", WORKED, ["--separator", "|"], 2,
         "--separator takes , ; or tab, not '|'"),
        ("named column missing", WORKED, ["--low", "Tief"], 1,
         "{f}:1: no column named 'Tief' in the header"),
        ("ticks not a number", WORKED, ["--ticks", "abc"], 2,
         "--ticks needs a finite number, not 'abc'"),
        ("tick value beyond float", WORKED, ["--tick-value", "1e99"], 2,
         "--tick-value needs a finite number, not '1e99'"),
        ("tick value NaN", WORKED, ["--tick-value=nan"], 2,
         "--tick-value needs a finite number, not 'nan'"),
        ("negative ticks", WORKED, ["--ticks", "-3"], 2,
         "--ticks must not be negative"),
        ("option without its value", WORKED, ["--ticks"], 2,
         "--ticks needs a value"),
        ("unknown option", WORKED, ["--frobnicate"], 2,
         "unknown option --frobnicate"),
        ("two inputs", WORKED, ["other.csv"], 2, "more than one input file"),
        ("chart not writable", WORKED,
         AMOUNT_2 + ["--svg", "{d}/no/such/dir/c.svg"], 1,
         "{d}/no/such/dir/c.svg: cannot write the chart"),
        ("library missing", WORKED,
         AMOUNT_2 + ["--library", "{d}/libNothing.so"], 1,
         "cannot load"),
        ("percent not a number", WORKED, ["--percent", "abc"], 2,
         "--percent needs a finite number, not 'abc'"),
        ("percent with its sign", WORKED, ["--percent", "5%"], 2,
         "--percent needs a finite number, not '5%'"),
        ("percent NaN", WORKED, ["--percent=nan"], 2,
         "--percent needs a finite number, not 'nan'"),
        ("percent infinite", WORKED, ["--percent", "inf"], 2,
         "--percent needs a finite number, not 'inf'"),
        ("percent beyond double", WORKED, ["--percent", "1e999"], 2,
         "--percent needs a finite number, not '1e999'"),
        ("percent negative", WORKED, ["--percent", "-5"], 2,
         "--percent must not be negative, got '-5'"),
        ("percent below zero by a hair", WORKED, ["--percent", "-1e-300"], 2,
         "--percent must not be negative"),
        ("percent and ticks", WORKED, ["--percent", "5", "--ticks", "3"], 2,
         "--percent takes the place of --ticks and --tick-value: give one or the other"),
        ("tick value and percent", WORKED, ["--tick-value", "0.01", "--percent", "5"], 2,
         "--percent takes the place of --ticks and --tick-value"),
        ("percent without its value", WORKED, ["--percent"], 2,
         "--percent needs a value"),
        ("C API library missing", WORKED,
         ["--percent", "5", "--library", "{d}/libNothing.so"], 1, "cannot load"),
    ]

    def test_one_line_nonzero_exit_and_nothing_on_stdout(self):
        for what, text, extra, code, message in self.CASES:
            with self.subTest(what):
                d = self.scratch.path
                f = (os.path.join(d, "missing.csv") if text is None
                     else self.scratch.file("bars.csv", text))
                args = [f] + [a.format(d=d) for a in extra]
                rc, out, err = run(args)
                self.assertEqual(rc, code, err)
                self.assertEqual(out, "")
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertTrue(err.startswith("zigzag_host: "), err)
                self.assertIn(message.format(f=f, d=d), err)

    def test_a_bad_row_late_in_the_file_writes_no_chart(self):
        f = self.scratch.file("bars.csv", WORKED + "12,x\n")
        chart = os.path.join(self.scratch.path, "chart.svg")
        rc, out, _ = run([f, "--svg", chart] + AMOUNT_2)
        self.assertEqual((rc, out), (1, ""))
        self.assertFalse(os.path.exists(chart))

    def test_help_names_every_option(self):
        rc, out, err = run(["--help"])
        self.assertEqual((rc, err), (0, ""))
        for option in ["--ticks", "--tick-value", "--percent", "--high", "--low", "--date",
                       "--separator", "--reverse", "--svg", "--pivots", "--follow",
                       "--library", "--help"]:
            self.assertRegex(out, rf"(?m)^ +(-h, )?{option}\b")


class Output(Scratched):
    def test_zigzag_column(self):
        # (what, file text, arguments, expected column)
        cases = [
            ("worked example", WORKED, AMOUNT_2,
             [9, 10.5, 12, 10, 8, 10.5, 13]),
            ("factors in either order", WORKED, ["--ticks", "1",
                                                 "--tick-value", "2"],
             [9, 10.5, 12, 10, 8, 10.5, 13]),
            # Bar 1 is the last event: bars 2 and 3 are not drawn.
            ("bars after the last event", "high,low\n10,9\n11,10\n10.5,10.2\n"
             "10.6,10.1\n", AMOUNT_2, [9, 11, None, None]),
            ("no event at all", "high,low\n10,9\n9,8.5\n9,8.5\n", AMOUNT_2,
             [None, None, None]),
            ("first leg falls", "high,low\n10,9\n9.5,6\n", AMOUNT_2, [10, 6]),
            # Columns picked by name, in any order and case, with CRLF line
            # ends; the decoy high and low columns would give another line.
            ("named columns", "Date,High,Low,L2,H2\r\n" + "".join(
                f"2024-01-{i + 1:02},{h + 50},{h - 50},{l},{h}\r\n"
                for i, (h, l) in enumerate(zip(HIGHS, LOWS))),
             AMOUNT_2 + ["--high", "h2", "--low", "L2"],
             [9, 10.5, 12, 10, 8, 10.5, 13]),
            ("byte order mark", "\ufeff" + WORKED, AMOUNT_2,
             [9, 10.5, 12, 10, 8, 10.5, 13]),
            ("semicolons", WORKED.replace(",", ";"), AMOUNT_2,
             [9, 10.5, 12, 10, 8, 10.5, 13]),
            ("tabs, and a decimal comma elsewhere", "high\tlow\tclose\n" +
             "".join(f"{h}\t{l}\t{l},5\n" for h, l in zip(HIGHS, LOWS)),
             AMOUNT_2, [9, 10.5, 12, 10, 8, 10.5, 13]),
            # Commas inside the fields would win the detection.
            ("separator given", "high;low;note\n" + "".join(
                f"{h};{l};a,b,c\n" for h, l in zip(HIGHS, LOWS)),
             AMOUNT_2 + ["--separator", ";"], [9, 10.5, 12, 10, 8, 10.5, 13]),
        ]
        for what, text, args, expected in cases:
            with self.subTest(what):
                f = self.scratch.file("bars.csv", text)
                rc, out, err = run([f] + args)
                self.assertEqual((rc, err), (0, ""))
                sep = ";" if "high;" in text else "\t" if "\t" in text else ","
                self.assertEqual(zigzag_column(out, sep), expected)
                rows = text.replace("\r", "").lstrip("\ufeff").splitlines()
                self.assertEqual([line.rsplit(sep, 1)[0]
                                  for line in out.splitlines()], rows)

    def test_quoted_fields_are_read_and_written_back_as_they_stand(self):
        # Quoted names and numbers, quotes doubled inside, and a note that
        # holds the separator and a line break.
        notes = ['"a ""big"" day"', '"x, y"', '"two\r\nlines"', "plain",
                 '""', '"7"', "last"]
        rows = [f'"{h}",{l},{note}' for h, l, note in zip(HIGHS, LOWS, notes)]
        text = '"High","low",note\r\n' + "\r\n".join(rows) + "\r\n"
        f = self.scratch.file("bars.csv", text)
        rc, out, err = run([f] + AMOUNT_2, text=False)
        self.assertEqual((rc, err), (0, b""))
        values = ["9", "10.5", "12", "10", "8", "10.5", "13"]
        self.assertEqual(out.decode(), '"High","low",note,zigzag\n' + "".join(
            f"{row},{v}\n" for row, v in zip(rows, values)))

    def test_reverse_draws_oldest_first_and_keeps_the_file_order(self):
        rng = random.Random(11)
        highs, lows, price = [], [], 50.0
        for _ in range(300):
            price += rng.gauss(0, 1)
            spread = abs(rng.gauss(0, 0.5))
            highs.append(model.f32(round(price + spread, 2)))
            lows.append(model.f32(round(price - spread, 2)))
        day = datetime.date(2020, 1, 1)
        dates = [(day + datetime.timedelta(days=k)).isoformat()
                 for k in range(len(highs))]
        # The file lists the newest bar first.
        f = self.scratch.file("bars.csv", csv_text(highs[::-1], lows[::-1],
                                                   dates[::-1]))
        args = [f, "--reverse", "--ticks", "300", "--tick-value", "0.01"]
        rc, out, err = run(args)
        self.assertEqual((rc, err), (0, ""))
        expected_pivots, line = model.run(highs, lows, model.amount(300, 0.01))
        self.assertEqual(zigzag_column(out), line[::-1])
        self.assertEqual([r.split(",")[0] for r in out.splitlines()[1:]],
                         dates[::-1])
        rc, out, _ = run(args + ["--pivots"])
        self.assertEqual(rc, 0)
        self.assertGreater(len(expected_pivots), 5)
        self.assertEqual(dated_pivots(out), dated(expected_pivots, dates))

    def test_default_reversal_follows_the_file_and_is_told(self):
        # (what, decimals, price level)
        for what, decimals, level in [("shares", 2, 140.0),
                                      ("currency", 5, 1.08),
                                      ("index in whole points", 0, 18000.0)]:
            with self.subTest(what):
                rng = random.Random(decimals)
                highs, lows, price = [], [], level
                for _ in range(2000):
                    price *= 1 + rng.gauss(0, 0.01)
                    spread = price * abs(rng.gauss(0, 0.004))
                    highs.append(round(price + spread, decimals))
                    lows.append(round(price - spread, decimals))
                f = self.scratch.file("bars.csv", "high,low\n" + "".join(
                    f"{h:.{decimals}f},{l:.{decimals}f}\n"
                    for h, l in zip(highs, lows)))
                rc, out, err = run([f, "--pivots"])
                self.assertEqual(rc, 0, err)
                tick = model.f32(10.0 ** -decimals)
                ranges = sorted(model.f32(h) - model.f32(l)
                                for h, l in zip(highs, lows))
                range_ticks = math.floor(ranges[len(ranges) // 2] / tick + 0.5)
                ticks = max(1, 3 * range_ticks)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertRegex(err, rf"^zigzag_host: reversal {ticks} ticks "
                                      r"of [0-9.e-]+: 3 times the median bar "
                                      rf"range of {range_ticks} ticks")
                self.assertIn("--ticks and --tick-value", err)
                # Several legs, not one straight line through the file.
                self.assertGreater(len(pivots(out)), 6)
                expected, _ = model.run(
                    [model.f32(h) for h in highs], [model.f32(l) for l in lows],
                    model.amount(ticks, tick))
                self.assertEqual(pivots(out), expected)

    def test_default_reversal_reads_well_on_daily_and_hourly_bars(self):
        # A handful of confirmed pivots, and bars enough between them to
        # see the swings, on the daily sample and on hourly bars of a
        # currency near 1.08 (there 5% of the price would be some 5,400
        # ticks, far more than hourly bars move).
        rng = random.Random(108)
        start = datetime.datetime(2024, 3, 4)
        rows, price = [], 1.08
        for k in range(1000):
            path = [price]
            for _ in range(12):
                path.append(path[-1] + rng.gauss(0, 0.0002))
            price = path[-1]
            t = start + datetime.timedelta(hours=k)
            rows.append(f"{t:%d.%m.%Y};{t:%H:%M};{max(path):.5f};"
                        f"{min(path):.5f}\n")
        hourly = self.scratch.file("hourly.csv",
                                   "Date;Time;High;Low\n" + "".join(rows))
        sample = os.path.join(os.path.dirname(HOST), "sample.csv")
        for what, f in [("daily sample", sample), ("hourly currency", hourly)]:
            with self.subTest(what):
                rc, out, err = run([f, "--pivots"])
                self.assertEqual(rc, 0, err)
                self.assertRegex(err, r"^zigzag_host: reversal [0-9]+ ticks of "
                                      r"[0-9.e-]+: 3 times the median bar range")
                with open(f) as bars_file:
                    bars = len(bars_file.read().splitlines()) - 1
                # Neither the start nor the running far end.
                confirmed = dated_pivots(out)[1:-1]
                self.assertGreaterEqual(len(confirmed), 8, out)
                self.assertLessEqual(len(confirmed), bars / 8, out)

    def test_default_reversal_of_bars_without_range(self):
        # Closing prices in both columns: the median move from one bar to
        # the next stands in for the range.
        f = self.scratch.file("bars.csv", "high,low\n10,10\n11,11\n10.5,10.5\n"
                                          "13,13\n9,9\n")
        rc, out, err = run([f, "--pivots"])
        self.assertEqual(rc, 0, err)
        self.assertIn("reversal 75 ticks of 0.1: 3 times the median change "
                      "from bar to bar of 25 ticks", err)
        self.assertEqual(pivots(out), [(0, 10, "low", 1), (3, 13, "high", -1)])

    def test_prices_a_float_cannot_hold_to_the_tick_are_warned_once(self):
        text = ("high,low\n621300.57,621300.55\n621300.58,621300.52\n"
                "621301.00,621300.00\n")
        f = self.scratch.file("bars.csv", text)
        rc, _, err = run([f, "--ticks", "100", "--tick-value", "0.01"])
        self.assertEqual(rc, 0)
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertIn(f"warning: {f}:2: high 621300.57 is held as 621300.56"
                      ", more than half a tick away", err)
        # With a tick the float can hold, nothing is said.
        rc, _, err = run([f, "--ticks", "1", "--tick-value", "1"])
        self.assertEqual((rc, err), (0, ""))

    def test_bundled_sample_is_the_default_from_any_directory(self):
        with open(os.path.join(os.path.dirname(HOST), "sample.csv")) as f:
            sample_rows = f.read().splitlines()
        rc, out, err = run(SAMPLE_AMOUNT, cwd=self.scratch.path)
        self.assertEqual((rc, err), (0, ""))
        self.assertGreaterEqual(len(sample_rows), 300)
        self.assertEqual([line.rsplit(",", 1)[0] for line in out.splitlines()],
                         sample_rows)
        bars, _ = written_bars(zigzag_column(out))
        self.assertGreater(len(bars), len(sample_rows) // 2)


class Pivots(Scratched):
    def test_small_series(self):
        # The flat leg: bar 0 at 100, inner highs of 100.00001, the high of
        # 100.0001 on bar 100, then a low of 90. The drawn line's last bars
        # round to one float; the pivot is still bar 100.
        flat = "high,low\n100,100\n" + "100.00001,100\n" * 99 + \
            "100.0001,100\n95,90\n"
        cases = [
            ("worked example", WORKED, AMOUNT_2,
             [(0, 9, "low", 1), (2, 12, "high", 4), (4, 8, "low", 6),
              (6, 13, "high", -1)]),
            ("first leg falls", "high,low\n10,9\n9.5,6\n", AMOUNT_2,
             [(0, 10, "high", 1), (1, 6, "low", -1)]),
            ("no event", "high,low\n10,9\n9,8.5\n9,8.5\n", AMOUNT_2, []),
            ("flat leg", flat, ["--ticks", "1", "--tick-value", "1"],
             [(0, 100, "low", 1), (100, model.f32(100.0001), "high", 101),
              (101, 90, "low", -1)]),
            # A flat top ends on the last of its equal highs.
            ("tie", "high,low\n10,9\n12,11\n12,11\n12,10.5\n9,8\n",
             AMOUNT_2, [(0, 9, "low", 1), (3, 12, "high", 4),
                        (4, 8, "low", -1)]),
            # A start that waits: bars that neither extend nor reverse.
            ("late first event", "high,low\n10,9\n9.5,8\n9.5,8\n12,11\n",
             AMOUNT_2, [(0, 9, "low", 3), (3, 12, "high", -1)]),
        ]
        for what, text, args, expected in cases:
            with self.subTest(what):
                f = self.scratch.file("bars.csv", text)
                rc, out, err = run([f, "--pivots"] + args)
                self.assertEqual((rc, err), (0, ""))
                self.assertEqual(pivots(out), expected)

    def test_prices_are_printed_as_the_inputs_own_values(self):
        # A leg that ends at 0 leaves a rounding residue on the drawn line;
        # the list gives the bar's low.
        f = self.scratch.file("bars.csv", "high,low\n0.3,0.2\n0.1,0\n")
        rc, out, err = run([f, "--pivots", "--ticks", "1", "--tick-value",
                            "0.1"])
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out, "bar,price,kind,confirmed\n0,0.3,high,1\n"
                              "1,0.0,low,-1\n")

    def test_prices_have_the_ticks_decimals(self):
        # Pivots 9.25, 12.75, 8.5 and 13, in a file that writes at most two
        # decimals. Where the tick's decimals do not give a price's float
        # back, it has the shortest decimal that does.
        text = "high,low\n10.5,9.25\n11,10\n12.75,11\n11,10\n9,8.5\n10,9\n13,12\n"
        cases = [
            ("tick value typed", ["--ticks", "8", "--tick-value", "0.25"],
             ["9.25", "12.75", "8.50", "13.00"]),
            ("tick value with fewer decimals than the prices", AMOUNT_2,
             ["9.25", "12.75", "8.5", "13"]),
            ("tick value with an exponent", ["--ticks", "2", "--tick-value", "1e0"],
             ["9.25", "12.75", "8.5", "13"]),
            ("tick value from the file", ["--ticks", "200"],
             ["9.25", "12.75", "8.50", "13.00"]),
            ("percent: the file's decimals", ["--percent", "10"],
             ["9.25", "12.75", "8.50", "13.00"]),
        ]
        f = self.scratch.file("bars.csv", text)
        for what, args, expected in cases:
            with self.subTest(what):
                rc, out, _ = run([f, "--pivots"] + args)
                self.assertEqual(rc, 0)
                self.assertEqual([r.split(",")[1] for r in out.splitlines()[1:]], expected)
        with self.subTest("percent on whole numbers"):
            rc, out, _ = run([self.scratch.file("whole.csv", WORKED), "--pivots",
                              "--percent", "20"])
            self.assertEqual(out, "bar,price,kind,confirmed\n0,9,low,1\n2,12,high,4\n"
                                  "4,8,low,5\n6,13,high,-1\n")

    def test_the_list_is_what_the_library_fixes_bar_by_bar(self):
        # The host's own tracker gives the list with --ticks, the C API
        # library with --percent; --follow feeds the same rows to the
        # library's tracker. The list less its running end is what
        # --follow prints, bars, dates and bars that fixed them alike.
        rng = random.Random(77)
        start = datetime.datetime(2024, 5, 6, 9, 30)
        for trial in range(120):
            n = rng.randint(2, 300)
            step = rng.choice([0.25, 0.01])
            price, rows = 100.0, []
            for k in range(n):
                price += rng.choice([-3, -2, -1, 0, 0, 1, 2, 3]) * step
                h, lo = price + rng.randrange(4) * step, price - rng.randrange(4) * step
                rows.append(f"{start + datetime.timedelta(minutes=k):%Y-%m-%d %H:%M},"
                            f"{h:.2f},{lo:.2f}\n")
            text = "time,high,low\n" + "".join(rows)
            f = self.scratch.file("bars.csv", text)
            if trial % 2:
                args = ["--percent", str(rng.choice([0, 0.5, 1, 2.5, rng.uniform(0, 3)]))]
            else:
                args = ["--ticks", str(rng.choice([0, 1, 2, 5, 9])), "--tick-value", "0.25"]
            rc, listed, err = run([f, "--pivots"] + args)
            self.assertEqual((rc, err), (0, ""))
            rc, followed, err = run_fed(["--follow"] + args, text)
            self.assertEqual((rc, err), (0, ""))
            listed = listed.splitlines()
            self.assertTrue(listed[-1].endswith(",-1,") or len(listed) == 1, listed[-1])
            self.assertEqual(followed.splitlines(), listed[:-1], (trial, args))

    def test_the_guide_shows_what_the_host_prints(self):
        # docs/sample-host.md shows the bundled sample's list with 5 % and
        # then with 700 ticks of 0.01: its first rows, "...", its last.
        guide = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs",
                             "sample-host.md")
        with open(guide, encoding="utf-8") as f:
            shown = [b.splitlines() for b in re.findall(r"^```\n(.*?)^```$", f.read(),
                                                       re.MULTILINE | re.DOTALL)
                     if b.startswith("bar,date,price,kind,confirmed,confirmed_date\n")]
        self.assertEqual(len(shown), 2)
        for lines, args in zip(shown, [["--percent", "5"], SAMPLE_AMOUNT]):
            with self.subTest(args=args):
                rc, out, err = run(["--pivots"] + args)
                self.assertEqual((rc, err), (0, ""))
                out = out.splitlines()
                cut = lines.index("...")
                self.assertEqual(lines[:cut], out[:cut])
                self.assertEqual(lines[cut + 1:], out[len(out) - len(lines) + cut + 1:])

    def test_random_series_match_an_independent_tracker(self):
        rng = random.Random(2024)
        ulp = 2.0 ** -16  # of prices between 128 and 256

        def series():
            n = rng.randint(2, 60)
            kind = rng.choice(["ties", "flat legs", "flat legs", "walk", "huge",
                               "tiny"])
            if kind == "ties":
                values = [float(rng.randint(0, 6)) for _ in range(n + 1)]
                highs = [max(a, b) for a, b in zip(values, values[1:])]
                lows = [min(a, b) for a, b in zip(values, values[1:])]
                amount = (rng.choice([0, 1, 2, 3]), 1)
            elif kind == "flat legs":
                # Steps of one float spacing on 200: long legs whose drawn
                # ends round flat, at either end of a turn.
                steps = [rng.choice([-2, -1, 0, 0, 1, 2]) for _ in range(n)]
                level, highs, lows = 0, [], []
                for st in steps:
                    level += st
                    width = rng.randint(0, 3)
                    highs.append(200 + (level + width) * ulp)
                    lows.append(200 + level * ulp)
                amount = (rng.choice([0, 1, 2, 3, 4]), ulp)
            elif kind == "walk":
                price, highs, lows = 100.0, [], []
                for _ in range(n):
                    price += rng.gauss(0, 1)
                    spread = abs(rng.gauss(0, 0.5))
                    highs.append(model.f32(price + spread))
                    lows.append(model.f32(price - spread))
                amount = (rng.randint(0, 300), 0.01)
            else:
                scale = 3.0e38 if kind == "huge" else 1.5e-38
                highs, lows = [], []
                for _ in range(n):
                    a = model.f32(rng.uniform(-1, 1) * scale)
                    b = model.f32(rng.uniform(-1, 1) * scale)
                    highs.append(max(a, b))
                    lows.append(min(a, b))
                amount = ((rng.uniform(0, 1), scale) if rng.random() < 0.5
                          else (0, 1))
            return highs, lows, tuple(model.f32(a) for a in amount)

        cases = [series() for _ in range(2500)]

        def check(case):
            highs, lows, (ticks, tick_value) = case
            with tempfile.NamedTemporaryFile("w", suffix=".csv",
                                             dir=self.scratch.path,
                                             delete=False) as f:
                f.write(csv_text(highs, lows))
            rc, out, err = run([f.name, "--pivots", "--ticks", repr(ticks),
                                "--tick-value", repr(tick_value)])
            if rc != 0:
                return case, err
            found = [(b, model.f32_bits(p), k, s) for b, p, k, s in pivots(out)]
            expected, _ = model.run(highs, lows, model.amount(ticks, tick_value))
            expected = [(b, model.f32_bits(p), k, s) for b, p, k, s in expected]
            return None if found == expected else (case, found, expected)

        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            differences = [d for d in pool.map(check, cases) if d is not None]
        self.assertEqual(differences[:3], [])
        # The cases reach what they are meant to: pivots on most series,
        # and on many a pivot the drawn line cannot show, because the bar
        # before it holds the same float.
        turning = hidden = 0
        for h, l, a in cases:
            found, line = model.run(h, l, model.amount(*a))
            turning += len(found) > 2
            hidden += any(line[b - 1] == line[b] for b, *_ in found[1:])
        self.assertGreater(turning, 1000)
        self.assertGreater(hidden, 100)

    def test_sample_pivots_are_bar_extremes_joined_by_monotone_legs(self):
        for ticks in ["150", "700", "3000"]:
            with self.subTest(ticks=ticks):
                args = ["--ticks", ticks, "--tick-value", "0.01"]
                rc, out, _ = run(args)
                self.assertEqual(rc, 0)
                _, column = written_bars(zigzag_column(out))
                rows = [line.split(",") for line in out.splitlines()[1:]]
                rc, out, _ = run(args + ["--pivots"])
                self.assertEqual(rc, 0)
                found = dated_pivots(out)
                self.assertGreaterEqual(len(found), 2)
                self.assertEqual(found[0][0], 0)
                self.assertEqual(found[-1][0], len(column) - 1)
                # Each fixed by a later bar than the one before it fixed,
                # after its own and no later than the next pivot's; the
                # last, still running, by none.
                fixed = [c for *_, c, _ in found]
                self.assertEqual(fixed[-1], -1)
                self.assertEqual(fixed[:-1], sorted(set(fixed[:-1])))
                for (b0, _, _, k0, c0, _), (b1, _, _, k1, _, _) in zip(found, found[1:]):
                    self.assertNotEqual(k0, k1)
                    self.assertTrue(b0 < c0 <= b1, (b0, c0, b1))
                    leg = column[b0:b1 + 1]
                    self.assertEqual(leg, sorted(leg, reverse=(k0 == "high")))
                for bar, date, price, kind, fixed_by, fixed_on in found:
                    # Every pivot is the high or low of its bar, and dated,
                    # as is the bar that fixed it.
                    self.assertEqual(date, rows[bar][0])
                    self.assertEqual(fixed_on, rows[fixed_by][0] if fixed_by >= 0 else "")
                    self.assertEqual(price, model.f32(float(
                        rows[bar][2 if kind == "high" else 3])))
                    self.assertEqual(price, column[bar])


class Percent(Scratched):
    """--percent: the line and the pivots of the C API library."""

    def test_the_golden_percent_cases(self):
        cases = percent_cases()
        self.assertGreaterEqual(len(cases), 4)
        for c in cases:
            with self.subTest(c["name"]):
                f = self.scratch.file("bars.csv", csv_text(c["highs"], c["lows"]))
                args = [f, "--percent", repr(c["percent"])]
                rc, out, err = run(args)
                self.assertEqual((rc, err), (0, ""))
                column = zigzag_column(out)
                self.assertEqual([model.f32_bits(v) if v is not None else None for v in column],
                                 [model.f32_bits(v) if v is not None else None
                                  for v in expected_line(c["expect"])])
                rc, out, err = run(args + ["--pivots"])
                self.assertEqual((rc, err), (0, ""))
                found = pivots(out)
                self.assertEqual([(b, k, conf) for b, _, k, conf in found], c["pivots"])
                self.assertEqual([model.f32_bits(p) for _, p, _, _ in found],
                                 [model.f32_bits((c["highs"] if k == "high" else c["lows"])[b])
                                  for b, k, _ in c["pivots"]])
                # Followed bar by bar, the same pivots but the running one.
                rc, fed, err = run_fed(["--follow", "--percent", repr(c["percent"])],
                                       csv_text(c["highs"], c["lows"]))
                self.assertEqual((rc, err), (0, ""))
                self.assertEqual(fed.splitlines(), out.splitlines()[:-1])

    def test_random_series_match_the_model(self):
        rng = random.Random(535)

        def series():
            n = rng.randint(2, 80)
            kind = rng.choice(["shares", "currency", "ties", "around zero", "huge", "tiny"])
            if kind in ("shares", "currency"):
                level, decimals = (100.0, 2) if kind == "shares" else (1.08, 5)
                price, highs, lows = level, [], []
                for _ in range(n):
                    price *= 1 + rng.gauss(0, 0.02)
                    spread = price * abs(rng.gauss(0, 0.005))
                    highs.append(model.f32(round(price + spread, decimals)))
                    lows.append(model.f32(round(price - spread, decimals)))
                percent = rng.choice([0.5, 1, 2, 5, rng.uniform(0, 8)])
            elif kind == "ties":
                # Thresholds met exactly: 25 % of 4 is 1, 50 % of 2 is 1.
                values = [float(rng.randint(0, 6)) for _ in range(n + 1)]
                highs = [max(a, b) for a, b in zip(values, values[1:])]
                lows = [min(a, b) for a, b in zip(values, values[1:])]
                percent = rng.choice([0, 25, 50, 100])
            elif kind == "around zero":
                # Spreads and returns: extremes of either sign and zero.
                values = [rng.randint(-8, 8) * 0.25 for _ in range(n + 1)]
                highs = [max(a, b) for a, b in zip(values, values[1:])]
                lows = [min(a, b) for a, b in zip(values, values[1:])]
                percent = rng.choice([0, 10, 50, 100, 250])
            else:
                scale = 3.0e38 if kind == "huge" else 1.5e-38
                highs, lows = [], []
                for _ in range(n):
                    a = model.f32(rng.uniform(-1, 1) * scale)
                    b = model.f32(rng.uniform(-1, 1) * scale)
                    highs.append(max(a, b))
                    lows.append(min(a, b))
                # Amounts beyond every float, and far below the tiniest.
                percent = rng.choice([rng.uniform(0, 100), 1e300, 1e-300])
            return highs, lows, percent

        cases = [series() for _ in range(600)]

        def check(case):
            highs, lows, percent = case
            with tempfile.NamedTemporaryFile("w", suffix=".csv", dir=self.scratch.path,
                                             delete=False) as f:
                f.write(csv_text(highs, lows))
            expected, line = model.run(highs, lows, model.percent(percent))
            got = []
            for extra in ([], ["--pivots"]):
                rc, out, err = run([f.name, "--percent", repr(percent)] + extra)
                if rc != 0:
                    return case, err
                got.append(out)
            column = [model.f32_bits(v) if v is not None else None
                      for v in zigzag_column(got[0])]
            found = [(b, model.f32_bits(p), k, c) for b, p, k, c in pivots(got[1])]
            wanted = ([model.f32_bits(v) if v is not None else None for v in line],
                      [(b, model.f32_bits(p), k, c) for b, p, k, c in expected])
            return None if (column, found) == wanted else (case, column, found, wanted)

        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            differences = [d for d in pool.map(check, cases) if d is not None]
        self.assertEqual(differences[:3], [])
        # Most series turn, some on a threshold met exactly.
        turning = exact = 0
        for highs, lows, percent in cases:
            found, _ = model.run(highs, lows, model.percent(percent))
            turning += len(found) > 2
            q = percent / 100.0
            exact += any(lows[i] == highs[i - 1] - abs(highs[i - 1]) * q or
                         highs[i] == lows[i - 1] + abs(lows[i - 1]) * q
                         for i in range(1, len(highs)))
        self.assertGreater(turning, 300)
        self.assertGreater(exact, 30)

    def test_a_threshold_met_exactly_holds_and_a_hair_past_it_turns(self):
        # 10 % of 100 is 10 and of 80 is 8, both exact: a low of 90 after a
        # high of 100 holds, and so does a high of 88 after a low of 80. A
        # percent a hair below, which a float would round to 10, turns them.
        rising = "high,low\n100,95\n99,90\n"
        falling = "high,low\n100,95\n99,80\n88,85\n"
        cases = [
            (rising, "10", []),
            (rising, "1e1", []),
            (rising, "10.000000000001", []),
            (rising, "9.999999999999", [(0, 100, "high", 1), (1, 90, "low", -1)]),
            (falling, "10", [(0, 100, "high", 1), (1, 80, "low", -1)]),
            (falling, "9.999999999999",
             [(0, 100, "high", 1), (1, 80, "low", 2), (2, 88, "high", -1)]),
        ]
        for text, percent, expected in cases:
            with self.subTest(text=text, percent=percent):
                f = self.scratch.file("bars.csv", text)
                rc, out, err = run([f, "--pivots", "--percent", percent])
                self.assertEqual((rc, err), (0, ""))
                self.assertEqual(pivots(out), expected)
                rows = [[float(x) for x in r.split(",")] for r in text.splitlines()[1:]]
                found, _ = model.run([h for h, _ in rows], [lo for _, lo in rows],
                                     model.percent(float(percent)))
                self.assertEqual(found, expected)

    def test_the_chart_is_titled_with_the_percent(self):
        f = self.scratch.file("bars.csv", WORKED)
        svg = os.path.join(self.scratch.path, "chart.svg")
        rc, out, err = run([f, "--percent", "20", "--svg", svg])
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(zigzag_column(out), [9, 10.5, 12, 10, 8, 10.5, 13])
        texts = [t.text for t in ET.parse(svg).getroot().iter(SVG + "text")]
        self.assertIn("bars.csv: 7 bars, reversal 20%", texts)


class Dates(Scratched):
    def dated_file(self, header, cells):
        return self.scratch.file("bars.csv", f"{header},high,low\n" + "".join(
            f"{c},{h},{l}\n" for c, h, l in zip(cells, HIGHS, LOWS)))

    def test_date_formats_and_column_names(self):
        base = datetime.datetime(2024, 2, 27, 9, 30)
        times = [base + datetime.timedelta(days=k, minutes=7 * k)
                 for k in range(len(HIGHS))]
        days = [t.date() for t in times]
        utc = datetime.timezone.utc
        # (column name, cell text of a time, what the pivot list shows)
        formats = [
            ("date", lambda t: t.date().isoformat(), "%Y-%m-%d"),
            ("Date", lambda t: t.strftime("%Y/%m/%d"), "%Y-%m-%d"),
            ("DATE", lambda t: t.strftime("%d.%m.%Y"), "%Y-%m-%d"),
            ("date", lambda t: t.strftime("%Y%m%d"), "%Y-%m-%d"),
            ("datetime", lambda t: t.strftime("%Y-%m-%d %H:%M"),
             "%Y-%m-%d %H:%M"),
            ("Timestamp", lambda t: t.strftime("%Y-%m-%dT%H:%M:%SZ"),
             "%Y-%m-%d %H:%M"),
            ("timestamp", lambda t: str(int(t.replace(tzinfo=utc).timestamp())),
             "%Y-%m-%d %H:%M"),
            ("timestamp",
             lambda t: str(int(t.replace(tzinfo=utc).timestamp() * 1000) + 5),
             "%Y-%m-%d %H:%M:%S.005"),
            # An offset is taken off, so 10:30+01:00 lists as 09:30.
            ("datetime", lambda t: (t + datetime.timedelta(hours=1)).strftime(
                "%Y-%m-%dT%H:%M:%S+01:00"), "%Y-%m-%d %H:%M"),
            ("time", lambda t: t.strftime("%H:%M:%S"), "1970-01-01 %H:%M"),
        ]
        for name, cell, shown in formats:
            with self.subTest(f"{name}: {cell(times[0])}"):
                f = self.dated_file(name, [cell(t) for t in times])
                rc, out, err = run([f, "--pivots"] + AMOUNT_2)
                self.assertEqual((rc, err), (0, ""))
                self.assertEqual([(b, d) for b, d, *_ in dated_pivots(out)],
                                 [(b, times[b].strftime(shown))
                                  for b in (0, 2, 4, 6)])
        with self.subTest("a date and a time column"):
            f = self.scratch.file("bars.csv", "Date,Time,high,low\n" + "".join(
                f"{t.date()},{t:%H:%M},{h},{l}\n"
                for t, h, l in zip(times, HIGHS, LOWS)))
            rc, out, err = run([f, "--pivots"] + AMOUNT_2)
            self.assertEqual((rc, err), (0, ""))
            self.assertEqual([d for _, d, *_ in dated_pivots(out)],
                             [times[b].strftime("%Y-%m-%d %H:%M")
                              for b in (0, 2, 4, 6)])
        with self.subTest("intraday pivots on midnight keep their time"):
            stamps = [datetime.datetime(2024, 3, 1 + k // 2, 12 * (k % 2))
                      for k in range(len(HIGHS))]
            f = self.dated_file("datetime", [f"{t:%Y-%m-%d %H:%M}"
                                             for t in stamps])
            rc, out, err = run([f, "--pivots"] + AMOUNT_2)
            self.assertEqual((rc, err), (0, ""))
            self.assertEqual([d for _, d, *_ in dated_pivots(out)],
                             [f"{stamps[b]:%Y-%m-%d} 00:00" for b in (0, 2, 4, 6)])
        with self.subTest("a column chosen by name, equal dates allowed"):
            cells = [days[0]] * 3 + days[3:]
            f = self.dated_file("Handelstag", cells)
            rc, out, err = run([f, "--pivots", "--date", "handelstag"]
                               + AMOUNT_2)
            self.assertEqual((rc, err), (0, ""))
            self.assertEqual([d for _, d, *_ in dated_pivots(out)],
                             [str(cells[b]) for b in (0, 2, 4, 6)])

    def test_a_date_column_that_holds_no_dates_is_said_and_left_out(self):
        f = self.dated_file("date", [f"day {k}" for k in range(len(HIGHS))])
        rc, out, err = run([f, "--pivots"] + AMOUNT_2)
        self.assertEqual(rc, 0)
        self.assertEqual(err, f"zigzag_host: warning: {f}:2: the date column "
                              "holds 'day 0', not a date this program reads; "
                              "bars are numbered instead\n")
        self.assertEqual([b for b, *_ in pivots(out)], [0, 2, 4, 6])


class Follow(Scratched):
    """--follow: rows fed through a pipe as they come."""

    def start(self, args):
        emulator = shlex.split(os.environ.get("MORVALEN_EMULATOR", ""))
        return subprocess.Popen(emulator + [HOST, "--follow"] + args, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                bufsize=1)

    def test_each_pivot_is_printed_once_the_bar_that_fixed_it_has_closed(self):
        # The worked example, one day a bar, bar 4 forming on the way: its
        # first tick turns the line, the next takes that back, the last
        # turns it again.
        rows = [("2024-01-01", 10, 9), ("2024-01-02", 11, 10), ("2024-01-03", 12, 11),
                ("2024-01-04", 11, 10), ("2024-01-05", 9, 8), ("2024-01-05", 11.5, 10.5),
                ("2024-01-05", 9, 8), ("2024-01-06", 10, 9), ("2024-01-07", 13, 12)]
        p = self.start(["--ticks", "2", "--tick-value", "1.00"])
        lines = queue.Queue()
        def read():
            with p.stdout:
                for line in p.stdout:
                    lines.put(line)
            lines.put(None)
        threading.Thread(target=read, daemon=True).start()
        p.stdin.write("date,high,low\n")
        p.stdin.flush()
        self.assertEqual(lines.get(timeout=60), "bar,date,price,kind,confirmed,confirmed_date\n")
        printed = []
        for k, (d, h, lo) in enumerate(rows):
            p.stdin.write(f"{d},{h},{lo}\n")
            p.stdin.flush()
            # A row of a later date closes the bar before it: what that bar
            # fixed comes out now, before the next row is written; what the
            # forming bar fixes and takes back never does.
            if k in (2, 7):
                printed.append(lines.get(timeout=60))
            else:
                with self.assertRaises(queue.Empty, msg=f"after row {k}"):
                    lines.get(timeout=0.2)
        p.stdin.close()
        self.assertEqual(p.wait(timeout=60), 0, p.stderr.read())
        p.stderr.close()
        for line in iter(lambda: lines.get(timeout=60), None):
            printed.append(line)
        self.assertEqual(printed, ["0,2024-01-01,9.00,low,1,2024-01-02\n",
                                   "2,2024-01-03,12.00,high,4,2024-01-05\n",
                                   "4,2024-01-05,8.00,low,6,2024-01-07\n"])

    def test_random_feeds_print_the_pivots_a_model_confirms(self):
        rng = random.Random(9)
        for trial in range(20):
            n = rng.randrange(2, 400)
            price, closed, fed = 100.0, [], []
            start = datetime.datetime(2024, 1, 1, 9, 30)
            for k in range(n):
                price += rng.choice([-3, -2, -1, 0, 1, 2, 3]) * 0.25
                h, lo = price + rng.randrange(3) * 0.25, price - rng.randrange(3) * 0.25
                date = f"{start + datetime.timedelta(minutes=k):%Y-%m-%d %H:%M}"
                # Ticks of the bar while it forms, anywhere around it.
                for _ in range(rng.randrange(3)):
                    a, b = price + rng.randrange(-8, 9) * 0.25, price + rng.randrange(-8, 9) * 0.25
                    fed.append(f"{date},{max(a, b):.2f},{min(a, b):.2f}\n")
                fed.append(f"{date},{h:.2f},{lo:.2f}\n")
                closed.append((date, model.f32(h), model.f32(lo)))
            # A fixed amount, or a percent of the swing's extreme: its
            # prices have the feed's decimals.
            if trial % 2:
                percent = rng.choice([0, 0.5, 1, 2.5, rng.uniform(0, 3)])
                args, reversal = ["--percent", repr(percent)], model.percent(percent)
            else:
                ticks = rng.choice([0, 2, 5, 9])
                args = ["--ticks", str(ticks), "--tick-value", "0.25"]
                reversal = model.amount(ticks, 0.25)
            p = self.start(args)
            out, err = p.communicate("time,high,low\n" + "".join(fed))
            self.assertEqual(p.returncode, 0, err)
            highs = [h for _, h, _ in closed]
            lows = [lo for _, _, lo in closed]
            expected = [f"{b},{closed[b][0]},{price:.2f},{kind},{c},{closed[c][0]}"
                        for b, price, kind, c in model.confirmations(highs, lows, reversal)]
            self.assertEqual(out.splitlines()[1:], expected, f"trial {trial}")

    def test_a_percent_prints_prices_with_the_decimals_the_feed_has_had(self):
        # The worked example with 20 %: bar 0 is printed as bar 2 comes, with
        # no decimal yet; bar 2 as bar 5 comes, which has one.
        feed = WORKED.replace("\n10,9\n13", "\n10.0,9\n13")
        self.assertNotEqual(feed, WORKED)
        p = self.start(["--percent", "20"])
        out, err = p.communicate(feed)
        self.assertEqual(p.returncode, 0, err)
        self.assertEqual(out.splitlines(), ["bar,price,kind,confirmed", "0,9,low,1",
                                            "2,12.0,high,4", "4,8.0,low,5"])

    def test_undated_rows_are_bars_each(self):
        p = self.start(AMOUNT_2)
        out, err = p.communicate(WORKED)
        self.assertEqual(p.returncode, 0, err)
        self.assertEqual(out.splitlines(), ["bar,price,kind,confirmed", "0,9,low,1",
                                            "2,12,high,4", "4,8,low,6"])

    def test_bad_feeds_and_command_lines_are_refused(self):
        cases = [
            (["--ticks", "2"], "date,high,low\n", 2,
             "--follow needs --ticks and --tick-value, or --percent"),
            (["--percent", "-1"], "date,high,low\n", 2, "--percent must not be negative"),
            (["--percent", "1", "--ticks", "2"], "date,high,low\n", 2,
             "--percent takes the place of --ticks and --tick-value"),
            (["--percent", "1", "--library", "libNothing.so"], "high,low\n", 1, "cannot load"),
            (AMOUNT_2 + ["--pivots"], "", 2, "--follow takes neither"),
            (AMOUNT_2, "date,high,low\n2024-01-02,2,1\n2024-01-01,2,1\n", 1,
             "comes before the row above it"),
            (AMOUNT_2, "high,low\n2,x\n", 1, "'x' is not a finite number"),
            (AMOUNT_2, "", 1, "no header line"),
            (AMOUNT_2, "open,close\n", 1, "no column named 'high'"),
        ]
        for args, feed, status, message in cases:
            p = self.start(args)
            out, err = p.communicate(feed)
            self.assertEqual(p.returncode, status, (args, feed, err))
            self.assertIn(message, err, (args, feed))


def affine(pairs):
    """Slope and offset through the two farthest pairs; checks every pair
    lies on that line to within the chart's rounding."""
    lo = min(pairs)
    hi = max(pairs)
    slope = (hi[1] - lo[1]) / (hi[0] - lo[0])
    offset = lo[1] - slope * lo[0]
    worst = max(abs(offset + slope * a - b) for a, b in pairs)
    return slope, offset, worst


SVG = "{http://www.w3.org/2000/svg}"
NS = {"s": "http://www.w3.org/2000/svg"}
MARKER_SPACING = 12


def polyline_points(line):
    return [tuple(map(float, p.split(","))) for p in line.get("points").split()]


class ChartChecks(Scratched):
    def chart(self, csv_path, args=()):
        svg = os.path.join(self.scratch.path, "chart.svg")
        rc, out, err = run([csv_path, "--svg", svg] + list(args))
        self.assertEqual((rc, err), (0, ""))
        rc, pivot_out, _ = run([csv_path, "--pivots"] + list(args))
        self.assertEqual(rc, 0)
        root = ET.parse(svg).getroot()
        found = (pivots(pivot_out) if pivot_out.startswith("bar,price")
                 else [(b, p, k, c) for b, _, p, k, c, _ in dated_pivots(pivot_out)])
        # The markers' classes: the start has none.
        found = [(b, p, k, "start" if i == 0 else "running" if c < 0 else "confirmed")
                 for i, (b, p, k, c) in enumerate(found)]
        return root, zigzag_column(out), found, out

    def check(self, root, column, found, lows, highs):
        lines = {p.get("class"): p for p in root.iterfind(".//s:polyline", NS)}
        running = lines["zigzag running"]
        self.assertIsNotNone(running.get("stroke-dasharray"))
        drawn = polyline_points(running)
        if "zigzag confirmed" in lines:
            self.assertIsNone(lines["zigzag confirmed"].get("stroke-dasharray"))
            confirmed = polyline_points(lines["zigzag confirmed"])
            self.assertEqual(confirmed[-1], drawn[0])
            drawn = confirmed + drawn[1:]

        # Bar segments: at most one per two pixels, and no extreme lost.
        # Their ends give where prices go.
        d = root.find(".//s:path[@class='bars']", NS).get("d")
        segments = [tuple(map(float, s.replace("V", " ").split()))
                    for s in d.split("M")[1:]]
        self.assertLessEqual(len(segments), float(root.get("width")) / 2)
        top = min(t for _, t, _ in segments)
        bottom = max(b for _, _, b in segments)
        vy = (bottom - top) / (min(lows) - max(highs))
        vy0 = top - vy * max(highs)
        self.assertLess(vy, 0)

        frame = [r for r in root.iterfind("s:rect", NS)
                 if r.get("fill") == "none"][0]
        left, width = float(frame.get("x")), float(frame.get("width"))
        bars, values = written_bars(column)
        n = len(column)
        bx, bx0 = width / n, left + 0.5 * width / n
        if n <= width:
            # One point per written bar, in bar order, placed by bar and value.
            self.assertEqual(len(drawn), len(bars))
            for b, v, (px, py) in zip(bars, values, drawn):
                self.assertAlmostEqual(px, bx0 + bx * b, delta=0.006)
                self.assertAlmostEqual(py, vy0 + vy * v, delta=0.011)
        else:
            # Per pixel column the line reaches the lowest and highest value
            # its bars have, and nothing beyond them.
            columns = {}
            for b, v in zip(bars, values):
                c = math.floor((b + 0.5) * width / n)
                lo, hi = columns.get(c, (v, v))
                columns[c] = (min(lo, v), max(hi, v))
            reached = {}
            for px, py in drawn:
                c = round(px - left - 0.5)
                self.assertAlmostEqual(px, left + c + 0.5, delta=0.006)
                lo, hi = reached.get(c, (py, py))
                reached[c] = (min(lo, py), max(hi, py))
            self.assertEqual(sorted(reached), sorted(columns))
            for c, (lo, hi) in columns.items():
                self.assertAlmostEqual(reached[c][1], vy0 + vy * lo, delta=0.011)
                self.assertAlmostEqual(reached[c][0], vy0 + vy * hi, delta=0.011)
            self.assertLessEqual(len(drawn), 4 * width + 2)

        # A marker on each pivot that stands apart from the pivots on either
        # side, none on the start, always one on the running end.
        marks = root.findall(".//s:g[@class='pivots']/s:circle", NS)
        at = [(bx0 + bx * b, vy0 + vy * p) for b, p, _, _ in found]
        pending = iter(marks)
        mark = next(pending, None)
        for k in range(1, len(found)):
            if found[k][3] == "running":
                nearest = math.inf
            else:
                nearest = min(math.dist(at[k], at[k - 1]),
                              math.dist(at[k], at[k + 1]))
            here = mark is not None and math.dist(
                (float(mark.get("cx")), float(mark.get("cy"))), at[k]) < 0.015
            # The pixel positions read back are rounded: a pivot right at
            # the spacing may go either way.
            if abs(nearest - MARKER_SPACING) >= 0.05:
                self.assertEqual(here, nearest >= MARKER_SPACING, (k, nearest))
            if here:
                self.assertEqual(mark.get("class"), found[k][3])
                mark = next(pending, None)
        self.assertIsNone(mark)
        texts = [t.text for t in root.iter(SVG + "text")]
        self.assertIn("price", texts)
        return segments, marks


class Chart(ChartChecks):
    def test_bundled_sample_has_dates_below(self):
        sample = os.path.join(os.path.dirname(HOST), "sample.csv")
        root, column, found, out = self.chart(sample, SAMPLE_AMOUNT)
        rows = [line.split(",") for line in out.splitlines()[1:]]
        segments, marks = self.check(root, column, found,
                                     [float(r[3]) for r in rows],
                                     [float(r[2]) for r in rows])
        self.assertEqual(len(segments), len(rows))
        self.assertEqual(len(marks), len(found) - 1)
        # A tick on the first bar of a month, labelled with that month.
        texts = [t.text for t in root.iter(SVG + "text")]
        self.assertIn("date", texts)
        axis = root.find(".//s:g[@class='date-axis']", NS)
        labels = [t.text for t in axis.iterfind("s:text", NS)]
        xs = [float(t.get("x")) for t in axis.iterfind("s:text", NS)]
        self.assertTrue(4 <= len(labels) <= 12, labels)
        step = xs[1] - xs[0]
        n = len(rows)
        for x, label in zip(xs, labels):
            bar = round((x - 80) * n / 1096 - 0.5)
            self.assertEqual(rows[bar][0][:7], label)
            self.assertNotEqual(rows[bar - 1][0][:7], label)
        self.assertEqual(labels, sorted(labels))
        self.assertGreater(step, 0)

    def test_thousands_of_bars_are_downsampled_and_markers_thinned(self):
        rng = random.Random(7)
        price, highs, lows = 50.0, [], []
        for _ in range(4000):
            price += rng.gauss(0, 0.4)
            spread = abs(rng.gauss(0, 0.3))
            highs.append(round(price + spread, 2))
            lows.append(round(price - spread, 2))
        f = self.scratch.file("long.csv", "high,low\n" + "".join(
            f"{h},{l}\n" for h, l in zip(highs, lows)))
        root, column, found, _ = self.chart(f, ["--ticks", "150",
                                                "--tick-value", "0.01"])
        self.assertGreater(len(found), 100)
        segments, marks = self.check(root, column, found, lows, highs)
        self.assertLess(len(segments), 1000)
        texts = [t.text for t in root.iter(SVG + "text")]
        self.assertIn("bar", texts)

    def test_a_percent_draws_the_library_line_and_its_pivots(self):
        sample = os.path.join(os.path.dirname(HOST), "sample.csv")
        root, column, found, out = self.chart(sample, ["--percent", "5"])
        rows = [line.split(",") for line in out.splitlines()[1:]]
        self.assertGreater(len(found), 10)
        self.check(root, column, found, [float(r[3]) for r in rows],
                   [float(r[2]) for r in rows])

    def test_single_leg_is_all_running(self):
        f = self.scratch.file("bars.csv", "high,low\n10,9\n9.5,6\n")
        root, column, found, _ = self.chart(f, AMOUNT_2)
        self.check(root, column, found, [9, 6], [10, 9.5])


class LargeChart(ChartChecks):
    def test_a_million_bars_stay_small_and_render(self):
        renderer = shutil.which("rsvg-convert")
        if renderer is None and not os.environ.get("CI"):
            self.skipTest("rsvg-convert is missing (install: apt-get install "
                          "librsvg2-bin)")
        self.assertIsNotNone(renderer, "rsvg-convert is missing")
        rng = random.Random(5)
        n, price, rows = 1_000_000, 100.0, []
        highs, lows = [], []
        start = datetime.datetime(2020, 1, 1)
        for k in range(n):
            price = max(1.0, price + rng.gauss(0, 0.05))
            h, l = round(price + 0.02, 2), round(price - 0.02, 2)
            highs.append(h)
            lows.append(l)
            rows.append(f"{start + datetime.timedelta(minutes=k):%Y-%m-%d %H:%M}"
                        f",{h:.2f},{l:.2f}\n")
        f = self.scratch.file("big.csv", "time,high,low\n" + "".join(rows))
        root, column, found, _ = self.chart(f, ["--ticks", "100",
                                                "--tick-value", "0.01"])
        svg = os.path.join(self.scratch.path, "chart.svg")
        self.assertLess(os.path.getsize(svg), 2_000_000)
        _, marks = self.check(root, column, found, lows, highs)
        self.assertGreater(len(found), 1000)
        self.assertLess(len(marks), len(found) // 2)
        png = os.path.join(self.scratch.path, "chart.png")
        p = subprocess.run([renderer, svg, "-o", png], capture_output=True)
        self.assertEqual(p.returncode, 0, p.stderr)
        with open(png, "rb") as image:
            head = image.read(24)
        self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", head[16:24]), (1200, 600))


def read_table(name):
    """The cases of a golden table beside this file (its header gives the
    format), each a dict of its name and of every other key's words."""
    cases = []
    table = os.path.join(os.path.dirname(os.path.abspath(__file__)), name)
    with open(table, encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if words[0] == "case":
                cases.append({"name": line.split(None, 1)[1].strip()})
            else:
                cases[-1][words[0]] = words[1:]
    return cases


def float_of(word):
    return struct.unpack("<f", struct.pack("<I", int(word, 16)))[0]


def golden_cases():
    """The cases of golden_cases.txt, prices and factors as Python floats."""
    cases = read_table("golden_cases.txt")
    for c in cases:
        for key in ("highs", "lows", "factors"):
            c[key] = [float_of(w) for w in c[key]]
        c["count"] = int(c["count"][0])
    return cases


def percent_cases():
    """The percent cases of golden_modes.txt: prices as Python floats, the
    percent as the double, the pivots as (bar, kind, confirmed) with kind
    "high" or "low"."""
    cases = [c for c in read_table("golden_modes.txt") if "percent" in c]
    for c in cases:
        for key in ("highs", "lows"):
            c[key] = [float_of(w) for w in c[key]]
        c["percent"] = struct.unpack("<d", struct.pack("<Q", int(c["percent"][0], 16)))[0]
        c["pivots"] = [(int(b), "high" if k == "+" else "low", int(n))
                       for b, k, n in (w.split(":") for w in c["pivots"])]
    return cases


def expected_line(expect):
    """A golden line as the zigzag column reads: values, None where empty."""
    return [None if w == "-" else float_of(w) for w in expect]


class Model(unittest.TestCase):
    """The model is what the host's pivots are held to, so it is held to the
    golden table first, NaN prices included (the host refuses them, the
    rules do not): its line on every case, bar for bar."""

    def test_the_model_gives_every_golden_case(self):
        cases = golden_cases()
        self.assertTrue(any(math.isnan(x) for c in cases for x in c["highs"]))
        self.assertTrue(any(math.isnan(x) for c in cases for x in c["lows"]))
        for c in cases:
            with self.subTest(c["name"]):
                n = max(c["count"], 0)
                _, line = model.run(c["highs"][:n], c["lows"][:n], model.amount(*c["factors"]))
                line += [None] * (len(c["expect"]) - n)
                for k, (got, want) in enumerate(zip(line, c["expect"])):
                    if want == "-":
                        self.assertIsNone(got, f"bar {k}")
                        continue
                    self.assertIsNotNone(got, f"bar {k}")
                    bits = int(want, 16)
                    if (bits & 0x7F800000) == 0x7F800000 and bits & 0x7FFFFF:
                        self.assertTrue(math.isnan(got), f"bar {k}: {got!r}")
                    else:
                        self.assertEqual(model.f32_bits(got), bits, f"bar {k}: {got!r}")

    def test_the_model_gives_every_golden_percent_case(self):
        cases = percent_cases()
        self.assertGreaterEqual(len(cases), 4)
        for c in cases:
            with self.subTest(c["name"]):
                found, line = model.run(c["highs"], c["lows"], model.percent(c["percent"]))
                self.assertEqual([model.f32_bits(v) if v is not None else None for v in line],
                                 [model.f32_bits(v) if v is not None else None
                                  for v in expected_line(c["expect"])])
                self.assertEqual([(b, k, conf) for b, _, k, conf in found], c["pivots"])
                for b, price, k, _ in found:
                    self.assertEqual(price, (c["highs"] if k == "high" else c["lows"])[b])


if __name__ == "__main__":
    HOST = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
