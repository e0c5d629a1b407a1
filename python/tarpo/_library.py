"""Finding libTarpo, declaring every exported routine once, and turning the
library's failure reports into Python exceptions."""

import ctypes
import ctypes.util
import os
import threading
from pathlib import Path

import numpy as np
from numpy.ctypeslib import ndpointer

from ._symbols import ROUTINE_SYMBOLS

__all__ = ["TarpoError", "LibraryNotFoundError", "routine", "call", "call_status",
           "library_path", "RunOptions", "PROGRESS"]

LIBRARY_FILE = "libTarpo.so"


class TarpoError(RuntimeError):
    """A routine of the library gave up.

    The routine abandoned its computation and returned; outputs it had
    written before the failure are lost with the call (the wrapper returns
    nothing).  ``message`` is the library's text, exactly as it reported it
    (for example ``"2D range error: dimension 2"`` or
    ``"Division by zero in the kernel computation. \\n"``); ``routine`` is
    the name of the library routine that failed.
    """

    def __init__(self, message, routine=None):
        super().__init__(message, routine)
        self.message = message
        self.routine = routine

    def __str__(self):
        text = self.message.rstrip()
        return f"{self.routine}: {text}" if self.routine else text


TarpoError.__module__ = "tarpo"


class LibraryNotFoundError(OSError):
    """No loadable libTarpo was found; the message lists every place tried."""


LibraryNotFoundError.__module__ = "tarpo"


# ---- The signature table: every exported routine, declared once ----------

_int = ctypes.c_int32
_double = ctypes.c_double
_int_at = ctypes.POINTER(ctypes.c_int32)  # one 32-bit integer, by address
_double_at = ctypes.POINTER(ctypes.c_double)  # one double, by address
_unread = ctypes.c_void_p  # an argument the routine never reads: None
_doubles = ndpointer(np.float64, ndim=1, flags="C_CONTIGUOUS")
_ints = ndpointer(np.int32, ndim=1, flags="C_CONTIGUOUS")
_doubles_out = ndpointer(np.float64, ndim=1, flags=("C_CONTIGUOUS", "WRITEABLE"))
_ints_out = ndpointer(np.int32, ndim=1, flags=("C_CONTIGUOUS", "WRITEABLE"))


class _Points:
    """A float64 matrix read where it lies, one row per point (C order) or one
    column per coordinate (Fortran order); the layout argument says which."""

    @classmethod
    def from_param(cls, value):
        if not (isinstance(value, np.ndarray) and value.dtype == np.float64
                and (value.flags.c_contiguous or value.flags.f_contiguous)):
            raise TypeError("expected a C- or Fortran-contiguous float64 array")
        return value.ctypes.data_as(ctypes.c_void_p)


ERROR_HANDLER = ctypes.CFUNCTYPE(None, ctypes.c_char_p, ctypes.c_void_p)
CONSOLE_HANDLER = ctypes.CFUNCTYPE(None, ctypes.c_char_p, ctypes.c_int, ctypes.c_void_p)
PROGRESS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_double, ctypes.c_void_p)


class RunOptions(ctypes.Structure):
    """tarpo_run_options of tarpo_api.h."""

    _fields_ = [("struct_size", ctypes.c_int64), ("threads", ctypes.c_int64),
                ("progress", PROGRESS), ("progress_context", ctypes.c_void_p)]


_status = ctypes.c_int
_count = ctypes.c_int64
_options = ctypes.POINTER(RunOptions)

_D3 = (_double, _double, _double)
_D2 = (_double, _double)

