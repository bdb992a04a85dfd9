"""swings() and as_of(): the pivots of one pivots() call as a table a
backtest can use as it is, one row a pivot, and as the view of each bar that
holds only what was known on that bar. pandas is imported here only, when
it is there; without it the tables are numpy structured arrays."""
import numpy as np

from . import _native
from ._api import _index_of, _inputs, _pivots


def _pandas():
    try:
        import pandas
    except ImportError:
        return None
    return pandas


def _table(columns, index=None):
    """A DataFrame of the columns, in order, or a structured array of them
    when pandas is missing (then every column is a numpy array)."""
    pd = _pandas()
    if pd is not None:
        return pd.DataFrame(columns, index=index, copy=False)
    table = np.empty(len(next(iter(columns.values()))),
                     dtype=[(name, a.dtype) for name, a in columns.items()])
    for name, a in columns.items():
        table[name] = a
    return table


def _time_columns(pd, index, bar, confirmed):
    """time, confirmed_time and (where the index holds times) elapsed."""
    columns = {}
    if index is None:
        columns["time"] = bar.copy()
        if pd is None:
            columns["confirmed_time"] = confirmed.copy()
        else:
            columns["confirmed_time"] = pd.array(np.where(confirmed >= 0, confirmed, 0),
                                                 dtype="Int64")
            columns["confirmed_time"][confirmed < 0] = pd.NA
        return columns, False
    time = pd.Series(index.take(bar))
    confirmed_time = pd.Series(index.take(np.maximum(confirmed, 0)))
    if confirmed_time.dtype.kind in "iu":
        confirmed_time = confirmed_time.astype("Int64")
    columns["time"] = time.array
    columns["confirmed_time"] = confirmed_time.where(pd.Series(confirmed >= 0)).array
    times = getattr(index.dtype, "kind", "") in "mM"
    return columns, times


def swings(highs, lows, ticks=None, tick_value=None, *, percent=None, amount=None):
    """The pivots of pivots() with the same arguments as a table, one row a
    pivot in bar order, the running far end last.

    bar, price, kind, confirmed   as pivots() gives them (confirmed -1 on the
                                  running last)
    time, confirmed_time          the index labels of those bars when highs
                                  (or lows) is a pandas Series, else the bars;
                                  missing on the running last (-1 in a
                                  structured array with bars for times)
    label        'HH' a high above the previous high, 'LH' any other high;
                 'LL' a low below the previous low, 'HL' any other low; ''
                 for the first of each kind
    change       price - the previous pivot's price, in double (NaN first)
    change_pct   change / |previous price| * 100
    change_ticks change / tick_value (only when ticks and tick_value gave
                 the reversal)
    bars         bar - the previous pivot's bar (missing first; -1 in a
                 structured array)
    elapsed      time - the previous pivot's time, when the index holds times
    retracement  |change| / |the previous row's change| (NaN on the first two)
    running      True on the last row only: it may still move

    A pandas DataFrame, or a numpy structured array when pandas is missing;
    no rows when no bar makes an event. Same arguments and errors as
    pivots()."""
    h, lo, way, amounts = _inputs(highs, lows, ticks, tick_value, percent, amount)
    p = _pivots(h, lo, way, amounts, amount)
    pd = _pandas()
    k = len(p.bar)
    price = p.price.astype(np.float64)
    change = np.full(k, np.nan)
    change[1:] = price[1:] - price[:-1]
    change_pct = np.full(k, np.nan)
    retracement = np.full(k, np.nan)
    with np.errstate(divide="ignore", invalid="ignore", over="ignore"):
        change_pct[1:] = change[1:] / np.abs(price[:-1]) * 100
        retracement[2:] = np.abs(change[2:]) / np.abs(change[1:-1])
        change_ticks = (change / float(np.float32(way.tick_value))
                        if way.mode == _native.TICKS else None)
    # The kinds alternate, so the pivot of the same kind before a row's is
    # two rows up.
    label = np.full(k, "", dtype="U2")
    before, now, high = price[:-2], price[2:], p.kind[2:] > 0
    label[2:] = np.where(high, np.where(now > before, "HH", "LH"),
                         np.where(now < before, "LL", "HL"))
    bars = np.full(k, -1, dtype=np.int64)
    bars[1:] = np.diff(p.bar)
    running = np.zeros(k, dtype=bool)
    running[-1:] = True

    index = _index_of(highs, lows) if pd is not None else None
    times, with_elapsed = _time_columns(pd, index, p.bar, p.confirmed)
    columns = {"bar": p.bar, "time": times["time"], "price": p.price, "kind": p.kind,
               "label": label if pd is None else label.astype(object),
               "confirmed": p.confirmed, "confirmed_time": times["confirmed_time"],
               "change": change, "change_pct": change_pct}
    if change_ticks is not None:
        columns["change_ticks"] = change_ticks
    if pd is not None:
        bars = pd.array(bars, dtype="Int64")
        bars[:1] = pd.NA
    columns["bars"] = bars
    if with_elapsed:
        columns["elapsed"] = pd.Series(times["time"]).diff().array
    columns["retracement"] = retracement
    columns["running"] = running
    return _table(columns)


