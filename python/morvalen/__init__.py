"""The zigzag swing line of the Morvalen library over price bars, bit for bit
as the library draws it, and the line's pivots with the bar that confirmed
each.

    zigzag(highs, lows, ticks, tick_value, out=None)  the line
    pivots(highs, lows, ticks, tick_value)            Pivots(bar, price, kind, confirmed)
    Tracker(ticks, tick_value)                        the same, fed bar by bar
"""
try:
    import numpy  # noqa: F401
except ImportError:
    raise ImportError("morvalen needs numpy; install it (Debian: apt-get "
                      "install python3-numpy, and a venv made with "
                      "--system-site-packages)") from None

from ._api import Pivots, pivots, zigzag
from ._tracker import Tracker
from ._version import __version__

__all__ = ["zigzag", "pivots", "Pivots", "Tracker", "__version__"]