# C name: (result type, argument types); the symbols are ROUTINE_SYMBOLS of
# _symbols.py, generated from the export table.
SIGNATURES = {
    "tarpo_set_error_handler": (None, (ERROR_HANDLER, ctypes.c_void_p)),
    "tarpo_set_console_handler": (None, (CONSOLE_HANDLER, ctypes.c_void_p)),
    # empirical copula toolkit
    "empirfunc": (None, (_doubles, _doubles, _int_at, _int_at, _ints_out)),
    "empircop": (None, (_int_at, _ints, _ints_out)),
    "interpcopR": (
        None,
        (_doubles, _doubles, _ints, _int_at, _doubles, _doubles, _int_at, _doubles_out),
    ),
    "rho_EC": (None, (_unread, _unread, _ints, _int_at, _double_at)),
    "tau_EC": (None, (_unread, _unread, _ints, _int_at, _double_at)),
    "jointDensity": (
        None,
        (_doubles, _doubles, _int_at, _doubles, _doubles, _int_at, _unread, _doubles_out,
         _double_at, _double_at),
    ),
    "get2peaks": (
        None,
        (_doubles, _doubles, _doubles_out, _doubles_out, _int_at, _unread, _int_at, _int_at),
    ),
    # Archimedean copula families
    "PhiPrimeBB1": (_double, _D3),
    "PhiPrimePrimeBB1": (_double, _D3),
    "PhiPrimeBB2": (_double, _D3),
    "PhiPrimePrimeBB2": (_double, _D3),
    "PhiPrimeBB3": (_double, _D3),
    "PhiPrimePrimeBB3": (_double, _D3),
    "PhiPrimeBB6": (_double, _D3),
    "PhiPrimePrimeBB6": (_double, _D3),
    "PhiPrimeBB7": (_double, _D3),
    "PhiPrimePrimeBB7": (_double, _D3),
    "PhiPrimeGumbel": (_double, _D2),
    "PhiPrimePrimeGumbel": (_double, _D2),
    "KCGumbel": (_double, _D2),
    "PrimeKCGumbel": (_double, _D2),
    "inverseDerivPhiBB": (
        None,
        (_doubles, _int_at, _double_at, _double_at, _doubles_out, _int_at, _double_at,
         _double_at, _int_at, _ints_out),
    ),
    "CondB6Prob": (
        None,
        (_double, _double, _double, _double, _double, _double_at, _double_at),
    ),
    "getRandomW_B6": (
        None,
        (_doubles, _int_at, _doubles, _doubles, _double_at, _double_at, _doubles_out,
         _double_at, _double_at, _int_at, _ints_out),
    ),
    # kernel regression
    "kernel1": (_double, (_double,)),
    "kernel2": (_double, (_double,)),
    "kernel3": (_double, (_double,)),
    "kernel4": (_double, (_double,)),
    "kernel5": (_double, (_double,)),
    "kernel6": (_double, (_double,)),
    "kernel7": (_double, (_double,)),
    "kreg": (
        None,
        (_doubles, _doubles, _doubles, _doubles_out, _int_at, _int_at, _int_at, _int_at,
         _double_at),
    ),
    # the workload API
    "tarpo_status_name": (ctypes.c_char_p, (ctypes.c_int,)),
    "tarpo_correlation": (_status, (ctypes.c_int, _count, _doubles, _doubles, _double_at,
                                    _options)),
    "tarpo_correlation_matrix": (_status, (ctypes.c_int, _count, _count, _doubles, _doubles_out,
                                           _options)),
    "tarpo_pseudo_observations": (_status, (_count, _doubles, _doubles_out, _options)),
    "tarpo_empirical_copula": (
        _status,
        (_count, _doubles, _doubles, _count, _doubles, _doubles, ctypes.c_int, _doubles_out,
         _options),
    ),
    "tarpo_empirical_copula_at_sample": (_status, (_count, _doubles, _doubles, _doubles_out,
                                                   _options)),
    "tarpo_nested_gumbel_draws": (
        _status,
        (_count, _doubles, _doubles, _doubles, _double, _double, _doubles_out, ctypes.c_void_p,
         _options),
    ),
    "tarpo_generator_values": (_status, (ctypes.c_int, _count, _doubles, _double, _double,
                                         _doubles_out, _options)),
    "tarpo_kernel_values": (_status, (ctypes.c_int, _count, _doubles, _doubles_out, _options)),
    "tarpo_cond_b6_prob_values": (
        _status,
        (_count, _doubles, _doubles, _doubles, _double, _double, _doubles_out, _doubles_out,
         _options),
    ),
    "tarpo_kernel_regression": (
        _status,
        (ctypes.c_int, ctypes.c_int, _count, _count, _Points, _doubles, _count, _Points,
         _doubles, _doubles_out, _options),
    ),
    "tarpo_kernel_regression_sums": (
        _status,
        (ctypes.c_int, ctypes.c_int, _count, _count, _Points, _doubles, _count, _Points,
         _doubles, _doubles_out, _doubles_out, _options),
    ),
    "tarpo_kernel_regression_cv": (
        _status,
        (ctypes.c_int, ctypes.c_int, _count, _count, _Points, _doubles, _doubles, _double_at,
         _options),
    ),
    "tarpo_kernel_regression_bandwidths": (
        _status,
        (ctypes.c_int, ctypes.c_int, _count, _count, _Points, _doubles, _doubles_out,
         _double_at, ctypes.POINTER(ctypes.c_int64), _options),
    ),
}


