#!/usr/bin/env python3
"""Runs the sample host the way a user does and checks what it prints and
draws.

Usage: host_test.py ZIGZAG_HOST [unittest arguments, e.g. a class name]

A cross-built host runs under the emulator named in MORVALEN_EMULATOR.
"""
import os
import random
import shlex
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

HOST = None

# The worked example: factors 2 and 1 give 9, 10.5, 12, 10, 8, 10.5, 13.
HIGHS = [10, 11, 12, 11, 9, 10, 13]
LOWS = [9, 10, 11, 10, 8, 9, 12]
WORKED = "high,low\n" + "".join(f"{h},{l}\n" for h, l in zip(HIGHS, LOWS))
AMOUNT_2 = ["--ticks", "2", "--tick-value", "1"]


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


def run(args, cwd=None):
    emulator = shlex.split(os.environ.get("MORVALEN_EMULATOR", ""))
    p = subprocess.run(emulator + [HOST] + args, capture_output=True,
                       text=True, cwd=cwd)
    return p.returncode, p.stdout, p.stderr


def zigzag_column(out):
    """The last column of the host's CSV output, None where it is empty."""
    lines = out.splitlines()
    assert lines[0].endswith(",zigzag"), lines[0]
    cells = [line.rsplit(",", 1)[1] for line in lines[1:]]
    return [float(c) if c else None for c in cells]


def written_bars(column):
    """Bar numbers and values of the drawn part: bars 0 to the last event."""
    n = 0
    while n < len(column) and column[n] is not None:
        n += 1
    assert all(c is None for c in column[n:]), "a gap inside the drawn line"
    return list(range(n)), column[:n]


