"""Console lines of the host routines, delivered to Python instead of the
process's file descriptors 1 and 2."""

import logging
import sys

from ._library import CONSOLE_HANDLER

__all__ = ["set_console", "logger"]

#: The logger that receives the console lines: INFO for a line the library
#: would have written on standard output, WARNING for standard error.  It has
#: a NullHandler, so nothing is shown until the application configures
#: logging (``logging.basicConfig(level=logging.INFO)``).
logger = logging.getLogger("tarpo")
logger.addHandler(logging.NullHandler())

_MODES = ("logging", "print", "silent")
_mode = "logging"
_STDOUT = 1


def _deliver(text, stream, _context):
    if _mode == "silent":
        return
    line = text.decode("utf-8", "replace")
    if _mode == "print":
        (sys.stdout if stream == _STDOUT else sys.stderr).write(line)
    else:
        level = logging.INFO if stream == _STDOUT else logging.WARNING
        logger.log(level, "%s", line.rstrip("\n"))


# Installed when the library is loaded and kept for the process's lifetime:
# the library holds this address.
CONSOLE = CONSOLE_HANDLER(_deliver)


def set_console(mode: str) -> str:
    """Choose where the host routines' console lines go; return the former mode.

    Some host routines report on the console: ``rho_ec`` and ``tau_ec``
    their result, ``empirfunc`` and ``empircop`` ``"Total length of the
    array  <n>"``, ``kreg`` ``"Bandwidth = <b>"``, ``interpcop`` queries
    outside its grid (a standard-error text).  The package receives every
    such text from the library, byte for byte; none reaches file descriptor
    1 or 2 directly.

    Parameters
    ----------
    mode : {"logging", "print", "silent"}
        ``"logging"`` (the default): one record per text on the logger
        ``"tarpo"`` (INFO for standard output, WARNING for standard error,
        without the trailing newline), silent unless logging is configured.
        ``"print"``: written to ``sys.stdout`` or ``sys.stderr`` as they are
        at that moment, so ``contextlib.redirect_stdout``, pytest's
        ``capsys`` and notebook capture see them.  ``"silent"``: dropped.

    Returns
    -------
    str
        The mode in force before the call.
    """
    global _mode
    if mode not in _MODES:
        raise ValueError(f"mode must be one of {', '.join(map(repr, _MODES))}, got {mode!r}")
    previous, _mode = _mode, mode
    return previous