# ---- Finding the library ---------------------------------------------------

def _candidates():
    """(where, path) pairs in search order; TARPO_LIBRARY is handled apart."""
    package_dir = Path(__file__).resolve().parent
    for name in (LIBRARY_FILE, LIBRARY_FILE + ".0"):
        yield "next to the package", package_dir / name
    # python/tarpo/ inside a checkout: the build tree is <checkout>/build.
    yield "build tree", package_dir.parent.parent / "build" / LIBRARY_FILE
    system = ctypes.util.find_library("Tarpo")
    for name in dict.fromkeys(filter(None, (system, LIBRARY_FILE + ".0", LIBRARY_FILE))):
        yield "system library path", name


def _open(path):
    return ctypes.CDLL(str(path), mode=ctypes.RTLD_LOCAL)


def _find_and_open():
    explicit = os.environ.get("TARPO_LIBRARY")
    if explicit:
        try:
            return _open(explicit), explicit
        except OSError as reason:
            raise LibraryNotFoundError(
                f"TARPO_LIBRARY={explicit} could not be loaded: {reason}") from None
    tried = ["  TARPO_LIBRARY: not set"]
    for where, path in _candidates():
        if isinstance(path, Path) and not path.is_file():
            tried.append(f"  {where}: {path} (no such file)")
            continue
        try:
            return _open(path), str(path)
        except OSError as reason:
            tried.append(f"  {where}: {path} ({reason})")
    raise LibraryNotFoundError(
        f"{LIBRARY_FILE} was not found. Looked in, in this order:\n" + "\n".join(tried)
        + "\nBuild it (make in the checkout) or set TARPO_LIBRARY to its path.")


# ---- Failure capture ------------------------------------------------------

# The handler runs on the failing call's thread, before the routine returns
# to ctypes, so a thread-local slot holds exactly that call's message.
_captured = threading.local()


def _capture_failure(message, _context):
    _captured.message = message.decode("utf-8", "replace") if message is not None else ""


# Kept for the module's lifetime: the library holds its address.
_HANDLER = ERROR_HANDLER(_capture_failure)


class _Library:
    def __init__(self, handle, path):
        self.path = path
        self.routines = {name: self._bind(handle, path, name, signature)
                         for name, signature in SIGNATURES.items()}
        self.routines["tarpo_set_error_handler"](_HANDLER, None)
        # Console lines of the host routines reach Python's logging or streams.
        from ._console import CONSOLE
        self.routines["tarpo_set_console_handler"](CONSOLE, None)

    @staticmethod
    def _bind(handle, path, name, signature):
        symbol = ROUTINE_SYMBOLS[name]
        restype, argtypes = signature
        try:
            function = getattr(handle, symbol)
        except AttributeError:
            def missing(*_arguments):
                raise LibraryNotFoundError(f"{path} does not export {name} ({symbol})")
            return missing
        function.restype = restype
        function.argtypes = argtypes
        return function


_library = None
_loading = threading.Lock()


def _loaded():
    global _library
    if _library is None:
        with _loading:
            if _library is None:
                _library = _Library(*_find_and_open())
    return _library


def library_path() -> str:
    """Load the library if needed and return the path it was loaded from.

    Returns
    -------
    str
        The path or name given to the loader.

    Raises
    ------
    LibraryNotFoundError
        When no candidate could be loaded; the message lists every place
        looked at: ``TARPO_LIBRARY``, next to the package, the build tree of
        the checkout, and the system's library path.
    """
    return _loaded().path


def routine(name):
    """The ctypes function of a library routine, by its C name."""
    return _loaded().routines[name]


def call_status(name, *arguments):
    """Call a workload routine; return its status and the failure message."""
    function = _loaded().routines[name]
    _captured.message = None
    status = function(*arguments)
    message = _captured.message
    _captured.message = None
    return status, message


def call(name, *arguments):
    """Call a host routine and raise TarpoError if it reported a failure."""
    function = _loaded().routines[name]
    _captured.message = None
    function(*arguments)
    message = _captured.message
    if message is not None:
        _captured.message = None
        raise TarpoError(message, name)
