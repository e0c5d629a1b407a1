"""Calling the workload routines: threads, progress, Ctrl-C, status codes."""

import ctypes
import operator
import os
import signal
import sys
import threading
import time

from ._library import PROGRESS, RunOptions, TarpoError, call_status, routine

__all__ = ["run", "thread_count"]

OK, INVALID_ARGUMENT, OUT_OF_MEMORY, STOPPED = 0, 1, 2, 3

# Auto mode shows a bar once half a second has passed and the call is then
# predicted to take longer than this in all.
_LONG_CALL = 2.0
_FIRST_LOOK = 0.5


def available_cores():
    """The cores this process may run on (its CPU affinity)."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:  # not every platform has affinity
        return os.cpu_count() or 1


def thread_count(workers):
    """Threads for ``workers=``, as SciPy reads it: None or -1 every core the
    process may use, n > 0 exactly n (1: the caller's thread only), -k every
    core but k - 1."""
    if workers is None:
        return available_cores()
    if isinstance(workers, bool):
        raise TypeError(f"workers must be an integer or None, got {workers!r}")
    try:
        count = operator.index(workers)
    except TypeError:
        raise TypeError(f"workers must be an integer or None, got "
                        f"{type(workers).__name__}") from None
    if count == 0:
        raise ValueError("workers must be a positive integer, -1 (every core) or None, got 0")
    return count if count > 0 else max(1, available_cores() + 1 + count)


def _tqdm():
    try:
        from tqdm.auto import tqdm
    except ImportError:
        return None
    return tqdm


class _Monitor:
    """The progress callback of one call: a bar, a user's callable, and the
    stop request of a SIGINT that arrived during the call."""

    def __init__(self, progress, description):
        self.description = description
        self.interrupted = False
        self.failure = None
        self.bar = None
        self.user = progress if callable(progress) and not isinstance(progress, bool) else None
        if progress is None:
            self.bar_wanted = "auto" if _stderr_is_terminal() and _tqdm() is not None else None
        elif progress is True:
            if _tqdm() is None:
                raise ImportError("progress=True needs tqdm (Debian: python3-tqdm)")
            self.bar_wanted = "now"
        elif progress is False or self.user is not None:
            self.bar_wanted = None
        else:
            raise TypeError(f"progress must be None, True, False or a callable, got "
                            f"{type(progress).__name__}")
        self.started = time.monotonic()
        self.callback = PROGRESS(self._called)
        self.saved_handler = None

    def _stop_wanted(self):
        return self.failure is not None or (self.interrupted and self.stops_on_sigint)

    def _called(self, fraction, _context):
        if self._stop_wanted():
            return 1
        try:
            if self.user is not None:
                self.user(fraction)
            self._show(fraction)
        except BaseException as failure:  # re-raised by run() on the caller's thread
            self.failure = failure
        return 1 if self._stop_wanted() else 0

    def _show(self, fraction):
        if self.bar is None and self.bar_wanted is not None:
            elapsed = time.monotonic() - self.started
            if self.bar_wanted == "now" or (
                    elapsed >= _FIRST_LOOK and elapsed > _LONG_CALL * max(fraction, 1e-9)):
                self.bar = _tqdm()(total=100, desc=self.description, unit="%",
                                   bar_format="{desc}: {percentage:3.0f}%|{bar}| "
                                              "[{elapsed}<{remaining}]", leave=False)
        if self.bar is not None:
            self.bar.n = round(100 * fraction, 1)
            self.bar.refresh()

    def _on_sigint(self, _signum, _frame):
        self.interrupted = True

    def __enter__(self):
        # Only the main thread receives signals and may change their handlers.
        if threading.current_thread() is threading.main_thread():
            current = signal.getsignal(signal.SIGINT)
            if callable(current):
                # Python's own handler raises KeyboardInterrupt: stop the work
                # for it.  Another handler is run once the call has returned,
                # as Python runs handlers after any foreign call.
                self.saved_handler = current
                self.stops_on_sigint = current is signal.default_int_handler
                signal.signal(signal.SIGINT, self._on_sigint)
        return self

    def __exit__(self, *_exception):
        if self.saved_handler is not None:
            signal.signal(signal.SIGINT, self.saved_handler)
        if self.bar is not None:
            self.bar.close()
        return False


def _stderr_is_terminal():
    try:
        return sys.stderr is not None and sys.stderr.isatty()
    except (AttributeError, ValueError):
        return False


def run(name, *arguments, workers=None, progress=None, brief=False):
    """Call workload routine `name` with `arguments` and run options.

    A `brief` call (one chunk of quick work, a few milliseconds at most) runs
    without a progress callback or SIGINT handler: Python sees a Ctrl-C as
    soon as it returns.  Raises KeyboardInterrupt when SIGINT arrived during the call (the call
    is stopped within about 0.1 s), ValueError for an argument the library
    refused, MemoryError for out of memory, TarpoError otherwise."""
    options = RunOptions(ctypes.sizeof(RunOptions), thread_count(workers))
    if brief and progress is None:
        status, message = call_status(name, *arguments, ctypes.byref(options))
        return _check(name, status, message)
    monitor = _Monitor(progress, name.removeprefix("tarpo_"))
    options.progress = monitor.callback
    with monitor:
        status, message = call_status(name, *arguments, ctypes.byref(options))
    if monitor.failure is not None:
        raise monitor.failure
    if monitor.interrupted:
        if monitor.stops_on_sigint:
            raise KeyboardInterrupt
        monitor.saved_handler(signal.SIGINT, None)
    return _check(name, status, message)


def _check(name, status, message):
    if status == OK:
        return
    if status == INVALID_ARGUMENT:
        raise ValueError(message)
    if status == OUT_OF_MEMORY:
        raise MemoryError(message or "out of memory")
    text = routine("tarpo_status_name")(status).decode()
    raise TarpoError(message or text, name)
