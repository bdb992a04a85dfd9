"""The shared library built into the package, and the signatures of its two
entry points. ctypes.CDLL releases the GIL for the length of each call."""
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
_f = ctypes.c_float
_i = ctypes.c_int32

# Morvalen(highs, lows, reserved, factor1, factor2, barCount, zigzag)
zigzag_call = _lib.Morvalen
zigzag_call.argtypes = (_p, _p, _p, _f, _f, _i, _p)
zigzag_call.restype = None

# MorvalenPivots(highs, lows, factor1, factor2, barCount,
#                bar int32*, price float*, kind int8*, confirmed int32*)
pivots_call = _lib.MorvalenPivots
pivots_call.argtypes = (_p, _p, _f, _f, _i, _p, _p, _p, _p)
pivots_call.restype = _i
