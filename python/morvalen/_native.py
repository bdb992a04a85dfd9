"""The shared library built into the package, and the C API it exports
(morvalen_api.h): the package calls nothing else. ctypes.CDLL releases the
GIL for the length of each call."""
import ctypes
import os

_HERE = os.path.dirname(os.path.abspath(__file__))
_NAMES = ("_morvalen.so", "_morvalen.dylib", "_morvalen.dll")


def _load():
    for name in _NAMES:
        path = os.path.join(_HERE, name)
        if os.path.exists(path):
            return ctypes.CDLL(path)
    raise ImportError(
        "morvalen: the native library (" + " or ".join(_NAMES) + ") is not in "
        + _HERE + "; install the package with pip rather than importing it "
        "from the source tree")


_lib = _load()

_p = ctypes.c_void_p
_i = ctypes.c_int32

OK = 0
ERROR_AMOUNT = 11
TICKS, PERCENT, AMOUNTS = 0, 1, 2
SAVED_BYTES = 104


class Reversal(ctypes.Structure):
    # ctypes lays the double out as the platform's C compiler does (after
    # four bytes of padding where doubles are 8-aligned in structs, right
    # after the floats where they are 4-aligned, as on 32-bit x86 Linux).
    _fields_ = [("mode", ctypes.c_int32), ("ticks", ctypes.c_float),
                ("tickValue", ctypes.c_float), ("percent", ctypes.c_double)]


class PivotArrays(ctypes.Structure):
    _fields_ = [("bar", _p), ("price", _p), ("kind", _p), ("confirmed", _p),
                ("capacity", ctypes.c_int32), ("count", ctypes.c_int32)]


class Update(ctypes.Structure):
    _fields_ = [("fixed", PivotArrays), ("withdrawn", PivotArrays),
                ("drawnFirst", ctypes.c_int32), ("drawnLast", ctypes.c_int32),
                ("clearedFirst", ctypes.c_int32), ("clearedLast", ctypes.c_int32),
                # The price's bits, so that a NaN keeps its payload.
                ("runningBar", ctypes.c_int32), ("runningPrice", ctypes.c_uint32),
                ("runningKind", ctypes.c_int32), ("bars", ctypes.c_int32)]


class Tracker(ctypes.Structure):
    _fields_ = [("opaque", ctypes.c_uint64 * 32)]


def _function(name, argtypes, restype=_i):
    f = getattr(_lib, name)
    f.argtypes = argtypes
    f.restype = restype
    return f


_R = ctypes.POINTER(Reversal)
_T = ctypes.POINTER(Tracker)
error_name = _function("MorvalenErrorName", (_i,), ctypes.c_char_p)
line_of = _function("MorvalenLineOf", (_p, _p, _p, _i, _R, _p))
pivots_of = _function("MorvalenPivotsOf", (_p, _p, _p, _i, _R, ctypes.POINTER(PivotArrays)))
# The tracker's functions take addresses as plain numbers: a push of one
# bar is a few hundred nanoseconds of work, and converting typed pointers
# on every call would cost more than that.
tracker_start = _function("MorvalenTrackerStart", (_p, _R))
tracker_push = _function("MorvalenTrackerPush", (_p, _p, _p, _p, _i, _i, _p, _p))
tracker_save = _function("MorvalenTrackerSave", (_p, _p, _i))
tracker_load = _function("MorvalenTrackerLoad", (_p, _p, _i))


def check(status, what):
    """Raises for a code that is not OK; the packages check their input first,
    so one reaching here is a fault of the package's own."""
    if status != OK:
        raise RuntimeError(f"morvalen: {what} returned {error_name(status).decode()}")