def pivots(out):
    lines = out.splitlines()
    assert lines[0] == "bar,price,kind,state", lines[0]
    return [(int(b), float(p), k, s)
            for b, p, k, s in (line.split(",") for line in lines[1:])]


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
         "{f}:1: no column named 'high' in the header"),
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
        ("chart not writable", WORKED, ["--svg", "{d}/no/such/dir/c.svg"], 1,
         "{d}/no/such/dir/c.svg: cannot write the chart"),
        ("library missing", WORKED, ["--library", "{d}/libNothing.so"], 1,
         "cannot load"),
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
        for option in ["--ticks", "--tick-value", "--high", "--low", "--svg",
                       "--pivots", "--library", "--help"]:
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
                f"d{i},{h + 50},{h - 50},{l},{h}\r\n"
                for i, (h, l) in enumerate(zip(HIGHS, LOWS))),
             AMOUNT_2 + ["--high", "h2", "--low", "L2"],
             [9, 10.5, 12, 10, 8, 10.5, 13]),
            ("byte order mark", "\ufeff" + WORKED, AMOUNT_2,
             [9, 10.5, 12, 10, 8, 10.5, 13]),
        ]
        for what, text, args, expected in cases:
            with self.subTest(what):
                f = self.scratch.file("bars.csv", text)
                rc, out, err = run([f] + args)
                self.assertEqual((rc, err), (0, ""))
                self.assertEqual(zigzag_column(out), expected)
                rows = text.replace("\r", "").lstrip("\ufeff").splitlines()
                self.assertEqual([line.rsplit(",", 1)[0]
                                  for line in out.splitlines()], rows)

    def test_bundled_sample_is_the_default_from_any_directory(self):
        with open(os.path.join(os.path.dirname(HOST), "sample.csv")) as f:
            sample_rows = f.read().splitlines()
        rc, out, err = run([], cwd=self.scratch.path)
        self.assertEqual((rc, err), (0, ""))
        self.assertGreaterEqual(len(sample_rows), 300)
        self.assertEqual([line.rsplit(",", 1)[0] for line in out.splitlines()],
                         sample_rows)
        bars, _ = written_bars(zigzag_column(out))
        self.assertGreater(len(bars), len(sample_rows) // 2)


class Pivots(Scratched):
    def test_small_series(self):
        cases = [
            ("worked example", WORKED,
             [(0, 9, "low", "confirmed"), (2, 12, "high", "confirmed"),
              (4, 8, "low", "confirmed"), (6, 13, "high", "running")]),
            ("first leg falls", "high,low\n10,9\n9.5,6\n",
             [(0, 10, "high", "confirmed"), (1, 6, "low", "running")]),
            ("no event", "high,low\n10,9\n9,8.5\n9,8.5\n", []),
        ]
        for what, text, expected in cases:
            with self.subTest(what):
                f = self.scratch.file("bars.csv", text)
                rc, out, err = run([f, "--pivots"] + AMOUNT_2)
                self.assertEqual((rc, err), (0, ""))
                self.assertEqual(pivots(out), expected)

    def test_sample_pivots_are_bar_extremes_joined_by_monotone_legs(self):
        for ticks in ["150", "700", "3000"]:
            with self.subTest(ticks=ticks):
                args = ["--ticks", ticks]
                rc, out, _ = run(args)
                self.assertEqual(rc, 0)
                _, column = written_bars(zigzag_column(out))
                rows = [line.split(",") for line in out.splitlines()[1:]]
                rc, out, _ = run(args + ["--pivots"])
                self.assertEqual(rc, 0)
                found = pivots(out)
                self.assertGreaterEqual(len(found), 2)
                self.assertEqual(found[0][0], 0)
                self.assertEqual(found[-1][0], len(column) - 1)
                self.assertEqual([s for *_, s in found],
                                 ["confirmed"] * (len(found) - 1) + ["running"])
                for (b0, p0, k0, _), (b1, p1, k1, _) in zip(found, found[1:]):
                    self.assertNotEqual(k0, k1)
                    leg = column[b0:b1 + 1]
                    self.assertEqual(leg, sorted(leg, reverse=(k0 == "high")))
                for bar, price, kind, _ in found[1:]:
                    # A pivot after bar 0 is the high or low of its bar.
                    self.assertEqual(price, float(rows[bar][2 if kind == "high"
                                                           else 3]))
                    self.assertEqual(price, column[bar])


def affine(pairs):
    """Slope and offset through the two farthest pairs; checks every pair
    lies on that line to within the chart's rounding."""
    lo = min(pairs)
    hi = max(pairs)
    slope = (hi[1] - lo[1]) / (hi[0] - lo[0])
    offset = lo[1] - slope * lo[0]
    worst = max(abs(offset + slope * a - b) for a, b in pairs)
    return slope, offset, worst


class Chart(Scratched):
    def chart(self, csv_path, args=()):
        svg = os.path.join(self.scratch.path, "chart.svg")
        rc, out, err = run([csv_path, "--svg", svg] + list(args))
        self.assertEqual((rc, err), (0, ""))
        rc, pivot_out, _ = run([csv_path, "--pivots"] + list(args))
        self.assertEqual(rc, 0)
        root = ET.parse(svg).getroot()
        return root, zigzag_column(out), pivots(pivot_out), out

    def check(self, root, column, found, lows, highs):
        ns = {"s": "http://www.w3.org/2000/svg"}
        lines = {p.get("class"): p for p in root.iterfind(".//s:polyline", ns)}
        running = lines["zigzag running"]
        self.assertIsNotNone(running.get("stroke-dasharray"))
        if "zigzag confirmed" in lines:
            self.assertIsNone(lines["zigzag confirmed"].get("stroke-dasharray"))

        def points(line):
            return [tuple(map(float, p.split(",")))
                    for p in line.get("points").split()]
        drawn = points(running)
        if "zigzag confirmed" in lines:
            confirmed = points(lines["zigzag confirmed"])
            self.assertEqual(confirmed[-1], drawn[0])
            drawn = confirmed + drawn[1:]

        # One point per written bar, in bar order, placed by bar and value.
        bars, values = written_bars(column)
        self.assertEqual(len(drawn), len(bars))
        bx, bx0, worst = affine([(b, x) for b, (x, _) in zip(bars, drawn)])
        self.assertGreater(bx, 0)
        self.assertLess(worst, 0.011)
        vy, vy0, worst = affine([(v, y) for v, (_, y) in zip(values, drawn)])
        self.assertLess(vy, 0)
        self.assertLess(worst, 0.011)

        # Every pivot marked where the line has it, the running end apart.
        marks = root.findall(".//s:g[@class='pivots']/s:circle", ns)
        self.assertEqual(len(marks), len(found))
        for mark, (bar, price, _, state) in zip(marks, found):
            self.assertEqual(mark.get("class"), state)
            self.assertAlmostEqual(float(mark.get("cx")), bx0 + bx * bar,
                                   delta=0.011)
            self.assertAlmostEqual(float(mark.get("cy")), vy0 + vy * price,
                                   delta=0.011)

        # Bar segments: at most one per two pixels, and no extreme lost.
        d = root.find(".//s:path[@class='bars']", ns).get("d")
        segments = [tuple(map(float, s.replace("V", " ").split()))
                    for s in d.split("M")[1:]]
        self.assertLessEqual(len(segments), float(root.get("width")) / 2)
        self.assertAlmostEqual(min(top for _, top, _ in segments),
                               vy0 + vy * max(highs), delta=0.011)
        self.assertAlmostEqual(max(bottom for _, _, bottom in segments),
                               vy0 + vy * min(lows), delta=0.011)
        texts = [t.text for t in root.iter("{http://www.w3.org/2000/svg}text")]
        self.assertIn("price", texts)
        self.assertIn("bar", texts)
        return segments

    def test_bundled_sample(self):
        sample = os.path.join(os.path.dirname(HOST), "sample.csv")
        root, column, found, out = self.chart(sample)
        rows = [line.split(",") for line in out.splitlines()[1:]]
        segments = self.check(root, column, found,
                              [float(r[3]) for r in rows],
                              [float(r[2]) for r in rows])
        self.assertEqual(len(segments), len(rows))

    def test_thousands_of_bars_are_downsampled_but_every_pivot_marked(self):
        rng = random.Random(7)
        price, highs, lows = 50.0, [], []
        for _ in range(4000):
            price += rng.gauss(0, 0.4)
            spread = abs(rng.gauss(0, 0.3))
            highs.append(round(price + spread, 2))
            lows.append(round(price - spread, 2))
        f = self.scratch.file("long.csv", "high,low\n" + "".join(
            f"{h},{l}\n" for h, l in zip(highs, lows)))
        root, column, found, _ = self.chart(f, ["--ticks", "150"])
        self.assertGreater(len(found), 100)
        segments = self.check(root, column, found, lows, highs)
        self.assertLess(len(segments), 1000)

    def test_single_leg_is_all_running(self):
        f = self.scratch.file("bars.csv", "high,low\n10,9\n9.5,6\n")
        root, column, found, _ = self.chart(f, AMOUNT_2)
        self.check(root, column, found, [9, 6], [10, 9.5])


if __name__ == "__main__":
    HOST = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