def _running_extremes(h, lo, starts, rising, segments):
    """The running far end's price on every bar from starts[0] on: each
    segment starts on the bar that fixed a pivot, with that bar's high
    (rising) or low (falling), and moves to every later bar's high at or
    above it (low at or below it), the later of equal ones, as the line
    extends. In one pass: each price is keyed by its segment and its order
    (a falling segment's order reversed), so that a running maximum of the
    keys finds each segment's extreme so far."""
    first = int(starts[0])
    seg = segments[first:]
    m = len(seg)
    up = rising[seg]
    values = np.where(up, h[first:], lo[first:])
    # The float's order as an unsigned key; both zeros alike, as they
    # compare equal.
    word = values.view(np.uint32) & np.where(values == 0, np.uint32(0), np.uint32(0xFFFFFFFF))
    key = np.where(word >> 31 != 0, ~word, word | np.uint32(0x80000000))
    key = np.where(up, key, ~key).astype(np.int64)
    keyed = (seg << 32) | key
    record = keyed == np.maximum.accumulate(keyed)
    where = np.maximum.accumulate(np.where(record, np.arange(m), 0))
    extreme = values[where]
    # A NaN price is outside that order: a NaN high where the line turns up
    # holds it at NaN; a NaN low where it falls takes the far end, and the
    # low after it takes it from there. Those segments step by the rules.
    broken = np.unique(seg[np.isnan(values)])
    bounds = np.append(starts - first, m)
    for s in broken:
        a, b = bounds[s], bounds[s + 1]
        v = values[a]
        for i in range(a, b):
            x = values[i]
            if i > a and (x >= v if up[a] else not x > v):
                v = x
            extreme[i] = v
    return extreme


def as_of(highs, lows, ticks=None, tick_value=None, *, percent=None, amount=None):
    """What a rule on each bar may use, one row a bar: on bar t every value
    is what a call over bars 0..t alone gives.

    pivot_bar, pivot_price, pivot_kind
                    the last pivot confirmed on or before the bar; -1, NaN
                    and 0 before the first
    confirmed_here  a pivot was confirmed on this bar
    direction       +1 the line rises, -1 it falls, 0 before the first event
    extreme         the running far end's price so far (NaN before the
                    first event)

    A pandas DataFrame with the index of highs (or lows) when one is a
    Series, or a numpy structured array when pandas is missing. Same
    arguments and errors as pivots()."""
    h, lo, way, amounts = _inputs(highs, lows, ticks, tick_value, percent, amount)
    p = _pivots(h, lo, way, amounts, amount)
    n = len(h)
    fixed = p.confirmed >= 0
    confirmed = p.confirmed[fixed]
    confirmed_here = np.zeros(n, dtype=bool)
    confirmed_here[confirmed] = True
    # A bar fixes at most one pivot: the pivots known on a bar are counted
    # by the bars so far that fixed one.
    last = np.cumsum(confirmed_here, dtype=np.int64) - 1
    known = last >= 0
    taken = last[known]
    pivot_bar = np.full(n, -1, dtype=np.int64)
    pivot_price = np.full(n, np.nan, dtype=np.float32)
    pivot_kind = np.zeros(n, dtype=np.int8)
    extreme = np.full(n, np.nan, dtype=np.float32)
    if len(confirmed):
        pivot_bar[known] = p.bar[fixed][taken]
        pivot_price[known] = p.price[fixed][taken]
        pivot_kind[known] = p.kind[fixed][taken]
        extreme[confirmed[0]:] = _running_extremes(h, lo, confirmed, p.kind[fixed] < 0, last)
    direction = (-pivot_kind).astype(np.int8)
    columns = {"pivot_bar": pivot_bar, "pivot_price": pivot_price,
               "pivot_kind": pivot_kind, "confirmed_here": confirmed_here,
               "direction": direction, "extreme": extreme}
    return _table(columns, _index_of(highs, lows))


for _f in (swings, as_of):
    _f.__module__ = "morvalen"
del _f
