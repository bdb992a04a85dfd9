"""The zigzag swing line of the Morvalen library over price bars, bit for bit
as the library draws it, and the line's pivots with the bar that confirmed
each.

    zigzag(highs, lows, ticks, tick_value, out=None)  the line
    pivots(highs, lows, ticks, tick_value)            Pivots(bar, price, kind, confirmed)
    swings(highs, lows, ticks, tick_value)            the pivots as a table, a row a swing
    as_of(highs, lows, ticks, tick_value)             what each bar knew, a row a bar
    Tracker(ticks, tick_value)                        the line and pivots, fed bar by bar

The reversal is given one way: ticks and tick_value (the amount is their
product), or percent=p (p % of the swing extreme), or amount=series (one
amount a bar, the extreme's own bar's counts; Tracker(amount=True) takes
them with each update).
"""
try:
    import numpy  # noqa: F401
except ImportError:
    raise ImportError("morvalen needs numpy; install it (Debian: apt-get "
                      "install python3-numpy, and a venv made with "
                      "--system-site-packages)") from None

from ._api import Pivots, pivots, zigzag
from ._tables import as_of, swings
from ._tracker import Tracker
from ._version import __version__

__all__ = ["zigzag", "pivots", "Pivots", "swings", "as_of", "Tracker", "__version__"]
